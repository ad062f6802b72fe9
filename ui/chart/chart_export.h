#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCustomPlot;

namespace orsel {

enum class ChartImageFormat { Png, Svg, Pdf };

// Filters of the "Save Chart As…" dialog, in the order of ChartImageFormat.
[[nodiscard]] QStringList ChartFileFilters();

struct ChartFile {
    QString path;
    ChartImageFormat format = ChartImageFormat::Png;
};

// The file for a path chosen in the dialog: the format its suffix names, otherwise the
// chosen filter's, whose suffix is then added.
[[nodiscard]] ChartFile ChartFileFor(const QString& chosenPath, int filterIndex);

// The dialog's first proposal: a PNG in the folder of the file opened last (the home
// folder when there is none), named after that file and the chart's series, e.g.
// "pass150_Acc_X_Axis+Acc_Y_Axis+Acc_Z_Axis.png".
[[nodiscard]] QString SuggestedChartPath(const QString& lastOpenedPath,
                                         const QStringList& seriesNames);

// Writes the chart as shown, at the size of its widget, replacing the file only once the
// whole picture is written. The reason when it could not be saved.
[[nodiscard]] std::optional<QString> SaveChart(QCustomPlot& plot, const ChartFile& file);

// The chart as shown, as an image on the clipboard.
void CopyChart(QCustomPlot& plot);

}  // namespace orsel
