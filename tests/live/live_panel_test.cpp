// The window's live client against a KISS server inside the test.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "core/frame_decoder.h"
#include "sources/file_readers.h"
#include "sources/kiss_framing.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kiss_frames.h"
#include "tests/support/temp_dir.h"
#include "ui/console_log.h"
#include "ui/live/live_panel.h"
#include "ui/main_window.h"
#include "ui/window_model.h"

using namespace orsel;

namespace {

// A clock that moves on by one millisecond at every reading.
class SteppingClock final : public Clock {
  public:
    // Starts from a fixed instant and adds one more millisecond at each call, so no two readings
    // are equal.
    [[nodiscard]] std::chrono::system_clock::time_point now() const override {
        return testing::UtcInstant(2022, 2, 4, 13, 45, 12, 345) + std::chrono::milliseconds(m_n++);
    }
    // A fixed offset of 60 minutes, whatever the instant.
    [[nodiscard]] int localOffsetMinutes(std::chrono::system_clock::time_point) const override {
        return 60;
    }

  private:
    // Mutable because now() is const yet counts its calls.
    mutable int m_n = 0;
};

// A view over the array's bytes, not a copy: it is valid only while the QByteArray lives
// unchanged.
std::span<const std::uint8_t> AsSpan(const QByteArray& a) {
    return {reinterpret_cast<const std::uint8_t*>(a.constData()),
            static_cast<std::size_t>(a.size())};
}

// Command 0x00 unless one is given; the frame is copied into a QByteArray for sending.
QByteArray KissFrame(const QByteArray& payload, std::uint8_t command = 0x00) {
    const auto frame = testing::KissFrame(command, AsSpan(payload));
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

// 61 telemetry bytes that vary with the seed; bytes 20 and 21 need escaping.
QByteArray Telemetry(int seed) {
    const auto p = testing::TelemetryPayload(seed);
    QByteArray bytes(reinterpret_cast<const char*>(p.data()), qsizetype(p.size()));
    // With these two values every frame carries escape pairs; the split test cuts one of them in
    // half.
    bytes[20] = char(kFend);
    bytes[21] = char(kFesc);
    return bytes;
}

class Collector final : public LoadObserver {
  public:
    // Decodes each frame the log reader hands over into its own state; the decode result is
    // dropped.
    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) override {
        (void)DecodeFrame(state, frame, rxTime);
    }
    TelemetryState state;
};

}  // namespace

// QtTest runs each private slot as a test, calling init() before and cleanup() after each one.
class LivePanelTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void stateTextsAndLampColours();
    // The _data slot supplies rows, and QtTest runs the slot of the same name once per row.
    void connectThatCannotStartShowsErrorAndWhy_data();
    void connectThatCannotStartShowsErrorAndWhy();
    void framesInAnyChunkingMatchTheDailyLogReadBack();
    void browserFollowsOnlyFromTheNewestRecord();
    void serverClosingAndServerUnreachable();
    void reconnectsWithGrowingWaitsWhileTicked();
    void aServerThatClosesAtOnceIsNotHammered();
    void bytesWithoutFramingAreSaidOnce();
    void unwritableLogFolderIsReported();
    void fullStoreStillListsAndLogs();
    void anErrorThatStandsOutlastsTheFramesLogged();

  private:
    void makeWindow(const std::string& conf, const std::filesystem::path& dataFolder = {});
    // Ticks Check5 and waits for the server's side of the connection.
    QTcpSocket* connectClient();
    void send(const QByteArray& bytes);
    // One line per frame the window listed.
    [[nodiscard]] QStringList consoleLines() const { return m_window->console().lines(); }
    // The widgets as shown: what changed is drawn first, as the event loop's next turn would.
    [[nodiscard]] const WindowControls& c() const {
        // Pending changes are drawn before the controls are read, so a check needs no turn of the
        // event loop.
        m_window->model().repaint();
        return m_window->controls();
    }
    [[nodiscard]] QColor lamp() const {
        return c().connectionLamp->palette().color(QPalette::Window);
    }
    [[nodiscard]] std::filesystem::path logPath() const {
        return m_dir->path() / "2022-02-04_orsel.kss";
    }

    // Each test gets a fresh folder from init(); the conf, the daily log and the data files live
    // there.
    std::unique_ptr<testing::TempDir> m_dir;
    SteppingClock m_clock;
    QTcpServer m_server;
    // Owned by m_server as its child; cleanup() only clears this raw pointer.
    QTcpSocket* m_peer = nullptr;
    std::unique_ptr<MainWindow> m_window;
    // Borrowed from m_window and valid only until it is reset.
    LivePanel* m_panel = nullptr;
};

