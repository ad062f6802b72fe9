/*
 * Passes each load event on to the window model or the console. Progress also repaints the window
 * and runs pending events, so the window stays responsive during a long load.
 */
#include "ui/window_load_observer.h"

#include "ui/console_log.h"
#include "ui/number_text.h"
#include "ui/window_model.h"

namespace orsel {

void WindowLoadObserver::fileStarted() {
    m_window.setBusy(true);
}

void WindowLoadObserver::telemetryFrame(std::span<const std::uint8_t> frame,
                                        const ReceptionTime& rxTime) {
    (void)m_window.decodeFrame(frame, rxTime);
}

void WindowLoadObserver::consoleLine(std::string_view line) {
    m_console.appendLine(EngineText(line));
}

void WindowLoadObserver::progress(int number) {
    m_window.showProgress(number);
    m_window.yieldToEvents();
}

void WindowLoadObserver::fileFinished() {
    m_window.finishLoad();
}

}  // namespace orsel
