/*
 * Builds the main window's fixed layout. Each builder creates widgets as children of the client
 * widget, sets their objectName and a TwipsRect geometry, and stores them in the Form1Controls.
 * BuildForm1 runs the builders in order, whitens the value boxes, creates the timer and fixes the
 * window's size.
 */
#include "ui/form1_layout.h"

#include <qcustomplot.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace orsel {

namespace {

// Names and places a widget and returns it with its own type, so callers can go on configuring it.
template <typename W>
W* Place(W* widget, const QString& name, QRect rect) {
    widget->setObjectName(name);
    widget->setGeometry(rect);
    return widget;
}

// Background sets both the Window and Base roles, so plain widgets and edit fields change alike. A
// missing colour leaves that role as it is.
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
QLineEdit* StatusLine(QWidget* parent, const QString& name, QRect rect, const QColor& text) {
    auto* line = Place(new QLineEdit(parent), name, rect);
    line->setFrame(false);
    line->setReadOnly(true);
    // Click focus lets the text be selected by clicking, while Tab skips it.
    line->setFocusPolicy(Qt::ClickFocus);
    SetColours(line, kWindowGrey, text);
    return line;
}

// Button ids equal channel indexes. Cells fill three columns row by row; channel 7 is row 2,
// column 1, so its top is 600 + 480 = 1080, and button, value and unit start at 3600, 5520 and
// 6360.
void BuildChannelGrid(QWidget* client, Form1Controls& c) {
    c.option1 = new QButtonGroup(client);
    c.option1->setObjectName(QStringLiteral("Option1"));
    c.option1->setExclusive(true);
    // The longest captions (21 characters) fit their 121-pixel buttons only slightly narrower.
    QFont buttonFont = SansFont(11);
    // A stretch of 82 replaces the semi-condensed stretch that SansFont sets.
    buttonFont.setStretch(82);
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
        c.option1->addButton(button, i);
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

void BuildTopRow(QWidget* client, Form1Controls& c) {
    c.check5 = Place(new QCheckBox(QStringLiteral("TCP client"), client), QStringLiteral("Check5"),
                     TwipsRect(120, 120, 1215, 255));
    c.shape10 =
        Place(new QFrame(client), QStringLiteral("Shape10"), TwipsRect(1560, 180, 255, 135));
    c.shape10->setFrameShape(QFrame::Box);
    c.shape10->setFrameShadow(QFrame::Plain);
    c.shape10->setLineWidth(1);
    c.shape10->setAutoFillBackground(true);
    // The lamp starts out grey.
    SetLampColour(c.shape10, QColor(192, 192, 192));
    c.label2 = Place(new QLabel(client), QStringLiteral("Label2"), TwipsRect(1920, 120, 4215, 255));
    SetColours(c.label2, std::nullopt, QColor(128, 128, 128));
    c.label5 = Place(new QLabel(client), QStringLiteral("Label5"), TwipsRect(6000, 120, 4215, 255));
    c.label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.label5->setFont(SansFont(11, true));
    SetColours(c.label5, std::nullopt, QColor(0, 0, 255));
    c.label3 =
        Place(new QLabel(client), QStringLiteral("Label3"), TwipsRect(2520, 2760, 3255, 255));
    c.label4 =
        Place(new QLabel(client), QStringLiteral("Label4"), TwipsRect(5880, 2760, 4575, 255));
    c.label4->setFont(SansFont(11, true));
}

void BuildChartFrame(QWidget* client, Form1Controls& c) {
    c.frame1 =
        Place(new QGroupBox(client), QStringLiteral("Frame1"), TwipsRect(120, 3000, 10215, 4935));
    c.frame1->setFont(SansFont(13, true));
    c.chart = Place(new QCustomPlot(c.frame1), QStringLiteral("MSChart1"),
                    TwipsRect(120, 240, 9975, 4575));
    c.chart->setToolTip(QStringLiteral("graphical value"));
    c.chart->setFont(SansFont(11));
    c.check1 = Place(new QCheckBox(QStringLiteral("B"), c.frame1), QStringLiteral("Check1"),
                     TwipsRect(9720, 4560, 375, 255));
    c.check1->setFont(SansFont(11));
    c.check1->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    c.check1->setChecked(true);
    c.check1->setAutoFillBackground(true);
    // The check box overlaps the chart's lower right corner. The chart is an earlier sibling, so
    // the box is raised above it.
    c.check1->raise();
}

void BuildBottomRow(QWidget* client, Form1Controls& c) {
    c.command1 = Place(new QPushButton(QStringLiteral("S"), client), QStringLiteral("Command1"),
                       TwipsRect(120, 8040, 495, 315));
    c.text4 = StatusLine(client, QStringLiteral("Text4"), TwipsRect(720, 8040, 7095, 285),
                         QColor(128, 128, 128));
    c.text2 = StatusLine(client, QStringLiteral("Text2"), TwipsRect(7920, 8040, 975, 285),
                         client->palette().color(QPalette::WindowText));
    c.text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.hscroll1 = Place(new QScrollBar(Qt::Horizontal, client), QStringLiteral("HScroll1"),
                       TwipsRect(9000, 8040, 1335, 375));
    // Single and page steps of 1 make every arrow or trough click move exactly one record.
    c.hscroll1->setRange(1, 32767);
    c.hscroll1->setValue(1);
    c.hscroll1->setSingleStep(1);
    c.hscroll1->setPageStep(1);
    c.hscroll1->setTracking(false);  // a dragged thumb moves the record when released
}

// Work elements beyond the right edge of the client area: never seen, never laid out.
void BuildWorkElements(QWidget* client, Form1Controls& c) {
    c.text5 = Place(new QPlainTextEdit(client), QStringLiteral("Text5"),
                    TwipsRect(11880, 8280, 7215, 1575));
    c.text5->setLineWrapMode(QPlainTextEdit::NoWrap);
    c.text5->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.text5->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The style hint picks some monospace font when this family is missing.
    QFont console(QStringLiteral("DejaVu Sans Mono"));
    console.setStyleHint(QFont::Monospace);
    console.setPixelSize(11);
    c.text5->setFont(console);
    c.text5->hide();
    c.text6 = Place(new QLineEdit(QStringLiteral("Text6"), client), QStringLiteral("Text6"),
                    TwipsRect(11880, 600, 1215, 285));
    c.text6->hide();
    c.list3 =
        Place(new QListWidget(client), QStringLiteral("List3"), TwipsRect(11880, 1080, 2415, 1200));
    c.list3->setSortingEnabled(false);  // kept in load order, which is name order
    c.list3->hide();
    // Covers the whole client area while hidden.
    c.picture2 = Place(new QLabel(client), QStringLiteral("Picture2"),
                       QRect(0, 0, kClientWidth, kClientHeight));
    c.picture2->hide();
}

// Info is an action placed on the menu bar itself, with no menu under it.
void BuildMenus(QMainWindow& window, Form1Controls& c) {
    QMenuBar* bar = window.menuBar();
    bar->setFont(SansFont(11));
    c.mnuFile = bar->addMenu(QStringLiteral("File"));
    c.mnuFile->setObjectName(QStringLiteral("MnuFile"));
    c.mnuOpenKissFile = c.mnuFile->addAction(QStringLiteral("Open KISS File"));
    c.mnuOpenKissFile->setObjectName(QStringLiteral("MnuOpenKISSFile"));
    c.mnuOpenServerLog = c.mnuFile->addAction(QStringLiteral("Open SatNOGS CSV"));
    c.mnuOpenServerLog->setObjectName(QStringLiteral("MnuOpenServerLog"));
    c.menuFileExit = c.mnuFile->addAction(QStringLiteral("Exit"));
    c.menuFileExit->setObjectName(QStringLiteral("MenuFileExit"));
    c.mnuSettings = bar->addMenu(QStringLiteral("TLM File"));
    c.mnuSettings->setObjectName(QStringLiteral("MnuSettings"));
    c.writeCsvFile = c.mnuSettings->addAction(QStringLiteral("Write CSV File"));
    c.writeCsvFile->setObjectName(QStringLiteral("WriteCSVFile"));
    c.writeTlmFile = c.mnuSettings->addAction(QStringLiteral("Write TLM File"));
    c.writeTlmFile->setObjectName(QStringLiteral("WriteTLMFile"));
    c.mnuInfo = bar->addAction(QStringLiteral("Info"));
    c.mnuInfo->setObjectName(QStringLiteral("MnuInfo"));
}

}  // namespace

// The family list gives a fallback when DejaVu Sans is missing. The size is set in pixels, not
// points.
QFont SansFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void SetLampColour(QFrame* lamp, const QColor& colour) {
    SetColours(lamp, colour, std::nullopt);
}

Form1Controls BuildForm1(QMainWindow& window) {
    Form1Controls c;
    window.setObjectName(QStringLiteral("Form1"));
    window.setWindowTitle(QStringLiteral("ORSEL Telemetry Decoder"));
    // There is no maximize button, matching the fixed size set below.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setFont(SansFont(11));

    c.central = new QWidget(&window);
    c.central->setObjectName(QStringLiteral("Form1Client"));
    c.central->setFixedSize(kClientWidth, kClientHeight);
    c.central->setAutoFillBackground(true);
    // The grey Base role propagates to the child widgets, so the value boxes are set white again
    // after all builders have run.
    SetColours(c.central, kWindowGrey, std::nullopt);
    window.setCentralWidget(c.central);

    BuildChannelGrid(c.central, c);
    BuildTopRow(c.central, c);
    BuildChartFrame(c.central, c);
    BuildBottomRow(c.central, c);
    BuildWorkElements(c.central, c);
    BuildMenus(window, c);

    // Value boxes keep white; everything else shows the window's grey.
    for (QLineEdit* box : c.valueBoxes) SetColours(box, Qt::white, std::nullopt);

    c.timer1 = new QTimer(&window);
    c.timer1->setObjectName(QStringLiteral("Timer1"));
    // One-second interval; the timer is not started here.
    c.timer1->setInterval(1000);

    // The window follows the size hint of the fixed-size client widget plus the menu bar, so it
    // cannot be resized.
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    return c;
}

}  // namespace orsel