void LivePanelTest::init() {
    m_dir = std::make_unique<testing::TempDir>();
    // Port 0 lets the system pick a free loopback port, read back through serverPort().
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
}

void LivePanelTest::cleanup() {
    // The window goes first, while the server and folder it used still exist; the folder is
    // removed last.
    m_window.reset();
    m_peer = nullptr;
    m_server.close();
    m_dir.reset();
}

void LivePanelTest::makeWindow(const std::string& conf, const std::filesystem::path& dataFolder) {
    // Binary mode keeps the "\r\n" of the conf text as written.
    std::ofstream(m_dir->path() / "conf.ini", std::ios::binary) << conf;
    AppPaths paths;
    paths.programFolder = m_dir->path();
    paths.confFile = m_dir->path() / "conf.ini";
    // An empty dataFolder means the temporary folder; a given one lets a test point the log
    // elsewhere.
    paths.dataFolder = dataFolder.empty() ? m_dir->path() : dataFolder;
    Platform platform;
    // Every time the window reads comes from m_clock, so the daily log is named for 2022-02-04.
    platform.clock = &m_clock;
    m_window = std::make_unique<MainWindow>(platform, paths);
    m_panel = &m_window->livePanel();
}

QTcpSocket* LivePanelTest::connectClient() {
    makeWindow("TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(m_server.serverPort()) +
               "\r\n");
    c().connectionToggle->click();
    // nullptr if nobody connects within 5 s.
    if (!m_server.waitForNewConnection(5000)) return nullptr;
    m_peer = m_server.nextPendingConnection();
    // Small writes go out at once instead of being held back and merged.
    m_peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Waits up to 100 × 10 ms for the client to report connected; the peer is returned even if it
    // never does.
    for (int i = 0; i < 100 && m_panel->client().stateCode() != kStateConnected; ++i)
        QTest::qWait(10);
    return m_peer;
}

void LivePanelTest::send(const QByteArray& bytes) {
    m_peer->write(bytes);
    m_peer->flush();
    // Waits up to 1 s so the bytes have left before the test waits on the client.
    m_peer->waitForBytesWritten(1000);
}

