#include "ui/window_load_observer.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "ui/console_log.h"
#include "ui/main_window.h"
#include "ui/number_text.h"

namespace orsel {

void WindowLoadObserver::telemetryFrame(std::span<const std::uint8_t> frame,
                                        std::string_view rxTime) {
    std::string& current = m_window.telemetry().currentRxTime;
    if (rxTime.data() != current.data() || rxTime.size() != current.size()) current.assign(rxTime);
    (void)m_window.decodeFrame(frame);
}

void WindowLoadObserver::consoleLine(std::string_view line) {
    m_window.console().appendLine(EngineText(line));
}

void WindowLoadObserver::progress(int number) {
    m_window.controls().text2->setText(QString::number(number));
}

void WindowLoadObserver::yieldToEvents() {
    QCoreApplication::processEvents();
}

void WindowLoadObserver::setBusy(bool busy) {
    m_window.setBusy(busy);
}

void WindowLoadObserver::fileFinished() {
    m_window.finishLoad();
}

}  // namespace orsel
