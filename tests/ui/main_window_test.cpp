/*
 * Qt Test suite that drives MainWindow through a WindowHarness that is built before each test slot
 * and dropped after it, so every test starts from a new window. Tests reach widgets through c(),
 * the window's controls, and state through window().model().view(). They check the fixed layout,
 * names and shortcuts, the state right after construction, and how decoding, browsing and channel
 * choice fill the value boxes, chart title and highlight. They also cover keyboard paging,
 * painting, locale number text, the full store, the console, the Info window and conf file
 * settings. Many tests first call decode(n), after which the record browser spans n records.
 */
#include <qcustomplot.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "ui/console_log.h"
#include "ui/info_window.h"
#include "ui/limits/level_colours.h"
#include "ui/main_window.h"
#include "ui/number_text.h"
#include "ui/window_layout.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

class MainWindowTest : public WindowTestBase {
    Q_OBJECT

    QColor base(int box) {
        // Reads the Base palette colour of one value box, which is where the channel highlight
        // shows; valueBoxes is indexed by std::size_t, hence the cast.
        return c().valueBoxes[static_cast<std::size_t>(box)]->palette().color(QPalette::Base);
    }

  private slots:
    // Qt Test calls init before and cleanup after every slot, so no window, selection or decoded
    // record carries from one test into the next.
    void init() { m_h = std::make_unique<WindowHarness>(); }
    void cleanup() { m_h.reset(); }