void LivePanelTest::stateTextsAndLampColours() {
    // Codes map to texts and lamp colours; an unknown code such as -1 has no text, and code 10 has
    // no lamp colour.
    QCOMPARE(LiveStateLookOf(0).text, QStringLiteral("Closed"));
    QCOMPARE(LiveStateLookOf(4).text, QStringLiteral("Resolving host"));
    QCOMPARE(LiveStateLookOf(8).text, QStringLiteral("Peer is closing the connection"));
    QCOMPARE(LiveStateLookOf(9).lamp, QColor(255, 0, 0));
    QVERIFY(!LiveStateLookOf(10).lamp.isValid());
    QVERIFY(LiveStateLookOf(-1).text.isEmpty());
    // Qt socket states map onto the same codes; an unconnected socket whose connection was refused
    // counts as 9, the red error.
    QCOMPARE(LiveStateCodeOf(QAbstractSocket::HostLookupState, {}), 4);
    QCOMPARE(LiveStateCodeOf(QAbstractSocket::ConnectingState, {}), 6);
    QCOMPARE(LiveStateCodeOf(QAbstractSocket::ClosingState, {}), 8);
    QCOMPARE(
        LiveStateCodeOf(QAbstractSocket::UnconnectedState, QAbstractSocket::ConnectionRefusedError),
        9);

    // Port 1 is only shown here; no connection is tried while the box is unticked.
    makeWindow("TCP_SERVER = 127.0.0.1\r\nTCP_PORT = 1\r\n");
    // Before the first tick the text shows the target and the lamp is grey.
    QCOMPARE(c().connectionText->text(), QStringLiteral("[127.0.0.1:1]"));
    QCOMPARE(lamp(), QColor(192, 192, 192));
    QVERIFY(c().stateTimer->isActive());  // from the start: its first tick shows the state
    // Emitting timeout directly does what the first tick would, without waiting a second.
    QVERIFY(QMetaObject::invokeMethod(c().stateTimer, "timeout"));
    QCOMPARE(c().connectionText->text(), QStringLiteral("Closed"));
    // Dropped so connectClient() can build a new window.
    m_window.reset();

    QVERIFY(connectClient());
    QVERIFY(c().stateTimer->isActive());
    // Once connected, the timer ticks every 1000 ms.
    QCOMPARE(c().stateTimer->interval(), 1000);
    // Calling showState() does what a tick does.
    m_panel->showState();
    QCOMPARE(c().connectionText->text(), QStringLiteral("Connected"));
    QCOMPARE(lamp(), QColor(0, 255, 0));

    c().connectionToggle->click();  // cleared: closed at once, and the timer stops
    QCOMPARE(c().connectionText->text(), QStringLiteral("Closed"));
    QCOMPARE(lamp(), QColor(192, 192, 192));
    QVERIFY(!c().stateTimer->isActive());
}

void LivePanelTest::connectThatCannotStartShowsErrorAndWhy_data() {
    QTest::addColumn<QString>("conf");
    QTest::addColumn<QString>("reason");
    // Each row is a conf and a piece of text the status line must contain; the bad port is checked
    // as "80X" in capitals.
    QTest::newRow("no server") << "TCP_PORT = 8001\r\n"
                               << "TCP_SERVER";
    QTest::newRow("no port") << "TCP_SERVER = localhost\r\n"
                             << "TCP_PORT";
    QTest::newRow("bad port") << "TCP_SERVER = localhost\r\nTCP_PORT = 80x\r\n"
                              << "80X";
}

void LivePanelTest::connectThatCannotStartShowsErrorAndWhy() {
    QFETCH(QString, conf);
    QFETCH(QString, reason);
    makeWindow(conf.toStdString());
    c().connectionToggle->click();
    // A connection that cannot start shows Error at once, with no socket state change.
    QCOMPARE(c().connectionText->text(), QStringLiteral("Error"));
    QCOMPARE(lamp(), QColor(255, 0, 0));
    QVERIFY2(c().statusLine->text().startsWith(QStringLiteral("Cannot connect: ")),
             qPrintable(c().statusLine->text()));
    QVERIFY2(c().statusLine->text().contains(reason), qPrintable(c().statusLine->text()));
    // A later refresh keeps the error instead of falling back to Closed.
    m_panel->showState();  // the timer keeps showing it
    QCOMPARE(c().connectionText->text(), QStringLiteral("Error"));
}

