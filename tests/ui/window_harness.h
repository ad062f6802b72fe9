#pragma once

#include <QObject>

#include <fstream>
#include <memory>
#include <string>

#include "ui/main_window.h"
#include "ui/window_model.h"
#include "ui_fakes.h"

namespace orsel::testing {

// A main window on faked seams, in a program folder of its own (with a conf.ini holding
// `confText`, when given).
struct WindowHarness {
    FakePlatform fakes;
    const bool confWritten;
    MainWindow window{fakes.platform(), fakes.paths()};

    explicit WindowHarness(const std::string& confText = {}) : confWritten(writeConf(confText)) {}

    bool writeConf(const std::string& text) {
        if (text.empty()) return false;
        std::ofstream(fakes.paths().confFile, std::ios::binary) << text;
        return true;
    }

    // The widgets as the user sees them: what changed is drawn first, as the event loop's
    // next turn would.
    const WindowControls& c() {
        window.model().repaint();
        return window.controls();
    }
    ChannelChart& chart() {
        window.model().repaint();
        return window.model().chart();
    }

    static std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

    // Decodes `records` generated frames (values base + channel, base = first + i), each
    // received one second after the one before, from 13:05:00.
    void decode(int records, int first = 0) {
        for (int i = 0; i < records; ++i) {
            const auto rxTime = ReceptionTime::fromText("2022-02-04 13:" + TwoDigits(5 + i / 60) +
                                                        ":" + TwoDigits(i % 60) + ".123 UTC");
            (void)window.model().decodeFrame(MakeFrame(first + i), rxTime);
        }
    }
};

// Accessors shared by the window test classes; each creates m_h in its init().
class WindowTestBase : public QObject {
  protected:
    std::unique_ptr<WindowHarness> m_h;

    MainWindow& window() { return m_h->window; }
    const WindowControls& c() { return m_h->c(); }
    ChannelChart& shownChart() { return m_h->chart(); }
    QString title() {
        m_h->window.model().repaint();
        return window().windowTitle();
    }
    FakePlatform& fakes() { return m_h->fakes; }
    void decode(int records) { m_h->decode(records); }
};

}  // namespace orsel::testing
