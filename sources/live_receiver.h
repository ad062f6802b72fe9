#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// One received frame long enough to be listed and logged. Spans are valid during the call.
struct LiveFrame {
    std::span<const std::uint8_t> received;  // FEND, the frame as received, FEND: what is logged
    std::span<const std::uint8_t> payload;   // unescaped, command byte dropped
    std::uint8_t command = 0;                // the KISS command byte
    ReceptionTime rxTime;                    // read from the clock once, on arrival ("… UTC")
    DailyLogResult log;                      // log path, error

    // True for a telemetry frame, which is decoded: 61 payload bytes and not a timestamp
    // record (command 0x09), which the daily log's reader takes as a reception time.
    [[nodiscard]] bool isTelemetry() const;
    // The reception time without " UTC" (23 characters): the time of the console line.
    [[nodiscard]] std::string_view rxTimestamp() const;
};

// "<reception time> | <payload length> | <payload in hex>": the console line of a frame.
[[nodiscard]] std::string LiveConsoleLine(const LiveFrame& frame);
// "<n> bytes has been added to <path>", or "<n> bytes could not be written to <path>: <why>".
[[nodiscard]] std::string LiveLogText(const LiveFrame& frame);

// The receive side of a live KISS connection: bytes in, in any chunking; each complete
// frame is unescaped, its command byte dropped and, when its payload is long enough,
// appended to the daily log and handed on. The clock is read once per frame: the daily log's
// timestamp record, the decoded record and the frame sink get that same reception time, so
// reading the daily log back gives the same records as the live decoding.
class LiveReceiver {
  public:
    LiveReceiver(std::filesystem::path logFolder, const Clock& clock);

    // onFrame(const LiveFrame&) for every frame that is listed; returns the number of
    // complete frames found in `bytes`, short ones included.
    template <typename OnFrame>
    std::size_t feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

    // Also hands every listed frame, once logged, to `sink` (forwarding).
    void setFrameSink(std::function<void(const LiveFrame&)> sink) { m_sink = std::move(sink); }

    // A new connection: an unfinished frame of the old one is forgotten.
    void reset() { m_deframer.reset(); }

    [[nodiscard]] const std::filesystem::path& logFolder() const { return m_logFolder; }
    [[nodiscard]] std::size_t droppedFrames() const { return m_deframer.droppedPieces(); }

  private:
    // The frame of one piece, or nullptr when its payload is too short.
    [[nodiscard]] const LiveFrame* take(std::span<const std::uint8_t> piece);

    std::filesystem::path m_logFolder;
    const Clock& m_clock;
    KissDeframer m_deframer{kLiveMaxFrameBytes};
    Bytes m_received;
    Bytes m_unescaped;
    LiveFrame m_frame;
    std::function<void(const LiveFrame&)> m_sink;
};

template <typename OnFrame>
std::size_t LiveReceiver::feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
    std::size_t frames = 0;
    m_deframer.feed(bytes, [&](std::span<const std::uint8_t> piece) {
        ++frames;
        if (const LiveFrame* frame = take(piece)) onFrame(*frame);
    });
    return frames;
}

}  // namespace orsel