void LivePanelTest::framesInAnyChunkingMatchTheDailyLogReadBack() {
    QVERIFY(connectClient());
    // A server's numeric timestamp record and a frame in one write.
    send(QByteArray::fromHex("C0090000017EC4FB5399C0") + KissFrame(Telemetry(1)));
    // A frame split inside its escape pair, across two writes.
    const QByteArray split = KissFrame(Telemetry(2), 0x10);
    // The first write ends just after the escape byte, so the client must carry the half pair over
    // to its next read; the 50 ms wait lets it read that part alone.
    const qsizetype fesc = split.indexOf(char(kFesc));
    send(split.left(fesc + 1));
    QTest::qWait(50);
    send(split.mid(fesc + 1));
    // Two, then twenty frames in one write; a short and a long payload.
    send(KissFrame(Telemetry(3)) + KissFrame(Telemetry(4)));
    QByteArray twenty;
    // Odd frames use command 0x10 and even ones 0x00; both kinds become records.
    for (int i = 0; i < 20; ++i) twenty += KissFrame(Telemetry(10 + i), i % 2 ? 0x10 : 0x00);
    send(twenty);
    send(KissFrame(QByteArray::fromHex("010203040506070809")));  // 9 bytes: ignored
    send(KissFrame(QByteArray(200, 'A')));                       // listed and logged only
    // 25 lines: 24 telemetry frames (1 + 1 + 2 + 20) and the 200-byte frame; the 9-byte frame is
    // not listed.
    QTRY_COMPARE_WITH_TIMEOUT(consoleLines().size(), 25, 5000);

    const TelemetryState& live = m_window->model().telemetry();
    QCOMPARE(live.store.count(), 24);
    // The clock's instant, 13:45:12 plus a few stepped milliseconds, is the first frame's
    // reception time.
    QVERIFY(consoleLines().first().startsWith(QStringLiteral("2022-02-04 13:45:12.")));
    QVERIFY(consoleLines().first().contains(QStringLiteral(" | 61 | ")));
    QVERIFY(consoleLines().last().contains(QStringLiteral(" | 200 | 4141")));
    // The last write was 203 bytes: the 200 'A's, which need no escaping, the command byte and the
    // two frame ends.
    QCOMPARE(
        c().statusLine->text(),
        QStringLiteral("203 bytes added to %1").arg(QString::fromStdString(logPath().string())));
    // Decoding the split frame's payload directly gives the same values as the live path; the
    // store is indexed from 1.
    TelemetryState direct;
    (void)DecodeFrame(direct, AsSpan(Telemetry(2)), {});
    QVERIFY(live.store.at(2).values == direct.store.at(1).values);

    Collector readBack;
    ReceptionTime rxTime;
    // The daily log, read back, decodes to the same records and reception times as the live store.
    const ReadResult read = ReadKissLog(logPath(), rxTime, readBack);
    QVERIFY(read.ok);
    QCOMPARE(readBack.state.store.count(), live.store.count());
    for (int k = 1; k <= live.store.count(); ++k) {
        QVERIFY(readBack.state.store.at(k).values == live.store.at(k).values);
        QCOMPARE(readBack.state.store.at(k).rxTime, live.store.at(k).rxTime);
    }
    QVERIFY(live.store.at(24).rxTime.ends_with(" UTC"));
}

void LivePanelTest::browserFollowsOnlyFromTheNewestRecord() {
    QVERIFY(connectClient());
    send(KissFrame(Telemetry(1)));  // empty store: the browser goes to the new record
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().telemetry().store.count(), 1, 5000);
    send(KissFrame(Telemetry(2)) + KissFrame(Telemetry(3)));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().telemetry().store.count(), 3, 5000);
    // With the browser on the newest record it follows on to #3, and the RX label shows that
    // record's time.
    QCOMPARE(c().recordBrowser->value(), 3);
    QCOMPARE(c().navigationText->text(), QStringLiteral("#3 / 3"));
    QCOMPARE(c().rxTimeLabel->text(),
             QStringLiteral("RX Timestamp: ") +
                 QString::fromStdString(m_window->model().telemetry().store.at(3).rxTime));

    c().recordBrowser->setValue(2);  // the user looks elsewhere: it stays there
    send(KissFrame(Telemetry(4)));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().telemetry().store.count(), 4, 5000);
    // It stays at #2 while the count grows to 4.
    QCOMPARE(c().recordBrowser->value(), 2);
    QCOMPARE(c().navigationText->text(), QStringLiteral("#2 / 4"));
    QCOMPARE(c().rxTimeLabel->text(),
             QStringLiteral("RX Timestamp: ") +
                 QString::fromStdString(m_window->model().telemetry().store.at(2).rxTime));
}

