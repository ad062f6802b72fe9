#include <qcustomplot.h>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <array>
#include <cmath>
#include <fstream>
#include <set>

#include "core/channel_catalogue.h"
#include "trends/range_export.h"
#include "ui/limits/level_colours.h"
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
    // Decodes `passes` passes `apart` seconds apart from 2024-03-11 00:00, each of `records`
    // records 10 s apart; record i of a pass has values from `base(i)` (MakeFrame).
    void decodePasses(int passes, long long apart, int records, int (*base)(int) = nullptr) {
        const UtcMillis start = *ReceptionInstant("2024-03-11 00:00:00");
        for (int p = 0; p < passes; ++p) {
            for (int i = 0; i < records; ++i) {
                const UtcMillis at = start + (p * apart + i * 10) * 1000;
                std::string text = IsoMillisText(at);  // "2024-03-11T00:00:00.000Z"
                text[10] = ' ';
                text.back() = ' ';
                (void)window().model().decodeFrame(MakeFrame(base ? base(i) : 3300 + i % 7 * 10),
                                                   ReceptionTime::fromText(text + "UTC"));
            }
        }
    }
    // At its default size: placed beside the main window it is narrowed to the offscreen
    // screen's room (the placement has tests of its own).
    TrendsWindow& open() {
        window().trends().open();
        TrendsWindow* w = window().trends().window();
        w->resize(kDefaultSize);
        QCoreApplication::processEvents();
        return *w;
    }
    static constexpr QSize kDefaultSize{1200, 760};

    void useLimits(const std::string& text) {
        const auto path = fakes().paths().programFolder / "limits.ini";
        std::ofstream(path, std::ios::binary) << text;
        window().model().useLimitsFile(path, true);
        QCoreApplication::processEvents();
    }
    // The limit lines drawn in a pane: value and colour, lowest first.
    static std::vector<std::pair<double, QRgb>> limitLines(TrendsWindow& w, std::size_t pane) {
        std::vector<std::pair<double, QRgb>> lines;
        QCustomPlot& plot = w.trendsPlot().plot();
        for (int i = 0; i < plot.itemCount(); ++i) {
            auto* line = qobject_cast<QCPItemStraightLine*>(plot.item(i));
            const QColor ink = line ? line->pen().color() : QColor();
            if (!line || line->clipAxisRect() != w.trendsPlot().paneRect(pane) ||
                line->pen().style() != Qt::DashLine ||
                (ink != LevelInk(Level::Red) && ink != LevelInk(Level::Yellow)))
                continue;
            lines.emplace_back(line->point1->coords().y(), ink.rgb());
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // A drag across the first pane between two times, with a button and keys held.
    void drag(TrendsWindow& w, UtcMillis from, UtcMillis to, Qt::MouseButton button,
              Qt::KeyboardModifiers keys) {
        QCPAxisRect* rect = w.trendsPlot().paneRect(0);
        QWidget* plot = &w.trendsPlot().plot();
        const auto at = [&](UtcMillis t, int dy) {
            return QPoint(
                static_cast<int>(
                    rect->axis(QCPAxis::atBottom)->coordToPixel(static_cast<double>(t) / 1000.0)),
                rect->center().y() + dy);
        };
        QTest::mousePress(plot, button, keys, at(from, 0));
        for (const UtcMillis t : {from + (to - from) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, at(t, 20), plot->mapToGlobal(at(t, 20)),
                             Qt::NoButton, button, keys);
            QCoreApplication::sendEvent(plot, &move);
        }
        QTest::mouseRelease(plot, button, keys, at(to, 20));
        QCoreApplication::processEvents();
    }

    // The names in a pane's legend.
    static QStringList legendNames(TrendsWindow& w, std::size_t pane) {
        QStringList names;
        QCPLegend* legend = w.trendsPlot().paneLegend(pane);
        for (int i = 0; i < legend->itemCount(); ++i) {
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i)))
                names << item->plottable()->name();
        }
        return names;
    }
    static QString caption(int channel) {
        return QString::fromUtf8(kChannels[channel].caption.data(),
                                 static_cast<qsizetype>(kChannels[channel].caption.size()));
    }
    // The contrast ratio of two colours (WCAG 2).
    static double contrast(const QColor& a, const QColor& b) {
        const auto luminance = [](const QColor& c) {
            double sum = 0;
            const double weights[] = {0.2126, 0.7152, 0.0722};
            const double parts[] = {c.redF(), c.greenF(), c.blueF()};
            for (int i = 0; i < 3; ++i) {
                const double v = parts[i];
                sum += weights[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
            }
            return sum;
        };
        const double x = luminance(a), y = luminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    }
    void showShown(TrendsWindow& w) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
    }

    // The cells of a row of the pass list, as shown.
    static QStringList passCells(TrendsWindow& w, int row) {
        const QAbstractItemModel* list =
            w.findChild<QTableView*>(QStringLiteral("TrendPasses"))->model();
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->index(row, c).data().toString();
        return cells;
    }

  private slots:
    void init() { m_h = std::make_unique<WindowHarness>("PASS_GAP = 60\r\n"); }
    void cleanup() {
        if (window().trends().window()) window().trends().window()->close();
        m_h.reset();
    }

    void opensWithTheChartedChannelsAndTheMenuEntries() {
        decodeAt({0, 1, 2, 3});
        QVERIFY(window().model().plotGroup(15));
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
        auto* table = w.findChild<QTableView*>(QStringLiteral("TrendPasses"));
        QCOMPARE(passCells(w, 1), (QStringList{"2", "2022-02-04T13:03:20", "0:00:05", "2"}));
        QCOMPARE(table->model()->rowCount(), 3);
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("TrendNote"))->text().startsWith("1 records"));
        // Clicking a pass shows it.
        table->selectRow(1);
        QCOMPARE(w.view().from, w.passes()[1].start);
        QCOMPARE(w.view().to, w.passes()[1].end);
    }

    // Logs joined out of time order (cat later earlier overlapping): passes by time, the
    // overlapping receptions one pass, as orsel-decode --passes makes them.
    void passesAreSpansOfTheSkyWhateverTheLoadOrder() {
        decodeAt({5000, 5030, 0, 40, 80, 20, 60, 100, -1});
        TrendsWindow& w = open();
        QCOMPARE(w.passes(),
                 (std::vector<Pass>{
                     {6, w.passes()[0].start, w.passes()[0].start + 100'000},
                     {2, w.passes()[0].start + 5'000'000, w.passes()[0].start + 5'030'000}}));
        QCOMPARE(passCells(w, 0), (QStringList{"1", "2022-02-04T13:00:00", "0:01:40", "6"}));
        w.findChild<QCheckBox*>(QStringLiteral("TrendOverlay"))->setChecked(true);
        w.findChild<QTableView*>(QStringLiteral("TrendPasses"))->selectRow(0);
        QCoreApplication::processEvents();
        auto* stats = w.findChild<QTableWidget*>(QStringLiteral("TrendStatistics"));
        QCOMPARE(stats->item(0, 1)->text(), QStringLiteral("6"));
    }

    // A reload, larger than the file before, with Trends open: only the new file's records,
    // all of them in view, in the passes, the statistics and the export.
    void reloadWithTrendsOpenShowsOnlyTheNewFile() {
        decodeAt({0, 1, 2});
        window().model().finishLoad();
        TrendsWindow& w = open();
        window().model().prepareForLoad();
        for (int i = 0; i < 20; ++i) {
            (void)window().model().decodeFrame(
                MakeFrame(1000 + i),
                ReceptionTime::fromText("2024-03-11 09:42:" + WindowHarness::TwoDigits(i) +
                                        ".000 UTC"));
        }
        window().model().finishLoad();
        QCoreApplication::processEvents();
        QCOMPARE(w.passes().size(), std::size_t{1});
        QCOMPARE(w.passes()[0].records, 20);
        QCOMPARE(w.view().from, *ReceptionInstant("2024-03-11 09:41:59.810"));  // 1% margin
        const std::string csv = w.visibleCsv();
        QCOMPARE(QByteArray::fromStdString(csv).count("\r\n"), 21);
        QVERIFY(csv.find("2022-02-04") == std::string::npos);
        QVERIFY2(csv.find("2024-03-11T09:42:19.000Z;20;") != std::string::npos, csv.c_str());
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
        // The pass list grew with the live passes: the last pass before them grew too, and
        // a chosen pass stays chosen.
        auto* list = w.findChild<QTableView*>(QStringLiteral("TrendPasses"));
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(passCells(w, 0), (QStringList{"1", "2022-02-04T13:00:00", "0:00:08", "12"}));
        QCOMPARE(passCells(w, 1), (QStringList{"2", "2022-02-04T13:01:40", "0:00:00", "1"}));
        list->selectRow(1);
        decodeAt({100, 101, 400});
        w.takeNewRecords();
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(passCells(w, 1)[3], QStringLiteral("3"));
        QCOMPARE(passCells(w, 2), (QStringList{"3", "2022-02-04T13:06:40", "0:00:00", "1"}));
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(list->selectionModel()->selectedRows().front().row(), 1);
    }

    // Each chosen channel's limits are dashed lines in its pane in their level colours, kept in
    // view with the values, and redrawn when other limits come into force.
    void limitLinesFollowTheLimitsInForce() {
        decodeAt({0, 1, 2, 3});  // OBC Bus Voltage 2, 12, 22, 32 mV
        useLimits("[OBC Bus Voltage]\nyellow_high = 30\nred_high = 1000\n");
        TrendsWindow& w = open();
        w.showChannels({0, 2});  // a pane in C without limits, one in mV
        QCoreApplication::processEvents();
        const QRgb red = LevelInk(Level::Red).rgb();
        const QRgb yellow = LevelInk(Level::Yellow).rgb();
        QVERIFY(limitLines(w, 0).empty());
        QCOMPARE(limitLines(w, 1),
                 (std::vector<std::pair<double, QRgb>>{{30.0, yellow}, {1000.0, red}}));
        QVERIFY(w.trendsPlot().paneRect(1)->axis(QCPAxis::atLeft)->range().upper >= 1000);
        useLimits("[OBC Bus Voltage]\nred_low = 1\n");
        QCOMPARE(limitLines(w, 1), (std::vector<std::pair<double, QRgb>>{{1.0, red}}));
        useLimits("[OBC Bus Voltage]\nred_low = low\n");  // a bad file: no limits
        QVERIFY(limitLines(w, 1).empty());
    }

    // A drag with the right button or with Shift zooms into the box; a plain drag pans.
    void rightOrShiftDragZoomsIntoABox() {
        decodeAt({0, 10, 20, 30, 40, 50, 60, 70, 80, 90});
        TrendsWindow& w = open();
        w.resize(1000, 700);
        w.show();
        QCoreApplication::processEvents();
        QTest::qWait(50);
        const UtcMillis start = *ReceptionInstant("2022-02-04 13:00:00.500");
        const struct {
            Qt::MouseButton button;
            Qt::KeyboardModifiers keys;
            bool zooms;
        } cases[] = {{Qt::RightButton, Qt::NoModifier, true},
                     {Qt::LeftButton, Qt::ShiftModifier, true},
                     {Qt::LeftButton, Qt::NoModifier, false}};
        for (const auto& c : cases) {
            w.viewAll();
            QCoreApplication::processEvents();
            const UtcMillis span = w.view().to - w.view().from;
            const UtcMillis pixel = span / w.trendsPlot().paneRect(0)->width() + 1;
            drag(w, start + 20'000, start + 50'000, c.button, c.keys);
            if (c.zooms) {
                QVERIFY(std::llabs(w.view().from - (start + 20'000)) <= 2 * pixel);
                QVERIFY(std::llabs(w.view().to - (start + 50'000)) <= 2 * pixel);
            } else {
                QVERIFY(std::llabs(w.view().to - w.view().from - span) <= 2);
                QVERIFY(w.view().from < start - 20'000);
            }
        }
    }

    // Each pane's legend names its channels in their colours; a saved picture names the
    // loaded file and the range, and has the legends.
    void legendsNameTheChannelsAndThePictureTheFile() {
        decodeAt({0, 1, 2});
        window().model().fileRead(fakes().folder.filePath(QStringLiteral("pass1.kss")));
        TrendsWindow& w = open();
        w.showChannels({0, 4});
        QCoreApplication::processEvents();
        QCOMPARE(legendNames(w, 0), QStringList{caption(0)});
        QCOMPARE(legendNames(w, 1), (QStringList{caption(2), caption(4)}));
        QVERIFY(w.trendsPlot().paneLegend(1)->visible());
        QCOMPARE(w.pictureTitle(),
                 QStringLiteral("pass1.kss: 2022-02-04T13:00:00.480Z to 2022-02-04T13:00:02.520Z"));
        const QString path = fakes().folder.filePath(QStringLiteral("trends.png"));
        fakes().files.nextSave = SaveSelection{path, 0};
        w.savePicture();
        QVERIFY(QImage(path).height() > 0);
        QCOMPARE(legendNames(w, 1), (QStringList{caption(2), caption(4)}));
    }

    // All, Last hour, Last day and Last 7 days have keys, named in their tooltips.
    void viewKeysAreNamedInTheTooltips() {
        decodeAt({0, 1, 2, 3 * 3600, 30 * 3600, 100 * 3600});
        TrendsWindow& w = open();
        showShown(w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const UtcMillis last = w.passes().back().end;
        const struct {
            const char* button;
            Qt::Key key;
            QString tip;
            UtcMillis from;
        } cases[] = {
            {"TrendAll", Qt::Key_A, QStringLiteral("(Alt+A)"),
             w.passes().front().start - (last - w.passes().front().start) / 100},
            {"TrendLasthour", Qt::Key_H, QStringLiteral("(Alt+H)"), last - 3'600'000},
            {"TrendLastday", Qt::Key_D, QStringLiteral("(Alt+D)"), last - 24 * 3'600'000},
            {"TrendLast7days", Qt::Key_7, QStringLiteral("(Alt+7)"), last - 168 * 3'600'000},
        };
        for (const auto& c : cases) {
            auto* button = w.findChild<QPushButton*>(QLatin1String(c.button));
            QVERIFY2(button && button->toolTip().endsWith(c.tip), c.button);
            w.setRange(last - 10, last);
            QTest::keyClick(&w, c.key, Qt::AltModifier);
            QTRY_COMPARE(w.view().from, c.from);  // the button is clicked, animated
        }
    }

    // Every channel's and pass's colour has at least 3:1 contrast against the panes.
    void coloursStandOutFromThePanes() {
        TrendsWindow& w = open();
        showShown(w);
        w.trendsPlot().plot().replot();
        const QImage shown = w.trendsPlot().plot().grab().toImage();
        const QRect pane = w.trendsPlot().paneRect(0)->rect();
        const QColor background = shown.pixelColor(pane.left() + 3, pane.top() + 3);
        QCOMPARE(background, kPaneBackground);
        for (int c = 0; c < kChannelCount; ++c)
            QVERIFY2(contrast(TrendColour(c), background) >= 3.0, qPrintable(caption(c)));
        for (std::size_t p = 0; p < 60; ++p)
            QVERIFY2(contrast(PassColour(p), background) >= 3.0, qPrintable(QString::number(p)));
    }

    // Without a record with a reception time the window says so: no axis from 1970.
    void anEmptyWindowSaysSoInsteadOfShowingAnAxis() {
        decodeAt({-1});
        TrendsWindow& w = open();
        QCoreApplication::processEvents();
        QCPAxis* time = w.trendsPlot().paneRect(0)->axis(QCPAxis::atBottom);
        QVERIFY(w.trendsPlot().emptyNote()->visible());
        QCOMPARE(w.trendsPlot().emptyNote()->text(),
                 QStringLiteral("No records with a reception time"));
        QVERIFY(!time->tickLabels() && time->label().isEmpty());
        decodeAt({0, 1});
        w.takeNewRecords();
        QCoreApplication::processEvents();
        QVERIFY(!w.trendsPlot().emptyNote()->visible());
        QVERIFY(time->tickLabels());
        QVERIFY(time->label().startsWith(QStringLiteral("UTC, from 2022-02-04")));
    }

    // Reopened, the window adds the main chart's channel to its own and shows the view it
    // closed with; after a reload, the new records all in view.
    void reopeningAddsTheChartedChannelAndKeepsTheView() {
        decodeAt({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        TrendsWindow& w = open();
        QCOMPARE(w.view().channels, std::vector<int>{2});
        const UtcMillis start = *ReceptionInstant("2022-02-04 13:00:03.500");
        w.setRange(start, start + 2000);
        w.close();
        QCoreApplication::processEvents();
        c().channelButtons[6]->click();
        TrendsWindow& again = open();
        QCOMPARE(again.view().channels, (std::vector<int>{2, 6}));
        QCOMPARE(again.view().from, start);
        QCOMPARE(again.view().to, start + 2000);
        again.close();
        QCoreApplication::processEvents();
        window().model().prepareForLoad();
        decodeAt({100, 101});
        window().model().finishLoad();
        TrendsWindow& reloaded = open();
        for (const int channel : {2, 6}) {
            QVERIFY(std::find(reloaded.view().channels.begin(), reloaded.view().channels.end(),
                              channel) != reloaded.view().channels.end());
        }
        QCOMPARE(reloaded.view().from, *ReceptionInstant("2022-02-04 13:01:40.490"));
    }

    // In Overlay mode the statistics are those of the passes drawn, whatever the time view.
    void overlayStatisticsDescribeTheDrawnPasses() {
        decodeAt({0, 30, 60, 200, 205, 3600});  // OBC Bus Voltage 2, 12, 22 | 32, 42 | 52
        TrendsWindow& w = open();
        auto* stats = w.findChild<QTableWidget*>(QStringLiteral("TrendStatistics"));
        const auto row = [&] {
            QCoreApplication::processEvents();
            return QStringList{stats->item(0, 1)->text(), stats->item(0, 2)->text(),
                               stats->item(0, 4)->text()};
        };
        w.setRange(w.passes()[0].start, w.passes()[0].end);
        QCOMPARE(row(), (QStringList{"3", "2", "22"}));
        w.findChild<QCheckBox*>(QStringLiteral("TrendOverlay"))->setChecked(true);
        QCOMPARE(row(), (QStringList{"6", "2", "52"}));
        QCOMPARE(legendNames(w, 0), (QStringList{"Pass 1", "Pass 2", "Pass 3"}));
        w.findChild<QTableView*>(QStringLiteral("TrendPasses"))->selectRow(1);
        QCOMPARE(row(), (QStringList{"2", "32", "42"}));
        QCOMPARE(legendNames(w, 0), QStringList{"Pass 2"});
    }

    // At the window's default size the pass list and the statistics show their columns whole
    // (times with milliseconds in both "at" columns).
    void passAndStatisticsColumnsFitAtTheDefaultSize() {
        decodeAt({0, 1, 2, 200, 4000, 9000});
        TrendsWindow& w = open();
        QCOMPARE(w.size(), kDefaultSize);
        showShown(w);
        for (const char* name : {"TrendPasses", "TrendStatistics"}) {
            auto* table = w.findChild<QTableView*>(QLatin1String(name));
            QVERIFY2(table->horizontalHeader()->length() <= table->viewport()->width(),
                     qPrintable(QStringLiteral("%1: %2 > %3")
                                    .arg(QLatin1String(name))
                                    .arg(table->horizontalHeader()->length())
                                    .arg(table->viewport()->width())));
            QVERIFY(!table->horizontalScrollBar()->isVisible());
        }
    }

    // A thousand passes and more: the number column shows the last pass's number whole.
    void passNumbersFitTheirColumn() {
        decodePasses(1200, 3600, 1);
        TrendsWindow& w = open();
        showShown(w);
        auto* table = w.findChild<QTableView*>(QStringLiteral("TrendPasses"));
        QCOMPARE(table->model()->rowCount(), 1200);
        QVERIFY(table->columnWidth(0) >= table->fontMetrics().horizontalAdvance("1200") + 8);
    }

    // A week of 28 ten-minute passes at "All" in a pane of the default size: each pass falls
    // into a pixel column or two, and every one of them is drawn there; a single dip to
    // 3040 mV in a pass of 3300-3340 mV reaches its own pixel row.
    void aWeekOfPassesIsDrawnWholeWithItsExtremes() {
        constexpr int kDipPass = 13, kDipRecord = 30;
        for (int p = 0; p < 28; ++p) {
            for (int i = 0; i < 60; ++i) {
                const int t = p * 6 * 3600 + i * 10;  // seconds after 2024-03-11 00:00
                const std::string text = "2024-03-" + WindowHarness::TwoDigits(11 + t / 86400) +
                                         " " + WindowHarness::TwoDigits(t / 3600 % 24) + ":" +
                                         WindowHarness::TwoDigits(t / 60 % 60) + ":" +
                                         WindowHarness::TwoDigits(t % 60) + ".000 UTC";
                const int millivolts = p == kDipPass && i == kDipRecord ? 3040 : 3300 + i % 5 * 10;
                (void)window().model().decodeFrame(MakeFrame(millivolts - 2),
                                                   ReceptionTime::fromText(text));
            }
        }
        TrendsWindow& w = open();
        QCOMPARE(w.passes().size(), std::size_t{28});
        showShown(w);
        w.viewAll();
        QCoreApplication::processEvents();
        QCustomPlot& plot = w.trendsPlot().plot();
        plot.replot();
        const QImage image = plot.grab().toImage();
        QCPAxisRect* pane = w.trendsPlot().paneRect(0);
        // Whether the channel's ink (not the grey grid) lies within a pixel or two of (x, y),
        // over `rows` rows either side.
        const auto inked = [&](double x, double y, int rows) {
            for (int dx = -2; dx <= 2; ++dx) {
                for (int dy = -rows; dy <= rows; ++dy) {
                    const QPoint at(static_cast<int>(std::lround(x)) + dx,
                                    static_cast<int>(std::lround(y)) + dy);
                    if (pane->rect().contains(at) && image.pixelColor(at).hsvSaturation() > 40)
                        return true;
                }
            }
            return false;
        };
        QCPAxis* time = pane->axis(QCPAxis::atBottom);
        QCPAxis* value = pane->axis(QCPAxis::atLeft);
        for (std::size_t p = 0; p < w.passes().size(); ++p) {
            const Pass& pass = w.passes()[p];
            const double x = time->coordToPixel(static_cast<double>(pass.start + pass.end) / 2000);
            QVERIFY2(inked(x, pane->center().y(), pane->height() / 2),
                     qPrintable(QString::number(p)));
        }
        // "All" leaves a margin: the first pass's band stands clear of the value axis.
        QVERIFY(time->coordToPixel(static_cast<double>(w.passes().front().start) / 1000) >=
                pane->left() + 3);
        const UtcMillis dipAt = w.passes()[kDipPass].start + kDipRecord * 10'000;
        QVERIFY(inked(time->coordToPixel(static_cast<double>(dipAt) / 1000),
                      value->coordToPixel(3040), 1));
        QVERIFY(!inked(time->coordToPixel(static_cast<double>(dipAt) / 1000),
                       value->coordToPixel(3040) + 6, 1));
    }

    // 28 passes overlaid at the default size: each drawn pass has its own colour and line,
    // and the legend names those that fit and says how many more there are.
    void overlayLegendNamesWhatFitsAndSaysTheRest() {
        decodePasses(28, 6 * 3600, 30);
        TrendsWindow& w = open();
        showShown(w);
        w.findChild<QCheckBox*>(QStringLiteral("TrendOverlay"))->setChecked(true);
        QCoreApplication::processEvents();
        std::set<std::pair<QRgb, int>> looks;
        for (QCPAbstractPlottable* drawn : w.trendsPlot().paneRect(0)->plottables())
            looks.insert({drawn->pen().color().rgb(), static_cast<int>(drawn->pen().style())});
        QCOMPARE(looks.size(), std::size_t{28});
        const QStringList named = legendNames(w, 0);
        QVERIFY(!named.isEmpty() && named.size() < 28);
        QCOMPARE(named.front(), QStringLiteral("Pass 1"));
        QCOMPARE(w.trendsPlot().legendNote(0), QStringLiteral("+%1 more").arg(28 - named.size()));
        // Named once: a second pane draws them alike.
        w.showChannels({0});
        QCoreApplication::processEvents();
        QCOMPARE(legendNames(w, 0), named);
        QVERIFY(legendNames(w, 1).isEmpty());
        QCOMPARE(w.trendsPlot().legendNote(1), QStringLiteral("Passes as above"));
        // Two rows at most above the pane.
        QVERIFY(w.trendsPlot().paneLegend(0)->outerRect().height() <=
                3 * QFontMetrics(w.trendsPlot().paneLegend(0)->font()).height() + 10);
        // Beyond the passes told apart, the note says that they repeat.
        std::set<std::pair<QRgb, int>> distinct;
        for (std::size_t p = 0; p < kDistinctPasses; ++p)
            distinct.insert({PassColour(p).rgb(), static_cast<int>(PassLineStyle(p))});
        QCOMPARE(distinct.size(), kDistinctPasses);
    }

    // Five panes at the default size: the value labels of each pane lie apart, however low
    // it is; 116 days at "All": the day labels lie apart; the first pass's band stands
    // clear of the value axis.
    void labelsOfFivePanesAndASeasonStandApart() {
        decodePasses(233, 12 * 3600, 20);  // 116 days
        TrendsWindow& w = open();
        w.showChannels({0, 1, 2, 15, 18});
        showShown(w);
        w.viewAll();
        QCoreApplication::processEvents();
        QCustomPlot& plot = w.trendsPlot().plot();
        plot.replot();
        QCOMPARE(w.trendsPlot().panes().size(), std::size_t{5});
        for (std::size_t p = 0; p < 5; ++p) {
            QCPAxis* value = w.trendsPlot().paneRect(p)->axis(QCPAxis::atLeft);
            const QVector<double> ticks = value->tickVector();
            const int line = QFontMetrics(value->tickLabelFont()).height();
            QVERIFY2(ticks.size() >= 2, qPrintable(QString::number(p)));
            for (qsizetype i = 1; i < ticks.size(); ++i) {
                const double apart =
                    std::abs(value->coordToPixel(ticks[i]) - value->coordToPixel(ticks[i - 1]));
                QVERIFY2(apart >= line + 4,
                         qPrintable(QStringLiteral("pane %1: %2 px").arg(p).arg(apart)));
            }
        }
        QCPAxis* time = w.trendsPlot().paneRect(4)->axis(QCPAxis::atBottom);
        const QFontMetrics font(time->tickLabelFont());
        const QVector<double> ticks = time->tickVector();
        const QVector<QString> labels = time->tickVectorLabels();
        QVERIFY(ticks.size() >= 3);
        for (qsizetype i = 1; i < ticks.size(); ++i) {
            const double apart = time->coordToPixel(ticks[i]) - time->coordToPixel(ticks[i - 1]);
            QVERIFY2(apart >= (font.horizontalAdvance(labels[i]) +
                               font.horizontalAdvance(labels[i - 1])) /
                                      2.0 +
                                  4,
                     qPrintable(labels[i - 1] + QStringLiteral(" | ") + labels[i]));
        }
        const double first =
            time->coordToPixel(static_cast<double>(w.passes().front().start) / 1000);
        QVERIFY(first >= w.trendsPlot().paneRect(4)->left() + 3);
        // Every pane as high as the others, the last one's time labels apart.
        for (std::size_t p = 1; p < 5; ++p)
            QVERIFY(std::abs(w.trendsPlot().paneRect(p)->height() -
                             w.trendsPlot().paneRect(0)->height()) <= 2);
    }

    // Channels that share a pane are told apart at a glance: at least 25 apart in CIELAB.
    void channelsOfAUnitHaveDistinctColours() {
        const auto lab = [](const QColor& c) {
            const auto linear = [](double v) {
                return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
            const double xyz[] = {(0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047,
                                  0.2126 * r + 0.7152 * g + 0.0722 * b,
                                  (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883};
            double f[3];
            for (int i = 0; i < 3; ++i)
                f[i] =
                    xyz[i] > 216.0 / 24389 ? std::cbrt(xyz[i]) : (24389.0 / 27 * xyz[i] + 16) / 116;
            return std::array<double, 3>{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
        };
        for (int a = 0; a < kChannelCount; ++a) {
            for (int b = a + 1; b < kChannelCount; ++b) {
                if (kChannels[a].unit != kChannels[b].unit) continue;
                const auto x = lab(TrendColour(a)), y = lab(TrendColour(b));
                const double distance = std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
                QVERIFY2(distance >= 25,
                         qPrintable(caption(a) + QStringLiteral(" / ") + caption(b)));
            }
        }
    }

    // A mean that rounds to zero reads "0.00"; a reload clears the "… saved" of the
    // records before; the saved picture is the panes as shown.
    void statisticsStatusAndPictureSayWhatIs() {
        decodePasses(1, 0, 300, [](int i) { return i == 0 ? -2 : -1; });  // EPS -> OBC -1, 0 …
        window().model().fileRead(fakes().folder.filePath(QStringLiteral("pass1.kss")));
        TrendsWindow& w = open();
        w.showChannels({1});
        showShown(w);
        w.viewAll();
        QCoreApplication::processEvents();
        auto* stats = w.findChild<QTableWidget*>(QStringLiteral("TrendStatistics"));
        QCOMPARE(stats->item(0, 0)->text(), caption(1));
        QCOMPARE(stats->item(0, 6)->text(), QStringLiteral("0.00"));
        QAction* save = w.findChild<QAction*>(QStringLiteral("TrendsSavePicture"));
        QCOMPARE(save->text(), QStringLiteral("Save Panes as Picture\u2026"));
        const QString path = fakes().folder.filePath(QStringLiteral("panes.png"));
        fakes().files.nextSave = SaveSelection{path, 0};
        save->trigger();
        QCOMPARE(QImage(path).size(), w.trendsPlot().plot().size());
        QVERIFY(w.statusBar()->currentMessage().endsWith(QStringLiteral(" saved")));
        window().model().prepareForLoad();
        decodePasses(1, 0, 5);
        window().model().finishLoad();
        QCoreApplication::processEvents();
        QCOMPARE(w.statusBar()->currentMessage(), QString());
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
