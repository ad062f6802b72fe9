/*
 * Drives the chart of a shown main window with mouse, wheel, key and context-menu events sent
 * straight to the QCustomPlot. It then reads back the tooltip, the record browser, the visible key
 * range, the labels and saved or copied pictures. pointOf maps a record through the current x
 * axis, so each position must be taken after the zoom or pan it depends on. The harness's fake
 * file chooser answers save dialogs with a preset selection. init shows the window, and cleanup
 * hides the global tooltip and the menu before dropping the harness.
 */
#include <qcustomplot.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "ui/chart/channel_chart.h"
#include "ui/main_window.h"
#include "ui/window_model.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

// The chart of a shown window, driven with mouse, wheel and key events as the window
// system delivers them.
class ChartInteractionTest : public WindowTestBase {
    Q_OBJECT

    QCustomPlot* plot() { return c().chart; }
    ChannelChart& chart() { return shownChart(); }
    QMap<double, QString> labels() {
        return plot()->xAxis->ticker().dynamicCast<QCPAxisTickerText>()->ticks();
    }
    // QToolTip is one global widget; an empty string here means no tip is showing at all.
    QString tip() { return QToolTip::isVisible() ? QToolTip::text() : QString(); }

    // The middle of record k's column in the plot area.
    QPoint pointOf(int record) {
        // Rounded to the nearest pixel. The result changes with every zoom or pan, because
        // coordToPixel uses the axis range of the moment.
        return {static_cast<int>(std::lround(plot()->xAxis->coordToPixel(record))),
                plot()->axisRect()->rect().center().y()};
    }
    // Records 1..n (channel 6, "Solar Volt Base", holds k + 5 in record k) charted alone.
    void showChart(int records, int channel = 6) {
        decode(records);
        c().channelButtons[static_cast<std::size_t>(channel)]->click();
        // Lets queued events run so the chart's layout is settled before positions are taken.
        QCoreApplication::processEvents();
    }
    void moveMouse(QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
        // The event's own button is NoButton, as for any move, while buttons carries what is held,
        // so a move with LeftButton reads as a drag.
        QMouseEvent event(QEvent::MouseMove, pos, plot()->mapToGlobal(pos), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(plot(), &event);
    }
    void wheel(QPoint pos, int notches) {
        // 120 units of angle delta make one notch; in the tests below, positive notches zoom in
        // and negative ones zoom out.
        QWheelEvent event(pos, plot()->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot(), &event);
        QCoreApplication::processEvents();
    }
    // Press, release, double click, release: a double click as the window system sends it.
    void doubleClick(QPoint pos) {
        QTest::mouseClick(plot(), Qt::LeftButton, {}, pos);
        QMouseEvent event(QEvent::MouseButtonDblClick, pos, plot()->mapToGlobal(pos),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(plot(), &event);
        QTest::mouseRelease(plot(), Qt::LeftButton, {}, pos);
        QCoreApplication::processEvents();
    }
    QImage picture() {
        // Pending replots run first so the grab shows the chart as last changed.
        QCoreApplication::processEvents();
        return plot()->grab().toImage();
    }
    void openMenu() {
        const QPoint at = pointOf(5);
        // A mouse-reason context menu at record 5's column, as a right click inside the data would
        // produce.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, plot()->mapToGlobal(at));
        QApplication::sendEvent(plot(), &event);
    }

  private slots:
    void init() {
        m_h = std::make_unique<WindowHarness>();
        window().show();
        // Tooltips, focus, grabbing and global positions are checked on a window that is shown and
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }
    void cleanup() {
        // The tooltip is global and the menu a separate popup, so both are hidden before the
        // harness goes, keeping them out of the next test.
        QToolTip::hideText();
        c().chartMenu->hide();
        m_h.reset();
    }

    void hoverNamesTheRecordUnderThePointer() {
        // Before any chart the plot has its fixed tooltip.
        QHelpEvent help(QEvent::ToolTip, QPoint(100, 100), plot()->mapToGlobal(QPoint(100, 100)));
        QApplication::sendEvent(plot(), &help);
        QCOMPARE(tip(), QStringLiteral("graphical value"));
        QToolTip::hideText();

        showChart(150);
        // The tip lists the record number, the reception time, then the series name, value and
        // unit; record 75 holds 75 + 5 = 80 mV. Only the horizontal position picks the record, so
        // 20 pixels lower still names record 76.
        moveMouse(pointOf(75));
        QCOMPARE(tip(), QStringLiteral("#75\n2022-02-04 13:06:14.123 UTC\nSolar Volt Base: 80 mV"));
        moveMouse(pointOf(76) + QPoint(0, 20));
        QCOMPARE(tip().section(QLatin1Char('\n'), 0, 0), QStringLiteral("#76"));
        // Outside the data the fixed text takes over the tip.
        moveMouse(QPoint(2, 2));
        QCOMPARE(tip(), QStringLiteral("graphical value"));
        QCOMPARE(plot()->yAxis->label(), QStringLiteral("mV"));
    }

    void hoverOverAGroupShowsEachSeriesWithItsUnit() {
        // Each series of the group gets its own line, and the value axis shows the unit they
        // share.
        decode(30);
        fakes().input.shift = true;
        c().channelButtons[20]->click();
        fakes().input.shift = false;
        QCoreApplication::processEvents();
        QCOMPARE(plot()->yAxis->label(), QStringLiteral("g"));
        moveMouse(pointOf(3));
        QCOMPARE(tip(), QStringLiteral("#3\n2022-02-04 13:05:02.123 UTC\nAcc X Axis: 20 g\n"
                                       "Acc Y Axis: 21 g\nAcc Z Axis: 22 g"));
    }

    void clickMovesTheBrowserAsItsScrollBarDoes() {
        showChart(150);
        // A click on record 80 acts as moving the scroll bar there. The navigation text, channel
        // 6's value 80 + 5 = 85, the reception time and the marker all follow.
        QTest::mouseClick(plot(), Qt::LeftButton, {}, pointOf(80));
        QCOMPARE(c().recordBrowser->value(), 80);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#80 / 150"));
        QCOMPARE(c().valueBoxes[6]->text(), QStringLiteral("85"));
        QCOMPARE(c().rxTimeLabel->text(),
                 QStringLiteral("RX Timestamp: 2022-02-04 13:06:19.123 UTC"));
        QCOMPARE(chart().markedRecord(), 80);
        // Beside the data, or with the right button, nothing moves.
        QTest::mouseClick(plot(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseClick(plot(), Qt::RightButton, {}, pointOf(20));
        // The right click opens the chart menu, which is hidden again before the browser is
        // checked.
        c().chartMenu->hide();
        QCOMPARE(c().recordBrowser->value(), 80);
    }

    void theMarkerFollowsTheBrowserAndLiveFrames() {
        showChart(150);
        // The marker starts on record 1, where the browser starts.
        QCOMPARE(chart().markedRecord(), 1);
        c().recordBrowser->setValue(30);
        QCOMPARE(chart().markedRecord(), 30);
        // A live frame with the browser on the newest record moves both to the new one.
        c().recordBrowser->setValue(150);
        decode(1);
        window().model().showNewRecords(true);
        QCOMPARE(c().recordBrowser->value(), 151);
        QCOMPARE(chart().markedRecord(), 151);
    }

    void wheelZoomsAroundThePointerAndTheAxesFollow() {
        showChart(1000);
        const QPoint at = pointOf(250);
        wheel(at, 3);
        const KeyRange range = chart().range();
        // Three notches in leave fewer than 600 of the 1000 records in view.
        QVERIFY(range.size() < 1000 * 0.6);
        // The record under the pointer stays there, give or take the few pixels by which the
        // width of the value labels moves the plot area.
        const int under = chart().recordAt(at).value_or(0);
        QVERIFY2(std::abs(under - 250) <= 5, qPrintable(QString::number(under)));
        // The value axis fits the visible records (value k + 5 in record k).
        const RecordSpan visible = VisibleRecords(range, 1000);
        // The last visible record holds last + 5, the largest visible value; the axis may exceed
        // it by at most 6 percent.
        QVERIFY(plot()->yAxis->range().upper <= (visible.last + 5) * 1.06);
        // Labels inside the view only, every k records by the rule for the visible count.
        const QList<double> keys = labels().keys();
        const int k = LabelStep(visible.count());
        QVERIFY(keys.front() >= visible.first && keys.back() <= visible.last);
        QCOMPARE(keys[1] - keys[0], k);
        QVERIFY(keys.size() <= 63);
        // Thirty notches out would go past the whole range. The chart settles on all records, and
        // 1000 / 50 = 20 gives 50 labels.
        wheel(at, -30);
        QVERIFY(chart().showsAll());
        QCOMPARE(labels().size(), 50);
    }

    void dragPansAndAClickWithoutMovementIsAClick() {
        showChart(1000);
        // Bounds on half keys put exactly records 401..500, 100 of them, in view.
        window().model().showChartRange({400.5, 500.5});
        QCoreApplication::processEvents();
        const QPoint from = pointOf(450);
        QTest::mousePress(plot(), Qt::LeftButton, {}, from);
        // A move of a couple of pixels with the button held is not yet a drag, so the range stays.
        moveMouse(from + QPoint(2, 1), Qt::LeftButton);
        QCOMPARE(chart().range(), (KeyRange{400.5, 500.5}));
        // Dragging 100 pixels right keeps the width of 100 keys and brings record 450 under the
        // pointer's new place. The browser stays on 1 because a drag is no click.
        moveMouse(from + QPoint(100, 0), Qt::LeftButton);
        QTest::mouseRelease(plot(), Qt::LeftButton, {}, from + QPoint(100, 0));
        QCoreApplication::processEvents();
        // Dragged to the right: earlier records in view, the browser where it was.
        QVERIFY(chart().range().lower < 400);
        QCOMPARE(chart().range().size(), 100.0);
        QCOMPARE(c().recordBrowser->value(), 1);
        QCOMPARE(chart().recordAt(from + QPoint(100, 0)), std::optional<int>(450));
        // Pressed and released within a few pixels: a click.
        QTest::mousePress(plot(), Qt::LeftButton, {}, pointOf(420));
        moveMouse(pointOf(420) + QPoint(1, 1), Qt::LeftButton);
        QTest::mouseRelease(plot(), Qt::LeftButton, {}, pointOf(420) + QPoint(1, 1));
        QCOMPARE(c().recordBrowser->value(), 420);
    }

    void doubleClickRestoresThePicture() {
        showChart(150);
        QTest::mouseClick(plot(), Qt::LeftButton, {}, pointOf(75));
        const QImage before = picture();
        wheel(pointOf(75), 4);
        QVERIFY(picture() != before);
        // The double click begins with a click on record 60, taken after the zoom. Yet the browser
        // is expected to stay on 75 and the picture to match the unzoomed one pixel for pixel.
        doubleClick(pointOf(60));
        QVERIFY(chart().showsAll());
        QCOMPARE(c().recordBrowser->value(), 75);
        QVERIFY(picture() == before);
    }

    void escapeShowsAllWhileTheChartHasTheFocus() {
        showChart(150);
        window().model().showChartRange({10.5, 20.5});
        // The click gives the plot keyboard focus, which Escape needs.
        QTest::mouseClick(plot(), Qt::LeftButton, {}, pointOf(15));
        QVERIFY(plot()->hasFocus());
        QTest::keyClick(plot(), Qt::Key_Escape);
        QVERIFY(chart().showsAll());
    }

    void aDateAtEachChangeOfDay() {
        // From 20:00 on the 4th, one record a minute, to 00:59 on the 5th.
        for (int i = 0; i < 300; ++i) {
            // hour runs from 20 to 24. hour / 24 moves the day to the 5th and hour % 24 turns 24
            // into 00, so i = 240, record 241, is midnight. The day stays one digit because it is
            // only 4 or 5.
            const int hour = 20 + i / 60;
            const auto rxTime =
                ReceptionTime::fromText("2022-02-0" + std::to_string(4 + hour / 24) + " " +
                                        WindowHarness::TwoDigits(hour % 24) + ":" +
                                        WindowHarness::TwoDigits(i % 60) + ":00.000 UTC");
            (void)window().model().decodeFrame(MakeFrame(i), rxTime);
        }
        c().channelButtons[6]->click();
        // 300 records give step 6: labels at 1, 7, ..., 241. The first label and the first of a
        // new day carry the date, the rest only the time.
        QCOMPARE(labels().value(1), QStringLiteral("2022-02-04 20:00:00"));
        QCOMPARE(labels().value(7), QStringLiteral("20:06:00"));
        QCOMPARE(labels().value(241), QStringLiteral("2022-02-05 00:00:00"));
        // Zoomed into the last hour: one day, dated at its first label only.
        window().model().showChartRange({250.5, 290.5});
        const QList<QString> texts = labels().values();
        QVERIFY(texts.first().startsWith(QStringLiteral("2022-02-05 ")));
        for (qsizetype i = 1; i < texts.size(); ++i) QCOMPARE(texts[i].size(), 8);
    }

    void newLoadChannelOrBarsStartFromAllRecordsWhileLiveFramesKeepTheView() {
        showChart(200);
        window().model().showChartRange({10.5, 60.5});
        // Five more records passed with showNewRecords(false) keep the zoomed range while the
        // count grows to 205. Switching kind, switching channel and finishLoad each return to all
        // records.
        decode(5);
        window().model().showNewRecords(false);
        QCOMPARE(chart().range(), (KeyRange{10.5, 60.5}));
        QCOMPARE(chart().recordCount(), 205);
        c().barsToggle->click();
        QVERIFY(chart().showsAll());
        window().model().showChartRange({10.5, 60.5});
        c().channelButtons[7]->click();
        QVERIFY(chart().showsAll());
        window().model().showChartRange({10.5, 60.5});
        window().model().finishLoad();
        QVERIFY(chart().showsAll());
        // All records in view grow with new ones.
        decode(5);
        window().model().showNewRecords(false);
        QCOMPARE(chart().range(), FullRange(210));
    }

    void barsStayBarsWhenZoomedIn() {
        showChart(2000);
        // At first 2000 records are drawn one line per pixel column. Twelve notches in widen each
        // record enough for true bars, still holding all 2000 points, with record 1500 holding
        // 1505.
        QVERIFY(qobject_cast<QCPGraph*>(plot()->plottable(0)));  // one line per pixel column
        wheel(pointOf(1000), 12);
        auto* bars = qobject_cast<QCPBars*>(plot()->plottable(0));
        QVERIFY(bars);
        QCOMPARE(bars->data()->size(), 2000);
        QCOMPARE(bars->data()->at(1499)->value, 1505.0);
        doubleClick(pointOf(1000));
        QVERIFY(qobject_cast<QCPGraph*>(plot()->plottable(0)));
    }

    void contextMenuSavesPngSvgAndPdfOfTheShownSize() {
        showChart(150);
        QTemporaryDir dir;
        // The proposed name joins the base name of the last opened file and the series name,
        // underscores for spaces, with the .png suffix.
        window().model().view().lastOpenedPath = dir.filePath(QStringLiteral("pass150.kss"));
        openMenu();
        QMenu* menu = c().chartMenu;
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Save Chart As\u2026"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Copy Chart"));
        QCOMPARE(menu->actions()[2]->text(), QStringLiteral("Open in Trends"));

        FakeFileChooser& files = fakes().files;
        // SaveSelection pairs the chosen path with a filter index. The saved picture is expected
        // at the plot's own size in pixels.
        files.nextSave = SaveSelection{dir.filePath(QStringLiteral("chart.png")), 0};
        menu->actions()[0]->trigger();
        QCOMPARE(files.saveShown.size(), std::size_t{1});
        QCOMPARE(files.saveShown[0].proposedPath,
                 dir.filePath(QStringLiteral("pass150_Solar_Volt_Base.png")));
        QCOMPARE(files.saveShown[0].filters.size(), 3);
        QCOMPARE(QImage(files.nextSave->path).size(), plot()->size());
        QCOMPARE(c().statusLine->text(), files.nextSave->path + QStringLiteral(" saved"));

        // Without a suffix the chosen filter's is added.
        files.nextSave = SaveSelection{dir.filePath(QStringLiteral("chart")), 1};
        menu->actions()[0]->trigger();
        const QString svg = dir.filePath(QStringLiteral("chart.svg"));
        QCOMPARE(c().statusLine->text(), svg + QStringLiteral(" saved"));
        QCOMPARE(QImage(svg).size(), plot()->size());

        // An upper-case .PDF suffix with filter 0 chosen still gives a PDF, so a suffix in the
        // path decides the format.
        files.nextSave = SaveSelection{dir.filePath(QStringLiteral("chart.PDF")), 0};
        menu->actions()[0]->trigger();
        QFile pdf(files.nextSave->path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // One page of the chart's size, in points.
        const auto page =
            QRegularExpression(QStringLiteral(R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])"))
                .match(QString::fromLatin1(bytes));
        QVERIFY(page.hasMatch());
        QCOMPARE(page.captured(1).toDouble(), plot()->width());
        QCOMPARE(page.captured(2).toDouble(), plot()->height());
    }

    void aFailedSaveIsSaidAndACancelSaysNothing() {
        showChart(10);
        QTemporaryDir dir;
        // The directory missing does not exist, so the write fails and the status line names the
        // path with the reason.
        const QString path = dir.filePath(QStringLiteral("missing/chart.png"));
        fakes().files.nextSave = SaveSelection{path, 0};
        c().saveChartAction->trigger();
        QVERIFY(c().statusLine->text().startsWith(path + QStringLiteral(" could not be saved: ")));
        QVERIFY(!QFile::exists(path));
        // An empty nextSave is a cancelled dialog, and the status set just before must stay.
        fakes().files.nextSave.reset();
        window().model().setStatus(QStringLiteral("before"));
        c().saveChartAction->trigger();
        QCOMPARE(c().statusLine->text(), QStringLiteral("before"));
    }

    void copyPutsThePictureOnTheClipboard() {
        openMenu();  // nothing charted yet: nothing to save or copy
        QVERIFY(!c().copyChartAction->isEnabled());
        c().chartMenu->hide();
        showChart(10);
        openMenu();
        QVERIFY(c().copyChartAction->isEnabled());
        c().copyChartAction->trigger();
        // The clipboard image has the plot's size, and the status line confirms the copy.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), plot()->size());
        QCOMPARE(c().statusLine->text(), QStringLiteral("Chart copied to the clipboard"));
    }
};

QTEST_MAIN(ChartInteractionTest)
#include "chart_interaction_test.moc"
