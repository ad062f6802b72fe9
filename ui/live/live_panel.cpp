/*
 * Drives the live client and reflects it in the window. setConnected opens or closes it; the
 * client's callbacks feed handleFrame for each frame, refresh once per read, and connectionFailed
 * on errors, which with reconnecting on arms the single-shot m_retry at the wait ReconnectPolicy
 * gives. showState paints the lamp and text from the pending retry or the client's state code.
 * m_inRead and m_follow carry a read's follow decision from its first frame to its refresh.
 */
#include "ui/live/live_panel.h"

#include <QTimer>
#include <algorithm>
#include <array>

#include "sources/live_receiver.h"
#include "ui/console_log.h"
#include "ui/window_model.h"

namespace orsel {

namespace {
const QColor kGrey(192, 192, 192);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
}  // namespace

LiveStateLook LiveStateLookOf(int code) {
    // The state code is the index, 0 to 9, so the order of entries matters.
    static const std::array<LiveStateLook, 10> kLooks{{
        {QStringLiteral("Closed"), kGrey},
        {QStringLiteral("Open"), kYellow},
        {QStringLiteral("Listening"), kYellow},
        {QStringLiteral("Connection pending"), kYellow},
        {QStringLiteral("Resolving host"), kYellow},
        {QStringLiteral("Host resolved"), kYellow},
        {QStringLiteral("Connecting"), kYellow},
        {QStringLiteral("Connected"), kGreen},
        {QStringLiteral("Peer is closing the connection"), kYellow},
        {QStringLiteral("Error"), kRed},
    }};
    // An out-of-range code gives empty text and an invalid colour.
    if (code < 0 || code >= static_cast<int>(kLooks.size())) return {};
    return kLooks[static_cast<std::size_t>(code)];
}

LivePanel::LivePanel(const std::filesystem::path& logFolder, const Clock& clock,
                     LivePanelPorts ports, QObject* parent)
    : QObject(parent), m_ports(ports), m_client(logFolder, clock) {
    m_client.onFrame = [this](const LiveFrame& frame) { handleFrame(frame); };
    m_client.onReadDone = [this](std::size_t frames) { refresh(frames); };
    m_client.onError = [this](const QString& text) { connectionFailed(text); };
    m_client.onDropped = [this](const QString& text) {
        m_ports.window.setStatus(text, StatusLevel::Warning);
    };
    // The policy is told when a connection came up, to measure how long it lasts.
    m_client.onConnected = [this] { m_reconnect.connected(std::chrono::steady_clock::now()); };
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // m_wanted is checked again in case the toggle was cleared while the attempt waited.
        if (m_wanted) connectNow();
    });
}

void LivePanel::showState() {
    // A pending retry overrides whatever state code the client reports.
    if (m_retry.isActive()) {
        m_ports.window.showConnection(QStringLiteral("Waiting to reconnect"), kYellow);
        return;
    }
    const LiveStateLook look = LiveStateLookOf(m_client.stateCode());
    m_ports.window.showConnection(look.text, look.lamp);
}

void LivePanel::connectionFailed(const QString& text) {
    // Without a retry to arm (reconnecting off, toggle cleared, or one already pending) the error
    // is said as it comes.
    if (!m_ports.conf.tcpReconnect || !m_wanted || m_retry.isActive()) {
        m_ports.window.setStatus(text, StatusLevel::Error, StatusSource::Live);
        showState();
        return;
    }
    // One line per outage: the attempts after the first wait quietly, the lamp yellow.
    const ReconnectPolicy::Retry retry = m_reconnect.lost(std::chrono::steady_clock::now());
    if (retry.newOutage) {
        // Waits are shown in whole retry units, truncated: 2000 ms with a 1000 ms unit shows 2,
        // the longest wait of 60 units 60.
        const auto seconds = [this](std::chrono::milliseconds wait) {
            return static_cast<int>(wait / m_retryUnit);
        };
        m_ports.window.setStatus(
            text + QStringLiteral("; trying again in %1 s, then at growing waits up to %2 s")
                       .arg(seconds(retry.wait))
                       .arg(seconds(m_reconnect.timing().longest)),
            StatusLevel::Warning, StatusSource::Live);
    }
    m_retry.start(retry.wait);
    showState();
}

