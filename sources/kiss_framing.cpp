#include "sources/kiss_framing.h"

namespace orsel {

void KissUnescapeInto(std::span<const std::uint8_t> escaped, Bytes& out) {
    out.resize(escaped.size());
    const std::size_t n = escaped.size();
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = escaped[i];
        if (b == kFesc && i + 1 < n) {
            if (escaped[i + 1] == kTfend) {
                b = kFend;
                ++i;
            } else if (escaped[i + 1] == kTfesc) {
                b = kFesc;
                ++i;
            }
        }
        out[o++] = b;
    }
    out.resize(o);
}

Bytes KissUnescape(std::span<const std::uint8_t> escaped) {
    Bytes out;
    KissUnescapeInto(escaped, out);
    return out;
}

void KissDeframer::keep(const std::uint8_t* data, std::size_t n) {
    if (m_discarding) return;
    if (tooLong(m_pending.size() + n)) {
        ++m_dropped;
        m_discarding = true;
        m_pending.clear();
        m_pending.shrink_to_fit();
        return;
    }
    m_pending.insert(m_pending.end(), data, data + n);
}

void KissDeframer::reset() {
    m_pending.clear();
    m_started = false;
    m_discarding = false;
}

}  // namespace orsel
