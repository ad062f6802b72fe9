#include <algorithm>
#include <cstring>
#include <string_view>

#include "config/time_services.h"
#include "core/byte_text.h"
#include "core/frame_decoder.h"
#include "sources/file_readers.h"
#include "sources/kiss_framing.h"

namespace orsel {

namespace {

constexpr std::size_t kBlockSize = 1 << 18;
// A piece longer than this is no frame nor plausible timestamp: skipped, never held.
constexpr std::size_t kPieceLimit = 1 << 20;
// A console line shows at most this many bytes of a frame.
constexpr std::size_t kConsoleBytes = 1024;

std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Feeds the input to `onBlock` block by block; false after a read error.
template <typename OnBlock>
bool ForEachBlock(ByteInput& input, std::vector<char>& block, OnBlock&& onBlock) {
    const std::uint64_t size = input.size();
    for (std::uint64_t offset = 0; offset < size;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset));
        if (!input.readAt(offset, std::span(block.data(), n))) return false;
        onBlock(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(block.data()), n));
        offset += n;
    }
    return true;
}

// The walk over one log's frames, with the state it keeps while the file is read.
class KissLogWalk {
  public:
    KissLogWalk(ReceptionTime& currentRxTime, LoadObserver& observer, LoadCounts& counts)
        : m_rxTime(currentRxTime),
          m_observer(observer),
          m_counts(counts),
          m_console(observer.wantsConsole()) {
        // A time left by the file before is not this file's own.
        m_rxTime.carried = !m_rxTime.text.empty();
    }

    // Said once at the end: the stretches skipped.
    void finish(const KissDeframer& deframer) {
        m_counts.skipped = deframer.droppedPieces();
        // Before the first FEND, in a stretch skipped, after the last FEND.
        m_counts.noFrameBytes += deframer.droppedBytes() + deframer.pendingBytes();
        if (m_console && m_counts.skipped > 0) {
            m_observer.consoleLine(GroupedNumber(m_counts.skipped) +
                                   (m_counts.skipped == 1 ? " stretch" : " stretches") +
                                   " of over 1 MiB without FEND skipped");
        }
    }

    // A piece, its bytes counted among those in no frame unless it is a KISS frame: it gave a
    // record, or its command byte is a data frame's (any port) or a timestamp record's.
    void take(std::span<const std::uint8_t> escaped) {
        const std::uint64_t records = m_counts.records;
        piece(escaped);
        const std::uint8_t command = escaped[0];
        if (m_counts.records == records && command != kTimestampCommand && (command & 0x0F) != 0)
            m_counts.noFrameBytes += escaped.size();
    }

  private:
    void piece(std::span<const std::uint8_t> escaped) {
        const auto frame = KissUnescapeView(escaped, m_frame);
        if (escaped[0] == kTimestampCommand) {
            if (!frame || !KissTimestampTime(frame->subspan(1), m_rxTime))
                refuseTimestamp(escaped.subspan(1));
            return;
        }
        // A broken escape: the frame's bytes are not known. Listed as received, never
        // decoded nor shared.
        const std::span<const std::uint8_t> payload =
            frame ? frame->subspan(1) : std::span<const std::uint8_t>(m_frame).subspan(1);
        if (m_console) {
            m_line.assign(m_rxTime.text);
            m_line += " | ";
            AppendHexText(m_line, payload.first(std::min(payload.size(), kConsoleBytes)));
            if (payload.size() > kConsoleBytes)
                m_line += " … (" + GroupedNumber(payload.size()) + " bytes)";
            if (!frame) m_line += " (a broken KISS escape: refused)";
            m_observer.consoleLine(m_line);
        }
        if (!frame) {
            ++m_counts.brokenEscapes;
            return;
        }
        m_observer.dataFrame(payload, m_rxTime);
        if (payload.size() == kFrameLength) {
            ++m_counts.records;
            m_observer.telemetryFrame(payload, m_rxTime);
        } else {
            ++m_counts.otherFrames;
        }
    }

