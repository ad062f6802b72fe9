/*
 * Starts and feeds two outlets for live telemetry: m_push, a RecordPusher, and m_forwarder, a
 * SidsForwarder sharing frames for a station read from conf. Callbacks from both are queued to
 * this object's event loop before they touch the window, so status-line and tooltip updates run
 * there rather than in the caller. forward is the frame hook; show keeps the last status in
 * m_shown, says it on the status line and rebuilds the sharing tooltip with showTip.
 */
#include "ui/live/sharing_panel.h"

#include <QMetaObject>

#include "forwarding/live_forwarding.h"
#include "ui/window_model.h"

namespace orsel {

SharingPanel::SharingPanel(WindowModel& window, QObject* parent)
    : QObject(parent), m_window(window) {}

SharingPanel::~SharingPanel() = default;

void SharingPanel::start(const ConfIni& conf, const std::filesystem::path& queueFolder,
                         const std::string& version) {
    // Pushing to InfluxDB and MQTT: messages on the status line.
    const std::string pushError =
        m_push.start(conf, queueFolder.parent_path(), "live", version,
                     [this](RecordPusher::Weight weight, const std::string& text) {
                         // Any weight other than Error or Warning is said as Info.
                         const StatusLevel level =
                             weight == RecordPusher::Weight::Error     ? StatusLevel::Error
                             : weight == RecordPusher::Weight::Warning ? StatusLevel::Warning
                                                                       : StatusLevel::Info;
                         // The text is turned into a QString before queuing, so the lambda owns
                         // its copy.
                         QMetaObject::invokeMethod(
                             this,
                             [this, level, line = QString::fromStdString(text)] {
                                 m_window.setStatus(line, level, StatusSource::Sharing);
                             },
                             Qt::QueuedConnection);
                     });
    // A failed pusher does not stop frame sharing from being started.
    if (!pushError.empty())
        m_window.setStatus(QString::fromStdString("Pushing records is off: " + pushError),
                           StatusLevel::Error, StatusSource::Sharing);
    std::string error;
    // The station failing fills error and leaves the forwarder unstarted.
    const auto station = StationFromConf(conf, error);
    if (station) {
        ForwardingConfig config;
        config.station = *station;
        config.queueFolder = queueFolder;
        config.version = version;
        m_forwarder = SidsForwarder::start(config, *this, error);
    }
    // Error may come from the station or from starting the forwarder; with none, the host is kept
    // for the tooltip.
    if (error.empty()) {
        if (m_forwarder) {
            m_shown.host = m_forwarder->status().host;
            showTip();
        }
        return;
    }
    // The failure goes both to the status line and to the sharing indicator.
    const QString text = QStringLiteral("Sharing frames is off: ") + QString::fromStdString(error);
    m_window.setStatus(text, StatusLevel::Error, StatusSource::Sharing);
    m_window.showSharing(text);
}

void SharingPanel::forward(const LiveFrame& frame) {
    // Only this satellite's telemetry is shared.
    if (!frame.isTelemetry()) return;
    // Telemetry reaches the pusher even when sharing is off.
    m_push.frame(frame.payload, frame.rxTime);
    if (!m_forwarder) return;
    (void)ForwardLiveFrame(*m_forwarder, frame);
    // A settings fault stays on the status line by the status line's own precedence (an
    // error outranks the frames' routine lines): nothing is said again here.
}

void SharingPanel::statusChanged(const ForwardingStatus& status) {
    // The status is copied into the queued lambda by value.
    QMetaObject::invokeMethod(
        this, [this, status] { show(status); }, Qt::QueuedConnection);
}

void SharingPanel::message(const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [this, line = QString::fromStdString(text)] {
            // The last message stays in the tooltip until another replaces it.
            m_lastMessage = line;
            m_window.setStatus(line, StatusLevel::Warning, StatusSource::Sharing);
            showTip();
        },
        Qt::QueuedConnection);
}

void SharingPanel::show(const ForwardingStatus& status) {
    // A status equal to the one shown is ignored, so repeated notices add no lines.
    if (status == m_shown) return;
    m_shown = status;
    // An idle start with nothing waiting leaves the status line to the rest of the window.
    if (status.delivered > 0 || status.waiting > 0 || !status.lastFailure.empty() ||
        !status.settingsFault.empty())
        m_window.setStatus(QString::fromStdString(ForwardingStatusText(status)),
                           !status.settingsFault.empty() ? StatusLevel::Error
                           : !status.lastFailure.empty() ? StatusLevel::Warning
                                                         : StatusLevel::Info,
                           StatusSource::Sharing);
    // The tooltip is rebuilt even when the status line is left alone.
    showTip();
}

void SharingPanel::showTip() {
    const ForwardingStatus& s = m_shown;
    QString tip = QStringLiteral("Sharing frames with %1\n%2 forwarded, %3 waiting, %4 dropped")
                      .arg(QString::fromStdString(s.host))
                      .arg(s.delivered)
                      .arg(s.waiting)
                      .arg(s.dropped);
    // A settings fault outranks the last failure in the tooltip.
    if (!s.settingsFault.empty())
        tip += QStringLiteral("\n") + QString::fromStdString(ForwardingStatusText(s));
    else if (!s.lastFailure.empty())
        tip += QStringLiteral("\nLast failure: ") + QString::fromStdString(s.lastFailure);
    if (!m_lastMessage.isEmpty()) tip += QStringLiteral("\n") + m_lastMessage;
    tip +=
        QStringLiteral("\nQueue: ") + QString::fromStdString(m_forwarder->queueFolder().string());
    m_window.showSharing(tip);
}

}  // namespace orsel
