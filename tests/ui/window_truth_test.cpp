// The window tells the truth: live frames keep the chart the user chose, there is nothing
// to browse or write without records, a full store is a warning, the status line shows
// what kind of message it holds and keeps the last ones, the marker and the labels show.
#include <qcustomplot.h>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include "tests/support/kiss_frames.h"
#include "ui/chart/channel_chart.h"
#include "ui/info_window.h"
#include "ui/live/live_panel.h"
#include "ui/main_window.h"
#include "ui/status_line.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

namespace {
// Checks that the main window shows only what its state bears out, using a fresh WindowHarness on
// faked seams for each test, made in init and dropped in cleanup. Records come in three ways:
// decoded generated frames, KISS logs written into the harness folder and opened, or KISS frames
// fed straight to the live panel's client. Reading widgets through c() or chart() repaints the
// model first, so checks see drawn state; a test that reads controls() directly sees what is still
// undrawn. Shift and right-button state come from FakeInputState flags, which tests set around a
// click and clear afterwards.
constexpr int kMagnX = 15;  // "Magn X Axis", first of the magnetometer group
constexpr int kBusVoltage = 6;
}  // namespace

// Each slot runs on its own harness, so records, status history and conf.ini never carry over from
// one test to the next.
class WindowTruthTest : public WindowTestBase {
    Q_OBJECT

    ChannelChart& chart() { return shownChart(); }
    // Keeps chart order, so comparing two lists checks both which series are drawn and the order
    // they are in.
    QStringList seriesNames() {
        QStringList names;
        for (const ChartSeries& s : chart().series()) names << s.name;
        return names;
    }
    // One live chunk of a telemetry frame, as the socket hands it over.
    void liveFrame(int seed) {
        // Wraps the payload as a KISS data frame with command byte 0x00 and hands it to the
        // client, with no socket involved.
        window().livePanel().client().feed(KissFrame(0x00, TelemetryPayload(seed)));
    }
    QString folder() { return fakes().folder.path(); }
    // Frame i of each file has base i and time 13:05:0(i%10), so every file written here holds the
    // same frames. All paths go to one openFiles call, so they count as a single load.
    void loadKiss(const QStringList& names, int framesEach) {
        QStringList paths;
        for (const QString& name : names) {
            std::vector<KissEntry> entries;
            for (int i = 0; i < framesEach; ++i)
                entries.push_back(
                    {"2022-02-04 13:05:0" + std::to_string(i % 10) + " UTC", MakeFrame(i)});
            WriteKissLog(folder() + QLatin1Char('/') + name, entries);
            paths << folder() + QLatin1Char('/') + name;
        }
        window().openFiles(paths);
    }

  private slots:
    void init() { m_h = std::make_unique<WindowHarness>(); }
    void cleanup() { m_h.reset(); }

