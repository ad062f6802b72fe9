#pragma once

#include <array>

#include "core/telemetry_record.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;
class QWidget;
class QCustomPlot;

namespace orsel {

// Every named element of the main window. The window builds them (BuildForm1) and owns
// them through Qt's parent chain; controllers get this struct and connect to what they
// need. Each widget's objectName is the name the field comment gives.
struct Form1Controls {
    QWidget* central = nullptr;

    // The channel grid: 24 cells of channel button, value box and unit label.
    QButtonGroup* option1 = nullptr;                            // "Option1", ids 0..23
    std::array<QRadioButton*, kChannelCount> channelButtons{};  // "Option1_<i>"
    std::array<QLineEdit*, kChannelCount> valueBoxes{};         // "Text1_<i>"
    std::array<QLabel*, kChannelCount> unitLabels{};            // "Label1_<i>"

    QCheckBox* check5 = nullptr;      // "Check5": "TCP client"
    QFrame* shape10 = nullptr;        // "Shape10": connection lamp
    QLabel* label2 = nullptr;         // "Label2": connection text
    QLabel* label5 = nullptr;         // "Label5": text of the frame decoded last
    QLabel* label3 = nullptr;         // "Label3": OBC time stamp
    QLabel* label4 = nullptr;         // "Label4": RX time stamp
    QGroupBox* frame1 = nullptr;      // "Frame1": chart frame
    QCustomPlot* chart = nullptr;     // "MSChart1"
    QCheckBox* check1 = nullptr;      // "Check1": "B", bars when checked
    QPushButton* command1 = nullptr;  // "Command1": "S", screenshot
    QLineEdit* text4 = nullptr;       // "Text4": status line
    QLineEdit* text2 = nullptr;       // "Text2": navigation text
    QScrollBar* hscroll1 = nullptr;   // "HScroll1": record browser

    // Work elements outside the visible client area.
    QPlainTextEdit* text5 = nullptr;  // "Text5": console (see ConsoleLog)
    QLineEdit* text6 = nullptr;       // "Text6": frame text on its way to Label5
    QListWidget* list3 = nullptr;     // "List3": input files of the last confirmed selection
    QLabel* picture2 = nullptr;       // "Picture2": screenshot canvas, hidden

    QTimer* timer1 = nullptr;  // "Timer1": one-second connection-state timer

    QMenu* mnuFile = nullptr;             // "MnuFile": "File"
    QAction* mnuOpenKissFile = nullptr;   // "MnuOpenKISSFile"
    QAction* mnuOpenServerLog = nullptr;  // "MnuOpenServerLog"
    QAction* menuFileExit = nullptr;      // "MenuFileExit"
    QMenu* mnuSettings = nullptr;         // "MnuSettings": "TLM File"
    QAction* writeCsvFile = nullptr;      // "WriteCSVFile"
    QAction* writeTlmFile = nullptr;      // "WriteTLMFile"
    QAction* mnuInfo = nullptr;           // "MnuInfo": a command on the menu bar itself
};

}  // namespace orsel