    // A timestamp record sets the time of the frames after it; one that cannot be read
    // leaves them without a time (never the one before, never a guess) and is said.
    void refuseTimestamp(std::span<const std::uint8_t> received) {
        m_rxTime = {};
        ++m_counts.unreadableTimes;
        if (m_console) {
            m_line = "timestamp record that cannot be read: ";
            AppendHexText(m_line, received.first(std::min(received.size(), kConsoleBytes)));
            if (received.size() > kConsoleBytes)
                m_line += " … (" + GroupedNumber(received.size()) + " bytes)";
            m_line += " (the frames after it have no time)";
            m_observer.consoleLine(m_line);
        }
    }

    ReceptionTime& m_rxTime;
    LoadObserver& m_observer;
    LoadCounts& m_counts;
    const bool m_console;
    Bytes m_frame;
    std::string m_line;
};

}  // namespace

bool KissTimestampTime(std::span<const std::uint8_t> record, ReceptionTime& time) {
    const std::string_view text = AsText(record);
    if (text.find("UTC") != std::string_view::npos && ReadSourceTime(text, time)) return true;
    // A big-endian count of milliseconds since 1970 in 8 bytes, up to the last date there is.
    constexpr std::uint64_t kLastMillis = (kLastEpochSecond + 1) * 1000 - 1;
    std::uint64_t count = 0;
    for (const std::uint8_t b : record) count = count << 8 | b;
    if (record.size() != 8 || count > kLastMillis) {
        time = {};
        return false;
    }
    const auto ms = static_cast<UtcMillis>(count);
    // "yyyy-MM-ddTHH:nn:ss.fffZ" in the form of the program's own timestamp records.
    time.text.clear();
    AppendIsoMillis(time.text, ms);
    time.text[10] = ' ';
    time.text.back() = ' ';
    time.text += "UTC";
    time.instant = ms;
    time.carried = false;
    return true;
}

ReadResult ReadKissLog(ByteInput& input, ReceptionTime& currentRxTime, LoadObserver& observer) {
    observer.fileStarted();
    std::vector<char> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, input.size())));
    bool readOk = input.error().empty();

    if (observer.wantsConsole()) {
        long long fends = input.size() == 0 ? -1 : 0;
        readOk = readOk && ForEachBlock(input, block, [&](std::span<const std::uint8_t> bytes) {
                     fends += std::count(bytes.begin(), bytes.end(), kFend);
                 });
        observer.consoleLine("kiss frames: " + std::to_string(fends));
    }

    ReadResult result;
    KissLogWalk walk(currentRxTime, observer, result.counts);
    // A piece too long to be a frame or a plausible timestamp is dropped rather than held:
    // memory stays flat on any input.
    KissDeframer deframer(kPieceLimit);
    readOk =
        readOk && ForEachBlock(input, block, [&](std::span<const std::uint8_t> bytes) {
            deframer.feed(bytes, [&](std::span<const std::uint8_t> piece) { walk.take(piece); });
        });
    walk.finish(deframer);
    result.counts.bytes = input.size();

    observer.fileFinished();
    if (!readOk) result = {false, input.error(), result.counts};
    return result;
}

ReadResult ReadKissLog(StreamInput& input, ReceptionTime& currentRxTime, LoadObserver& observer) {
    if (observer.wantsConsole()) {
        // The console's frame count takes a pass of its own: the stream is kept in a file.
        return ReadSpooled(
            input, [&](ByteInput& file) { return ReadKissLog(file, currentRxTime, observer); });
    }
    observer.fileStarted();
    ReadResult result;
    KissLogWalk walk(currentRxTime, observer, result.counts);
    KissDeframer deframer(kPieceLimit);
    std::vector<char> block(kBlockSize);
    bool readOk = true;
    for (;;) {
        const auto n = input.read(block);
        if (!n) readOk = false;
        if (!n || *n == 0) break;
        result.counts.bytes += *n;
        deframer.feed(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(block.data()), *n),
            [&](std::span<const std::uint8_t> piece) { walk.take(piece); });
    }
    walk.finish(deframer);
    observer.fileFinished();
    if (!readOk) result = {false, input.error(), result.counts};
    return result;
}

ReadResult ReadKissLog(const std::filesystem::path& path, ReceptionTime& currentRxTime,
                       LoadObserver& observer) {
    FileInput input(path);
    return ReadKissLog(input, currentRxTime, observer);
}

}  // namespace orsel
