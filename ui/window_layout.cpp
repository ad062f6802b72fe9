/*
 * Builds every widget of the main window at fixed positions given in twips, names each by
 * objectName and hands them back in one WindowControls. BuildWindowLayout sets up the window and
 * its fixed-size central widget first, since the builder helpers parent their controls to it
 * (menus and shortcuts go on the window itself), and ownership then follows Qt's parent chain. The
 * small helpers Place, SetColours and StatusLine carry the naming, geometry and palette steps the
 * builders share. Once everything exists, the value boxes are turned white and the window is held
 * at the size of its contents.
 */
#include "ui/window_layout.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include "ui/status_line.h"

#include "ui/untinted_frame_style.h"

namespace orsel {

namespace {

// Sets name and geometry and returns the same pointer with its own type, so that a control can be
// created, named and placed in one expression and still be used as its concrete class.
template <typename W>
W* Place(W* widget, const QString& name, QRect rect) {
    widget->setObjectName(name);
    widget->setGeometry(rect);
    return widget;
}

// Starts from the widget's current palette, so earlier changes survive. A background sets both
// Window (the ground of labels and frames) and Base (the ground of edit fields), and a text colour
// sets both WindowText and Text, so one call suits either kind of widget. A nullopt leaves those
// roles as they are.
void SetColours(QWidget* widget, std::optional<QColor> background, std::optional<QColor> text) {
    QPalette palette = widget->palette();
    if (background) {
        palette.setColor(QPalette::Window, *background);
        palette.setColor(QPalette::Base, *background);
    }
    if (text) {
        palette.setColor(QPalette::WindowText, *text);
        palette.setColor(QPalette::Text, *text);
    }
    widget->setPalette(palette);
}

// A borderless read-only line on the window's grey (status line, navigation text).
template <typename Line = QLineEdit>
Line* StatusLine(QWidget* parent, const QString& name, QRect rect, const QColor& text) {
    // The Line parameter lets the status line be built as a StatusLineEdit while the navigation
    // text stays a plain QLineEdit. ClickFocus keeps Tab from stopping on the line, while a click
    // still gives it focus so its text can be selected.
    auto* line = Place(new Line(parent), name, rect);
    line->setFrame(false);
    line->setReadOnly(true);
    line->setFocusPolicy(Qt::ClickFocus);
    SetColours(line, kWindowGrey, text);
    return line;
}

// Fills the grid row by row, three cells to a row: channel i sits in row i / 3 and column i % 3.
// For example, i = 7 gives row 2, column 1 and top 600 + 480 = 1080 twips (72 px), and its button
// starts at 3600 twips (240 px).
void BuildChannelGrid(QWidget* client, WindowControls& c) {
    c.channelGroup = new QButtonGroup(client);
    c.channelGroup->setObjectName(QStringLiteral("Option1"));
    // Only one channel button can be checked at a time.
    c.channelGroup->setExclusive(true);
    // The longest captions (21 characters) fit their 121-pixel buttons only slightly narrower.
    QFont buttonFont = SansFont(11);
    buttonFont.setStretch(82);
    // Left edges of the three columns in twips. Each kind of element repeats 3480 twips further
    // right in the next column.
    constexpr int kButtonLeft[] = {120, 3600, 7080};
    constexpr int kValueLeft[] = {2040, 5520, 9000};
    constexpr int kUnitLeft[] = {2880, 6360, 9840};
    for (int i = 0; i < kChannelCount; ++i) {
        const int top = 600 + 240 * (i / 3);
        const int column = i % 3;
        const auto index = static_cast<std::size_t>(i);
        const QString suffix = QString::number(i);
        auto* button = Place(new QRadioButton(client), QStringLiteral("Option1_") + suffix,
                             TwipsRect(kButtonLeft[column], top, 1815, 255));
        button->setFont(buttonFont);
        button->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
        // The button's id in the group is its channel index, so a click reports the channel number
        // directly.
        c.channelGroup->addButton(button, i);
        auto* value = Place(new QLineEdit(client), QStringLiteral("Text1_") + suffix,
                            TwipsRect(kValueLeft[column], top, 735, 285));
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setTextMargins(1, 0, 0, 0);
        auto* unit = Place(new QLabel(client), QStringLiteral("Label1_") + suffix,
                           TwipsRect(kUnitLeft[column], top, 495, 255));
        c.channelButtons[index] = button;
        c.valueBoxes[index] = value;
        c.unitLabels[index] = unit;
    }
}

// The connection controls and frame text run along the top, and the two time stamps sit at 2760
// twips, below the grid.
void BuildTopRow(QWidget* client, WindowControls& c) {
    c.connectionToggle = Place(new QCheckBox(QStringLiteral("TCP client"), client),
                               QStringLiteral("Check5"), TwipsRect(120, 120, 1215, 255));
    c.connectionLamp =
        Place(new QFrame(client), QStringLiteral("Shape10"), TwipsRect(1560, 180, 255, 135));
    c.connectionLamp->setFrameShape(QFrame::Box);
    c.connectionLamp->setFrameShadow(QFrame::Plain);
    c.connectionLamp->setLineWidth(1);
    // Without auto-fill a QFrame does not paint its Window colour, and SetLampColour would then
    // change nothing visible.
    c.connectionLamp->setAutoFillBackground(true);
    // The same grey as the lamp colour ViewState starts with, so the lamp looks unchanged at the
    // first repaint.
    SetLampColour(c.connectionLamp, QColor(192, 192, 192));
    c.connectionText =
        Place(new QLabel(client), QStringLiteral("Label2"), TwipsRect(1920, 120, 4215, 255));
    SetColours(c.connectionText, std::nullopt, QColor(128, 128, 128));
    c.frameText =
        Place(new QLabel(client), QStringLiteral("Label5"), TwipsRect(6000, 120, 4215, 255));
    c.frameText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.frameText->setFont(SansFont(11, true));
    SetColours(c.frameText, std::nullopt, QColor(0, 0, 255));
    c.obcTimeLabel =
        Place(new QLabel(client), QStringLiteral("Label3"), TwipsRect(2520, 2760, 3255, 255));
    c.rxTimeLabel =
        Place(new QLabel(client), QStringLiteral("Label4"), TwipsRect(5880, 2760, 4575, 255));
    c.rxTimeLabel->setFont(SansFont(11, true));
}

// The chart sits inside the group box in the frame's own coordinates, and its context menu is
// parented to the chart.
void BuildChartFrame(QWidget* client, WindowControls& c) {
    c.chartFrame =
        Place(new QGroupBox(client), QStringLiteral("Frame1"), TwipsRect(120, 3000, 10215, 4935));
    c.chartFrame->setFont(SansFont(13, true));
    auto* frameStyle = new UntintedFrameStyle;
    // QWidget::setStyle does not take ownership of the style, so parenting it to the frame ties
    // its lifetime to the frame's.
    frameStyle->setParent(c.chartFrame);
    c.chartFrame->setStyle(frameStyle);
    c.chart = Place(new QCustomPlot(c.chartFrame), QStringLiteral("MSChart1"),
                    TwipsRect(120, 240, 9975, 4575));
    c.chart->setToolTip(QStringLiteral("graphical value"));
    c.chart->setFont(SansFont(11));
    c.chartMenu = new QMenu(c.chart);
    c.chartMenu->setObjectName(QStringLiteral("ChartMenu"));
    c.saveChartAction = c.chartMenu->addAction(QStringLiteral("Save Chart As\u2026"));
    c.saveChartAction->setObjectName(QStringLiteral("SaveChartAs"));
    c.copyChartAction = c.chartMenu->addAction(QStringLiteral("Copy Chart"));
    c.copyChartAction->setObjectName(QStringLiteral("CopyChart"));
    // The toggle lies inside the chart's lower-right corner (chart 120..10095 by 240..4815 twips,
    // toggle from 9720 and 4560).
    c.barsToggle = Place(new QCheckBox(QStringLiteral("B"), c.chartFrame), QStringLiteral("Check1"),
                         TwipsRect(9720, 4560, 375, 255));
    c.barsToggle->setFont(SansFont(11));
    // On the button face, as a check box over a chart is on its own platform.
    c.barsToggle->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 2px; background-color: palette(button); }"));
    // Checked to agree with ViewState's default of bars.
    c.barsToggle->setChecked(true);
    c.barsToggle->setAutoFillBackground(true);
    // Keeps the toggle above the chart it overlaps.
    c.barsToggle->raise();
}

// The screenshot button, status line, navigation text and record browser along the bottom edge,
// all with the same top.
void BuildBottomRow(QWidget* client, WindowControls& c) {
    c.screenshotButton = Place(new QPushButton(QStringLiteral("S"), client),
                               QStringLiteral("Command1"), TwipsRect(120, 8040, 495, 315));
    c.statusLine = StatusLine<StatusLineEdit>(
        client, QStringLiteral("Text4"), TwipsRect(720, 8040, 7095, 285), QColor(128, 128, 128));
    c.navigationText = StatusLine(client, QStringLiteral("Text2"), TwipsRect(7920, 8040, 975, 285),
                                  client->palette().color(QPalette::WindowText));
    c.navigationText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.recordBrowser = Place(new QScrollBar(Qt::Horizontal, client), QStringLiteral("HScroll1"),
                            TwipsRect(9000, 8040, 1335, 375));
    // Only the starting range. A page step of 1 makes a click on the trough move a single record,
    // just as the arrows do.
    c.recordBrowser->setRange(1, 32767);
    c.recordBrowser->setValue(1);
    c.recordBrowser->setSingleStep(1);
    c.recordBrowser->setPageStep(1);
    c.recordBrowser->setTracking(false);  // a dragged thumb moves the record when released
}

// Work elements beyond the right edge of the client area: never seen, never laid out.
void BuildWorkElements(QWidget* client, WindowControls& c) {
    // Its left edge of 11880 twips lies beyond the client width of 10440, and it is hidden as
    // well.
    c.console = Place(new QPlainTextEdit(client), QStringLiteral("Text5"),
                      TwipsRect(11880, 8280, 7215, 1575));
    c.console->setLineWrapMode(QPlainTextEdit::NoWrap);
    c.console->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.console->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    c.console->setFont(mono);
    c.console->hide();
    // Covers the whole client area from its origin, at the same size as the visible controls.
    c.screenshotCanvas = Place(new QLabel(client), QStringLiteral("Picture2"),
                               QRect(0, 0, kClientWidth, kClientHeight));
    c.screenshotCanvas->hide();
}

// Works for a QMenu and for the QMenuBar alike, as both offer addAction(text). The default empty
// key sequence leaves the action without a shortcut.
template <typename Holder>
QAction* AddAction(Holder* holder, const QString& text, const QString& name,
                   const QKeySequence& shortcut = {}) {
    QAction* action = holder->addAction(text);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

QMenu* AddMenu(QMenuBar* bar, const QString& title, const QString& name) {
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

// Info is added to the bar itself, so it acts as a command when clicked rather than opening a
// menu.
void BuildMenus(QMainWindow& window, WindowControls& c) {
    QMenuBar* bar = window.menuBar();
    bar->setFont(SansFont(11));
    c.fileMenu = AddMenu(bar, QStringLiteral("&File"), QStringLiteral("MnuFile"));
    c.openKissFileAction = AddAction(c.fileMenu, QStringLiteral("Open KISS File"),
                                     QStringLiteral("MnuOpenKISSFile"), Qt::CTRL | Qt::Key_O);
    c.openServerLogAction =
        AddAction(c.fileMenu, QStringLiteral("Open SatNOGS CSV"),
                  QStringLiteral("MnuOpenServerLog"), Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    c.fileMenu->addSeparator();
    c.goToAction = AddAction(c.fileMenu, QStringLiteral("&Go To\u2026"), QStringLiteral("MnuGoTo"),
                             Qt::CTRL | Qt::Key_G);
    c.limitsAction = AddAction(c.fileMenu, QStringLiteral("&Limits\u2026"),
                               QStringLiteral("MnuLimits"), Qt::CTRL | Qt::Key_L);
    c.fileMenu->addSeparator();
    c.exitAction = AddAction(c.fileMenu, QStringLiteral("Exit"), QStringLiteral("MenuFileExit"),
                             Qt::CTRL | Qt::Key_Q);
    c.tlmFileMenu = AddMenu(bar, QStringLiteral("&TLM File"), QStringLiteral("MnuSettings"));
    c.writeCsvAction = AddAction(c.tlmFileMenu, QStringLiteral("Write CSV File"),
                                 QStringLiteral("WriteCSVFile"), Qt::CTRL | Qt::Key_E);
    c.writeTlmAction = AddAction(c.tlmFileMenu, QStringLiteral("Write TLM File"),
                                 QStringLiteral("WriteTLMFile"), Qt::CTRL | Qt::Key_T);
    c.infoAction = AddAction(bar, QStringLiteral("&Info"), QStringLiteral("MnuInfo"));
}

// kKeys must stay in the order of BrowseStep, because index i becomes both the key's slot in
// browseKeys and its step. The shortcuts belong to the window and are only created here; what they
// trigger is set elsewhere.
void BuildBrowseKeys(QMainWindow& window, WindowControls& c) {
    constexpr Qt::Key kKeys[kBrowseSteps] = {Qt::Key_Left,     Qt::Key_Right, Qt::Key_PageUp,
                                             Qt::Key_PageDown, Qt::Key_Home,  Qt::Key_End};
    for (std::size_t i = 0; i < kBrowseSteps; ++i) {
        c.browseKeys[i] = new QShortcut(QKeySequence(kKeys[i]), &window);
    }
}

}  // namespace

// Uses only the file name part: "/data/pass.kss" gives "pass.kss — " followed by the program's
// name, and an empty path gives the name alone.
QString WindowTitle(const QString& loadedFile) {
    const QString name = QStringLiteral("ORSEL Telemetry Decoder");
    if (loadedFile.isEmpty()) return name;
    return QFileInfo(loadedFile).fileName() + QStringLiteral(" \u2014 ") + name;
}

// The families are tried in order, and the style hint picks a sans serif if neither is present.
// Setting a pixel size keeps text the same size in pixels on any screen.
QFont SansFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Sets only the background roles, which show only because BuildTopRow turns on auto-fill for the
// lamp.
void SetLampColour(QFrame* lamp, const QColor& colour) {
    SetColours(lamp, colour, std::nullopt);
}

// The flags list no maximise button, so the window offers only minimise and close. The central
// widget is created before any builder, because the builders place their controls on it.
WindowControls BuildWindowLayout(QMainWindow& window) {
    WindowControls c;
    window.setObjectName(QStringLiteral("Form1"));
    window.setWindowTitle(WindowTitle({}));
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setFont(SansFont(11));

    c.central = new QWidget(&window);
    c.central->setObjectName(QStringLiteral("Form1Client"));
    c.central->setFixedSize(kClientWidth, kClientHeight);
    c.central->setAutoFillBackground(true);
    SetColours(c.central, kWindowGrey, std::nullopt);
    window.setCentralWidget(c.central);

    BuildChannelGrid(c.central, c);
    BuildTopRow(c.central, c);
    BuildChartFrame(c.central, c);
    BuildBottomRow(c.central, c);
    BuildWorkElements(c.central, c);
    BuildMenus(window, c);
    BuildBrowseKeys(window, c);

    // Value boxes keep white; everything else shows the window's grey.
    for (QLineEdit* box : c.valueBoxes) SetColours(box, Qt::white, std::nullopt);

    // Only configured here, with a 1000 ms interval; it is not started.
    c.stateTimer = new QTimer(&window);
    c.stateTimer->setObjectName(QStringLiteral("Timer1"));
    c.stateTimer->setInterval(1000);

    // The window takes the size of its fixed central widget plus the menu bar, and the user cannot
    // resize it.
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    return c;
}

}  // namespace orsel
