/*
 * Reads a byte input's lines from last to first, recognizing CR, LF and CRLF endings. next keeps a
 * buffer whose first byte sits at file offset m_bufStart and fills it backwards. A line longer
 * than the held limit is found by nextLong through a block-by-block backward scan and is returned
 * as offset and length only, with an empty view and the flag false.
 */
#include "sources/reverse_lines.h"

#include <algorithm>
#include <cstring>

namespace orsel {

std::optional<LineEnd> LastLineEnd(const char* text, std::size_t end, bool atStart) {
    for (std::size_t i = end; i-- > 0;) {
        if (text[i] == '\r') return LineEnd{i, 1};
        if (text[i] != '\n') continue;
        // An LF at the buffer's first byte may be the second half of a CRLF whose CR lies before
        // the buffer, so it counts only at the start of the input.
        if (i == 0) return atStart ? std::optional(LineEnd{0, 1}) : std::nullopt;
        return text[i - 1] == '\r' ? LineEnd{i - 1, 2} : LineEnd{i, 1};
    }
    return std::nullopt;
}

ReverseLines::ReverseLines(ByteInput& input, LineReadSizes sizes)
    : m_input(input),
      m_maxHeld(std::max<std::size_t>(sizes.maxHeld, 2)),
      m_block(std::max<std::size_t>(sizes.block, 2)),
      m_bufStart(input.size()),
      m_end(input.size()) {}

bool ReverseLines::refill() {
    // The kept bytes are the unfinished tail from m_bufStart to m_end; they move up by r, and the
    // r bytes before them are read in front. Example: a 100-byte input with 64 held and 16 per
    // block gets an 80-byte buffer, and the first refill reads offsets 20 to 99.
    const auto keep = static_cast<std::size_t>(m_end - m_bufStart);
    if (m_buf.size() < m_maxHeld + m_block)
        m_buf.resize(std::min<std::uint64_t>(m_maxHeld + m_block,
                                             std::max<std::uint64_t>(m_input.size(), 1)));
    const auto room = m_buf.size() - keep;
    const auto r = static_cast<std::size_t>(std::min<std::uint64_t>(m_bufStart, room));
    std::memmove(m_buf.data() + r, m_buf.data(), keep);
    m_bufStart -= r;
    if (!m_input.readAt(m_bufStart, std::span(m_buf.data(), r))) {
        m_failed = true;
        return false;
    }
    return true;
}

bool ReverseLines::next(LineRef& line) {
    if (m_done || m_failed) return false;
    for (;;) {
        const auto end = static_cast<std::size_t>(m_end - m_bufStart);
        if (const auto found = LastLineEnd(m_buf.data(), end, m_bufStart == 0)) {
            const std::size_t from = found->at + found->length;
            line = {m_bufStart + from, end - from,
                    std::string_view(m_buf.data() + from, end - from), true};
            // m_end stops at the ending's first byte, so the ending belongs to neither line. Input
            // that ends in a line end yields an empty line first, and empty input yields one empty
            // line.
            m_end = m_bufStart + found->at;
            return true;
        }
        if (m_bufStart == 0) {
            line = {0, end, std::string_view(m_buf.data(), end), true};
            m_done = true;
            return true;
        }
        if (end > m_maxHeld) return nextLong(line);
        if (!refill()) return false;
    }
}

bool ReverseLines::nextLong(LineRef& line) {
    // Search backwards block by block; consecutive blocks overlap by one byte, so an LF at
    // a block's start is judged with the byte before it.
    const std::uint64_t lineEnd = m_end;
    if (m_buf.size() < m_block) m_buf.resize(m_block);
    std::uint64_t hi = lineEnd;
    std::uint64_t start = 0;
    std::size_t endLength = 0;
    while (hi > 0) {
        const std::uint64_t lo = hi > m_block ? hi - m_block : 0;
        const auto n = static_cast<std::size_t>(hi - lo);
        if (!m_input.readAt(lo, std::span(m_buf.data(), n))) {
            m_failed = true;
            return false;
        }
        if (const auto found = LastLineEnd(m_buf.data(), n, lo == 0)) {
            start = lo + found->at + found->length;
            endLength = found->length;
            break;
        }
        if (lo == 0) break;
        hi = lo + 1;
    }
    line = {start, lineEnd - start, {}, false};
    if (start == 0) {
        m_done = true;
    } else {
        m_end = start - endLength;
        // Resetting m_bufStart to m_end marks the buffer empty, since nextLong's reads overwrote
        // its contents.
        m_bufStart = m_end;  // the buffer holds nothing now
    }
    return true;
}

}  // namespace orsel
