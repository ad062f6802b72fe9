#pragma once

#include "sources/load_observer.h"

namespace orsel {

class ConsoleLog;
class WindowModel;

// File readers load into the window through this observer: a started file shows the busy
// pointer, frames are decoded into the window's store, console lines go to the console,
// progress to the navigation text (and lets the event loop run), and a finished file runs
// the window's closing steps.
class WindowLoadObserver : public LoadObserver {
  public:
    WindowLoadObserver(WindowModel& window, ConsoleLog& console)
        : m_window(window), m_console(console) {}

    void fileStarted() override;
    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) override;
    void consoleLine(std::string_view line) override;
    void progress(int number) override;
    void fileFinished() override;

  private:
    WindowModel& m_window;
    ConsoleLog& m_console;
};

}  // namespace orsel
