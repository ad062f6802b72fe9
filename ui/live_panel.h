#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <filesystem>

#include "config/conf_ini.h"
#include "config/time_services.h"
#include "sources/qt/live_client.h"

namespace orsel {

class ConsoleLog;
class WindowModel;
class StatusLine;
struct LiveFrame;

// What the live panel works with besides its client's log folder and clock.
struct LivePanelPorts {
    const ConfIni& conf;  // server and port
    WindowModel& window;  // the store, the browser and the connection lamp
    ConsoleLog& console;
    StatusLine& status;
    QTimer& stateTimer;
};

// Text and lamp colour of a connection state code; an unknown code has empty text and no
// colour (the lamp keeps its colour).
struct LiveStateLook {
    QString text;
    QColor lamp;  // invalid for an unknown code
};
[[nodiscard]] LiveStateLook LiveStateLookOf(int code);

// The window's live client: the "TCP client" toggle connects and disconnects, the state
// timer shows the connection state (text and lamp) once a second, and every received frame
// is listed on the console, decoded when it is a telemetry frame, logged to the daily log
// and reported on the status line; after each read the browser and the chart are refreshed.
// A failed, closed or lost connection is said on the status line; with TCP_RECONNECT = 1 it
// is tried again while the toggle stays ticked, after 1, 2, 4 ... 60 s (back to 1 s once a
// connection is made), the lamp yellow while waiting.
class LivePanel : public QObject {
    Q_OBJECT
  public:
    LivePanel(const std::filesystem::path& logFolder, const Clock& clock, LivePanelPorts ports,
              QObject* parent = nullptr);

    // What the state timer does on each tick: the current state's text and lamp colour.
    void showState();
    // The "TCP client" toggle: connects when set, closes when cleared.
    void setConnected(bool connected);

    [[nodiscard]] LiveClient& client() { return m_client; }
    // True while a new attempt waits for its time.
    [[nodiscard]] bool waitingToReconnect() const { return m_retry.isActive(); }
    // The unit of the waits between attempts (a second; tests take less).
    void setRetryUnit(std::chrono::milliseconds unit) { m_retryUnit = unit; }

  private:
    void handleFrame(const LiveFrame& frame);
    void refresh(std::size_t frames);
    void connectNow();
    void connectionFailed(const QString& text);

    LivePanelPorts m_ports;
    LiveClient m_client;
    QTimer m_retry;
    std::chrono::milliseconds m_retryUnit{1000};
    int m_nextWait = 1;     // units before the next attempt
    bool m_wanted = false;  // "TCP client" is ticked
    bool m_inRead = false;  // a read's frames are being handled
    bool m_follow = false;  // the browser follows the newest record in this read
};

}  // namespace orsel
