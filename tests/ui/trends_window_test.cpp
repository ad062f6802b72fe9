#include <qcustomplot.h>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include "trends/range_export.h"
#include "ui/trends/trends_entry.h"
#include "ui/trends/trends_plot.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

// The Trends window opened from the main window: channels, passes, export, Follow, state.
class TrendsWindowTest : public WindowTestBase {
    Q_OBJECT

    // Decodes records received at the given seconds after 13:00:00 (one an unreadable time).
    void decodeAt(const std::vector<int>& seconds) {
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const int s = seconds[i];
            const std::string text = s < 0
                                         ? std::string("no time")
                                         : "2022-02-04 " + WindowHarness::TwoDigits(13 + s / 3600) +
                                               ":" + WindowHarness::TwoDigits(s / 60 % 60) + ":" +
                                               WindowHarness::TwoDigits(s % 60) + ".500 UTC";
            (void)window().model().decodeFrame(MakeFrame(static_cast<int>(i) * 10),
                                               ReceptionTime::fromText(text));
        }
    }
    TrendsWindow& open() {
        window().trends().open();
        TrendsWindow* w = window().trends().window();
        QCoreApplication::processEvents();
        return *w;
    }

  private slots:
    void init() { m_h = std::make_unique<WindowHarness>("PASS_GAP = 60\r\n"); }
    void cleanup() {
        if (window().trends().window()) window().trends().window()->close();
        m_h.reset();
    }

    void opensWithTheChartedChannelsAndTheMenuEntries() {
        decodeAt({0, 1, 2, 3});
        QVERIFY(window().model().plotGroup(std::vector<int>{15, 16, 17}));
        QAction* entry = window().findChild<QAction*>(QStringLiteral("MnuTrends"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("Trends\u2026"));
        QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QVERIFY(c().chartMenu->findChild<QAction*>(QStringLiteral("ChartOpenInTrends")));
        entry->trigger();
        TrendsWindow* w = window().trends().window();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Trends \u2014 ORSEL Telemetry Decoder"));
        QCOMPARE(w->view().channels, (std::vector<int>{15, 16, 17}));
        QCOMPARE(w->trendsPlot().panes().size(), std::size_t{1});  // one unit, one pane
    }

    void withoutAChartOpensOnObcBusVoltageThenRemembersTheChannels() {
        decodeAt({0, 1});
        TrendsWindow& w = open();
        QCOMPARE(w.view().channels, std::vector<int>{2});
        w.showChannels({0, 2, 4});
        QCOMPARE(w.trendsPlot().panes().size(), std::size_t{2});  // C, and mV for 2 and 4
        w.close();
        QCoreApplication::processEvents();
        TrendsWindow& again = open();
        QCOMPARE(again.view().channels, (std::vector<int>{0, 2, 4}));
    }

    void passesAndUntimedRecords() {
        decodeAt({0, 30, 60, -1, 200, 205, 3600});
        TrendsWindow& w = open();
        QCOMPARE(w.passes().size(), std::size_t{3});
        QCOMPARE(w.passes()[0].records, 3);
        QCOMPARE(w.passes()[1].records, 2);
        auto* table = w.findChild<QTableWidget*>(QStringLiteral("TrendPasses"));
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("2022-02-04T13:03:20"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("0:00:05"));
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("TrendNote"))->text().startsWith("1 records"));
        // Clicking a pass shows it.
        table->selectRow(1);
        QCOMPARE(w.view().from, w.passes()[1].start);
        QCOMPARE(w.view().to, w.passes()[1].end);
    }

    void exportWritesTheRecordsInView() {
        decodeAt({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        TrendsWindow& w = open();
        const QString path = fakes().folder.filePath(QStringLiteral("range.csv"));
        fakes().files.nextSave = SaveSelection{path, 0};
        w.viewAll();
        w.exportVisibleRange();
        QFile all(path);
        QVERIFY(all.open(QIODevice::ReadOnly));
        const QByteArray text = all.readAll();
        QVERIFY(
            text.startsWith("time_utc;record;OBC Bus Voltage (mV);\r\n"
                            "2022-02-04T13:00:00.500Z;1;2;\r\n"));
        QCOMPARE(text.count("\r\n"), 11);
        // Zoomed to three records.
        const UtcMillis start = *ReceptionInstant("2022-02-04 13:00:03.500");
        w.setRange(start, start + 2000);
        QCOMPARE(QByteArray::fromStdString(w.visibleCsv()).count("\r\n"), 4);
        // The statistics follow the view.
        QCoreApplication::processEvents();
        auto* stats = w.findChild<QTableWidget*>(QStringLiteral("TrendStatistics"));
        QCOMPARE(stats->item(0, 1)->text(), QStringLiteral("3"));
        QCOMPARE(stats->item(0, 2)->text(), QStringLiteral("32"));
    }

    void followKeepsTheNewestAtTheRightEdge() {
        decodeAt({0, 1, 2});
        TrendsWindow& w = open();
        w.setFollow(true);
        decodeAt({0, 1, 2, 3, 4, 5, 6, 7, 8, 100});
        w.takeNewRecords();
        QCOMPARE(w.view().to, *ReceptionInstant("2022-02-04 13:01:40.500"));
        QCOMPARE(w.passes().size(), std::size_t{2});
    }

    void resizedPaneDrawsAcrossTheNewWidth() {
        decodeAt({0, 1, 2, 3});
        TrendsWindow& w = open();
        w.resize(1200, 800);
        w.show();
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QCPAxisRect* rect = w.trendsPlot().paneRect(0);
        QVERIFY(rect->width() > 700);
        QVERIFY(w.trendsPlot().plot().graphCount() > 0);
    }
};

QTEST_MAIN(TrendsWindowTest)
#include "trends_window_test.moc"
