#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>

#include "chart/record_range.h"
#include "core/telemetry_record.h"
#include "limits/limits_file.h"
#include "ui/status_line.h"

namespace orsel {

// What the main window shows and remembers, as plain data: the single source of truth.
// User actions change it through WindowModel, one repaint a turn puts it on the widgets and
// the chart, and nothing is read back from a widget to decide anything.
struct ViewState {
    // The record browser: a position in 1..browserMaximum, the record count. Without records
    // there is nothing to browse: the browser is disabled and its text empty. A lower maximum
    // pulls the position down with it.
    int browserPosition = 1;
    int browserMaximum = 0;
    // "#position / maximum" (with " (full)" once the store is full), or a bare progress number
    // while loading; empty without records.
    QString navigationText;

    // The chart the user chose: live frames and new records redraw this choice as it is.
    int selectedChannel = 0;  // the channel chosen last
    bool chartGroup = false;  // its whole group is charted (a click with Shift or the right button)
    int markedChannel = -1;   // the channel button shown marked; -1 for none
    bool bars = true;         // "B": charts drawn as bars
    bool chartShown = false;  // a chart was chosen since the records came
    // The stretch of records in view; none while all records are, so that it grows with them.
    std::optional<KeyRange> chartRange;

    // The value boxes (the user may edit them: the TLM report writes what they show) and the
    // two time stamps of the record on display.
    std::array<QString, kChannelCount> valueTexts;
    std::array<Level, kChannelCount> valueLevels{};  // by the limits: the boxes' colours
    int shownRecord = 0;  // the record in the boxes, marked on the chart; 0 for none
    QString obcTimeText;
    QString rxTimeText;

    std::string frameText;  // text of the frame decoded last (Latin-1), kept as it came

    QString statusText;  // the status line
    StatusLevel statusLevel = StatusLevel::Info;
    QString connectionText;
    QString lastHeardText;  // "last frame 12 s ago" while the TCP client is ticked
    QString connectionTip;  // how sharing frames stands; empty when it is not set up
    QColor lampColour{192, 192, 192};
    bool screenshotButtonShown = true;

    QString lastOpenedPath;  // input file loaded last; empty until a file is opened
    bool loading = false;    // files are loading: opening and exporting wait
    QString loadedFile;      // the file opened last by an open command (the title names it)
    QStringList fileList;    // input files of the last confirmed selection, in load order
};

}  // namespace orsel
