/*
 * Draws telemetry records with QCustomPlot. draw takes the series and the range; build turns one
 * value list per series into bars, impulse graphs or line graphs; applyRange then sets the key
 * range, fits the value axis, lays out the time labels and places the marker before a replot.
 * showRange rebuilds only when the view crosses the dense threshold, and it reads the values back
 * from the drawn series, not from the store. The chart keeps a pointer to the store until clear,
 * which restores the empty state that shows only the hint. Plottables are always ordered with the
 * series first and any limit marks after them, and seriesPlottables and valuesFromPlot rely on
 * that.
 */
#include "ui/chart/channel_chart.h"

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "export/csv_writer.h"
#include "ui/limits/level_colours.h"
#include "ui/number_text.h"
#include "ui/window_layout.h"

namespace orsel {

namespace {

// Pixel size of the tick labels. AutomaticStep measures its line height to space the labels.
constexpr int kTickFontPixels = 9;

QFont TickFont() {
    return SansFont(kTickFontPixels);
}

// Records between labels when the chart chooses: as many as fit across the axis, turned
// upright, without touching.
int AutomaticStep(int records, int axisPixels) {
    // Labels are turned upright, so each one takes the font's line height along the axis, plus 2
    // pixels of gap. With a line height of 12 the pitch is 14, so 740 pixels fit 52 labels, and
    // 1000 records give a step of ceil(1000 / 52) = 20.
    const int pitch = QFontMetrics(TickFont()).height() + 2;
    const int fitting = std::max(1, axisPixels / pitch);
    // Rounded up, so labels never come closer than the pitch. The result is at least 1, even for
    // zero records.
    return std::max(1, (records + fitting - 1) / fitting);
}

}  // namespace

// Units are compared exactly, so units that differ only in case count as different.
QString SharedUnit(std::span<const ChartSeries> series) {
    if (series.empty()) return {};
    const QString& unit = series.front().unit;
    for (const ChartSeries& s : series) {
        if (s.unit != unit) return {};
    }
    return unit;
}

// Three slots, one per possible series, indexed like kSeriesColours. build fills slot j for series
// j and empties the slots it does not use.
struct ChannelChart::SeriesPoints {
    std::array<QList<QCPGraphData>, 3> series;
    // The values' extremes over all records, for a chart that shows them all.
    std::optional<QCPRange> allValues;
};

// The marker, its layer and the hint are created here, and the other methods use them without
// checking for null.
ChannelChart::ChannelChart(QCustomPlot* plot)
    : m_plot(plot), m_points(std::make_unique<SeriesPoints>()) {
    setUpAxes();
}

ChannelChart::~ChannelChart() = default;

void ChannelChart::setUpAxes() {
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setPlottingHint(QCP::phCacheLabels, true);
    m_plot->xAxis->setTickLabelRotation(-90);
    m_plot->xAxis->setTickLabelFont(TickFont());
    m_plot->yAxis->setTickLabelFont(TickFont());
    m_plot->yAxis->setLabelFont(SansFont(10));
    m_plot->xAxis->setSubTicks(false);
    m_plot->xAxis->grid()->setVisible(false);
    m_plot->yAxis->grid()->setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    // Ticks and labels stay off until build turns them on, so a chart that was never drawn shows
    // no stray numbers.
    m_plot->xAxis->setTicks(false);
    m_plot->xAxis->setTickLabels(false);
    m_plot->yAxis->setTickLabels(false);

    // The legend sits in a row of its own above the chart, never over the data.
    QCPLegend* legend = m_plot->legend;
    legend->setVisible(false);
    legend->setFont(SansFont(10));
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setRowSpacing(0);
    legend->setColumnSpacing(12);
    legend->setIconSize(14, 8);
    legend->setMargins(QMargins(4, 2, 4, 0));
    // The new first row takes the legend out of the axis rect's inset layout. The tiny stretch
    // factor and the 20-pixel height cap keep that row only as tall as the legend.
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, legend);
    legend->setMaximumSize(QWIDGETSIZE_MAX, 20);
    m_plot->plotLayout()->setRowStretchFactor(0, 0.001);
    m_plot->plotLayout()->setRowSpacing(0);
    // Only the left and bottom margins follow the tick labels. The top margin stays 4, and the
    // right one stays 8 until keepRightClear widens it.
    m_plot->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
    m_plot->axisRect()->setMargins(QMargins(0, 4, 8, 0));

