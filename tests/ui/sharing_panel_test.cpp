// Sharing frames from the window: live frames reach a local telemetry database, the status
// line and the connection text's tooltip tell how it stands, and what waits when the window
// closes goes at its next start.
#include <QLabel>
#include <QtTest>
#include <fstream>
#include <memory>

#include "orsel_version.h"
#include "tests/forwarding/sids_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kiss_frames.h"
#include "ui/live/live_panel.h"
#include "ui/live/sharing_panel.h"
#include "ui/main_window.h"
#include "ui/window_model.h"

using namespace orsel;

class SharingPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void liveFramesArriveWithEveryField();
    void waitingFramesGoAtTheNextStart();
    void malformedSettingIsSaidAndSharingStaysOff();
    void settingsFaultStaysOnTheStatusLineWithTheFramesKept();

  private:
    void makeWindow(const std::string& url, const std::string& extra = {});
    // Frames as if the live client's socket had read them.
    void receive(int seed);
    [[nodiscard]] QString status() const { return m_window->model().view().statusText; }
    [[nodiscard]] QString tip() const {
        m_window->model().repaint();
        return m_window->controls().connectionText->toolTip();
    }

    std::unique_ptr<testing::TempDir> m_dir;
    testing::FakeClock m_clock;
    std::unique_ptr<MainWindow> m_window;
};

void SharingPanelTest::init() {
    m_dir = std::make_unique<testing::TempDir>();
    m_clock.instant = testing::UtcInstant(2024, 3, 10, 9, 53, 3, 45);
}

void SharingPanelTest::cleanup() {
    // The window goes before its folder, since its settings file and its queue live in that
    // folder.
    m_window.reset();
    m_dir.reset();
}

void SharingPanelTest::makeWindow(const std::string& url, const std::string& extra) {
    // Ending the previous window first lets the next start read the queue it left, as
    // waitingFramesGoAtTheNextStart needs.
    m_window.reset();
    // Lines end in CRLF, and `extra` follows the five settings, so a key given again there, as
    // SIDS_LATITUDE in malformedSettingIsSaidAndSharingStaysOff, stands after the first value.
    std::ofstream(m_dir->path() / "conf.ini", std::ios::binary)
        << "SIDS_URL = " << url
        << "\r\nSIDS_NORAD_ID = 51074\r\nSIDS_SOURCE = DL1abc\r\n"
           "SIDS_LATITUDE = -33.87\r\nSIDS_LONGITUDE = -16.4\r\n"
        << extra;
    // Program, settings and data all point at the temporary folder, so the queue appears as
    // "sids-queue" inside it.
    AppPaths paths;
    paths.programFolder = m_dir->path();
    paths.confFile = m_dir->path() / "conf.ini";
    paths.dataFolder = m_dir->path();
    Platform platform;
    // Reception times come from the fake clock, not the system time.
    platform.clock = &m_clock;
    m_window = std::make_unique<MainWindow>(platform, paths);
}

void SharingPanelTest::receive(int seed) {
    // Different seeds give different payloads, which lets the posts be matched to the frames by
    // their hex text.
    const auto frame = testing::KissFrame(0, testing::TelemetryPayload(seed));
    m_window->livePanel().client().feed(frame);
}

void SharingPanelTest::liveFramesArriveWithEveryField() {
    testing::SidsServer server({"200"});
    // An empty URL means the server could not start.
    QVERIFY(!server.url().empty());
    makeWindow(server.url());
    QVERIFY(m_window->sharingPanel().active());
    receive(1);
    receive(2);
    // QTRY_COMPARE polls while the event loop runs, because the posts finish asynchronously.
    QTRY_COMPARE(status(), QStringLiteral("2 frames forwarded to 127.0.0.1, 0 waiting"));
    QVERIFY(tip().contains(QStringLiteral("2 forwarded, 0 waiting")));
    QVERIFY(tip().contains(QString::fromStdString((m_dir->path() / "sids-queue").string())));

    auto posts = server.posts();
    QCOMPARE(posts.size(), std::size_t(2));
    // Posts go up to four at a time: the server may take the second frame first.
    if (posts[0].fields.at("frame") != testing::Hex(testing::TelemetryPayload(1)))
        std::swap(posts[0], posts[1]);
    // Negative settings become hemisphere letters: latitude -33.87 gives "33.87S" and longitude
    // -16.4 gives "16.4W".
    const std::map<std::string, std::string> expected{
        {"noradID", "51074"},
        {"source", "DL1abc"},
        {"timestamp", "2024-03-10T09:53:03.045Z"},
        {"frame", testing::Hex(testing::TelemetryPayload(1))},
        {"locator", "longLat"},
        {"longitude", "16.4W"},
        {"latitude", "33.87S"},
        {"version", kProgramVersion}};
    QVERIFY(posts[0].fields == expected);
    QCOMPARE(posts[1].fields.at("frame"), testing::Hex(testing::TelemetryPayload(2)));
}