void LivePanelTest::serverClosingAndServerUnreachable() {
    QVERIFY(connectClient());
    send(KissFrame(Telemetry(1)) + QByteArray::fromHex("C000AABB"));  // and an unfinished frame
    m_peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->client().stateCode(), int(kStatePeerClosing), 5000);
    // Only the finished frame became a record.
    QCOMPARE(m_window->model().telemetry().store.count(), 1);
    m_panel->showState();
    // The time since the last frame follows the state, next to the lamp.
    QCOMPARE(c().connectionText->text(),
             QStringLiteral("Peer is closing the connection \u00b7 last frame 0 s ago"));
    // The lamp is yellow while the peer is closing.
    QCOMPARE(lamp(), QColor(255, 255, 0));

    // The server closing is said, with the reason; without TCP_RECONNECT nothing is tried.
    QCOMPARE(
        c().statusLine->text(),
        QStringLiteral("Connection to 127.0.0.1:%1 lost: The remote host closed the connection")
            .arg(m_server.serverPort()));
    QCOMPARE(c().statusLine->level(), StatusLevel::Error);
    QVERIFY(!m_panel->waitingToReconnect());

    // Cleared and ticked again while nobody listens: an error, and the status line says why
    // at once.
    c().connectionToggle->click();
    // Kept before closing, for the expected message.
    const quint16 port = m_server.serverPort();
    m_server.close();
    // Ticked again with nothing listening, so the connection is refused.
    c().connectionToggle->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->client().stateCode(), int(kStateError), 5000);
    QCOMPARE(c().statusLine->text(),
             QStringLiteral("Cannot connect to 127.0.0.1:%1: Connection refused").arg(port));
    QCOMPARE(c().connectionText->text(), QStringLiteral("Error"));
    QCOMPARE(lamp(), QColor(255, 0, 0));
    // Clearing the box is not a failure either.
    c().connectionToggle->click();
    // The refusal stays on the status line after unticking.
    QCOMPARE(c().statusLine->text(),
             QStringLiteral("Cannot connect to 127.0.0.1:%1: Connection refused").arg(port));

    // An IPv6 host is shown in brackets; the bool picks "lost" for a connection that was up over
    // "Cannot connect to".
    QCOMPARE(
        ConnectionErrorText(QStringLiteral("::1"), 8100, false, QStringLiteral("Host unreachable")),
        QStringLiteral("Cannot connect to [::1]:8100: Host unreachable"));
    QCOMPARE(ConnectionErrorText(QStringLiteral("192.168.1.20"), 8100, true,
                                 QStringLiteral("Network unreachable")),
             QStringLiteral("Connection to 192.168.1.20:8100 lost: Network unreachable"));
}

void LivePanelTest::reconnectsWithGrowingWaitsWhileTicked() {
    const quint16 port = m_server.serverPort();
    makeWindow("TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(port) +
               "\r\nTCP_RECONNECT = 1\r\n");
    // 40 ms replaces the one-second unit so the waits fit in the test.
    m_panel->setRetryUnit(std::chrono::milliseconds(40));
    c().connectionToggle->click();
    QVERIFY(m_server.waitForNewConnection(5000));
    m_peer = m_server.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->client().stateCode(), int(kStateConnected), 5000);

    // The server stops: lost, then refused while the waits grow; the status line says the
    // outage once, the lamp yellow while waiting.
    const std::size_t before = m_window->model().statusHistory().messages().size();
    m_server.close();
    m_peer->disconnectFromHost();
    const QString lost = QStringLiteral(
                             "Connection to 127.0.0.1:%1 lost: The remote host closed "
                             "the connection; trying again in 1 s, then at growing waits up "
                             "to 60 s")
                             .arg(port);
    QTRY_COMPARE_WITH_TIMEOUT(c().statusLine->text(), lost, 5000);
    // A warning, not an error, while a reconnect is pending.
    QCOMPARE(c().statusLine->level(), StatusLevel::Warning);
    QVERIFY(m_panel->waitingToReconnect());
    m_panel->showState();
    QCOMPARE(c().connectionText->text(), QStringLiteral("Waiting to reconnect"));
    QCOMPARE(lamp(), QColor(255, 255, 0));
    QTest::qWait(400);  // refused at 1, 3 and 7 units
    QCOMPARE(c().statusLine->text(), lost);
    // The refusals during the waits add no further messages.
    QCOMPARE(m_window->model().statusHistory().messages().size(), before + 1);

    // The server is back: connected again, green.
    QVERIFY(m_server.listen(QHostAddress::LocalHost, port));
    // The event loop runs meanwhile: the next attempt is on the client's timer.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.hasPendingConnections(), 5000);
    m_peer = m_server.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->client().stateCode(), int(kStateConnected), 5000);
    m_panel->showState();
    QCOMPARE(lamp(), QColor(0, 255, 0));

    // Frames came on the new connection: its loss is said again.
    send(KissFrame(Telemetry(1)));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().telemetry().store.count(), 1, 5000);
    m_peer->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(c().statusLine->text().startsWith(
                                 QStringLiteral("Connection to 127.0.0.1:%1 lost").arg(port)),
                             5000);

    // Unticked, a lost connection is not tried again.
    c().connectionToggle->click();
    QVERIFY(!m_panel->waitingToReconnect());
    // 200 ms with the box unticked brings no further connection.
    QTest::qWait(200);
    QVERIFY(!m_server.hasPendingConnections());
}

