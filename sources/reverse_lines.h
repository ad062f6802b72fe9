#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sources/byte_input.h"

namespace orsel {

// One line of a text input, without its line end.
struct LineRef {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // The line's bytes when the reader holds them (lines up to its maxHeld bytes); valid
    // until the next call of next(). Longer lines are read again from the input on demand.
    std::string_view bytes;
    bool held = false;
};

// Buffer sizes of the backward line reader; tests make them small to reach every path.
struct LineReadSizes {
    std::size_t maxHeld = std::size_t{1} << 20;  // longer lines are not held in memory
    std::size_t block = std::size_t{1} << 18;    // bytes read at a time
};

// Gives the lines of an input from the last to the first, reading backwards in blocks so
// that memory stays bounded whatever the size of the input or of its lines. A line ends at
// LF, CR LF or CR, whatever the other lines do: an input ending in a line end has an empty
// last line, and an empty input one empty line.
class ReverseLines {
  public:
    explicit ReverseLines(ByteInput& input, LineReadSizes sizes = {});

    // The next line towards the start; false when every line was given or a read failed.
    [[nodiscard]] bool next(LineRef& line);
    [[nodiscard]] bool failed() const { return m_failed; }

  private:
    bool refill();
    bool nextLong(LineRef& line);

    ByteInput& m_input;
    std::size_t m_maxHeld;
    std::size_t m_block;
    std::vector<char> m_buf;
    std::uint64_t m_bufStart;  // file offset of m_buf[0]
    std::uint64_t m_end;       // end of the next line to give; m_buf holds [m_bufStart, m_end)
    bool m_done = false;
    bool m_failed = false;
};

// A line end: where it starts and how many bytes it takes (1 for LF or CR, 2 for CR LF).
struct LineEnd {
    std::size_t at = 0;
    std::size_t length = 0;
};
// The last line end lying wholly in text[0, end). An LF at 0 counts only when `atStart` says
// nothing lies before the text (otherwise a CR before it may make it a CR LF).
[[nodiscard]] std::optional<LineEnd> LastLineEnd(const char* text, std::size_t end, bool atStart);

}  // namespace orsel
