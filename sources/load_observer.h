#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/reception_time.h"

namespace orsel {

// The events of loading one file, as a file reader reports them: the file started, frames
// decoded from it, console lines, progress, the file finished. The window shows them;
// orsel-decode only takes the frames. Frames are the 61-byte telemetry frames, with the
// reception time that the record is to carry (made once, where the reader met it).
class LoadObserver {
  public:
    virtual ~LoadObserver() = default;

    // Reading of a file begins.
    virtual void fileStarted() {}

    // A frame to decode (exactly 61 bytes).
    virtual void telemetryFrame(std::span<const std::uint8_t> frame,
                                const ReceptionTime& rxTime) = 0;

    // Every data frame of a KISS log (any length, command byte dropped) with the reception
    // time it has so far (empty before the first timestamp record): frames to share.
    virtual void dataFrame(std::span<const std::uint8_t> /*payload*/,
                           const ReceptionTime& /*rxTime*/) {}

    // False lets a reader skip building console lines (and any pass only they need).
    [[nodiscard]] virtual bool wantsConsole() const { return true; }
    // One console line, without its line end.
    virtual void consoleLine(std::string_view /*line*/) {}
    // Progress within a long file: a number counting down to the end. Also the moment for
    // an observer to let other work run.
    virtual void progress(int /*number*/) {}
    // The file is read (in every case, also when it could not be read).
    virtual void fileFinished() {}
};

// What a file gave: its records and what it held that became none.
struct LoadCounts {
    std::uint64_t records = 0;        // telemetry frames handed to the observer
    std::uint64_t notFrames = 0;      // SatNOGS lines that are no frame
    std::uint64_t otherFrames = 0;    // KISS data frames of another length than a frame's
    std::uint64_t skipped = 0;        // KISS stretches over 1 MiB without FEND, skipped
    std::uint64_t brokenEscapes = 0;  // KISS data frames with a broken escape, refused
    // Times that cannot be read: KISS timestamp records (the frames after one have no time
    // until the next readable one) and the times of SatNOGS lines that are frames (the frame
    // has none).
    std::uint64_t unreadableTimes = 0;
    std::uint64_t bytes = 0;         // KISS: the log's bytes
    std::uint64_t noFrameBytes = 0;  // KISS: those in no frame (data, telemetry, timestamp)
    // A KISS log of which more than half the bytes lie in no KISS frame (a picture, a text
    // opened as a log): whatever records it gave are most likely made up.
    [[nodiscard]] bool mostlyNoFrames() const { return noFrameBytes * 2 > bytes; }
    [[nodiscard]] bool allDecoded() const {
        return notFrames == 0 && otherFrames == 0 && skipped == 0 && brokenEscapes == 0 &&
               unreadableTimes == 0 && !mostlyNoFrames();
    }
    LoadCounts& operator+=(const LoadCounts& other);
};

// "pass2.csv: 2,998 records; 7 lines that are no frame" for a file that held anything not
// decoded; nothing when everything was. The name is given as it is to be shown.
[[nodiscard]] std::optional<std::string> LoadSummaryText(std::string_view name,
                                                         const LoadCounts& counts);

// The outcome of reading one file. A file that cannot be read loads as empty (the
// closing steps still run); `error` then says why, for callers that report it.
struct [[nodiscard]] ReadResult {
    bool ok = true;
    std::string error;  // e.g. "No such file or directory"
    LoadCounts counts;
};

}  // namespace orsel