void LivePanelTest::aServerThatClosesAtOnceIsNotHammered() {
    // Every connection is accepted and closed at once: the waits grow as if it were refused
    // (1, 2, 4, 8 units apart), and the outage is one line.
    std::vector<std::chrono::steady_clock::time_point> accepted;
    // Each accepted connection is timed and closed at once; the lambda captures the local vector
    // by reference.
    connect(&m_server, &QTcpServer::newConnection, this, [&] {
        accepted.push_back(std::chrono::steady_clock::now());
        QTcpSocket* peer = m_server.nextPendingConnection();
        peer->disconnectFromHost();
        peer->deleteLater();
    });
    makeWindow("TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(m_server.serverPort()) +
               "\r\nTCP_RECONNECT = 1\r\n");
    const auto unit = std::chrono::milliseconds(40);
    m_panel->setRetryUnit(unit);
    const std::size_t before = m_window->model().statusHistory().messages().size();
    c().connectionToggle->click();
    // Allows up to 10 s for five connections.
    QTRY_VERIFY_WITH_TIMEOUT(accepted.size() >= 5, 10000);
    // Disconnected before unticking and before `accepted` goes out of scope, so no later
    // connection is recorded into it.
    m_server.disconnect(this);
    c().connectionToggle->click();
    for (std::size_t i = 1; i < 5; ++i) {
        const auto gap = accepted[i] - accepted[i - 1];
        // The i-th gap must be at least 90% of 2^(i-1) units, which is 36, 72, 144 and 288 ms for
        // a 40 ms unit; the slack allows for timer lateness.
        QVERIFY2(gap >= 0.9 * unit * (1 << (i - 1)), qPrintable(QString::number(i)));
    }
    // Five attempts leave only one history line.
    QCOMPARE(m_window->model().statusHistory().messages().size(), before + 1);
    QVERIFY(m_window->model().statusHistory().messages().back().text.contains(
        QStringLiteral("trying again in 1 s")));
    // Unticked, the outage's line leaves the status line: nothing is tried again.
    QVERIFY2(c().statusLine->text().isEmpty(), qPrintable(c().statusLine->text()));
}

void LivePanelTest::bytesWithoutFramingAreSaidOnce() {
    QVERIFY(connectClient());
    const QString said =
        QStringLiteral("without KISS framing from 127.0.0.1:%1: is it a KISS server?")
            .arg(m_server.serverPort());
    // Counts history messages ending with the warning, whatever prefix they carry.
    const auto saidCount = [&] {
        const auto& messages = m_window->model().statusHistory().messages();
        return std::count_if(messages.begin(), messages.end(),
                             [&](const StatusMessage& m) { return m.text.endsWith(said); });
    };
    // 5000 bytes with no frame marker.
    send(QByteArray(5000, 'x'));
    QTRY_VERIFY_WITH_TIMEOUT(c().statusLine->text().endsWith(said), 5000);
    QCOMPARE(c().statusLine->level(), StatusLevel::Warning);
    // More unframed bytes come before a frame: the frame still decodes, and the warning is not
    // repeated.
    send(QByteArray(5000, 'x') + KissFrame(Telemetry(1)));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().telemetry().store.count(), 1, 5000);
    m_peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->client().stateCode(), int(kStatePeerClosing), 5000);
    // Said only once for the whole connection.
    QCOMPARE(saidCount(), 1);
}