void SharingPanelTest::waitingFramesGoAtTheNextStart() {
    const std::string down = testing::DownUrl();
    makeWindow(down);
    receive(1);
    receive(2);
    // The failure text between this prefix and the waiting count depends on the refused
    // connection, so only the two ends are checked.
    QTRY_VERIFY(status().startsWith(QStringLiteral("Forwarding to 127.0.0.1 failed: ")));
    QTRY_VERIFY(status().endsWith(QStringLiteral("; 2 waiting")));
    QVERIFY(tip().contains(QStringLiteral("Last failure: ")));

    // The server answers again at the address the frames were queued for.
    testing::SidsServer server({"200"}, 60, std::stoi(down.substr(down.rfind(':') + 1)));
    // The new window finds the queue the first one left and sends both frames without any new
    // reception.
    makeWindow(server.url());
    QTRY_COMPARE(status(), QStringLiteral("2 frames forwarded to 127.0.0.1, 0 waiting"));
    QCOMPARE(server.posts().size(), std::size_t(2));
}

void SharingPanelTest::settingsFaultStaysOnTheStatusLineWithTheFramesKept() {
    testing::SidsServer wrong({"404"});
    makeWindow(wrong.url());
    receive(1);
    const QString fault = QStringLiteral(
                              "The SiDS server answered 404 Not Found for %1: check the "
                              "URL; 1 frame is kept in %2")
                              .arg(QString::fromStdString(wrong.url()),
                                   QString::fromStdString((m_dir->path() / "sids-queue").string()));
    // A 404 counts as a settings fault: the message names the URL and the queue folder, and the
    // frame stays queued.
    QTRY_COMPARE(status(), fault);
    // A timestamp record is not shared; a telemetry frame is kept, and the error stays.
    m_window->livePanel().client().feed(
        testing::KissFrame(0x09, std::vector<std::uint8_t>(27, static_cast<std::uint8_t>('2'))));
    receive(2);
    QTRY_VERIFY(status().contains(QStringLiteral("2 frames are kept")));
    // The pause gives any further post or status change time to happen before the checks that
    // neither did.
    QTest::qWait(200);
    QVERIFY(status().startsWith(QStringLiteral("The SiDS server answered 404")));
    // After the 404 only the first frame was ever posted.
    QCOMPARE(wrong.posts().size(), std::size_t(1));
    QVERIFY(tip().contains(QStringLiteral("2 frames are kept")));
}

void SharingPanelTest::malformedSettingIsSaidAndSharingStaysOff() {
    // With the latitude out of range the window never contacts the URL.
    makeWindow("http://127.0.0.1:1/x", "SIDS_LATITUDE = 91\r\n");
    QVERIFY(!m_window->sharingPanel().active());
    QCOMPARE(status(), QStringLiteral("Sharing frames is off: conf.ini: SIDS_LATITUDE: \"91\" is "
                                      "not a number from -90 to 90"));
    QCOMPARE(tip(), status());
    receive(1);  // still received, logged and decoded
    // Turning sharing off leaves decoding unaffected: the frame still reaches the telemetry store.
    QCOMPARE(m_window->model().telemetry().store.count(), 1);
}

QTEST_MAIN(SharingPanelTest)
#include "sharing_panel_test.moc"
