/*
 * Checks the channel chart of the main window through a WindowHarness rebuilt for every test. Two
 * tests call the label step rule and the time-of-day label text as plain functions. The rest fill
 * the record store with decode() and then click a channel button. Holding shift through
 * fakes().input turns that click into a group chart. The helpers read back the plot's plottables,
 * their names and the text ticker's labels, and seriesPixels counts drawn pixels to tell an empty
 * chart from a drawn one.
 */
#include <qcustomplot.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "chart/time_labels.h"
#include "ui/chart/channel_chart.h"
#include "ui/main_window.h"
#include "ui/number_text.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

class ChannelChartTest : public WindowTestBase {
    Q_OBJECT

    QCustomPlot* plot() { return c().chart; }
    // Names come in plottable order, so the comparisons below also check the order of the series.
    QStringList seriesNames() {
        QStringList names;
        for (int i = 0; i < plot()->plottableCount(); ++i) names << plot()->plottable(i)->name();
        return names;
    }
    QMap<double, QString> labels() {
        // Labels are keyed by record number; this relies on the x axis carrying a
        // QCPAxisTickerText.
        return plot()->xAxis->ticker().dynamicCast<QCPAxisTickerText>()->ticks();
    }

  private slots:
    // A fresh harness for each test, so no records, chart or input flags carry over from the
    // previous one.
    void init() { m_h = std::make_unique<WindowHarness>(); }
    void cleanup() { m_h.reset(); }

