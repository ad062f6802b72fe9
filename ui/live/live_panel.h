#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>

#include "config/conf_ini.h"
#include "config/time_services.h"
#include "sources/qt/live_client.h"
#include "sources/reconnect_policy.h"

namespace orsel {

class ConsoleLog;
class WindowModel;
struct LiveFrame;

// What the live panel works with besides its client's log folder and clock.
struct LivePanelPorts {
    const ConfIni& conf;  // server and port
    WindowModel& window;  // the store, the browser, the connection lamp, the status line
    ConsoleLog& console;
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
// timer shows the connection state (text and lamp) once a second, and every received frame,
// logged to the daily log by the client, is listed on the console, forwarded, decoded when
// it is a telemetry frame and its log result reported on the status line; bytes without
// KISS framing are said once per connection; after each read the browser and the chart are
// refreshed. A failed, closed or lost connection is said on the status line; with TCP_RECONNECT = 1
// it is tried again while the toggle stays ticked, after 1, 2, 4 ... 60 s (back to 1 s only after
// a connection that lasted a minute: ReconnectPolicy), the lamp yellow while waiting; the
// status line says the outage once, not every attempt.
class LivePanel : public QObject {
    Q_OBJECT
  public:
    LivePanel(const std::filesystem::path& logFolder, const Clock& clock, LivePanelPorts ports,
              QObject* parent = nullptr);

    // What the state timer does on each tick: the current state's text and lamp colour.
    void showState();
    // The "TCP client" toggle: connects when set, closes when cleared.
    void setConnected(bool connected);

    // Where each received frame is forwarded, after it is logged and before it is decoded.
    void forwardTo(std::function<void(const LiveFrame&)> forward) {
        m_forward = std::move(forward);
    }

    [[nodiscard]] LiveClient& client() { return m_client; }
    // True while a new attempt waits for its time.
    [[nodiscard]] bool waitingToReconnect() const { return m_retry.isActive(); }
    // The unit of the waits between attempts (a second; tests take less).
    void setRetryUnit(std::chrono::milliseconds unit) {
        m_retryUnit = unit;
        m_reconnect = ReconnectPolicy({unit, 60 * unit, 60 * unit});
    }

  private:
    // The window's one frame handler: lists the frame, forwards it, decodes it and reports
    // the log result (with the store's, when it is full) on the status line.
    void handleFrame(const LiveFrame& frame);
    void refresh(std::size_t frames);
    void connectNow();
    void connectionFailed(const QString& text);

    LivePanelPorts m_ports;
    LiveClient m_client;
    std::function<void(const LiveFrame&)> m_forward;
    QTimer m_retry;
    std::chrono::milliseconds m_retryUnit{1000};
    ReconnectPolicy m_reconnect;  // the waits between attempts, one line per outage
    bool m_wanted = false;        // "TCP client" is ticked
    bool m_inRead = false;        // a read's frames are being handled
    bool m_follow = false;        // the browser follows the newest record in this read
};

}  // namespace orsel