void LivePanel::setConnected(bool connected) {
    m_wanted = connected;
    // Stopped on both edges, so a pending attempt neither fires after unticking nor doubles a
    // fresh connect.
    m_retry.stop();
    if (!connected) {
        m_client.close();
        // Unticked, nothing is tried again: the outage's "trying again" line would tell
        // otherwise (the history keeps it). An error without retries stays.
        if (m_ports.conf.tcpReconnect && m_reconnect.inOutage())
            m_ports.window.clearStatus(StatusSource::Live);
        showState();
        m_ports.stateTimer.stop();
        return;
    }
    // A new tick starts the waits again from the first.
    m_reconnect.restart();
    connectNow();
    m_ports.stateTimer.start();
}

void LivePanel::connectNow() {
    const ConfIni& conf = m_ports.conf;
    // An absent setting passes an empty host or no port, and connectTo gives the reason.
    const QString host = conf.tcpServer ? QString::fromLatin1(*conf.tcpServer) : QString();
    const std::optional<int> port = conf.tcpPort ? std::optional<int>(*conf.tcpPort) : std::nullopt;
    QString reason;
    if (!m_client.connectTo(host, port, &reason)) {
        // A port text in conf that could not be read names the cause better than the client's
        // reason.
        if (conf.badPort && !conf.tcpPort)
            reason = QStringLiteral("TCP_PORT %1 in conf.ini is not a port number")
                         .arg(QString::fromLatin1(*conf.badPort));
        // A setting that cannot be used is not tried again: it will not change.
        m_ports.window.setStatus(QStringLiteral("Cannot connect: ") + reason, StatusLevel::Error,
                                 StatusSource::Live);
        showState();
    }
}

void LivePanel::handleFrame(const LiveFrame& frame) {
    TelemetryState& telemetry = m_ports.window.telemetry();
    if (!m_inRead) {
        // Decided once per read, before its first record: a browser on the newest record
        // (or an empty store) follows the new records; one the user moved elsewhere stays.
        m_inRead = true;
        const int position = m_ports.window.browserPosition();
        // Example: 50 records and the browser on 50 follows; on 30 it stays.
        m_follow = telemetry.store.empty() || position >= telemetry.store.count();
    }
    m_reconnect.delivered();  // a loss of this connection is said again
    m_ports.console.appendLine(QString::fromLatin1(LiveConsoleLine(frame)));
    if (m_forward) m_forward(frame);
    // The record takes the time of the frame's timestamp record in the daily log, so the
    // log read back gives the same records.
    auto take = WindowModel::LiveTake::Stored;
    // Non-telemetry frames count as stored, so they get neither store suffix.
    if (frame.isTelemetry()) take = m_ports.window.takeLiveFrame(frame.payload, frame.rxTime);
    const bool full = take == WindowModel::LiveTake::NotKept;
    QString status = QString::fromStdString(LiveLogText(frame));
    if (full)
        status += QStringLiteral(" (record store full: %1 records; not stored)")
                      .arg(telemetry.store.capacity());
    if (take == WindowModel::LiveTake::Waiting)
        status += QStringLiteral(" (stored when the files have loaded)");
    // A log failure outranks a full store, which outranks a routine line.
    if (!frame.log.ok()) {
        m_ports.window.setStatus(status, StatusLevel::Error, StatusSource::Live);
    } else if (full) {
        m_ports.window.setStatus(status, StatusLevel::Warning, StatusSource::Live);
    } else {
        m_ports.window.setStatus(status, StatusLevel::Info, StatusSource::Live);
    }
}

void LivePanel::refresh(std::size_t frames) {
    // A refresh with no frame handled does not follow; m_inRead is cleared even for an empty read,
    // so the next read decides again.
    const bool follow = m_inRead ? m_follow : false;
    m_inRead = false;
    if (frames == 0) return;
    m_ports.window.showNewRecords(follow);
}

}  // namespace orsel