    // The rows fit points divided by 50, rounded with halves to even: 125 / 50 = 2.5 gives 2 and
    // 175 / 50 = 3.5 gives 4. At 100 points or fewer the step is 0, the row named automatic.
    void labelStepRule_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("step");
        QTest::newRow("100 automatic") << 100 << 0;
        QTest::newRow("101") << 101 << 2;
        QTest::newRow("125 half to even") << 125 << 2;
        QTest::newRow("150") << 150 << 3;
        QTest::newRow("175 half to even") << 175 << 4;
        QTest::newRow("224") << 224 << 4;
        QTest::newRow("226") << 226 << 5;
        QTest::newRow("10000") << 10000 << 200;
    }
    void labelStepRule() {
        QFETCH(int, points);
        QFETCH(int, step);
        QCOMPARE(LabelStep(points), step);
    }

    void timeOfDayLabel() {
        // A full reception time gives its hh:mm:ss part, text cut short passes through as it
        // stands, and an empty text gives a null QString.
        QCOMPARE(EngineText(TimeOfDay("2022-02-04 13:05:09.123 UTC")), QStringLiteral("13:05:09"));
        QCOMPARE(EngineText(TimeOfDay("2022-02-04 13:0")), QStringLiteral("13:0"));
        QCOMPARE(EngineText(TimeOfDay("")), QString());
    }

    void emptyStoreDrawsNothing() {
        // With no records decoded, neither a shift-click on a group nor switching bars off may
        // draw a series or fill a value box.
        fakes().input.shift = true;
        c().channelButtons[20]->click();
        fakes().input.shift = false;
        c().barsToggle->click();
        QCOMPARE(plot()->plottableCount(), 0);
        QVERIFY(c().valueBoxes[0]->text().isEmpty());
    }

    // The chart's pixels in the series colour (bars of a single chart).
    int seriesPixels() {
        // Repaint through the model and replot at once, so the pixmap shows the chart as the store
        // stands now.
        window().model().repaint();
        plot()->replot(QCustomPlot::rpImmediateRefresh);
        const QImage image = plot()->toPixmap().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == kSeriesColours[0];
        return n;
    }

    // An empty window shows how to begin, no axis stub; a load that brings no record (an
    // empty file) leaves no bar, time or legend of the load before it.
    void aLoadWithoutRecordsEmptiesTheChart() {
        QVERIFY(shownChart().showsHint());
        QVERIFY(!plot()->xAxis->visible() && !plot()->yAxis->visible());
        // Thirty records charted on channel 1 give a chart without the hint, with bars, labels,
        // one named series and a frame ID, all of which the empty load must clear.
        decode(30);
        c().channelButtons[1]->click();
        QVERIFY(!shownChart().showsHint());
        QVERIFY(seriesPixels() > 0);
        QVERIFY(!labels().isEmpty());
        QCOMPARE(seriesNames(), QStringList{QStringLiteral("Current EPS -> OBC")});
        QVERIFY(!c().frameText->text().isEmpty());

        const QString empty = fakes().folder.path() + QStringLiteral("/empty.kss");
        // Opening with WriteOnly creates a zero-byte file, which is a load with no records.
        QFile(empty).open(QIODevice::WriteOnly);
        // The fake chooser answers the open action's file dialog with this path.
        fakes().files.choose({empty});
        c().openKissFileAction->trigger();
        QVERIFY(title().startsWith(QStringLiteral("empty.kss")));
        QCOMPARE(shownChart().recordCount(), 0);
        QCOMPARE(plot()->plottableCount(), 0);
        QCOMPARE(seriesPixels(), 0);
        QVERIFY(labels().isEmpty());
        QVERIFY(!plot()->legend->visible());
        QVERIFY(shownChart().showsHint());
        QVERIFY(!plot()->xAxis->visible());
        QVERIFY(c().frameText->text().isEmpty());  // nor the ID of the frames before
        // The next load charts again.
        decode(3);
        c().channelButtons[1]->click();
        QVERIFY(!shownChart().showsHint());
        // decode appends, so exactly three points show that the empty load reset the store to zero
        // records.
        QCOMPARE(plot()->plottable(0)->interface1D()->dataCount(), 3);
    }

    void singleChartIsBarsOrLinesByCheckBox() {
        // Bars are the default kind for a single chart. Index 4 is the fifth record, whose
        // expected value is 10.
        decode(30);
        c().channelButtons[6]->click();
        QCOMPARE(plot()->plottableCount(), 1);
        auto* bars = qobject_cast<QCPBars*>(plot()->plottable(0));
        QVERIFY(bars);
        QCOMPARE(bars->data()->size(), 30);
        QCOMPARE(bars->name(), QStringLiteral("Solar Volt Base"));
        QVERIFY(!bars->antialiased());
        QCOMPARE(bars->data()->at(4)->value, 4.0 + 6);
        c().barsToggle->click();  // clear: lines, redrawn at once
        auto* graph = qobject_cast<QCPGraph*>(plot()->plottable(0));
        QVERIFY(graph);
        QCOMPARE(graph->data()->size(), 30);
        QCOMPARE(shownChart().kind(), ChartKind::Lines);
    }

    void groupChartWithShift() {
        decode(250);
        fakes().input.shift = true;
        c().channelButtons[20]->click();
        fakes().input.shift = false;
        QCOMPARE(seriesNames(),
                 (QStringList{QStringLiteral("Acc X Axis"), QStringLiteral("Acc Y Axis"),
                              QStringLiteral("Acc Z Axis")}));
        for (int j = 0; j < 3; ++j) {
            auto* bars = qobject_cast<QCPBars*>(plot()->plottable(j));
            QVERIFY(bars);
            QCOMPARE(bars->data()->size(), 250);
            // Each series takes the palette colour of its index in the group.
            QCOMPARE(bars->brush().color(), kSeriesColours[j]);
        }
        QCOMPARE(qobject_cast<QCPBars*>(plot()->plottable(2))->data()->at(9)->value, 9.0 + 20);
        // Labels every 5 points, from point 1, with the time of day.
        const auto ticks = labels();
        // 250 records give a step of 250 / 50 = 5, so labels sit at 1, 6, ..., 246, fifty in all.
        // The expected texts put record k at 13:04:59 plus k seconds, so record 6 reads 13:05:05.
        QCOMPARE(ticks.size(), 50);
        QCOMPARE(ticks.firstKey(), 1.0);
        QCOMPARE(ticks.value(6.0), QStringLiteral("13:05:05"));
        QCOMPARE(ticks.lastKey(), 246.0);
        // The frame title carries the name and unit of the last series of the group.
        QCOMPARE(c().chartFrame->title(), QStringLiteral("Acc Z Axis (g)"));
    }

    void barsNarrowerThanHalfAPixelAreDrawnPerColumn() {
        // At 2000 records, bars would be narrower than half a pixel. A QCPGraph with impulse lines
        // is drawn instead, while the chart still reports ChartKind::Bars; 2000 / 50 = 40 gives 50
        // labels.
        decode(2000);
        c().channelButtons[4]->click();
        auto* graph = qobject_cast<QCPGraph*>(plot()->plottable(0));
        QVERIFY(graph);
        QCOMPARE(graph->lineStyle(), QCPGraph::lsImpulse);
        QVERIFY(!graph->antialiased());
        QCOMPARE(graph->data()->size(), 2000);
        QCOMPARE(shownChart().kind(), ChartKind::Bars);
        QCOMPARE(labels().size(), 50);  // every 40th point
    }

    void groupChartKeepsTheKindOfTheLastSingleChart() {
        decode(10);
        // Clearing the toggle before any chart makes the later group chart lines as well. The
        // second series takes the second palette colour.
        c().barsToggle->click();  // lines
        fakes().input.right = true;
        window().model().clickChannel(3);
        fakes().input.right = false;
        QCOMPARE(seriesNames(), (QStringList{QStringLiteral("Current EPS -> OBC"),
                                             QStringLiteral("EPS Current")}));
        QVERIFY(qobject_cast<QCPGraph*>(plot()->plottable(1)));
        QCOMPARE(qobject_cast<QCPGraph*>(plot()->plottable(1))->pen().color(), kSeriesColours[1]);
    }

    void rightClickChoosesTheGroup() {
        decode(10);
        // A real right-button click on button 16 checks it and draws its three-series group.
        QTest::mouseClick(c().channelButtons[16], Qt::RightButton);
        QCOMPARE(c().channelGroup->checkedId(), 16);
        QCOMPARE(plot()->plottableCount(), 3);
        // A plain click afterwards draws the single chart again.
        c().channelButtons[16]->click();
        QCOMPARE(plot()->plottableCount(), 1);
    }

    void channelWithoutGroupChartsItselfWithShift() {
        decode(10);
        // Shift stays held for both clicks. Channel 16 draws its group, while channel 7 has no
        // group and is charted alone, with its own unit in the frame title.
        fakes().input.shift = true;
        c().channelButtons[16]->click();
        QCOMPARE(plot()->plottableCount(), 3);
        c().channelButtons[7]->click();
        QCOMPARE(seriesNames(), QStringList{QStringLiteral("Solar Curr Top")});
        QCOMPARE(c().chartFrame->title(), QStringLiteral("Solar Curr Top (mA)"));
    }

    void fewPointsAreLabelledWithoutOverlap() {
        // 100 records fall under the automatic rule, yet the chosen points start at record 1 and
        // number no more than 60.
        decode(100);
        c().channelButtons[0]->click();
        const auto& points = shownChart().labelledPoints();
        QVERIFY(!points.empty());
        QCOMPARE(points.front(), 1);
        QVERIFY(points.size() <= 60);
        // One more record makes 101 points and step 2: labels at 1, 3, ..., 101, which is 51 of
        // them.
        decode(1);  // 101 points: every second one
        c().channelButtons[0]->click();
        QCOMPARE(labels().size(), 51);
        QVERIFY(labels().contains(101.0));
    }

    void valueBoxesShowTheBrowserRecordAfterDrawing() {
        // Drawing the chart leaves the browser on record 4 and fills channel 2's box from that
        // record.
        decode(5);
        c().recordBrowser->setValue(4);
        c().channelButtons[2]->click();
        QCOMPARE(c().valueBoxes[2]->text(), QStringLiteral("5"));
        QCOMPARE(c().recordBrowser->value(), 4);
    }
};

QTEST_MAIN(ChannelChartTest)
#include "channel_chart_test.moc"
