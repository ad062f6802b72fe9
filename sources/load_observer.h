#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orsel {

// Everything a file reader reports while it loads. The window shows console lines,
// progress and the busy pointer and runs its closing steps; orsel-decode only takes
// the frames. Frames are the 61-byte telemetry frames, with the reception time text
// that the record is to carry.
class LoadObserver {
  public:
    virtual ~LoadObserver() = default;

    // A frame to decode (exactly 61 bytes).
    virtual void telemetryFrame(std::span<const std::uint8_t> frame, std::string_view rxTime) = 0;

    // Every data frame of a KISS log (any length, command byte dropped) with the reception
    // time it has so far (empty before the first timestamp record): frames to share.
    virtual void dataFrame(std::span<const std::uint8_t> /*payload*/, std::string_view /*rxTime*/) {
    }

    // False lets a reader skip building console lines (and any pass only they need).
    [[nodiscard]] virtual bool wantsConsole() const { return true; }
    // One console line, without its line end.
    virtual void consoleLine(std::string_view /*line*/) {}
    // A bare progress number for the navigation text.
    virtual void progress(int /*number*/) {}
    // Let the event loop run once.
    virtual void yieldToEvents() {}
    virtual void setBusy(bool /*busy*/) {}
    // The closing steps of a file: channel 0 chosen again and the browser refreshed.
    virtual void fileFinished() {}
};

// The outcome of reading one file. A file that cannot be read loads as empty (the
// closing steps still run); `error` then says why, for callers that report it.
struct [[nodiscard]] ReadResult {
    bool ok = true;
    std::string error;  // e.g. "No such file or directory"
};

}  // namespace orsel
