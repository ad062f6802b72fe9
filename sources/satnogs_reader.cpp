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

// What the reader learns from the forward pass over the line ends.
struct LineEnds {
    bool crlf = false;        // the content holds CR LF somewhere
    long long crlfCount = 0;  // counted only when asked for
    long long lfCount = 0;
};

bool ScanLineEnds(ByteInput& input, bool count, LineEnds& ends) {
    std::vector<char> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, input.size())));
    char previous = 0;
    for (std::uint64_t offset = 0; offset < input.size();) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), input.size() - offset));
        if (!input.readAt(offset, std::span(block.data(), n))) return false;
        const char* p = block.data();
        const char* const end = p + n;
        while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            const char* lf = static_cast<const char*>(hit);
            const char before = lf == block.data() ? previous : lf[-1];
            ++ends.lfCount;
            if (before == '\r') {
                ends.crlf = true;
                ++ends.crlfCount;
                if (!count) return true;
            }
            p = lf + 1;
        }
        previous = end[-1];
        offset += n;
    }
    return true;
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
    KeptLines(ByteInput& input, std::string_view separator, LineReadSizes sizes)
        : m_input(input), m_lines(input, separator, sizes) {}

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
    SatnogsLineHandler(ByteInput& input, ReceptionTime& currentRxTime, LoadObserver& observer)
        : m_input(input),
          m_rxTime(currentRxTime),
          m_observer(observer),
          m_console(observer.wantsConsole()) {}

    bool examine(const LineRef& line, long long k) {
        if (k % 100 == 0) {
            m_observer.progress(static_cast<int>(k));
        }
        std::string_view text = line.bytes;
        bool complete = true;  // the hex text is whole in `text`
        if (!line.held) {
            if (!ReadRange(m_input, line.offset, m_long,
                           std::min<std::uint64_t>(line.length, kLongPrefix))) {
                return false;
            }
            text = m_long;
            complete = text.size() == line.length ||
                       text.find('|', std::min(kHexStart, text.size())) != std::string_view::npos;
            if (!complete && m_console && !readWholeHex(line)) return false;
            if (!complete && m_console) {
                text = m_long;
                complete = true;
            }
        }
        m_rxTime.assign(text.substr(0, kTimeLength));
        std::string_view hex =
            text.size() > kHexStart ? text.substr(kHexStart) : std::string_view{};
        hex = hex.substr(0, hex.find('|'));
        if (m_console) {
            m_consoleLine.assign(m_rxTime.text);
            m_consoleLine += " | ";
            m_consoleLine += hex;
            m_observer.consoleLine(m_consoleLine);
        }
        if (complete && (hex.size() + 1) / 2 == kFrameLength) {
            SatnogsHexToBytes(hex, m_frame);
            m_observer.telemetryFrame(m_frame, m_rxTime);
        }
        return true;
    }

  private:
    // For the console: the long line from its start up to its first "|" after the time.
    bool readWholeHex(const LineRef& line) {
        std::string chunk;
        for (std::uint64_t done = m_long.size(); done < line.length;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, line.length - done));
            if (!ReadRange(m_input, line.offset + done, chunk, n)) return false;
            const std::size_t bar = chunk.find('|');
            m_long.append(chunk, 0, bar);
            if (bar != std::string::npos) break;
            done += n;
        }
        return true;
    }

    ByteInput& m_input;
    ReceptionTime& m_rxTime;
    LoadObserver& m_observer;
    const bool m_console;
    std::string m_long;
    std::string m_consoleLine;
    std::vector<std::uint8_t> m_frame;
};

}  // namespace

void SatnogsHexToBytes(std::string_view hex, std::vector<std::uint8_t>& frame) {
    frame.resize((hex.size() + 1) / 2);
    std::size_t i = 0;
    for (; i + 1 < hex.size(); i += 2) frame[i / 2] = ParseHexPair(hex[i], hex[i + 1]);
    if (i < hex.size()) frame[i / 2] = ParseHexPair(hex[i], '\0');
}

ReadResult ReadSatnogsCsv(ByteInput& input, ReceptionTime& currentRxTime, LoadObserver& observer,
                          LineReadSizes sizes) {
    observer.fileStarted();
    const bool console = observer.wantsConsole();
    LineEnds ends;
    bool ok = input.error().empty() && ScanLineEnds(input, console, ends);
    const std::string_view separator = ends.crlf ? "\r\n" : "\n";
    const bool empty = input.size() == 0;

    long long kept = -1;
    if (console) {
        const long long lines = empty ? -1 : (ends.crlf ? ends.crlfCount : ends.lfCount);
        observer.consoleLine("records from SatNOGS: " + std::to_string(lines));
        if (ok && !empty) {
            kept = 0;
            KeptLines counting(input, separator, sizes);
            ok = counting.walk([&](const LineRef&) { return ++kept, true; });
        }
        observer.consoleLine("after removing duplicates: " + std::to_string(kept));
    }

    if (ok && !empty) {
        SatnogsLineHandler handler(input, currentRxTime, observer);
        // k counts down to 1 when the number of lines is known, and up from 1 otherwise.
        long long k = console ? kept : 1;
        const long long step = console ? -1 : 1;
        KeptLines lines(input, separator, sizes);
        ok = lines.walk([&](const LineRef& line) {
            const bool done = handler.examine(line, k);
            k += step;
            return done;
        });
    }

    observer.fileFinished();
    if (ok) return {};
    return {false, input.error().empty() ? "Read error" : input.error()};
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
