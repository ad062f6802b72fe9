#pragma once

#include "sources/load_observer.h"

namespace orsel {

class MainWindow;

// File readers load into the window through this observer: frames are decoded into the
// window's store, console lines go to the console, progress to the navigation text.
class WindowLoadObserver : public LoadObserver {
  public:
    explicit WindowLoadObserver(MainWindow& window) : m_window(window) {}

    void telemetryFrame(std::span<const std::uint8_t> frame, std::string_view rxTime) override;
    void consoleLine(std::string_view line) override;
    void progress(int number) override;
    void yieldToEvents() override;
    void setBusy(bool busy) override;
    void fileFinished() override;

  private:
    MainWindow& m_window;
};

}  // namespace orsel