    // The marker has a layer of its own, so that moving it repaints nothing else.
    m_plot->addLayer(QStringLiteral("marker"), m_plot->layer(QStringLiteral("main")),
                     QCustomPlot::limAbove);
    m_markerLayer = m_plot->layer(QStringLiteral("marker"));
    // Buffered mode lets markRecord replot this layer alone, without redrawing the series.
    m_markerLayer->setMode(QCPLayer::lmBuffered);
    m_marker = new QCPItemStraightLine(m_plot);
    m_marker->setLayer(m_markerLayer);
    m_marker->setPen(QPen(kMarkerColour, 2));
    m_marker->setAntialiased(false);
    m_marker->setSelectable(false);
    m_marker->setVisible(false);

    m_hint = new QCPItemText(m_plot);
    // In the middle of the whole chart: an empty one lays out no axis rect to centre it in.
    m_hint->position->setType(QCPItemPosition::ptViewportRatio);
    m_hint->position->setCoords(0.5, 0.45);
    m_hint->setClipToAxisRect(false);
    m_hint->setPositionAlignment(Qt::AlignCenter);
    m_hint->setTextAlignment(Qt::AlignCenter);
    m_hint->setFont(SansFont(12));
    m_hint->setColor(QColor(110, 110, 110));
    m_hint->setSelectable(false);
    m_hint->setText(emptyHint());
    // The chart starts empty, with the hint shown and the axes and legend hidden.
    showEmpty(true);
}

QString ChannelChart::emptyHint() {
    return QStringLiteral(
        "Open a KISS log, a SatNOGS export or an archive from the File menu,\n"
        "or tick TCP client to receive frames live");
}

bool ChannelChart::showsHint() const {
    return m_hint->visible();
}

// An empty chart shows no axis stub, only the hint; a drawn one its axes and legend.
void ChannelChart::showEmpty(bool empty) {
    m_hint->setVisible(empty);
    m_plot->legend->setVisible(!empty);
    m_plot->xAxis->setVisible(!empty);
    m_plot->yAxis->setVisible(!empty);
    // Showing the chart only makes the axes and legend visible. build turns the ticks, labels and
    // unit back on after calling this.
    if (!empty) return;
    m_plot->xAxis->setTicks(false);
    m_plot->xAxis->setTickLabels(false);
    m_plot->yAxis->setTickLabels(false);
    m_plot->yAxis->setLabel({});
    m_marker->setVisible(false);
}