void LivePanelTest::unwritableLogFolderIsReported() {
    // A plain file used as the data folder makes the log's path impossible to create.
    std::ofstream(m_dir->path() / "plain-file") << "x";
    const auto folder = m_dir->path() / "plain-file";
    makeWindow(
        "TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(m_server.serverPort()) + "\r\n",
        folder);
    c().connectionToggle->click();
    QVERIFY(m_server.waitForNewConnection(5000));
    m_peer = m_server.nextPendingConnection();
    send(KissFrame(Telemetry(1)));
    // The frame is still decoded and listed even though logging failed.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().telemetry().store.count(), 1, 5000);
    // The status line gives the framed size, escapes included, and the system's reason.
    QCOMPARE(c().statusLine->text(),
             QStringLiteral("%1 bytes could not be written to %2: Not a directory")
                 .arg(KissFrame(Telemetry(1)).size())
                 .arg(QString::fromStdString((folder / "2022-02-04_orsel.kss").string())));
    QCOMPARE(c().statusLine->level(), StatusLevel::Error);
    QCOMPARE(consoleLines().size(), 1);
}

void LivePanelTest::fullStoreStillListsAndLogs() {
    QVERIFY(connectClient());
    const QByteArray frame = Telemetry(5);
    // The store is filled through the model directly, without the network.
    while (!m_window->model().telemetry().store.full())
        (void)m_window->model().decodeFrame(AsSpan(frame), {});
    send(KissFrame(Telemetry(6)));
    QTRY_COMPARE_WITH_TIMEOUT(consoleLines().size(), 1, 5000);
    // The new frame is not stored, so the count stays at the store's capacity.
    QCOMPARE(m_window->model().telemetry().store.count(), RecordStore::kDefaultCapacity);
    QVERIFY2(c().statusLine->text().contains(QStringLiteral("bytes added to")),
             qPrintable(c().statusLine->text()));
    QVERIFY2(c().statusLine->text().contains(QStringLiteral("record store full")),
             qPrintable(c().statusLine->text()));
    // The expected size is 30 bytes plus the framed frame's length, so all of the new frame's
    // bytes were appended.
    QCOMPARE(std::filesystem::file_size(logPath()),
             std::uintmax_t(30 + KissFrame(Telemetry(6)).size()));
}

void LivePanelTest::anErrorThatStandsOutlastsTheFramesLogged() {
    QVERIFY(connectClient());
    const QString alarm = QStringLiteral("ALARM: OBC Bus Voltage is red: 3050.00 mV");
    // An Error status is set by hand, as an alarm would set it.
    m_window->model().setStatus(alarm, StatusLevel::Error);
    for (int i = 0; i < 3; ++i) send(KissFrame(Telemetry(i)));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().telemetry().store.count(), 3, 5000);
    // Routine "bytes added" messages do not replace an error on the status line.
    QCOMPARE(c().statusLine->text(), alarm);
    // The routine log lines went to the history, after the error.
    const auto& messages = m_window->model().statusHistory().messages();
    // They still reach the history, after the error.
    QVERIFY(messages.back().text.contains(QStringLiteral("bytes added to")));
    QVERIFY(std::any_of(messages.begin(), messages.end(),
                        [&](const StatusMessage& m) { return m.text == alarm; }));
    // A warning gives way to them.
    m_window->model().setStatus(QStringLiteral("WARNING: no frame heard for 1 minute"),
                                StatusLevel::Warning);
    // After a warning, the next routine message replaces it.
    send(KissFrame(Telemetry(4)));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().telemetry().store.count(), 4, 5000);
    QVERIFY2(c().statusLine->text().contains(QStringLiteral("bytes added to")),
             qPrintable(c().statusLine->text()));
}

// QTEST_MAIN supplies main(), creates the application object and runs every test slot of
// LivePanelTest.
QTEST_MAIN(LivePanelTest)
#include "live_panel_test.moc"
