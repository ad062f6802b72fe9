/*
 * Connects the window's check5 box and timer1 to a live client. Ticking the box connects to
 * conf.ini's TCP server and port, and clearing it closes the connection. Each timer tick puts the
 * state's text on label2 and colours shape10. The client calls handleFrame for each frame of a
 * read, then refresh once that read ends. handleFrame decides, on a read's first frame, whether
 * the browser follows new records, and refresh applies that decision and clears it for the next
 * read.
 */
#include "ui/live_panel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <array>

#include "sources/live_receiver.h"
#include "ui/console_log.h"
#include "ui/form1_layout.h"
#include "ui/main_window.h"

namespace orsel {

namespace {
const QColor kGrey(192, 192, 192);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
}  // namespace

LiveStateLook LiveStateLookOf(int code) {
    // Indexed by state code: code 7 gives "Connected" in green, while -1 or 10 gives an empty look
    // whose default, invalid colour means the lamp is left as it is.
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
    if (code < 0 || code >= static_cast<int>(kLooks.size())) return {};
    return kLooks[static_cast<std::size_t>(code)];
}

LivePanel::LivePanel(MainWindow& window, const Clock& clock)
    : QObject(&window), m_window(window), m_client(window.appState().paths.dataFolder, clock) {
    const Form1Controls& c = window.controls();
    m_client.onFrame = [this](const LiveFrame& frame) { handleFrame(frame); };
    m_client.onReadDone = [this](std::size_t frames) { refresh(frames); };
    connect(c.check5, &QCheckBox::toggled, this, &LivePanel::checkChanged);
    connect(c.timer1, &QTimer::timeout, this, &LivePanel::showState);
}

QString LivePanel::SocketStateText() {
    const LiveStateLook look = LiveStateLookOf(m_client.stateCode());
    // Only a known code repaints the lamp; an unknown one keeps the last colour and shows empty
    // text.
    if (look.lamp.isValid()) SetLampColour(m_window.controls().shape10, look.lamp);
    return look.text;
}

void LivePanel::showState() {
    m_window.controls().label2->setText(SocketStateText());
}

void LivePanel::checkChanged(bool checked) {
    const Form1Controls& c = m_window.controls();
    if (!checked) {
        m_client.close();
        // The closed state is shown once more before the timer stops, so the label is not left on
        // the last open state.
        showState();
        c.timer1->stop();
        return;
    }
    const ConfIni& conf = m_window.appState().conf;
    // A TCP_SERVER or TCP_PORT absent from conf.ini is passed as an empty host or nullopt, and
    // connectTo decides what that means.
    const QString host = conf.tcpServer ? QString::fromLatin1(*conf.tcpServer) : QString();
    const std::optional<int> port = conf.tcpPort ? std::optional<int>(*conf.tcpPort) : std::nullopt;
    QString reason;
    if (!m_client.connectTo(host, port, &reason)) {
        // When conf.ini held a TCP_PORT that did not parse (badPort set, tcpPort empty), the
        // status names that value instead of the client's reason.
        if (conf.badPort && !conf.tcpPort)
            reason = QStringLiteral("TCP_PORT %1 in conf.ini is not a port number")
                         .arg(QString::fromLatin1(*conf.badPort));
        m_window.setStatus(QStringLiteral("Cannot connect: ") + reason);
        showState();
    }
    // Started whether or not the attempt succeeded, so the label and lamp keep showing the state.
    c.timer1->start();
}

void LivePanel::handleFrame(const LiveFrame& frame) {
    TelemetryState& telemetry = m_window.telemetry();
    if (!m_inRead) {
        // Decided once per read, before its first record: a browser on the newest record
        // (or an empty store) follows the new records; one the user moved elsewhere stays.
        m_inRead = true;
        const int position = m_window.controls().hscroll1->value();
        // With 50 records stored, a browser value of 50 follows the new records, and a value of 30
        // stays where it is.
        m_follow = telemetry.store.empty() || position >= telemetry.store.count();
    }
    m_window.console().appendLine(QString::fromLatin1(LiveConsoleLine(frame)));
    // The record takes the time of the frame's timestamp record in the daily log, so the
    // log read back gives the same records.
    telemetry.currentRxTime = frame.log.rxTime;
    bool full = false;
    // Only telemetry frames are decoded; a full store still lets the frame be listed and logged,
    // and only adds the capacity note.
    if (frame.isTelemetry()) full = m_window.decodeFrame(frame.payload) == DecodeResult::StoreFull;
    QString status = QString::fromStdString(LiveLogText(frame));
    if (full)
        status += QStringLiteral(" (record store full: %1 records; not stored)")
                      .arg(RecordStore::kCapacity);
    m_window.setStatus(status);
}

void LivePanel::refresh(std::size_t frames) {
    // A read-done call with no frame handled before it never follows; m_inRead is cleared even for
    // an empty read, so the next read's first frame decides again.
    const bool follow = m_inRead ? m_follow : false;
    m_inRead = false;
    if (frames == 0) return;
    const Form1Controls& c = m_window.controls();
    const int count = m_window.telemetry().store.count();
    if (follow && count > 0) c.hscroll1->setValue(count);
    // Reselecting the current channel and showing the browser's record brings the values and chart
    // up to date with the new records.
    m_window.SelectChannel(m_window.SelectedChannel());
    m_window.ShowRecord(c.hscroll1->value());
}

}  // namespace orsel