// Returns the chart to its constructed state: no plottables, limit lines, points, store, range,
// mark or labels, and a fresh ticker without the old times. With m_count at 0, showRange and
// recordAt do nothing until the next draw.
void ChannelChart::clear() {
    m_plot->clearPlottables();
    delete m_barsGroup;
    m_barsGroup = nullptr;
    for (QCPItemStraightLine* line : m_limitLines) m_plot->removeItem(line);
    m_limitLines.clear();
    for (auto& points : m_points->series) points = {};
    m_points->allValues.reset();
    // Dropped so that recordText no longer reads times from a store that was reset.
    m_store = nullptr;
    m_series.clear();
    m_count = 0;
    m_range = {};
    m_marked = 0;
    m_labelled.clear();
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    showEmpty(true);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

// Never less than the 8-pixel right margin set up at construction: 3 gives 8, and 40 gives 40.
void ChannelChart::keepRightClear(int pixels) {
    QMargins margins = m_plot->axisRect()->margins();
    margins.setRight(std::max(8, pixels));
    m_plot->axisRect()->setMargins(margins);
}

// The store must outlive this chart's pointer to it, up to the next clear or draw.
// applyRange(false) replots at once and leaves only the widget repaint for the event loop.
void ChannelChart::draw(const RecordStore& store, std::vector<ChartSeries> series, ChartKind kind,
                        std::optional<KeyRange> range) {
    // An empty series list draws nothing and leaves the previous chart untouched.
    if (store.empty() || series.empty()) return;
    m_store = &store;
    m_series = std::move(series);
    m_kind = kind;
    m_count = store.count();
    m_range = range ? Clamped(*range, m_count) : FullRange(m_count);
    // Density is judged on the records in view, not on all records.
    m_dense = denseFor(VisibleRecords(m_range, m_count));
    build(valuesFromStore());
    applyRange(false);
}

// A rebuild happens only when the chart switches between dense and not dense. Otherwise only the
// axis, labels and marker move. The replot is queued whole, so several range changes in one turn
// of the event loop cost one redraw.
void ChannelChart::showRange(KeyRange range) {
    if (m_count == 0) return;
    m_range = Clamped(range, m_count);
    const bool dense = denseFor(VisibleRecords(m_range, m_count));
    if (dense != m_dense) {
        m_dense = dense;
        build(valuesFromPlot());
    }
    applyRange(true);
}

// With an 800-pixel plot, 2 × 800 = 1600 bars fit. 600 records in view with 3 series make 1800, so
// the chart is dense. Widths under 200 count as 200, line charts are never dense, and the product
// is taken in long long so that a million records times the series cannot overflow an int.
bool ChannelChart::denseFor(RecordSpan visible) const {
    // Bars narrower than half a pixel are drawn per pixel column instead.
    const auto series = static_cast<int>(m_series.size());
    return m_kind == ChartKind::Bars &&
           static_cast<long long>(visible.count()) * series > 2 * std::max(200, m_plot->width());
}

// Builds one list of m_count values per series, with record k at index k - 1. Records for which
// the store gives no value stay 0.0. Assumes forEachValue only gives k from 1 to m_count.
std::vector<QVector<double>> ChannelChart::valuesFromStore() const {
    std::vector<QVector<double>> values;
    for (const ChartSeries& s : m_series) {
        QVector<double>& list = values.emplace_back(m_count);
        double* out = list.data();
        m_store->forEachValue(s.channel, [out](int k, double v) { out[k - 1] = v; });
    }
    return values;
}

// Reads only the series plottables, not the limit marks after them. Each list has as many values
// as its plottable has points, which build set to m_count.
std::vector<QVector<double>> ChannelChart::valuesFromPlot() const {
    std::vector<QVector<double>> values;
    for (int j = 0; j < seriesPlottables(); ++j) {
        const QCPPlottableInterface1D* data = m_plot->plottable(j)->interface1D();
        QVector<double>& list = values.emplace_back(data->dataCount());
        for (int i = 0; i < list.size(); ++i) list[i] = data->dataMainValue(i);
    }
    return values;
}

// Plottable j is series j, and the limit marks follow. The extremes found here let fitValues skip
// scanning every point when all records are in view.
void ChannelChart::build(const std::vector<QVector<double>>& values) {
    // Deleting the old series leaves m_points the only owner of its points again.
    m_plot->clearPlottables();
    delete m_barsGroup;
    m_barsGroup = nullptr;
    const auto series = static_cast<int>(values.size());
    const bool bars = m_kind == ChartKind::Bars && !m_dense;
    m_points->allValues.reset();
    for (const QVector<double>& list : values) {
        if (list.isEmpty()) continue;
        // Empty lists are skipped. The first non-empty list creates the range and each later list
        // widens it, so lists spanning 2..9 and -1..4 give -1..9.
        const auto [low, high] = std::minmax_element(list.begin(), list.end());
        QCPRange& all =
            m_points->allValues ? *m_points->allValues : m_points->allValues.emplace(*low, *high);
        all.expand(QCPRange(*low, *high));
    }
    QVector<double> keys;
    // Bars share the keys 1..m_count. Graphs write their keys into their own points below.
    if (bars) {
        keys.resize(m_count);
        for (int i = 0; i < m_count; ++i) keys[i] = i + 1;
    }
    // Only several bar series form a group, which sets them side by side with no gap within a
    // record.
    if (bars && series > 1) {
        m_barsGroup = new QCPBarsGroup(m_plot);
        m_barsGroup->setSpacingType(QCPBarsGroup::stAbsolute);
        m_barsGroup->setSpacing(0);
    }
    for (int j = 0; j < series; ++j) {
        const auto index = static_cast<std::size_t>(j);
        const QColor colour = kSeriesColours[j];
        const QString& name = index < m_series.size() ? m_series[index].name : QString();
        if (bars) {
            auto* plottable = new QCPBars(m_plot->xAxis, m_plot->yAxis);
            plottable->setAntialiased(false);
            plottable->setAntialiasedFill(false);
            plottable->setPen(QPen(colour, 0));  // cosmetic: bars thinner than a pixel still show
            plottable->setBrush(colour);
            // With three series each bar is 0.8 / 3 ≈ 0.27 wide, together 0.8 of the unit key
            // spacing, so records stay 0.2 apart.
            plottable->setWidth(0.8 / series);
            if (m_barsGroup) plottable->setBarsGroup(m_barsGroup);
            plottable->setData(keys, values[index], true);
            plottable->setName(name);
        } else {
            QCPGraph* graph = m_plot->addGraph();
            if (m_kind == ChartKind::Bars) {
                // More bars than pixels: each pixel column is drawn once, from zero to the
                // extremes of its bars, which looks the same and costs a pixel row's work.
                graph->setLineStyle(QCPGraph::lsImpulse);
                graph->setAntialiased(false);
            }
            graph->setPen(QPen(colour, 1));
            // Filled in place and shared with the graph: no copy of a million points.
            QList<QCPGraphData>& points = m_points->series[index];
            points.resize(values[index].size());
            QCPGraphData* point = points.data();
            const double* value = values[index].constData();
            for (qsizetype i = 0; i < points.size(); ++i) {
                point[i].key = static_cast<double>(i + 1);
                point[i].value = value[i];
            }
            // true: the keys were written in ascending order, so the container need not sort them.
            graph->data()->set(points, true);
            graph->setName(name);
        }
    }
    // Added after all series, so seriesPlottables still finds the series first.
    drawLimits(values, bars);
    // Series no longer drawn give their points back.
    for (std::size_t j = bars ? 0 : values.size(); j < m_points->series.size(); ++j) {
        m_points->series[j] = {};
    }
    showEmpty(false);
    m_plot->xAxis->setTicks(true);
    m_plot->xAxis->setTickLabels(true);
    m_plot->yAxis->setTickLabels(true);
    // The label is empty when the series' units differ.
    m_plot->yAxis->setLabel(SharedUnit(m_series));
}

// Capping at the series count leaves out the limit marks that follow the series. Before any draw,
// both counts are 0.
int ChannelChart::seriesPlottables() const {
    return std::min(m_plot->plottableCount(), static_cast<int>(m_series.size()));
}

// A single chart's limits: a dashed line each, and its out-of-limit bars drawn again over
// the series in the level's colour (after the series, so not counted among them).
void ChannelChart::drawLimits(const std::vector<QVector<double>>& values, bool bars) {
    for (QCPItemStraightLine* line : m_limitLines) m_plot->removeItem(line);
    m_limitLines.clear();
    // Group charts draw no limits. The old lines are removed first in every case.
    if (m_series.size() != 1 || values.size() != 1) return;
    // Indexed by channel number, so m_limits.channels must hold an entry for every channel charted
    // alone.
    const ChannelLimits& limits = m_limits.channels[static_cast<std::size_t>(m_series[0].channel)];
    for (const LimitLine& limit : LimitLinesOf(limits)) {
        auto* line = new QCPItemStraightLine(m_plot);
        line->setPen(QPen(LevelInk(limit.level), 1, Qt::DashLine));
        line->setSelectable(false);
        // A straight-line item runs endlessly through its two points, so two points at the same
        // value give a horizontal line across the chart.
        line->point1->setCoords(0, limit.value);
        line->point2->setCoords(1, limit.value);
        m_limitLines.push_back(line);
        // Widening the stored extremes keeps every limit line inside the value axis when all
        // records are in view.
        if (m_points->allValues) m_points->allValues->expand(limit.value);
    }
    if (m_kind != ChartKind::Bars || !limits.any()) return;
    // Each value has a single level, so a record is marked at most once, in yellow or in red.
    for (const Level level : {Level::Yellow, Level::Red}) {
        QVector<double> keys;
        QVector<double> beyond;
        for (qsizetype i = 0; i < values[0].size(); ++i) {
            if (limits.levelOf(values[0][i]) != level) continue;
            keys.push_back(static_cast<double>(i + 1));
            beyond.push_back(values[0][i]);
        }
        if (keys.isEmpty()) continue;
        const QColor ink = LevelInk(level);
        QCPAbstractPlottable* marks = nullptr;
        // Follows the series: overlay bars of the same 0.8 width when bars are drawn, impulse
        // lines when the chart is dense.
        if (bars) {
            auto* b = new QCPBars(m_plot->xAxis, m_plot->yAxis);
            b->setAntialiased(false);
            b->setWidth(0.8);
            b->setBrush(ink);
            b->setData(keys, beyond, true);
            marks = b;
        } else {
            QCPGraph* g = m_plot->addGraph();
            g->setLineStyle(QCPGraph::lsImpulse);
            g->setAntialiased(false);
            g->setData(keys, beyond, true);
            marks = g;
        }
        marks->setPen(QPen(ink, 0));
        // Left out of the legend, so the legend lists only the series.
        marks->removeFromLegend();
    }
}

// queued = true queues the whole replot for the next turn of the event loop. Otherwise the plot is
// replotted now and only the widget repaint waits.
void ChannelChart::applyRange(bool queued) {
    m_plot->xAxis->setRange(m_range.lower, m_range.upper);
    fitValues();
    setLabels(VisibleRecords(m_range, m_count));
    placeMarker();
    m_plot->replot(queued ? QCustomPlot::rpQueuedReplot : QCustomPlot::rpQueuedRefresh);
}

void ChannelChart::fitValues() {
    const bool fromZero = m_kind == ChartKind::Bars;
    const QCPRange keys(m_range.lower, m_range.upper);
    // All records in view: the extremes found while building (a pass of the plot's own
    // over a million points costs more than the rest of the redraw).
    bool found = showsAll() && m_points->allValues;
    QCPRange range = found ? *m_points->allValues : QCPRange();
    // A partial view asks every plottable, limit marks included, for its values within the keys in
    // view.
    for (int i = 0; !showsAll() && i < m_plot->plottableCount(); ++i) {
        bool ok = false;
        const QCPRange r = m_plot->plottable(i)->getValueRange(ok, QCP::sdBoth, keys);
        if (!ok) continue;
        range =
            found ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper)) : r;
        found = true;
    }
    // With no values at all, the range is 0..1.
    if (!found) range = QCPRange(0, 1);
    if (fromZero) range.expand(0.0);
    // A flat range takes its own magnitude as its span, at least 1. Lines all at 7 give a span of
    // 7, a pad of 0.35 and an axis of 6.65..7.35.
    const double span = range.size() > 0 ? range.size() : std::max(1.0, std::abs(range.upper));
    const double pad = span * 0.05;
    // Bars keep zero at the edge without padding. Values 3..10 grow to 0..10, the pad is 0.5, and
    // the axis runs 0..10.5.
    m_plot->yAxis->setRange(range.lower - (fromZero && range.lower >= 0 ? 0 : pad),
                            range.upper + (fromZero && range.upper <= 0 ? 0 : pad));
}

