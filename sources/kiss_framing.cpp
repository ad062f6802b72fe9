/*
 * Undoes KISS escaping in three forms that all rest on KissUnescapeInto. Also holds the deframer's
 * buffering: keep collects an unfinished piece under the length limit for the feed template, and
 * reset clears the piece state.
 */
#include "sources/kiss_framing.h"

namespace orsel {

bool KissUnescapeInto(std::span<const std::uint8_t> escaped, Bytes& out) {
    // Unescaping never lengthens the bytes, so the input size is room enough; the resize at the
    // end trims to what was written.
    out.resize(escaped.size());
    const std::uint8_t* in = escaped.data();
    const std::uint8_t* const end = in + escaped.size();
    std::uint8_t* o = out.data();
    bool intact = true;
    // Escapes are rare: copy the runs between them whole.
    while (in < end) {
        const auto* fesc = static_cast<const std::uint8_t*>(
            std::memchr(in, kFesc, static_cast<std::size_t>(end - in)));
        const std::uint8_t* const runEnd = fesc != nullptr ? fesc : end;
        std::memcpy(o, in, static_cast<std::size_t>(runEnd - in));
        o += runEnd - in;
        in = runEnd;
        if (fesc == nullptr) break;
        // DB DC gives C0 and DB DD gives DB. A DB before any other byte, or last, is written as
        // DB; the next byte is copied in the following run, and intact becomes false.
        std::uint8_t b = kFesc;
        if (in + 1 < end && in[1] == kTfend) {
            b = kFend;
            ++in;
        } else if (in + 1 < end && in[1] == kTfesc) {
            ++in;
        } else {
            intact = false;
        }
        *o++ = b;
        ++in;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return intact;
}

std::optional<std::span<const std::uint8_t>> KissUnescapeView(std::span<const std::uint8_t> escaped,
                                                              Bytes& scratch) {
    if (escaped.empty() || std::memchr(escaped.data(), kFesc, escaped.size()) == nullptr)
        return escaped;
    if (!KissUnescapeInto(escaped, scratch)) return std::nullopt;
    return std::span<const std::uint8_t>(scratch);
}

std::optional<Bytes> KissUnescape(std::span<const std::uint8_t> escaped) {
    Bytes out;
    if (!KissUnescapeInto(escaped, out)) return std::nullopt;
    return out;
}

void KissDeframer::keep(const std::uint8_t* data, std::size_t n) {
    if (m_discarding) {
        m_droppedBytes += n;
        return;
    }
    // The limit counts the whole piece so far. Over it, every byte held or new is counted as
    // dropped and the buffer is freed; later bytes are only counted until feed meets the next
    // FEND.
    if (tooLong(m_pending.size() + n)) {
        ++m_dropped;
        m_droppedBytes += m_pending.size() + n;
        m_discarding = true;
        m_pending.clear();
        m_pending.shrink_to_fit();
        return;
    }
    m_pending.insert(m_pending.end(), data, data + n);
}

// The dropped counts are left as they are; LiveReceiver takes its per-connection counts as
// differences from them.
void KissDeframer::reset() {
    m_pending.clear();
    m_started = false;
    m_discarding = false;
}

}  // namespace orsel
