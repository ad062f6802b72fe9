#include <cstring>
#include <string>

#include "core/byte_text.h"
#include "core/frame_decoder.h"
#include "sources/file_readers.h"
#include "sources/reverse_lines.h"

namespace orsel {

namespace {

constexpr std::size_t kTimeLength = 19;
constexpr std::size_t kHexStart = 20;  // the 21st character
constexpr std::size_t kBlock = 1 << 18;
// Enough of a long line to know its time and whether its hex text can hold a frame.
constexpr std::size_t kLongPrefix = 4096;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The number of line ends (LF, CR LF or CR) of the input, in a forward pass.
bool CountLineEnds(ByteInput& input, long long& count) {
    std::vector<char> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, input.size())));
    char previous = 0;
    for (std::uint64_t offset = 0; offset < input.size();) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), input.size() - offset));
        if (!input.readAt(offset, std::span(block.data(), n))) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = block[i];
            // A CR LF is one line end, counted at its CR.
            if (c == '\r' || (c == '\n' && previous != '\r')) ++count;
            previous = c;
        }
        offset += n;
    }
    return true;
}

// The input from `skip` bytes on: a file without its byte order mark.
class TailInput final : public ByteInput {
  public:
    TailInput(ByteInput& input, std::uint64_t skip)
        : m_input(input), m_skip(std::min(skip, input.size())) {}
    [[nodiscard]] std::uint64_t size() const override { return m_input.size() - m_skip; }
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<char> out) override {
        if (m_input.readAt(offset + m_skip, out)) return true;
        setError(m_input.error());
        return false;
    }

  private:
    ByteInput& m_input;
    std::uint64_t m_skip;
};

// 3 when the input starts with the UTF-8 byte order mark, else 0 (also after a read error,
// which the input then holds).
std::uint64_t ByteOrderMarkLength(ByteInput& input) {
    char start[3];
    if (input.size() < 3 || !input.readAt(0, start)) return 0;
    return std::string_view(start, 3) == kByteOrderMark ? 3 : 0;
}

// Reads [offset, offset + out.size()) of the input into out.
bool ReadRange(ByteInput& input, std::uint64_t offset, std::string& out, std::size_t n) {
    out.resize(n);
    return input.readAt(offset, std::span(out.data(), n));
}

// The walk over a file's lines from the last to the first, dropping each line equal to the
// line before it in the file and an empty last line.
class KeptLines {
  public:
    KeptLines(ByteInput& input, LineReadSizes sizes) : m_input(input), m_lines(input, sizes) {}

    // onLine(const LineRef&) for each line to examine, last first; false after a read error.
    template <typename OnLine>
    bool walk(OnLine&& onLine) {
        LineRef line;
        bool first = true;
        while (m_lines.next(line)) {
            // Of a run of equal lines one is kept; walking backwards, the run's last.
            const bool repeat = !first && equalsPrevious(line);
            const bool examine = !repeat && !(first && line.length == 0);
            first = false;
            if (!repeat) remember(line);
            if (examine && !onLine(line)) return false;
        }
        return !m_lines.failed() && m_input.error().empty();
    }

  private:
    void remember(const LineRef& line) {
        m_prevOffset = line.offset;
        m_prevLength = line.length;
        m_prevHeld = line.held;
        if (line.held) m_prev.assign(line.bytes);
    }

    bool equalsPrevious(const LineRef& line) {
        if (line.length != m_prevLength) return false;
        if (line.held && m_prevHeld) {
            return std::memcmp(line.bytes.data(), m_prev.data(), line.bytes.size()) == 0;
        }
        // Long lines are compared block by block from the input.
        for (std::uint64_t done = 0; done < line.length;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, line.length - done));
            if (!ReadRange(m_input, line.offset + done, m_a, n) ||
                !ReadRange(m_input, m_prevOffset + done, m_b, n) || m_a != m_b) {
                return false;
            }
            done += n;
        }
        return true;
    }

    ByteInput& m_input;
    ReverseLines m_lines;
    std::string m_prev;
    std::uint64_t m_prevOffset = 0;
    std::uint64_t m_prevLength = 0;
    bool m_prevHeld = false;
    std::string m_a, m_b;
};

// Examines one kept line: time, console line, frame.
class SatnogsLineHandler {
  public:
    SatnogsLineHandler(ByteInput& input, ReceptionTime& currentRxTime, LoadObserver& observer,
                       LoadCounts& counts)
        : m_input(input),
          m_rxTime(currentRxTime),
          m_observer(observer),
          m_counts(counts),
          m_console(observer.wantsConsole()) {}

