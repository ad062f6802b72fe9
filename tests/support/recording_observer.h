/*
 * A LoadObserver that records every callback in public vectors, so tests can check what a file
 * reader reported and in which order. Each telemetry frame adds one entry to frames and to
 * instants, which stay index-aligned, and a "frame" entry to events alongside the start, progress
 * and finish entries. Console lines are kept apart, and wantsConsole answers with the flag given
 * at construction.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sources/load_observer.h"

namespace orsel::testing {

// Keeps everything a file reader reports, in order.
class RecordingObserver : public LoadObserver {
  public:
    struct Frame {
        std::vector<std::uint8_t> bytes;
        std::string rxTime;
        bool operator==(const Frame&) const = default;
    };

    explicit RecordingObserver(bool wantConsole = true) : m_console(wantConsole) {}

    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) override {
        frames.push_back({{frame.begin(), frame.end()}, rxTime.text});
        instants.push_back(rxTime.instant);
        events.push_back("frame");
    }
    [[nodiscard]] bool wantsConsole() const override { return m_console; }
    void consoleLine(std::string_view line) override { console.emplace_back(line); }
    void fileStarted() override { events.push_back("started"); }
    // Progress goes into events as text, for example "progress 3", so its place among the frames
    // can be checked.
    void progress(int number) override { events.push_back("progress " + std::to_string(number)); }
    void fileFinished() override { events.push_back("finished"); }

    std::vector<Frame> frames;
    std::vector<std::optional<UtcMillis>> instants;  // of each frame's reception time
    std::vector<std::string> console;
    std::vector<std::string> events;

  private:
    bool m_console;
};

}  // namespace orsel::testing