    void layoutHasEveryControlAtItsPlace() {
        QCOMPARE(window().objectName(), QStringLiteral("Form1"));
        QCOMPARE(title(), QStringLiteral("ORSEL Telemetry Decoder"));
        // Only the file name is kept: the folder "/data/" is dropped and the name is joined to the
        // program name by an em dash.
        QCOMPARE(WindowTitle(QStringLiteral("/data/pass150.kss")),
                 QStringLiteral("pass150.kss \u2014 ORSEL Telemetry Decoder"));
        // The geometries below are fixed pixel rectangles inside this 696 x 566 client area.
        QCOMPARE(c().central->size(), QSize(696, 566));
        QCOMPARE(c().channelGroup->buttons().size(), 24);
        // Cell of channel 23: row 7, column 2.
        QCOMPARE(c().channelGroup->button(23)->geometry(), QRect(472, 152, 121, 17));
        // The box and unit label share the option's top of 152 and follow it left to right: the
        // option ends at 472 + 121 = 593, the box spans 600 to 649, and the label starts at 656.
        QCOMPARE(c().valueBoxes[23]->geometry(), QRect(600, 152, 49, 19));
        QCOMPARE(c().unitLabels[23]->geometry(), QRect(656, 152, 33, 17));
        QCOMPARE(c().channelGroup->button(0)->objectName(), QStringLiteral("Option1_0"));
        QCOMPARE(c().chartFrame->geometry(), QRect(8, 200, 681, 329));
        QCOMPARE(c().chart->geometry(), QRect(8, 16, 665, 305));
        QCOMPARE(c().barsToggle->geometry(), QRect(648, 304, 25, 17));
        QCOMPARE(c().recordBrowser->geometry(), QRect(600, 536, 89, 25));
        QCOMPARE(c().statusLine->geometry(), QRect(48, 536, 473, 19));
        // These controls are checked only by object name, so renaming any of them breaks lookups
        // that use findChild.
        for (const char* name :
             {"Check5", "Shape10", "Label2", "Label5", "Label3", "Label4", "Frame1", "MSChart1",
              "Check1", "Command1", "Text4", "Text2", "HScroll1", "Text5", "Picture2"}) {
            QVERIFY2(window().findChild<QWidget*>(QString::fromLatin1(name)), name);
        }
        for (const char* name : {"MnuOpenKISSFile", "MnuOpenServerLog", "MenuFileExit",
                                 "WriteCSVFile", "WriteTLMFile", "MnuInfo"}) {
            QVERIFY2(window().findChild<QAction*>(QString::fromLatin1(name)), name);
        }
        // Alt+F, Alt+T and Alt+I open the menus; the commands have the usual shortcuts.
        QCOMPARE(c().fileMenu->title(), QStringLiteral("&File"));
        QCOMPARE(c().tlmFileMenu->title(), QStringLiteral("&TLM File"));
        QCOMPARE(c().infoAction->text(), QStringLiteral("&Info"));
        // Each action is paired with its expected key text, which is parsed into a QKeySequence so
        // both sides are compared in the same form.
        const std::pair<QAction*, const char*> shortcuts[] = {
            {c().openKissFileAction, "Ctrl+O"}, {c().openServerLogAction, "Ctrl+Shift+O"},
            {c().exitAction, "Ctrl+Q"},         {c().writeCsvAction, "Ctrl+E"},
            {c().writeTlmAction, "Ctrl+T"},
        };
        for (const auto& [action, keys] : shortcuts)
            QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(keys)));
        // Work elements lie beyond the client area and are never shown.
        QVERIFY(c().console->x() >= 696 && c().console->isHidden());
        QVERIFY(c().screenshotCanvas->isHidden());
    }

    void initialStateAfterLoad() {
        QCOMPARE(c().channelButtons[15]->text(), QStringLiteral("Magn X Axis"));
        QCOMPARE(c().unitLabels[15]->text(), QStringLiteral("\u00B5T"));
        QCOMPARE(c().unitLabels[0]->text(), QStringLiteral("C"));
        // The model already names channel 0 while no option is checked; the check appears only
        // when a load finishes, as finishedLoadChoosesChannelZero shows.
        QVERIFY(c().channelGroup->checkedButton() == nullptr);
        QCOMPARE(window().model().view().selectedChannel, 0);
        QVERIFY(c().barsToggle->isChecked());
        QVERIFY(!c().connectionToggle->isChecked());
        QCOMPARE(c().connectionToggle->text(), QStringLiteral("TCP client"));
        QCOMPARE(c().chartFrame->title(), QString());
        // With nothing loaded the browser's range collapses to 1..1 and it stays disabled, so it
        // cannot move.
        QCOMPARE(c().recordBrowser->minimum(), 1);
        QCOMPARE(c().recordBrowser->maximum(), 1);
        QCOMPARE(c().recordBrowser->value(), 1);
        QVERIFY(!c().recordBrowser->isEnabled());
        QVERIFY(window().model().view().frameText.empty() && c().frameText->text().isEmpty());
        QVERIFY(c().navigationText->text().isEmpty() && c().statusLine->text().isEmpty());
        // The state timer runs from construction with a one-second interval.
        QVERIFY(c().stateTimer->isActive());
        QCOMPARE(c().stateTimer->interval(), 1000);
        QVERIFY(!c().screenshotButton->isHidden());
        for (QLineEdit* box : c().valueBoxes) QVERIFY(box->text().isEmpty());
        QCOMPARE(base(0), QColor(Qt::white));
    }

    void decodingNotifiesTheWindow() {
        decode(3);
        QCOMPARE(c().recordBrowser->maximum(), 3);
        // Decoding updates both the model's frame text and the widget that shows it.
        QCOMPARE(c().frameText->text(), QStringLiteral("ORSEL1"));
        QCOMPARE(window().model().view().frameText, std::string("ORSEL1"));
    }

    void browserShowsRecordAtItsPosition() {
        decode(3);
        c().recordBrowser->setValue(2);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#2 / 3"));
        QCOMPARE(c().valueBoxes[1]->text(), QStringLiteral("2"));
        // Value box 0 is compared with NumberText rather than a literal, so the test holds under
        // any locale's decimal separator.
        QCOMPARE(c().valueBoxes[0]->text(), NumberText(7.5));
        QCOMPARE(c().obcTimeLabel->text(), QStringLiteral("OBC Timestamp: 2022/02/04 13:05:09"));
        QCOMPARE(c().rxTimeLabel->text(),
                 QStringLiteral("RX Timestamp: 2022-02-04 13:05:01.123 UTC"));
        // A slot beyond count shows nothing, not a record of an earlier load.
        window().model().showRecord(4);
        // With 3 records, slot 4 clears the value boxes and leaves the RX label with its prefix
        // only.
        QVERIFY(c().valueBoxes[1]->text().isEmpty());
        QCOMPARE(c().rxTimeLabel->text(), QStringLiteral("RX Timestamp: "));
    }

    void choosingAChannelTitlesHighlightsAndKeepsTheBrowser() {
        decode(3);
        c().recordBrowser->setValue(3);
        c().channelButtons[23]->click();
        QCOMPARE(window().model().view().selectedChannel, 23);
        // The frame title joins the channel name with its unit in parentheses.
        QCOMPARE(c().chartFrame->title(), QStringLiteral("Gyro Z Axis (\u00B0/s)"));
        QCOMPARE(base(23), kHighlight);
        // A cue of the choice that never reads as a limit's yellow or red: far from their hue.
        for (const Level level : {Level::Yellow, Level::Red}) {
            // Hue distance on the 360-degree wheel with wrap-around: hues 350 and 10 give apart =
            // 340, and min(340, 20) = 20, so they count as close.
            const int apart = std::abs(kHighlight.hue() - LevelBackground(level).hue());
            QVERIFY(std::min(apart, 360 - apart) > 90);
        }
        QCOMPARE(base(22), QColor(Qt::white));
        QCOMPARE(c().navigationText->text(), QStringLiteral("#3 / 3"));
        // After the chart, the value boxes show the browser's record.
        QCOMPARE(c().valueBoxes[23]->text(), QStringLiteral("25"));
        // A new choice moves the highlight: the old box returns to white and the new option is
        // checked.
        c().channelButtons[2]->click();
        QCOMPARE(base(23), QColor(Qt::white));
        QCOMPARE(c().channelGroup->checkedId(), 2);
    }

    void keyboardBrowsesWhereverFocusIsNotInAValueBox() {
        // The window must be shown and active for the key clicks to reach the focused widget.
        window().show();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        decode(150);  // a page is 15 records
        c().channelButtons[4]->click();
        // Focus is set before each key so it arrives where a user's key press would.
        const auto press = [](QWidget* focus, Qt::Key key) {
            focus->setFocus();
            QTest::keyClick(focus, key);
        };
        const auto position = [this] { return window().model().view().browserPosition; };
        QWidget* channel = c().channelButtons[4];
        press(channel, Qt::Key_Right);
        QCOMPARE(position(), 2);
        QCOMPARE(c().recordBrowser->value(), 2);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#2 / 150"));
        QCOMPARE(c().valueBoxes[1]->text(), QStringLiteral("2"));
        QCOMPARE(window().model().view().selectedChannel, 4);  // the channel stays
        // With 150 records a page is 15, so PageDown from 2 lands on 17.
        press(channel, Qt::Key_PageDown);
        QCOMPARE(position(), 17);
        press(c().recordBrowser, Qt::Key_End);
        QCOMPARE(position(), 150);
        press(c().statusLine, Qt::Key_PageDown);  // no further than the last
        QCOMPARE(position(), 150);
        // From the last record, 150 - 15 = 135.
        press(c().statusLine, Qt::Key_PageUp);
        QCOMPARE(position(), 135);
        press(c().navigationText, Qt::Key_Left);
        QCOMPARE(position(), 134);
        press(c().barsToggle, Qt::Key_Home);
        QCOMPARE(position(), 1);
        // Left at record 1 stays at 1, the lower bound.
        press(channel, Qt::Key_Left);
        QCOMPARE(position(), 1);

        // In a value box the keys edit the text.
        QLineEdit* box = c().valueBoxes[3];
        // End and Left move the text cursor to one before the end, and PageDown does not browse,
        // so the position stays 1.
        press(box, Qt::Key_End);
        press(box, Qt::Key_Left);
        press(box, Qt::Key_PageDown);
        QCOMPARE(position(), 1);
        QCOMPARE(box->cursorPosition(), box->text().size() - 1);

        // Fewer than 100 records: a page is 10.
        m_h = std::make_unique<WindowHarness>();
        window().show();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        decode(30);
        press(c().channelButtons[0], Qt::Key_PageDown);
        QCOMPARE(position(), 11);
    }

    void chartFrameAndBarsToggleShowTheirGround() {
        window().show();
        // The window must be exposed before grab can render real pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // Inside the chart frame's border, beside the chart: the window's grey.
        const QImage frame = c().chartFrame->grab().toImage();
        // The chart sits at x = 8 inside the frame and is 665 wide, so it ends at 673; pixel 4 and
        // pixel width - 5 = 676 both fall between the frame's border and the chart.
        QCOMPARE(QColor(frame.pixel(4, frame.height() / 2)), QColor(240, 240, 240));
        QCOMPARE(QColor(frame.pixel(frame.width() - 5, frame.height() / 2)), QColor(240, 240, 240));
        // "B" stands on the button face, not on the chart's white.
        const QImage toggle = c().barsToggle->grab().toImage();
        const QColor face = c().barsToggle->palette().color(QPalette::Button);
        QVERIFY(face != QColor(Qt::white));
        // The rightmost pixel, at mid-height, must be the button face colour rather than white.
        QCOMPARE(QColor(toggle.pixel(toggle.width() - 1, toggle.height() / 2)), face);
    }

    void selectChannelClearsOtherMarks() {
        c().channelButtons[4]->click();
        // A selection made through the model unchecks every option, including the one just
        // clicked.
        window().model().selectChannel(7);
        QVERIFY(c().channelGroup->checkedButton() == nullptr);
        QCOMPARE(window().model().view().selectedChannel, 7);
    }

    void finishedLoadChoosesChannelZero() {
        decode(2);
        c().channelButtons[5]->click();
        // finishLoad overrides the clicked channel 5: it checks option 0, titles the chart for it
        // and returns the browser to record 1 of 2.
        window().model().finishLoad();
        QCOMPARE(c().channelGroup->checkedId(), 0);
        QCOMPARE(window().model().view().selectedChannel, 0);
        QCOMPARE(c().chartFrame->title(), QStringLiteral("Temperature (C)"));
        QCOMPARE(c().navigationText->text(), QStringLiteral("#1 / 2"));
        QCOMPARE(c().valueBoxes[1]->text(), QStringLiteral("1"));
    }

    void numberTextFollowsTheLocale() {
        const QLocale german(QLocale::German, QLocale::Germany);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // NumberText uses the locale's decimal separator and drops a zero fraction, prints the
        // 16-bit extremes in full without group separators, turns -0.0 into "0", and prints 0.1 +
        // 0.2 as "0.3".
        QCOMPARE(NumberText(7.5, german), QStringLiteral("7,5"));
        QCOMPARE(NumberText(7.5, english), QStringLiteral("7.5"));
        QCOMPARE(NumberText(-12.8, english), QStringLiteral("-12.8"));
        QCOMPARE(NumberText(12.0, german), QStringLiteral("12"));
        QCOMPARE(NumberText(32767, german), QStringLiteral("32767"));
        QCOMPARE(NumberText(-32768, english), QStringLiteral("-32768"));
        QCOMPARE(NumberText(-0.0, english), QStringLiteral("0"));
        QCOMPARE(NumberText(0.1 + 0.2, english), QStringLiteral("0.3"));
        QCOMPARE(NumberText(-0.1, english), QStringLiteral("-0.1"));
    }

    void fullStoreRefusesFrames() {
        // The results are discarded with (void); only the frame after the store is full is
        // checked.
        for (int i = 0; i < RecordStore::kDefaultCapacity; ++i)
            (void)window().model().decodeFrame(MakeFrame(i), {});
        QCOMPARE(window().model().decodeFrame(MakeFrame(1), {}), DecodeResult::StoreFull);
        // The refused frame leaves the count at 10000, the value kDefaultCapacity must equal for
        // this test, and raises refusedFrames to 1.
        QCOMPARE(window().model().telemetry().store.count(), 10000);
        QCOMPARE(window().model().refusedFrames(), 1);
    }

    void consoleKeepsEveryLine() {
        window().console().appendLine(QStringLiteral("kiss frames: 2"));
        window().console().appendLine(QStringLiteral("line two"));
        // Events are processed before the widget is read; the widget is checked only by prefix,
        // while lines() must hold exactly the two entries.
        QCoreApplication::processEvents();
        QCOMPARE(window().console().lines().size(), 2);
        QVERIFY(c().console->toPlainText().startsWith(QStringLiteral("kiss frames: 2\nline two")));
        window().console().clear();
        QVERIFY(c().console->toPlainText().isEmpty());
    }

    void infoWindowIsModelessAndSingle() {
        c().infoAction->trigger();
        InfoWindow* first = window().infoWindow();
        QVERIFY(first && first->isVisible());
        QVERIFY(!first->isModal());
        // A second trigger reuses the open window instead of making another, so exactly one
        // InfoWindow child exists.
        c().infoAction->trigger();
        QCOMPARE(window().infoWindow(), first);
        QCOMPARE(window().findChildren<InfoWindow*>().size(), 1);
        QCOMPARE(first->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(first->versionLabel()->text(), QStringLiteral("Version 0.3    (04 Feb 2022)"));
        const QString disclaimer = first->disclaimerLabel()->text();
        // The disclaimer must be all upper case and longer than 300 characters.
        QCOMPARE(disclaimer, disclaimer.toUpper());
        QVERIFY(disclaimer.size() > 300);
        QCOMPARE(first->findChild<QLabel*>(QStringLiteral("Label8"))->text(),
                 QStringLiteral("N0CALL"));
        QVERIFY(!first->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
        first->close();
        // The pointer is cleared only once the close has been handled, so QTRY_VERIFY waits for
        // it; the next trigger builds a new window whose version label equals VersionLine().
        QTRY_VERIFY(window().infoWindow() == nullptr);
        c().infoAction->trigger();
        QVERIFY(window().infoWindow());
        QCOMPARE(window().infoWindow()->versionLabel()->text(), VersionLine());
    }

    void confIniSetsServerTextFolderAndButton() {
        FakePlatform fakes;
        // Lines end in CRLF, a "#" line comes first, keys mix case and spacing around "=" varies,
        // yet every setting below is read.
        std::ofstream(fakes.paths().confFile, std::ios::binary)
            << "# settings\r\nTcp_Server = kiss.example\r\nTCP_PORT=80x\r\nSCREENSHOT = no\r\n"
               "IMAGE_PATH = /tmp/Shots/\r\n";
        MainWindow configured(fakes.platform(), fakes.paths());
        // repaint pushes the model's state into the widgets before they are read.
        configured.model().repaint();
        const WindowControls& controls = configured.controls();
        // Server and port appear upper-cased in brackets; "80x" is not a number, so conf.tcpPort
        // stays empty while its text is still shown.
        QCOMPARE(controls.connectionText->text(), QStringLiteral("[KISS.EXAMPLE:80X]"));
        QVERIFY(controls.screenshotButton->isHidden());
        QCOMPARE(configured.appState().imageFolder, QStringLiteral("/tmp/Shots/"));
        QVERIFY(controls.statusLine->text().contains(QStringLiteral("80X")));
        QVERIFY(!configured.appState().conf.tcpPort);
    }

    void defaultImageFolderIsTheDataFolder() {
        // Without IMAGE_PATH the image folder is the data folder with a trailing slash, and no
        // connection text is shown.
        QCOMPARE(window().appState().imageFolder, fakes().folder.path() + QLatin1Char('/'));
        QVERIFY(c().connectionText->text().isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
