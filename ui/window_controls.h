#pragma once

#include <array>

#include "core/telemetry_record.h"
#include "ui/status_line.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QShortcut;
class QTimer;
class QWidget;
class QCustomPlot;

namespace orsel {

// The moves of the record browser from the keyboard, in the order of their keys: Left, Right,
// Page Up, Page Down, Home, End.
enum class BrowseStep { Previous, Next, PageBack, PageForward, First, Last };
inline constexpr std::size_t kBrowseSteps = 6;

// Every element of the main window, named by its role. BuildWindowLayout creates them (owned
// through Qt's parent chain) and gives each the objectName in the comment, by which tests
// and tools find it. Only the window's drawing code and its one place of connections use
// these; controllers get narrow interfaces instead.
struct WindowControls {
    QWidget* central = nullptr;  // "Form1Client": the fixed client area

    // The channel grid: 24 cells of channel button, value box and unit label.
    QButtonGroup* channelGroup = nullptr;                       // "Option1", ids 0..23
    std::array<QRadioButton*, kChannelCount> channelButtons{};  // "Option1_<i>"
    std::array<QLineEdit*, kChannelCount> valueBoxes{};         // "Text1_<i>"
    std::array<QLabel*, kChannelCount> unitLabels{};            // "Label1_<i>"

    QCheckBox* connectionToggle = nullptr;    // "Check5": "TCP client"
    QFrame* connectionLamp = nullptr;         // "Shape10"
    QLabel* connectionText = nullptr;         // "Label2"
    QLabel* frameText = nullptr;              // "Label5": text of the frame decoded last
    QLabel* obcTimeLabel = nullptr;           // "Label3"
    QLabel* rxTimeLabel = nullptr;            // "Label4"
    QGroupBox* chartFrame = nullptr;          // "Frame1"
    QCustomPlot* chart = nullptr;             // "MSChart1"
    QMenu* chartMenu = nullptr;               // "ChartMenu": the chart's context menu
    QAction* saveChartAction = nullptr;       // "SaveChartAs": "Save Chart As…"
    QAction* copyChartAction = nullptr;       // "CopyChart": "Copy Chart"
    QCheckBox* barsToggle = nullptr;          // "Check1": "B", bars when checked
    QPushButton* screenshotButton = nullptr;  // "Command1": "S"
    StatusLineEdit* statusLine = nullptr;     // "Text4"
    QLineEdit* navigationText = nullptr;      // "Text2": "#position / maximum"
    QScrollBar* recordBrowser = nullptr;      // "HScroll1"
    // The browser's keys anywhere in the window, indexed by BrowseStep.
    std::array<QShortcut*, kBrowseSteps> browseKeys{};

    // Outside the visible client area.
    QPlainTextEdit* console = nullptr;   // "Text5" (see ConsoleLog)
    QLabel* screenshotCanvas = nullptr;  // "Picture2": hidden

    QTimer* stateTimer = nullptr;  // "Timer1": one-second connection-state timer

    QMenu* fileMenu = nullptr;               // "MnuFile": "File"
    QAction* openKissFileAction = nullptr;   // "MnuOpenKISSFile"
    QAction* openServerLogAction = nullptr;  // "MnuOpenServerLog"
    QAction* goToAction = nullptr;           // "MnuGoTo": "Go To…", Ctrl+G
    QAction* limitsAction = nullptr;         // "MnuLimits": "Limits…", Ctrl+L
    QAction* exitAction = nullptr;           // "MenuFileExit"
    QMenu* tlmFileMenu = nullptr;            // "MnuSettings": "TLM File"
    QAction* writeCsvAction = nullptr;       // "WriteCSVFile"
    QAction* writeTlmAction = nullptr;       // "WriteTLMFile"
    QAction* infoAction = nullptr;           // "MnuInfo": a command on the menu bar itself
};

}  // namespace orsel
