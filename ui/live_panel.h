#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <cstddef>
#include <filesystem>

#include "config/conf_ini.h"
#include "config/time_services.h"
#include "sources/qt/live_client.h"

class QTimer;

namespace orsel {

class ConsoleLog;
class LiveView;
class RecordIntake;
class StatusLine;
struct LiveFrame;

// What the live panel works with besides its client's log folder and clock.
struct LivePanelPorts {
    const ConfIni& conf;  // server and port
    RecordIntake& records;
    ConsoleLog& console;
    StatusLine& status;
    LiveView& view;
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

  private:
    void handleFrame(const LiveFrame& frame);
    void refresh(std::size_t frames);

    LivePanelPorts m_ports;
    LiveClient m_client;
    bool m_inRead = false;  // a read's frames are being handled
    bool m_follow = false;  // the browser follows the newest record in this read
};

}  // namespace orsel
