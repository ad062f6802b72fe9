#include "sources/reverse_lines.h"

#include <algorithm>
#include <cstring>

namespace orsel {

ReverseLines::ReverseLines(ByteInput& input, std::string_view separator, LineReadSizes sizes)
    : m_input(input),
      m_sep(separator),
      m_maxHeld(std::max<std::size_t>(sizes.maxHeld, 2)),
      m_block(std::max<std::size_t>(sizes.block, 2)),
      m_bufStart(input.size()),
      m_end(input.size()) {}

std::size_t ReverseLines::findSeparator(std::size_t end) const {
    // The separator is "\n" or "\r\n": look for its last byte and check what precedes it.
    const char last = m_sep.back();
    const std::size_t before = m_sep.size() - 1;
    const char* base = m_buf.data();
    while (end > before) {
        const void* hit = memrchr(base + before, last, end - before);
        if (hit == nullptr) return std::string_view::npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (std::memcmp(base + at - before, m_sep.data(), before) == 0) return at - before;
        end = at;
    }
    return std::string_view::npos;
}

bool ReverseLines::refill() {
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
        const std::size_t at = findSeparator(end);
        if (at != std::string_view::npos) {
            const std::size_t from = at + m_sep.size();
            line = {m_bufStart + from, end - from,
                    std::string_view(m_buf.data() + from, end - from), true};
            m_end = m_bufStart + at;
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
    // Search backwards block by block; consecutive blocks overlap by the separator's length
    // less one byte, so a separator split between two blocks is still found.
    const std::uint64_t lineEnd = m_end;
    if (m_buf.size() < m_block) m_buf.resize(m_block);
    std::uint64_t hi = lineEnd;
    std::uint64_t start = 0;
    while (hi > 0) {
        const std::uint64_t lo = hi > m_block ? hi - m_block : 0;
        const auto n = static_cast<std::size_t>(hi - lo);
        if (!m_input.readAt(lo, std::span(m_buf.data(), n))) {
            m_failed = true;
            return false;
        }
        const std::size_t at = findSeparator(n);
        if (at != std::string_view::npos) {
            start = lo + at + m_sep.size();
            break;
        }
        if (lo == 0) break;
        hi = lo + m_sep.size() - 1;
    }
    line = {start, lineEnd - start, {}, false};
    if (start == 0) {
        m_done = true;
    } else {
        m_end = start - m_sep.size();
        m_bufStart = m_end;  // the buffer holds nothing now
    }
    return true;
}

}  // namespace orsel
