#include <qcustomplot.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <fstream>

#include "tests/support/fake_clock.h"
#include "ui/limits/alarms.h"
#include "ui/limits/level_colours.h"
#include "ui/limits/limits_window.h"
#include "ui/view_state.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

namespace {

constexpr int kObcBus = 2;  // decode() gives it the value i + 2 in the i-th record

struct StatusOf final : StatusLine {
    ViewState view;
    void setStatus(const QString& text, StatusLevel /*level*/ = StatusLevel::Info,
                   StatusSource /*source*/ = StatusSource::Window) override {
        view.statusText = text;
    }
    void clearStatus(StatusSource /*source*/) override { view.statusText.clear(); }
};

}  // namespace

class LimitsTest : public WindowTestBase {
    Q_OBJECT

    QColor base(int box) {
        return c().valueBoxes[static_cast<std::size_t>(box)]->palette().color(QPalette::Base);
    }
    std::filesystem::path writeLimits(const std::string& text) {
        const auto path = fakes().paths().programFolder / "limits.ini";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

  private slots:
    void init() {
        m_h = std::make_unique<WindowHarness>("ALARM_COMMAND = /opt/page-me --loud\r\n");
        window().model().useLimitsFile(
            writeLimits("[OBC Bus Voltage]\nyellow_high = 5\nred_high = 7\n"), true);
    }
    void cleanup() { m_h.reset(); }

    // Live records: the episode grows, turns red once (alarm, command), the boxes colour.
    void liveRedEpisodeAlarmsAndColoursTheBoxes() {
        WindowModel& model = window().model();
        decode(4);  // values 2..5: normal
        model.showNewRecords(true);
        QCOMPARE(model.limits().episodes().size(), 0u);
        m_h->decode(4, 4);  // values 6..9: yellow, yellow, red, red
        model.showNewRecords(true);
        QCOMPARE(model.limits().episodes().size(), 1u);
        const Episode& e = model.limits().episodes()[0];
        QCOMPARE(e.level, Level::Red);
        QCOMPARE(e.firstRecord, 5);
        QCOMPARE(e.lastRecord, 8);
        QCOMPARE(fakes().processes.started, 1);
        QCOMPARE(fakes().processes.program, QStringLiteral("/opt/page-me"));
        QCOMPARE(fakes().processes.arguments, (QStringList{"--loud", "red", "OBC Bus Voltage",
                                                           "8.00", "2022-02-04T13:05:02.123Z"}));
        QCOMPARE(
            model.view().statusText,
            QStringLiteral("ALARM: OBC Bus Voltage is red: 8.00 mV at 2022-02-04T13:05:02.123Z"));
        // The alarm stands: the command's failure goes to the history as an error, and
        // routine lines too, until "Acknowledge all".
        fakes().processes.done({ProcessOutcome::End::FailedToStart, 0, "No such file"});
        model.setStatus(QStringLiteral("frame logged"), StatusLevel::Info, StatusSource::Live);
        QVERIFY(model.view().statusText.startsWith(QStringLiteral("ALARM: ")));
        const auto& history = model.statusHistory().messages();
        QCOMPARE(history[history.size() - 2].text,
                 QStringLiteral("ALARM_COMMAND /opt/page-me failed: No such file"));
        QCOMPARE(history[history.size() - 2].level, StatusLevel::Error);
        window().showLimits();
        window().limitsWindow()->findChild<QPushButton*>(QStringLiteral("AcknowledgeAll"))->click();
        QCOMPARE(model.view().statusText, QString());
        model.setStatus(QStringLiteral("frame logged"), StatusLevel::Info, StatusSource::Live);
        QCOMPARE(model.view().statusText, QStringLiteral("frame logged"));

        model.showRecord(7);
        QCOMPARE(base(kObcBus), LevelBackground(Level::Red));
        model.showRecord(5);
        QCOMPARE(base(kObcBus), LevelBackground(Level::Yellow));
        c().valueBoxes[kObcBus]->setText(QStringLiteral("1"));  // an edit keeps the colour
        QCOMPARE(base(kObcBus), LevelBackground(Level::Yellow));
        model.showRecord(1);
        QCOMPARE(base(kObcBus), QColor(Qt::white));

        // A load's records are judged too, but alarm nobody.
        model.prepareForLoad();
        decode(10);
        model.finishLoad();
        QCOMPARE(model.limits().episodes().size(), 1u);
        QCOMPARE(fakes().processes.started, 1);
    }

    // A full store keeps no more live records, but they are judged all the same: the alarm
    // and its command, and an episode whose record numbers say "not kept".
    void liveFramesTheFullStoreDoesNotKeepAreJudged() {
        WindowModel& model = window().model();
        model.telemetry().store.setCapacity(3);
        decode(3);  // values 2..4: normal, and the store is full
        model.finishLoad();
        window().showLimits();
        auto* list = window().limitsWindow()->findChild<QTableView*>(QStringLiteral("EpisodeList"));
        for (int i = 0; i < 3; ++i) {
            const auto frame = MakeFrame(100 + i);  // OBC Bus Voltage far above red
            QCOMPARE(
                model.takeLiveFrame(frame, ReceptionTime::fromText("2022-02-04 14:00:0" +
                                                                   std::to_string(i) + ".000 UTC")),
                WindowModel::LiveTake::NotKept);
            model.showNewRecords(false);
            if (i == 0) list->selectRow(0);
        }
        QCOMPARE(model.telemetry().store.count(), 3);
        QCOMPARE(fakes().processes.started, 1);
        QVERIFY(model.view().statusText.startsWith(QStringLiteral("ALARM: OBC Bus Voltage")));
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 2).data().toString(), QStringLiteral("not kept"));
        QCOMPARE(list->model()->index(0, 6).data().toInt(), 3);
        QCOMPARE(list->model()->index(0, 4).data().toString(),
                 QStringLiteral("2022-02-04T14:00:00.000Z"));
        // The selection stayed while live frames updated the row in place.
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    }

    // A run long enough only at a yellow record is alarmed with its red value.
    void alarmGivesTheRedValueOfARunFoundLate() {
        WindowModel& model = window().model();
        model.useLimitsFile(
            writeLimits("[OBC Bus Voltage]\nyellow_high = 5\nred_high = 7\npersistence = 2\n"),
            true);
        m_h->decode(1, 10);  // 12: red, but one record is no episode yet
        model.showNewRecords(true);
        QCOMPARE(fakes().processes.started, 0);
        m_h->decode(1, 4);  // 6: yellow, and the run is long enough
        model.showNewRecords(true);
        QCOMPARE(fakes().processes.started, 1);
        QCOMPARE(fakes().processes.arguments.at(3), QStringLiteral("12.00"));
    }

    void listShowsBoldUntilAcknowledgedAndGoesToFirstRecord() {
        decode(10);
        window().model().finishLoad();
        window().showLimits();
        LimitsWindow* list = window().limitsWindow();
        QVERIFY(list && list->isVisible());
        auto* view = list->findChild<QTableView*>(QStringLiteral("EpisodeList"));
        QAbstractItemModel* rows = view->model();
        QCOMPARE(rows->rowCount(), 1);
        const QStringList expected{
            "OBC Bus Voltage",          "red", "5",    "10",   "2022-02-04T13:05:04.123Z",
            "2022-02-04T13:05:09.123Z", "6",   "6.00", "11.00"};
        for (int col = 0; col < expected.size(); ++col)
            QCOMPARE(rows->index(0, col).data().toString(), expected[col]);
        QVERIFY(rows->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        list->findChild<QPushButton*>(QStringLiteral("AcknowledgeAll"))->click();
        QVERIFY(!rows->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        emit view->doubleClicked(rows->index(0, 3));
        QCOMPARE(window().model().view().browserPosition, 5);
    }

    // Each column takes the width of its widest text, also for episodes found after the list
    // opened (an empty list's columns are only as wide as their captions).
    void columnsFitTheEpisodesThatCome() {
        window().showLimits();
        auto* view = window().limitsWindow()->findChild<QTableView*>(QStringLiteral("EpisodeList"));
        decode(10);
        window().model().finishLoad();
        QCOMPARE(view->model()->rowCount(), 1);
        QCoreApplication::processEvents();  // the list lays itself out
        for (int col = 0; col < view->model()->columnCount(); ++col) {
            const QModelIndex cell = view->model()->index(0, col);
            QFont font = view->font();
            font.setBold(cell.data(Qt::FontRole).value<QFont>().bold());
            QVERIFY2(view->columnWidth(col) >
                         QFontMetrics(font).horizontalAdvance(cell.data().toString()),
                     qPrintable(cell.data().toString()));
        }
    }

    void singleChartDrawsLimitLinesAndColouredBars() {
        decode(10);
        window().model().finishLoad();
        QVERIFY(window().model().clickChannel(kObcBus));
        QCustomPlot* plot = c().chart;
        int dashed = 0;
        for (int i = 0; i < plot->itemCount(); ++i) {
            auto* line = qobject_cast<QCPItemStraightLine*>(plot->item(i));
            if (line && line->pen().style() == Qt::DashLine) ++dashed;
        }
        QCOMPARE(dashed, 2);
        // The series, then the yellow bars and the red bars drawn over it.
        QCOMPARE(plot->plottableCount(), 3);
        QCOMPARE(plot->plottable(1)->interface1D()->dataCount(), 2);
        QCOMPARE(plot->plottable(2)->brush().color(), LevelInk(Level::Red));
        QCOMPARE(plot->plottable(2)->interface1D()->dataCount(), 4);
    }

    void badLimitsFileIsSaidAndNothingJudged() {
        window().model().useLimitsFile(writeLimits("[OBC Bus Voltage]\nred_high = high\n"), true);
        QVERIFY(window().model().view().statusText.startsWith(QStringLiteral("Limits not used: ")));
        QVERIFY(window().model().view().statusText.endsWith(
            QStringLiteral("limits.ini:2: red_high \"high\" is not a number")));
        decode(10);
        window().model().finishLoad();
        QCOMPARE(window().model().limits().episodes().size(), 0u);
        window().model().showRecord(10);
        QCOMPARE(base(kObcBus), QColor(Qt::white));
    }

    // "Last heard" is shown next to the lamp, each second, whatever the status line says;
    // the silence warning is said once per silence.
    // A live frame received while files load is stored after the load's records, in the
    // order frames came, and judged as live (its alarm sounds).
    void liveFramesWaitForTheLoad() {
        WindowModel& model = window().model();
        model.setLoading(true);
        model.prepareForLoad();
        const auto rx = ReceptionTime::fromText("2022-02-04 14:00:00.000 UTC");
        QCOMPARE(model.takeLiveFrame(MakeFrame(100), rx), WindowModel::LiveTake::Waiting);
        model.showNewRecords(true);
        QCOMPARE(model.telemetry().store.count(), 0);
        decode(3);  // the file's records, values 2..4
        model.finishLoad();
        model.setLoading(false);
        QCOMPARE(model.telemetry().store.count(), 4);
        QCOMPARE(model.telemetry().store.rxTime(4), rx.text);
        QCOMPARE(fakes().processes.started, 1);
    }

    // LIMITS_FILE naming a folder: the window runs without limits and says why, in red.
    void limitsFileThatIsAFolderIsSaidInRed() {
        window().model().useLimitsFile(fakes().paths().programFolder, true);
        const ViewState& view = window().model().view();
        QVERIFY2(view.statusText.startsWith(QStringLiteral("Limits not used: ")) &&
                     view.statusText.endsWith(QStringLiteral(": cannot be read: Is a directory")),
                 qPrintable(view.statusText));
        QCOMPARE(view.statusLevel, StatusLevel::Error);
        QVERIFY(window().model().limits().limits().empty());
    }

    void lastHeardAndSilenceWarningOnce() {
        StatusOf status;
        QString heard = QStringLiteral("unset");
        FakeProcessStarter processes;
        FakeClock clock(std::chrono::sys_days{std::chrono::year{2022} / 2 / 4}, {});
        Alarms alarms({status, [&](const QString& t) { heard = t; }, processes, clock});
        alarms.configure(std::string("notify"), 2);
        alarms.tick();
        QCOMPARE(heard, QStringLiteral("unset"));  // not listening
        alarms.setListening(true);
        QCOMPARE(heard, QString());  // nothing until a frame is heard
        alarms.frameHeard();
        clock.instant += std::chrono::seconds(12);
        alarms.tick();
        QCOMPARE(heard, QStringLiteral("last frame 12 s ago"));
        status.setStatus(QStringLiteral("a message of its own"));
        clock.instant += std::chrono::seconds(63);
        alarms.tick();
        QCOMPARE(heard, QStringLiteral("last frame 1 min 15 s ago"));
        QCOMPARE(status.view.statusText, QStringLiteral("a message of its own"));
        clock.instant += std::chrono::seconds(45);
        alarms.tick();
        alarms.tick();
        QCOMPARE(status.view.statusText, QStringLiteral("WARNING: no frame heard for 2 minutes"));
        QCOMPARE(processes.started, 1);
        QCOMPARE(processes.arguments, (QStringList{"silence", "2"}));
        alarms.frameHeard();
        alarms.tick();
        QCOMPARE(heard, QStringLiteral("last frame 0 s ago"));
        QCOMPARE(Alarms::lastHeardText(std::chrono::seconds(7384)),
                 QStringLiteral("last frame 2 h 03 min ago"));
        alarms.setListening(false);
        QCOMPARE(heard, QString());
    }
};

QTEST_MAIN(LimitsTest)
#include "limits_test.moc"