// The room for labels is the plot width less 60 pixels, at least 200. TimeLabels picks the records
// with that step, and their indices are kept for labelledPoints. A new ticker each time drops the
// labels of the previous view.
void ChannelChart::setLabels(RecordSpan visible) {
    const int automatic = AutomaticStep(visible.count(), std::max(200, m_plot->width() - 60));
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    m_labelled.clear();
    for (const AxisLabel& label : TimeLabels(*m_store, visible, automatic)) {
        m_labelled.push_back(label.record);
        ticker->addTick(label.record, EngineText(label.text));
    }
    m_plot->xAxis->setTicker(ticker);
}

// Marking the same record again does nothing. Otherwise only the marker layer is replotted.
void ChannelChart::markRecord(int record) {
    if (record == m_marked) return;
    m_marked = record;
    placeMarker();
    m_markerLayer->replot();
}

void ChannelChart::placeMarker() {
    // 0, or a record past the chart, hides the marker. So markRecord(0) removes it, and a mark
    // beyond the record count stays hidden.
    const bool shown = m_marked >= 1 && m_marked <= m_count;
    m_marker->setVisible(shown);
    if (!shown) return;
    m_marker->point1->setCoords(m_marked, 0);
    m_marker->point2->setCoords(m_marked, 1);
}