    // Changes of one turn of the event loop are drawn together when it ends, from the state.
    void changesAreDrawnOnceAtTheTurnsEnd() {
        // After this turn the first record of three is shown, which the undrawn checks below
        // compare against.
        loadKiss({QStringLiteral("pass1.kss")}, 3);
        QCoreApplication::processEvents();
        const WindowControls& shown = window().controls();
        QCOMPARE(shown.navigationText->text(), QStringLiteral("#1 / 3"));
        // Three model changes with no event-loop turn between them: the widgets keep showing #1 /
        // 3 until processEvents, which then draws only the final state, record 3 with the
        // three-series magnetometer group.
        window().model().goToRecord(2);
        window().model().clickChannel(kMagnX, true);
        window().model().goToRecord(3);
        QCOMPARE(shown.navigationText->text(), QStringLiteral("#1 / 3"));
        QCOMPARE(shown.recordBrowser->value(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(shown.navigationText->text(), QStringLiteral("#3 / 3"));
        QCOMPARE(shown.recordBrowser->value(), 3);
        QCOMPARE(window().model().chart().series().size(), std::size_t{3});
        QCOMPARE(window().model().chart().markedRecord(), 3);
    }

    void liveFramesKeepTheChosenChart_data() {
        QTest::addColumn<bool>("rightClick");
        QTest::addColumn<bool>("lines");
        QTest::newRow("shift-click, bars") << false << false;
        QTest::newRow("right click, lines") << true << true;
    }
    void liveFramesKeepTheChosenChart() {
        QFETCH(bool, rightClick);
        QFETCH(bool, lines);
        // Twenty decoded records; the three live frames below bring the count to 23.
        decode(20);
        if (lines) c().barsToggle->click();
        // Both rows form the group: either a click with shift held, or the right-click flag passed
        // to clickChannel.
        fakes().input.shift = !rightClick;
        window().model().clickChannel(kMagnX, rightClick);
        fakes().input.shift = false;
        const QStringList group = seriesNames();
        QCOMPARE(group.size(), 3);
        for (int i = 0; i < 3; ++i) liveFrame(i);
        QCOMPARE(seriesNames(), group);
        QCOMPARE(chart().kind(), lines ? ChartKind::Lines : ChartKind::Bars);
        QCOMPARE(chart().recordCount(), 23);
        QVERIFY(window().model().chartsGroup());
    }

    void aHeldShiftDoesNotTurnLiveRedrawsIntoGroups() {
        decode(20);
        // A plain button click with no modifier gives a single series.
        c().channelButtons[kBusVoltage]->click();
        QCOMPARE(chart().series().size(), 1u);
        // The modifiers are set only after the click, while frames arrive, so a live redraw must
        // not read them as a group click.
        fakes().input.shift = true;  // held while frames arrive
        liveFrame(1);
        fakes().input.right = true;
        liveFrame(2);
        QCOMPARE(chart().series().size(), 1u);
        QCOMPARE(chart().series().front().channel, kBusVoltage);
        QVERIFY(!window().model().chartsGroup());
    }

    void withoutRecordsThereIsNothingToBrowseOrWrite() {
        // A fresh harness has no records, so the browser is disabled and the navigation text is
        // empty.
        QVERIFY(!c().recordBrowser->isEnabled());
        QVERIFY(c().navigationText->text().isEmpty());
        window().activateWindow();
        // End and PageDown with no records leave the text empty and the browser position at 1.
        QTest::keyClick(&window(), Qt::Key_End);
        QTest::keyClick(&window(), Qt::Key_PageDown);
        QVERIFY(c().navigationText->text().isEmpty());
        QCOMPARE(window().model().view().browserPosition, 1);

        // The report is removed first, so the check below cannot pass because of a file left by an
        // earlier run.
        const QString report = QDir::current().filePath(QStringLiteral("orsel.tlm"));
        QFile::remove(report);
        c().writeTlmAction->trigger();
        QVERIFY(!QFile::exists(report));
        QCOMPARE(c().statusLine->text(), QStringLiteral("There is no record to write."));
        QCOMPARE(c().statusLine->level(), StatusLevel::Warning);
    }

    void aFileThatCouldNotBeReadIsNotNamedInTheTitle() {
        loadKiss({QStringLiteral("pass1.kss")}, 3);
        QVERIFY(title().contains(QStringLiteral("pass1.kss")));
        // The failed open replaces the previous load, so pass1.kss leaves the title as well and
        // browsing turns off.
        window().openFiles({folder() + QStringLiteral("/nosuch.kss")});
        QVERIFY2(!title().contains(QStringLiteral("nosuch")), qPrintable(title()));
        QVERIFY(!title().contains(QStringLiteral("pass1.kss")));
        QVERIFY(!c().recordBrowser->isEnabled());
        QVERIFY(c().navigationText->text().isEmpty());
        QCOMPARE(c().statusLine->level(), StatusLevel::Error);
        QVERIFY(c().statusLine->text().contains(QStringLiteral("could not be read")));
    }

    void aFullStoreIsAWarningCountedForTheWholeLoad() {
        // Replacing m_h destroys the old window and builds a new one that reads this conf.ini. Two
        // files of six frames make 12 frames: 5 are kept and 7 are not taken, counted across the
        // whole load rather than per file.
        m_h = std::make_unique<WindowHarness>("MAX_RECORDS = 5\r\n");
        loadKiss({QStringLiteral("a.kss"), QStringLiteral("b.kss")}, 6);
        QCOMPARE(window().model().telemetry().store.count(), 5);
        QCOMPARE(c().statusLine->text(),
                 QStringLiteral("Record store full: 5 records kept, 7 frames not taken (raise "
                                "MAX_RECORDS in conf.ini)"));
        QCOMPARE(c().statusLine->level(), StatusLevel::Warning);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#1 / 5 (full)"));
        // A load that fits says nothing of it.
        m_h = std::make_unique<WindowHarness>("MAX_RECORDS = 50\r\n");
        loadKiss({QStringLiteral("a.kss")}, 6);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#1 / 6"));
        QCOMPARE(c().statusLine->level(), StatusLevel::Info);
    }

    // Live frames that arrive while files load (between one file and the next) are stored
    // after the load's records, in the order they came.
    void liveFramesDuringALoadFollowItsRecords() {
        QStringList paths;
        // File f holds four frames with bases 10f+i. Channel 2 reads base + 2, which gives 2..5,
        // 12..15 and 22..25.
        for (int f = 0; f < 3; ++f) {
            std::vector<KissEntry> entries;
            for (int i = 0; i < 4; ++i)
                entries.push_back(
                    {"2022-02-04 13:0" + std::to_string(f) + ":0" + std::to_string(i) + " UTC",
                     MakeFrame(10 * f + i)});
            paths << folder() + QStringLiteral("/pass%1.kss").arg(f);
            WriteKissLog(paths.back(), entries);
        }
        int live = 0;
        // Runs in the load's yields: before each file, two frames come in.
        std::function<void()> arrive = [&] {
            for (int n = 0; n < 2; ++n)
                window().livePanel().client().feed(KissFrame(0x00, MakeFrame(500 + live++)));
            if (live < 6) QTimer::singleShot(0, arrive);
        };
        // Scheduled before openFiles, so the first pair arrives in the load's first yield.
        QTimer::singleShot(0, arrive);
        window().openFiles(paths);
        // Drains whatever arrivals are still queued, so all six live frames are stored before the
        // checks.
        QCoreApplication::processEvents();
        const RecordStore& store = window().model().telemetry().store;
        QCOMPARE(live, 6);
        QCOMPARE(store.count(), 18);
        std::vector<double> values;
        // Reads channel 2 of record k, counting records from 1. The live bases 500..505 show up
        // last as 502..507.
        for (int k = 1; k <= store.count(); ++k) values.push_back(store.value(k, 2));
        QCOMPARE(values, (std::vector<double>{2, 3, 4, 5, 12, 13, 14, 15, 22, 23, 24, 25, 502, 503,
                                              504, 505, 506, 507}));
    }

    void theStatusLineShowsItsStartItsKindAndItsPast() {
        const QString longText = QStringLiteral(
            "led: Failed to connect to 127.0.0.1 port 18732 after 0 ms: Couldn't "
            "connect to server, and a good deal more text than the line can hold");
        window().model().setStatus(longText, StatusLevel::Error);
        QCOMPARE(c().statusLine->text(), longText);
        QCOMPARE(c().statusLine->toolTip(), longText);
        // Cursor 0 keeps the start of a long message in view instead of its end.
        QCOMPARE(c().statusLine->cursorPosition(), 0);  // drawn from its start
        QCOMPARE(c().statusLine->level(), StatusLevel::Error);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // Drawn with the error colour, elided at the end: its right end is not cut text.
        const QImage shown = c().statusLine->grab().toImage();
        bool coloured = false;
        // Stops at the first pixel painted in the error colour.
        for (int x = 0; x < shown.width() && !coloured; ++x)
            for (int y = 0; y < shown.height() && !coloured; ++y)
                coloured = QColor(shown.pixel(x, y)) ==
                           StatusColour(StatusLevel::Error, c().statusLine->palette());
        QVERIFY(coloured);

        // 105 messages against a history of 100: the oldest kept is message 5 and the newest, at
        // index 99, is message 104. The length check pins the timestamp to the yyyy-MM-dd HH:mm:ss
        // form, followed by two spaces.
        for (int i = 0; i < 105; ++i)
            window().model().setStatus(QStringLiteral("message %1").arg(i));
        QTest::mouseClick(c().statusLine, Qt::LeftButton);
        StatusHistoryList* list = window().statusHistoryList();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->count(), 100);
        QVERIFY(list->item(99)->text().endsWith(QStringLiteral("  message 104")));
        QVERIFY(list->item(0)->text().endsWith(QStringLiteral("  message 5")));
        QCOMPARE(list->item(99)->text().size(),
                 QStringLiteral("yyyy-MM-dd HH:mm:ss  message 104").size());
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        // A message said again at once keeps one place.
        for (int i = 0; i < 3; ++i) window().model().setStatus(QStringLiteral("message 104"));
        QCOMPARE(window().model().statusHistory().messages().size(), std::size_t{100});
    }

    void theMarkerShowsOnBarsAndNoLabelLiesUnderTheBarsBox() {
        // Three hundred records, so the x axis runs far enough to reach the B box if labels were
        // placed carelessly.
        decode(300);
        c().channelButtons[kBusVoltage]->click();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // The marker is expected to be the chart's first item.
        auto* marker = qobject_cast<QCPItemStraightLine*>(c().chart->item(0));
        QVERIFY(marker);
        QVERIFY(marker->pen().width() >= 2);
        QCOMPARE(marker->pen().color(), kMarkerColour);
        for (const QColor& series : kSeriesColours) QVERIFY(marker->pen().color() != series);

        // The labels sit left of the "B" box, also at the last record.
        // Both lie in the chart frame.
        const QRect box(c().barsToggle->pos() - c().chart->pos(), c().barsToggle->size());
        // Half the tick-label height plus one pixel: the margin a label centred on x needs to stay
        // clear of the box.
        const int half = QFontMetrics(c().chart->xAxis->tickLabelFont()).height() / 2 + 1;
        QVERIFY(!chart().labelledPoints().empty());
        for (const int record : chart().labelledPoints()) {
            const double x = c().chart->xAxis->coordToPixel(record);
            QVERIFY2(x + half < box.left(), qPrintable(QString::number(record)));
        }
        // Record 300 is the last one, and its label must also stay left of the box.
        const double last = c().chart->xAxis->coordToPixel(300);
        QVERIFY(last + half < box.left());
    }

    void escapeClosesTheInfoWindow() {
        window().showInfo();
        // QPointer becomes null if the window is deleted, so the retrying check below passes
        // whether Escape hides the window or destroys it.
        QPointer<InfoWindow> info = window().infoWindow();
        QVERIFY(info);
        QTest::keyClick(info, Qt::Key_Escape);
        QTRY_VERIFY(!info || !info->isVisible());
    }
};

QTEST_MAIN(WindowTruthTest)
#include "window_truth_test.moc"
