/*
 * Drives ChartView and ChartInteraction on a real, shown QCustomPlot by sending it mouse, wheel,
 * key and context-menu events, then checks tooltips, zoom ranges, time labels, plot kinds, the
 * marker and the saved or copied pictures. The window's side is replaced by ChartHooks whose
 * lambdas record into the test's members: a browser position, status texts, the save dialogs asked
 * for and a scripted answer. init builds a fresh plot, chart and interaction for every test.
 * cleanup destroys them in the reverse order, so the interaction goes before the chart it was
 * given and the chart before the plot.
 */
#include <qcustomplot.h>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

#include "chart/time_labels.h"
#include "ui/chart_interaction.h"
#include "ui/chart_view.h"

using namespace orsel;

namespace {

// Records one second apart from 13:05:00; value of channel c in record k is k + c.
RecordStore Store(int count) {
    // Record k's time is 300 + k - 1 seconds past 13:00, so record 1 is at 13:05:00 and record 75
    // is at 13:06:14, as the hover test expects. Channel 0 holds k, so plotted values equal record
    // numbers.
    RecordStore store;
    for (int k = 1; k <= count; ++k) {
        TelemetryRecord record;
        for (int c = 0; c < kChannelCount; ++c) record.values[static_cast<std::size_t>(c)] = k + c;
        const int s = 5 * 60 + k - 1;
        record.rxTime = QStringLiteral("2022-02-04 13:%1:%2.123 UTC")
                            .arg(s / 60, 2, 10, QLatin1Char('0'))
                            .arg(s % 60, 2, 10, QLatin1Char('0'))
                            .toStdString();
        (void)store.append(record);
    }
    return store;
}

}  // namespace

class ChartWidgetTest : public QObject {
    Q_OBJECT

    RecordStore m_store;
    // Declared in construction order, and reset in the reverse order in cleanup.
    std::unique_ptr<QCustomPlot> m_plot;
    std::unique_ptr<ChartView> m_chart;
    std::unique_ptr<ChartInteraction> m_interaction;
    // Stands in for the record browser's position; the hooks read and set it.
    int m_browser = 1;
    QStringList m_status;
    // What the save dialog hook returns: empty means the dialog was cancelled.
    std::optional<SaveSelection> m_saveAnswer;
    std::vector<SaveDialogSetup> m_dialogs;
    QString m_opened;