// Gives no record when nothing is drawn or the point lies outside the axis rect.
std::optional<int> ChannelChart::recordAt(QPoint pos) const {
    if (m_count == 0 || !m_plot->axisRect()->rect().contains(pos)) return std::nullopt;
    return RecordAt(m_plot->xAxis->pixelToCoord(pos.x()), m_count);
}

// Values come from the drawn series, where build put record k at data index k - 1. A series with
// fewer points than the record is skipped.
QString ChannelChart::recordText(int record) const {
    QString text = QStringLiteral("#%1").arg(record);
    if (m_store && m_store->contains(record)) {
        const std::string rxTime = RxTimeField(m_store->rxTime(record));
        // Every source stamps its records in UTC; some leave the zone unwritten.
        if (!rxTime.empty()) text += QLatin1Char('\n') + EngineText(rxTime);
        // A time without "UTC" gets " UTC" appended. A time that already contains it is left as it
        // is.
        if (!rxTime.empty() && rxTime.find("UTC") == std::string::npos) text += " UTC";
    }
    const QLocale locale;
    for (int j = 0; j < seriesPlottables(); ++j) {
        const QCPPlottableInterface1D* data = m_plot->plottable(j)->interface1D();
        if (record < 1 || record > data->dataCount()) continue;
        const auto index = static_cast<std::size_t>(j);
        const QString unit = index < m_series.size() ? m_series[index].unit : QString();
        text += QLatin1Char('\n') + m_plot->plottable(j)->name() + QStringLiteral(": ") +
                NumberText(data->dataMainValue(record - 1), locale);
        if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
    }
    return text;
}

}  // namespace orsel
