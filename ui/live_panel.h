#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <cstddef>

#include "config/time_services.h"
#include "sources/qt/live_client.h"

namespace orsel {

class MainWindow;
struct LiveFrame;

// Text and lamp colour of a connection state code; an unknown code has empty text and no
// colour (the lamp keeps its colour).
struct LiveStateLook {
    QString text;
    QColor lamp;  // invalid for an unknown code
};
[[nodiscard]] LiveStateLook LiveStateLookOf(int code);

// The window's live client: Check5 connects and disconnects, Timer1 shows the connection
// state in Label2 and the lamp Shape10 once a second, and every received frame is listed
// on the console, decoded when it is a telemetry frame, logged to the daily log and
// reported on the status line; after each read the browser and the chart are refreshed.
class LivePanel : public QObject {
    Q_OBJECT
  public:
    LivePanel(MainWindow& window, const Clock& clock);

    // Sets the lamp's colour for the current state and returns the state's text.
    QString SocketStateText();
    // What Timer1 does on each tick.
    void showState();

    [[nodiscard]] LiveClient& client() { return m_client; }

  private:
    void checkChanged(bool checked);
    void handleFrame(const LiveFrame& frame);
    void refresh(std::size_t frames);

    MainWindow& m_window;
    LiveClient m_client;
    bool m_inRead = false;  // a read's frames are being handled
    bool m_follow = false;  // the browser follows the newest record in this read
};

}  // namespace orsel