    // The x axis is keyed by record number, so the record maps straight to a pixel; the vertical
    // middle of the axis rect is always inside the data area.
    QPoint pointOf(int record) {
        const QRect area = m_plot->axisRect()->rect();
        return {static_cast<int>(std::lround(m_plot->xAxis->coordToPixel(record))),
                area.center().y()};
    }
    void drawSingle(int records, ChartKind kind = ChartKind::Bars) {
        m_store = Store(records);
        m_chart->draw(m_store, {{0, QStringLiteral("Temperature"), QStringLiteral("C")}}, kind);
        // Processing events lets the plot lay itself out, so pixel mapping matches what is drawn.
        QCoreApplication::processEvents();
    }
    // Passing held buttons turns a move into a drag step.
    void moveMouse(QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent event(QEvent::MouseMove, pos, m_plot->mapToGlobal(pos), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(m_plot.get(), &event);
    }
    // 120 units of angle delta per notch, Qt's unit for one wheel notch; positive notches zoom in,
    // in the tests below.
    void wheel(QPoint pos, int notches) {
        QWheelEvent event(pos, m_plot->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_plot.get(), &event);
        QCoreApplication::processEvents();
    }

  private slots:
    void init() {
        m_plot = std::make_unique<QCustomPlot>();
        // A fixed size keeps pixel distances and saved picture sizes the same in every run.
        m_plot->resize(665, 305);
        // The fixed tooltip that hover falls back to outside the data.
        m_plot->setToolTip(QStringLiteral("graphical value"));
        m_chart = std::make_unique<ChartView>(m_plot.get());
        m_browser = 1;
        m_status.clear();
        m_dialogs.clear();
        ChartHooks hooks;
        hooks.browserPosition = [this] { return m_browser; };
        // Moving the browser also marks the record, so markedRecord follows every browser move.
        hooks.moveBrowser = [this](int k) {
            m_browser = k;
            m_chart->markRecord(k);
        };
        hooks.setStatus = [this](const QString& text) { m_status << text; };
        hooks.chooseSaveFile = [this](const SaveDialogSetup& setup) {
            m_dialogs.push_back(setup);
            return m_saveAnswer;
        };
        hooks.lastOpenedPath = [this] { return m_opened; };
        m_interaction = std::make_unique<ChartInteraction>(*m_chart, hooks);
        m_plot->show();
        // Tooltips and pixel mapping need a shown, exposed widget.
        QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
    }
    void cleanup() {
        // Hiding the tooltip keeps one test's tooltip from being seen by the next.
        QToolTip::hideText();
        m_interaction.reset();
        m_chart.reset();
        m_plot.reset();
    }

    void hoverNamesTheRecordUnderThePointer() {
        drawSingle(150);
        moveMouse(pointOf(75));
        QVERIFY(QToolTip::isVisible());
        // Record 75 of channel 0 has the value 75 + 0.
        QCOMPARE(QToolTip::text(),
                 QStringLiteral("#75\n2022-02-04 13:06:14.123 UTC\nTemperature: 75 C"));
        moveMouse(pointOf(76));
        QCOMPARE(QToolTip::text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("#76"));
        // Outside the data the fixed text takes over.
        moveMouse(QPoint(2, 2));
        QCOMPARE(QToolTip::text(), QStringLiteral("graphical value"));
    }
    void hoverOverAGroupShowsEverySeriesWithItsUnit() {
        m_store = Store(30);
        m_chart->draw(m_store,
                      {{18, QStringLiteral("Acc X Axis"), QStringLiteral("g")},
                       {19, QStringLiteral("Acc Y Axis"), QStringLiteral("g")},
                       {20, QStringLiteral("Acc Z Axis"), QStringLiteral("g")}},
                      ChartKind::Lines);
        QCoreApplication::processEvents();
        QCOMPARE(m_plot->yAxis->label(), QStringLiteral("g"));
        moveMouse(pointOf(3));
        // Record 3 of channels 18 to 20 has the values 3 + 18, 3 + 19 and 3 + 20.
        QCOMPARE(QToolTip::text(), QStringLiteral("#3\n2022-02-04 13:05:02.123 UTC\n"
                                                  "Acc X Axis: 21 g\nAcc Y Axis: 22 g\n"
                                                  "Acc Z Axis: 23 g"));
        // Series of different units leave the value axis without a unit.
        m_chart->draw(m_store,
                      {{1, QStringLiteral("a"), QStringLiteral("mA")},
                       {2, QStringLiteral("b"), QStringLiteral("mV")}},
                      ChartKind::Lines);
        QCOMPARE(m_plot->yAxis->label(), QString());
    }

    void clickMovesTheBrowserAndTheMarker() {
        drawSingle(150);
        QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, pointOf(80));
        // The click goes through the moveBrowser hook, which sets both the browser and the marker.
        QCOMPARE(m_browser, 80);
        QCOMPARE(m_chart->markedRecord(), 80);
        // A click beside the data moves nothing.
        QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(m_browser, 80);
        // The right button does not click.
        QTest::mouseClick(m_plot.get(), Qt::RightButton, {}, pointOf(20));
        QCOMPARE(m_browser, 80);
    }

    void wheelZoomsAroundThePointerAndFitsTheValues() {
        drawSingle(1000, ChartKind::Lines);
        const QPoint at = pointOf(250);
        // Three notches in must leave fewer than 600 of the 1000 records in view.
        wheel(at, 3);
        const KeyRange range = m_chart->range();
        QVERIFY(range.size() < 1000 * 0.6);
        // The record under the pointer stays under it, give or take the few pixels by which
        // the value labels' width moves the plot area.
        QVERIFY(std::abs(m_chart->recordAt(at).value_or(0) - 250) <= 5);
        // The value axis spans the visible records only (value = record number).
        const RecordSpan visible = VisibleRecords(range, 1000);
        // The value axis may pad the visible values by at most a tenth of the visible count on
        // each side.
        QVERIFY(m_plot->yAxis->range().lower >= visible.first - visible.count() * 0.1);
        QVERIFY(m_plot->yAxis->range().upper <= visible.last + visible.count() * 0.1);
        // Labels only inside the view, by the every-k rule of the visible count.
        const auto& labelled = m_chart->labelledPoints();
        QVERIFY(labelled.front() >= visible.first && labelled.back() <= visible.last);
        const int k = TimeLabelStep(visible.count());
        QCOMPARE(labelled[1] - labelled[0], k);
        // Labels fall on records 1, 1 + k, 1 + 2k and so on, so zooming shifts which labels show
        // but not their phase.
        QCOMPARE((labelled[0] - 1) % k, 0);
        // Zooming out again stops at all records.
        wheel(at, -20);
        QVERIFY(m_chart->showsAll());
    }

