#pragma once

// An observer for the fuzz targets: checks what the readers promise and keeps a summary
// that two runs over the same input can compare.
#include <cstdlib>
#include <string>
#include <vector>

#include "sources/load_observer.h"

namespace orsel::fuzz {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

class CheckingObserver final : public LoadObserver {
  public:
    explicit CheckingObserver(bool wantConsole) : m_console(wantConsole) {}

    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) override {
        Check(frame.size() == 61);
        frames.emplace_back(reinterpret_cast<const char*>(frame.data()), frame.size());
        frames.back() += rxTime.text;
    }
    [[nodiscard]] bool wantsConsole() const override { return m_console; }
    void consoleLine(std::string_view line) override {
        Check(m_loading);
        console.emplace_back(line);
    }
    void fileStarted() override { m_loading = true; }
    void fileFinished() override {
        Check(m_loading);
        m_loading = false;
        ++finished;
    }

    std::vector<std::string> frames;
    std::vector<std::string> console;
    int finished = 0;

  private:
    bool m_console;
    bool m_loading = false;
};

}  // namespace orsel::fuzz