    bool examine(const LineRef& line, long long k) {
        if (k % 100 == 0) {
            m_observer.progress(static_cast<int>(k));
        }
        std::string_view text = line.bytes;
        if (!line.held) {
            // A frame's text is short: the start of a long line tells its time and that it
            // holds none.
            if (!ReadRange(m_input, line.offset, m_long,
                           std::min<std::uint64_t>(line.length, kLongPrefix))) {
                return false;
            }
            text = m_long;
        }
        // Exports joined with `cat` bring their byte order marks along, each at a line start.
        const std::size_t mark = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
        text.remove_prefix(mark);
        const std::string_view time = text.substr(0, kTimeLength);
        std::string_view hex =
            text.size() > kHexStart ? text.substr(kHexStart) : std::string_view{};
        const std::size_t bar = hex.find('|');
        const bool cut = bar == std::string_view::npos && mark + text.size() < line.length;
        hex = hex.substr(0, bar);
        if (m_console) {
            m_consoleLine.assign(time);
            m_consoleLine += " | ";
            m_consoleLine += hex;
            // The console shows the start of a long line, never megabytes of it.
            if (cut) m_consoleLine += " … (line of " + GroupedNumber(line.length) + " bytes)";
            m_observer.consoleLine(m_consoleLine);
        }
        if (!cut && SatnogsFrameBytes(hex, m_frame)) {
            // A time that cannot be read is no time: the frame has none, and that is said.
            if (!ReadSourceTime(time, m_rxTime)) ++m_counts.unreadableTimes;
            ++m_counts.records;
            m_observer.telemetryFrame(m_frame, m_rxTime);
        } else {
            ++m_counts.notFrames;
        }
        return true;
    }

  private:
    ByteInput& m_input;
    ReceptionTime& m_rxTime;
    LoadObserver& m_observer;
    LoadCounts& m_counts;
    const bool m_console;
    std::string m_long;
    std::string m_consoleLine;
    std::vector<std::uint8_t> m_frame;
};

}  // namespace

bool SatnogsFrameBytes(std::string_view hex, std::vector<std::uint8_t>& frame) {
    if (hex.size() != 2 * kFrameLength) return false;
    frame.resize(kFrameLength);
    for (std::size_t i = 0; i < kFrameLength; ++i) {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        frame[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

ReadResult ReadSatnogsCsv(ByteInput& file, ReceptionTime& currentRxTime, LoadObserver& observer,
                          LineReadSizes sizes) {
    observer.fileStarted();
    const bool console = observer.wantsConsole();
    TailInput input(file, ByteOrderMarkLength(file));
    bool ok = file.error().empty();
    const bool empty = input.size() == 0;
    ReadResult result;

    long long kept = -1;
    if (console) {
        long long lines = empty ? -1 : 0;
        ok = ok && CountLineEnds(input, lines);
        observer.consoleLine("records from SatNOGS: " + std::to_string(lines));
        if (ok && !empty) {
            kept = 0;
            KeptLines counting(input, sizes);
            ok = counting.walk([&](const LineRef&) { return ++kept, true; });
        }
        observer.consoleLine("after removing duplicates: " + std::to_string(kept));
    }

    if (ok && !empty) {
        SatnogsLineHandler handler(input, currentRxTime, observer, result.counts);
        // k counts down to 1 when the number of lines is known, and up from 1 otherwise.
        long long k = console ? kept : 1;
        const long long step = console ? -1 : 1;
        KeptLines lines(input, sizes);
        ok = lines.walk([&](const LineRef& line) {
            const bool done = handler.examine(line, k);
            k += step;
            return done;
        });
    }
    // An export's times are its own: the next file does not go on from them.
    currentRxTime = {};

    observer.fileFinished();
    if (ok) return result;
    result.ok = false;
    result.error = file.error().empty() ? "Read error" : file.error();
    return result;
}

ReadResult ReadSatnogsCsv(StreamInput& input, ReceptionTime& currentRxTime,
                          LoadObserver& observer) {
    // The lines are examined from the last: the stream is kept in a file first.
    return ReadSpooled(
        input, [&](ByteInput& file) { return ReadSatnogsCsv(file, currentRxTime, observer); });
}

ReadResult ReadSatnogsCsv(const std::filesystem::path& path, ReceptionTime& currentRxTime,
                          LoadObserver& observer) {
    FileInput input(path);
    return ReadSatnogsCsv(input, currentRxTime, observer);
}

}  // namespace orsel
