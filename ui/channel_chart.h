#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

#include "core/record_store.h"

class QCustomPlot;
class QCPBarsGroup;

namespace orsel {

enum class ChartKind { Bars, Lines };

// Colours of the series of a group chart, in series order.
inline const QColor kSeriesColours[3] = {{70, 130, 180}, {34, 139, 34}, {176, 48, 96}};

// Points between two axis labels: 0 (the chart chooses) up to 100 points, otherwise
// points / 50 rounded to the nearest integer, an exact half going to the even one.
[[nodiscard]] int LabelStep(int points);

// Characters 12 to 19 of a reception time: its time of day ("13:05:09").
[[nodiscard]] QString TimeOfDayLabel(std::string_view rxTime);

// The chart inside the chart frame: one point per record, one series per channel.
class ChannelChart {
  public:
    explicit ChannelChart(QCustomPlot* plot);

    // Draws the channels over records 1..count as series named `names`, of the given kind.
    // Single series are drawn in the first series colour. Nothing happens for an empty store.
    void draw(const RecordStore& store, std::span<const int> channels, const QStringList& names,
              ChartKind kind);

    [[nodiscard]] ChartKind kind() const { return m_kind; }
    // Record indices (1-based) that carry an axis label in the current chart.
    [[nodiscard]] const std::vector<int>& labelledPoints() const { return m_labelled; }

  private:
    void setUpAxes();
    void setLabels(const RecordStore& store);
    void setValueRange(bool fromZero);

    QCustomPlot* m_plot;
    QCPBarsGroup* m_barsGroup = nullptr;
    ChartKind m_kind = ChartKind::Bars;
    std::vector<int> m_labelled;
};

}  // namespace orsel