    void dragPansAndAClickWithoutMovementIsAClick() {
        drawSingle(1000, ChartKind::Lines);
        // Half-record bounds hold exactly 100 records, 401 to 500.
        m_chart->showRange({400.5, 500.5});
        QCoreApplication::processEvents();
        const QPoint from = pointOf(450);
        QTest::mousePress(m_plot.get(), Qt::LeftButton, {}, from);
        // A two-pixel wobble while pressed must leave the range unchanged, as the next check
        // shows.
        moveMouse(from + QPoint(2, 1), Qt::LeftButton);  // within the slack
        QCOMPARE(m_chart->range(), (KeyRange{400.5, 500.5}));
        moveMouse(from + QPoint(100, 0), Qt::LeftButton);
        QTest::mouseRelease(m_plot.get(), Qt::LeftButton, {}, from + QPoint(100, 0));
        // Dragged to the right: earlier records come into view; the browser stays.
        QVERIFY(m_chart->range().lower < 400);
        // Panning shifts the range but keeps its size of 100.
        QCOMPARE(m_chart->range().size(), 100.0);
        QCOMPARE(m_browser, 1);
        // Records under the pointer moved with it.
        QCOMPARE(m_chart->recordAt(from + QPoint(100, 0)), 450);
    }

    void doubleClickShowsAllAndLeavesTheBrowser() {
        drawSingle(150);
        QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, pointOf(75));
        QCOMPARE(m_browser, 75);
        wheel(pointOf(75), 4);
        QVERIFY(!m_chart->showsAll());
        // As the window system delivers it: press, release, double click, release.
        const QPoint at = pointOf(70);
        // The click that starts the double click lands on 70, yet the browser must stay at 75.
        QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, m_plot->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_plot.get(), &dbl);
        QTest::mouseRelease(m_plot.get(), Qt::LeftButton, {}, at);
        QVERIFY(m_chart->showsAll());
        QCOMPARE(m_browser, 75);
        QCOMPARE(m_chart->markedRecord(), 75);
    }

    void escapeWithTheChartFocusedShowsAll() {
        drawSingle(150);
        m_chart->showRange({10.5, 20.5});
        m_plot->setFocus();
        QTest::keyClick(m_plot.get(), Qt::Key_Escape);
        QVERIFY(m_chart->showsAll());
    }

    void aDateAtEachChangeOfDay() {
        m_store = RecordStore();
        for (int k = 0; k < 300; ++k) {
            TelemetryRecord record;
            // k = 240 gives hour 24, which becomes day 5 at 00:00; keys are k + 1, hence key 241
            // in the checks below.
            const int hour = 20 + k / 60;  // 20:00 on the 4th to 00:59 on the 5th
            record.rxTime = QStringLiteral("2022-02-%1 %2:%3:00.000 UTC")
                                .arg(4 + hour / 24, 2, 10, QLatin1Char('0'))
                                .arg(hour % 24, 2, 10, QLatin1Char('0'))
                                .arg(k % 60, 2, 10, QLatin1Char('0'))
                                .toStdString();
            (void)m_store.append(record);
        }
        m_chart->draw(m_store, {{0, QStringLiteral("Temperature"), QStringLiteral("C")}},
                      ChartKind::Bars);
        auto ticks = [this] {
            return m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerText>()->ticks();
        };
        QCOMPARE(ticks().value(1.0), QStringLiteral("2022-02-04 20:00:00"));
        QCOMPARE(ticks().value(7.0), QStringLiteral("20:06:00"));
        QCOMPARE(ticks().value(241.0), QStringLiteral("2022-02-05 00:00:00"));
        // Zoomed into the last hour: one day, times alone.
        m_chart->showRange({250.5, 290.5});
        // Every key from 250.5 to 290.5 falls on the 5th, so each label is an eight-character
        // time.
        for (const QString& text : ticks()) QCOMPARE(text.size(), 8);
    }

    void barsStayBarsWhenZoomedIn() {
        drawSingle(2000);
        QVERIFY(qobject_cast<QCPGraph*>(m_plot->plottable(0)));  // one line per pixel column
        m_chart->showRange({100.5, 200.5});
        auto* bars = qobject_cast<QCPBars*>(m_plot->plottable(0));
        QVERIFY(bars);
        // The bars still hold all 2000 records; entry 1499 is record 1500, whose channel 0 value
        // is 1500.
        QCOMPARE(bars->data()->size(), 2000);
        QCOMPARE(bars->data()->at(1499)->value, 1500.0);
        m_chart->showAll();
        QVERIFY(qobject_cast<QCPGraph*>(m_plot->plottable(0)));
    }

    void newRecordsKeepTheZoomOrGrowTheWholeRange() {
        drawSingle(100);
        TelemetryRecord more;
        // Empty records are enough here, since only the record count matters.
        for (int i = 0; i < 20; ++i) (void)m_store.append(more);
        m_chart->refresh();
        // In the whole view the range grows with the data, to 120 records.
        QCOMPARE(m_chart->range(), FullRange(120));
        m_chart->showRange({10.5, 30.5});
        (void)m_store.append(more);
        m_chart->refresh();
        // A zoomed view keeps its range while the count still grows.
        QCOMPARE(m_chart->range(), (KeyRange{10.5, 30.5}));
        QCOMPARE(m_chart->recordCount(), 121);
    }

    void contextMenuSavesPngSvgAndPdfOfTheShownSize() {
        drawSingle(150);
        QTemporaryDir dir;
        m_opened = dir.filePath(QStringLiteral("pass150.kss"));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pointOf(50),
                                    m_plot->mapToGlobal(pointOf(50)));
        QApplication::sendEvent(m_plot.get(), &menuEvent);
        QMenu* menu = m_plot->findChild<QMenu*>(QStringLiteral("chartMenu"));
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Save Chart As\u2026"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Copy Chart"));

        m_saveAnswer = SaveSelection{dir.filePath(QStringLiteral("chart.png")), 0};
        menu->actions()[0]->trigger();
        QCOMPARE(m_dialogs.size(), std::size_t{1});
        // The proposed name joins the opened file's base name, the series name and the filter's
        // suffix.
        QCOMPARE(m_dialogs[0].proposedPath,
                 dir.filePath(QStringLiteral("pass150_Temperature.png")));
        QCOMPARE(m_dialogs[0].filters.size(), 3);
        // Index 0 with a .png name gives a picture of the widget's own pixel size.
        QCOMPARE(QImage(m_saveAnswer->path).size(), m_plot->size());
        QCOMPARE(m_status.last(), m_saveAnswer->path + QStringLiteral(" saved"));

        // No suffix: the chosen filter's is added.
        m_saveAnswer = SaveSelection{dir.filePath(QStringLiteral("chart")), 1};
        menu->actions()[0]->trigger();
        const QString svg = dir.filePath(QStringLiteral("chart.svg"));
        QCOMPARE(m_status.last(), svg + QStringLiteral(" saved"));
        QCOMPARE(QImage(svg).size(), m_plot->size());

        // The upper-case .PDF suffix decides the format even with filter 0, and no suffix is
        // added.
        m_saveAnswer = SaveSelection{dir.filePath(QStringLiteral("chart.PDF")), 0};
        menu->actions()[0]->trigger();
        QFile pdf(m_saveAnswer->path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // One page of the chart's size, in points.
        const auto page =
            QRegularExpression(QStringLiteral(R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])"))
                .match(QString::fromLatin1(bytes));
        QVERIFY(page.hasMatch());
        // One PDF point per widget pixel.
        QCOMPARE(page.captured(1).toDouble(), m_plot->width());
        QCOMPARE(page.captured(2).toDouble(), m_plot->height());
    }

    void aFailedSaveIsSaidAndNothingIsReportedSaved() {
        drawSingle(10);
        QTemporaryDir dir;
        // The directory named in the path does not exist, so writing fails.
        const QString path = dir.filePath(QStringLiteral("missing/chart.png"));
        m_saveAnswer = SaveSelection{path, 0};
        m_interaction->saveChartAs();
        QVERIFY(m_status.last().startsWith(path + QStringLiteral(" could not be saved: ")));
        QVERIFY(!QFile::exists(path));
        // A cancelled dialog writes and says nothing.
        m_saveAnswer.reset();
        const auto said = m_status.size();
        m_interaction->saveChartAs();
        // Cancelling adds no status text.
        QCOMPARE(m_status.size(), said);
    }

    void copyPutsThePictureOnTheClipboard() {
        drawSingle(10);
        m_interaction->copyChart();
        // The copied picture has the widget's pixel size.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), m_plot->size());
        QCOMPARE(m_status.last(), QStringLiteral("Chart copied to the clipboard"));
    }
};

QTEST_MAIN(ChartWidgetTest)
#include "chart_widget_tests.moc"
