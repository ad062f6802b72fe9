#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

#include "config/conf_ini.h"
#include "forwarding/live_push.h"
#include "forwarding/sids_forwarder.h"

namespace orsel {

class WindowModel;
struct LiveFrame;

// Sharing received frames with a telemetry database, as conf.ini's SIDS_* keys ask: live
// frames go into the queue folder as they are logged and are posted on the forwarder's
// thread. The status line reports deliveries and failures ("12 frames forwarded to HOST,
// 0 waiting" / "Forwarding to HOST failed: reason; 7 waiting"), the connection text's
// tooltip the queue. What an earlier run left waiting is sent first. A server that calls the
// settings wrong stops the posting; that error stays on the status line, with the number of
// frames kept, until the window starts again with other settings. Only telemetry frames
// are shared.
class SharingPanel final : public QObject, private ForwardingObserver {
    Q_OBJECT
  public:
    explicit SharingPanel(WindowModel& window, QObject* parent = nullptr);
    ~SharingPanel() override;

    // Starts sharing when conf.ini sets all five keys; a missing or malformed key, or a
    // queue folder that cannot be used, is said on the status line and sharing stays off.
    void start(const ConfIni& conf, const std::filesystem::path& queueFolder,
               const std::string& version);
    [[nodiscard]] bool active() const { return m_forwarder != nullptr; }
    // Shares a frame the live client logged (nothing happens while sharing is off).
    void forward(const LiveFrame& frame);

  private:
    // ForwardingObserver: called on the forwarder's thread, shown on the window's.
    void statusChanged(const ForwardingStatus& status) override;
    void message(const std::string& text) override;
    void show(const ForwardingStatus& status);
    void showTip();

    WindowModel& m_window;
    ForwardingStatus m_shown;  // what the window shows
    QString m_lastMessage;
    QString m_queueText;
    LivePush m_push;                             // INFLUX_URL, MQTT_URL
    std::unique_ptr<SidsForwarder> m_forwarder;  // last: its thread stops first
};

}  // namespace orsel
