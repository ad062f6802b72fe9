#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/time_services.h"
#include "sources/daily_log.h"
#include "sources/kiss_framing.h"

namespace orsel {

// A partial frame longer than this is dropped, so a peer that never sends FEND cannot
// exhaust memory.
inline constexpr std::size_t kLiveMaxFrameBytes = 64 * 1024;
// Frames with fewer payload bytes (a server's own timestamp records, keep-alives) are
// neither listed nor logged.
inline constexpr std::size_t kLiveMinPayload = 10;
// Bytes without a frame that are said before the connection ends.
inline constexpr std::size_t kLiveDropNoticeBytes = 4096;

// One received frame long enough to be listed and logged. Spans are valid during the call.
struct LiveFrame {
    std::span<const std::uint8_t> received;  // FEND, the frame as received, FEND: what is logged
    std::span<const std::uint8_t> payload;   // unescaped, command byte dropped
    std::uint8_t command = 0;                // the KISS command byte
    ReceptionTime rxTime;                    // read from the clock once, on arrival ("… UTC")
    DailyLogResult log;                      // log path, error
    // A broken escape (KissUnescapeInto): the bytes are not known. The frame is logged as
    // received and listed, but neither decoded nor shared; the payload shows each broken
    // FESC as it came.
    bool brokenEscape = false;

    // True for a telemetry frame, which is decoded: 61 payload bytes, intact, and not a
    // timestamp record (command 0x09), which the daily log's reader takes as a reception time.
    [[nodiscard]] bool isTelemetry() const;
    // The reception time without " UTC" (23 characters): the time of the console line.
    [[nodiscard]] std::string_view rxTimestamp() const;
};

// "<reception time> | <payload length> | <payload in hex>": the console line of a frame.
[[nodiscard]] std::string LiveConsoleLine(const LiveFrame& frame);
// "<n> bytes added to <path>", or "<n> bytes could not be written to <path>: <why>".
[[nodiscard]] std::string LiveLogText(const LiveFrame& frame);

// What the deframer dropped on one connection.
struct LiveDrops {
    std::size_t bytes = 0;          // in no frame: before the first FEND, or of a frame too long
    std::size_t frames = 0;         // frames longer than kLiveMaxFrameBytes
    std::size_t found = 0;          // complete frames found, short ones included
    std::size_t brokenEscapes = 0;  // listed frames with a broken escape, refused
};

// The receive side of a live KISS connection: bytes in, in any chunking; each complete
// frame is unescaped, its command byte dropped and, when its payload is long enough,
// appended to the daily log and handed to the program's one frame handler, which reports the
// log result, forwards and decodes. The clock is read once per frame: the daily log's
// timestamp record, the forwarded frame and the decoded record get that same reception time,
// so reading the daily log back gives the same records as the live decoding.
class LiveReceiver {
  public:
    LiveReceiver(std::filesystem::path logFolder, const Clock& clock);

    // onFrame(const LiveFrame&) for every frame that is listed; returns the number of
    // complete frames found in `bytes`, short ones included.
    template <typename OnFrame>
    std::size_t feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

    // A new connection: an unfinished frame of the old one is forgotten, and what was
    // dropped is counted afresh.
    void reset();

    [[nodiscard]] const std::filesystem::path& logFolder() const { return m_logFolder; }
    // What was dropped since the connection began.
    [[nodiscard]] LiveDrops drops() const;
    // Once per connection, the line that says bytes came without KISS framing ("12 KB without
    // KISS framing from HOST:PORT: is it a KISS server?"): as soon as a frame too long was
    // dropped, or kLiveDropNoticeBytes came without any frame; at the connection's end
    // (`ended`) for any bytes dropped without a frame. Bytes before the first frame of a
    // connection that then brings frames are the end of a frame joined midway: not said.
    // Frames with a broken escape are said in the same line, the first at once ("1 frame with
    // a broken KISS escape from HOST:PORT refused: not decoded nor shared") and, when more
    // came, their number at the connection's end.
    [[nodiscard]] std::optional<std::string> dropNotice(std::string_view peer, bool ended = false);

  private:
    // The line about bytes without KISS framing, once per connection.
    [[nodiscard]] std::optional<std::string> framingNotice(std::string_view peer, bool ended);
    // The frame of one piece, or nullptr when its payload is too short.
    [[nodiscard]] const LiveFrame* take(std::span<const std::uint8_t> piece);

    std::filesystem::path m_logFolder;
    const Clock& m_clock;
    KissDeframer m_deframer{kLiveMaxFrameBytes};
    Bytes m_received;
    Bytes m_unescaped;
    LiveFrame m_frame;
    LiveDrops m_before;  // the deframer's counts when the connection began
    std::size_t m_found = 0;
    bool m_dropSaid = false;
    std::size_t m_brokenEscapes = 0;
    std::size_t m_brokenSaid = 0;  // the number of them said so far
};

template <typename OnFrame>
std::size_t LiveReceiver::feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
    std::size_t frames = 0;
    m_deframer.feed(bytes, [&](std::span<const std::uint8_t> piece) {
        ++frames;
        if (const LiveFrame* frame = take(piece)) onFrame(*frame);
    });
    m_found += frames;
    return frames;
}

}  // namespace orsel
