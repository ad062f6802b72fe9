#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace orsel {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kFend = 0xC0;   // frame delimiter
inline constexpr std::uint8_t kFesc = 0xDB;   // escape byte
inline constexpr std::uint8_t kTfend = 0xDC;  // after FESC: a payload byte 0xC0
inline constexpr std::uint8_t kTfesc = 0xDD;  // after FESC: a payload byte 0xDB
inline constexpr std::uint8_t kTimestampCommand = 0x09;

// Undoes KISS escaping: FESC TFEND gives FEND, FESC TFESC gives FESC. A FESC before any
// other byte or at the end of the piece (a FEND that was meant to be escaped, a byte lost)
// is a broken escape: the piece's bytes are not known, and it is refused (false, nothing)
// wherever a piece is unescaped, so no frame is made up of it. `out` (cleared first, so a
// caller can reuse one buffer) then holds the bytes with each broken FESC kept as it is, for
// showing the piece.
[[nodiscard]] bool KissUnescapeInto(std::span<const std::uint8_t> escaped, Bytes& out);
[[nodiscard]] std::optional<Bytes> KissUnescape(std::span<const std::uint8_t> escaped);
// The unescaped bytes without a copy where there is nothing to undo: `escaped` itself when it
// holds no FESC, otherwise KissUnescapeInto(escaped, scratch) and a view of scratch; nothing
// for a broken escape.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> KissUnescapeView(
    std::span<const std::uint8_t> escaped, Bytes& scratch);

// Splits a byte stream at FEND into its pieces. Fed bytes in any chunking (a file block by
// block, a socket read by read), it hands each complete non-empty piece between two FENDs
// to the callback exactly as received, still escaped. Bytes before the first FEND are not a
// piece and are dropped; an unfinished piece waits for the next feed. With a limit, a piece
// longer than that many bytes is dropped (counted in droppedPieces()) and the bytes up to the
// next FEND with it, so a peer that never sends FEND cannot exhaust memory.
class KissDeframer {
  public:
    explicit KissDeframer(std::size_t maxPieceLength = 0) : m_limit(maxPieceLength) {}

    // onPiece(std::span<const std::uint8_t> escapedPiece); the span is valid during the call.
    template <typename OnPiece>
    void feed(std::span<const std::uint8_t> bytes, OnPiece&& onPiece);

    // Forgets any unfinished piece and waits for a FEND again.
    void reset();

    // True once a FEND has been seen: the bytes being collected form a piece.
    [[nodiscard]] bool inPiece() const { return m_started; }
    // Bytes of the unfinished piece held for the next feed.
    [[nodiscard]] std::size_t pendingBytes() const { return m_pending.size(); }
    [[nodiscard]] std::size_t droppedPieces() const { return m_dropped; }
    // Bytes handed on in no piece: those before the first FEND and those of dropped pieces.
    [[nodiscard]] std::size_t droppedBytes() const { return m_droppedBytes; }

  private:
    // Adds the bytes of an unfinished piece to m_pending, minding the limit.
    void keep(const std::uint8_t* data, std::size_t n);
    [[nodiscard]] bool tooLong(std::size_t n) const { return m_limit != 0 && n > m_limit; }

    std::size_t m_limit;
    Bytes m_pending;
    bool m_started = false;
    bool m_discarding = false;  // the current piece went over the limit
    std::size_t m_dropped = 0;
    std::size_t m_droppedBytes = 0;
};

template <typename OnPiece>
void KissDeframer::feed(std::span<const std::uint8_t> bytes, OnPiece&& onPiece) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p < end) {
        const auto* fend = static_cast<const std::uint8_t*>(
            std::memchr(p, kFend, static_cast<std::size_t>(end - p)));
        if (fend == nullptr) {
            if (m_started) {
                keep(p, static_cast<std::size_t>(end - p));
            } else {
                m_droppedBytes += static_cast<std::size_t>(end - p);
            }
            return;
        }
        const auto n = static_cast<std::size_t>(fend - p);
        if (m_started && !m_discarding) {
            if (m_pending.empty()) {
                // The common case: the whole piece lies in this block; no copy.
                if (n != 0) {
                    if (tooLong(n)) {
                        ++m_dropped;
                        m_droppedBytes += n;
                    } else {
                        onPiece(std::span<const std::uint8_t>(p, n));
                    }
                }
            } else {
                keep(p, n);
                if (!m_discarding) onPiece(std::span<const std::uint8_t>(m_pending));
            }
        } else {
            m_droppedBytes += n;  // before the first FEND, or the rest of a dropped piece
        }
        m_pending.clear();
        m_discarding = false;
        m_started = true;
        p = fend + 1;
    }
}

}  // namespace orsel
