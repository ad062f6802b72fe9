#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "chart/record_range.h"
#include "chart/time_labels.h"
#include "core/record_store.h"
#include "limits/limits_file.h"

class QCustomPlot;
class QCPBarsGroup;
class QCPItemStraightLine;
class QCPItemText;
class QCPLayer;

namespace orsel {

enum class ChartKind { Bars, Lines };

// Colours of the series of a group chart, in series order.
inline const QColor kSeriesColours[3] = {{70, 130, 180}, {34, 139, 34}, {176, 48, 96}};
// The line that marks the record on display: orange, apart from every series colour and
// from the white ground, so it shows on bars and on lines.
inline const QColor kMarkerColour{255, 140, 0};

// One series of a chart: a channel with its caption and unit.
struct ChartSeries {
    int channel = 0;
    QString name;
    QString unit;
};

// The unit of a chart's value axis: the one all its series share, otherwise none.
[[nodiscard]] QString SharedUnit(std::span<const ChartSeries> series);

// The chart inside the chart frame: one point per record, one series per channel, showing
// all records or a stretch of them. The value axis fits the records in view and the time
// labels are those of the records in view.
class ChannelChart {
  public:
    explicit ChannelChart(QCustomPlot* plot);
    ~ChannelChart();

    // Leaves `pixels` at the right of the plot free of the axis and its labels (where the "B"
    // box sits over the chart).
    void keepRightClear(int pixels);
    // Draws the series over all records of the store, with `range` in view (kept inside
    // the records), or all of them. Nothing happens for an empty store. Single series are
    // drawn in the first series colour.
    void draw(const RecordStore& store, std::vector<ChartSeries> series, ChartKind kind,
              std::optional<KeyRange> range = std::nullopt);
    // Shows the records of a key range (kept inside the records), drawn at the next turn
    // of the event loop.
    void showRange(KeyRange range);
    // Forgets the records drawn (their store was emptied): no series, times, legend nor
    // axes, only the hint how to begin, as at the start.
    void clear();
    // The hint an empty chart shows in place of its axes.
    [[nodiscard]] static QString emptyHint();
    [[nodiscard]] bool showsHint() const;

    [[nodiscard]] KeyRange range() const { return m_range; }
    [[nodiscard]] bool showsAll() const { return ShowsAll(m_range, m_count); }
    // Records in the chart; 0 before the first chart.
    [[nodiscard]] int recordCount() const { return m_count; }
    [[nodiscard]] ChartKind kind() const { return m_kind; }
    [[nodiscard]] QCustomPlot* plot() const { return m_plot; }
    [[nodiscard]] const std::vector<ChartSeries>& series() const { return m_series; }
    // Records (1-based) that carry an axis label in the current chart.
    [[nodiscard]] const std::vector<int>& labelledPoints() const { return m_labelled; }

    // The limits a single chart draws: dashed lines in their colours, and bars beyond a
    // limit in its colour. Used from the next chart drawn.
    void setLimits(const LimitSet& limits) { m_limits = limits; }

    // A thin vertical line at a record (the one the value boxes show); 0 for none.
    void markRecord(int record);
    [[nodiscard]] int markedRecord() const { return m_marked; }

    // The record drawn under a point of the plot widget, inside the plot area.
    [[nodiscard]] std::optional<int> recordAt(QPoint pos) const;
    // "#k", the reception time and the value of each series with its unit, one a line.
    [[nodiscard]] QString recordText(int record) const;

  private:
    void setUpAxes();
    void showEmpty(bool empty);
    // Creates the plottables from one value list per series.
    void build(const std::vector<QVector<double>>& values);
    [[nodiscard]] std::vector<QVector<double>> valuesFromStore() const;
    [[nodiscard]] std::vector<QVector<double>> valuesFromPlot() const;
    [[nodiscard]] bool denseFor(RecordSpan visible) const;
    void applyRange(bool queued);
    void fitValues();
    void setLabels(RecordSpan visible);
    void placeMarker();
    void drawLimits(const std::vector<QVector<double>>& values, bool bars);
    [[nodiscard]] int seriesPlottables() const;  // the plottables of the series themselves

    QCustomPlot* m_plot;
    QCPBarsGroup* m_barsGroup = nullptr;
    QCPLayer* m_markerLayer = nullptr;
    QCPItemStraightLine* m_marker = nullptr;
    QCPItemText* m_hint = nullptr;
    const RecordStore* m_store = nullptr;
    std::vector<ChartSeries> m_series;
    ChartKind m_kind = ChartKind::Bars;
    int m_count = 0;
    KeyRange m_range;
    bool m_dense = false;  // bars drawn as one line per pixel column
    int m_marked = 0;
    std::vector<int> m_labelled;
    LimitSet m_limits;
    std::vector<QCPItemStraightLine*> m_limitLines;
    // The points of each drawn graph, shared with it and filled again in place by the next
    // build: a chart of a million records costs no new allocation per redraw.
    struct SeriesPoints;
    std::unique_ptr<SeriesPoints> m_points;
};

}  // namespace orsel
