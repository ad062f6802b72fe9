/*
 * Draws chosen channels of a record store on a QCustomPlot as bars or lines, one series per
 * channel plotted against record number, with a legend row above the chart and time-of-day tick
 * labels. The constructor calls setUpAxes() once, which hides ticks and labels until draw() has
 * data. draw() rebuilds every plottable and then calls setValueRange(), which reads the
 * plottables, and setLabels(), which reads the store. Bars too dense for the plot's width are
 * drawn as impulse graphs.
 */
#include "ui/channel_chart.h"

#include <qcustomplot.h>
#include <cmath>

#include "ui/form1_layout.h"
#include "ui/number_text.h"

namespace orsel {

namespace {

constexpr int kTickFontPixels = 9;

QFont TickFont() {
    return SansFont(kTickFontPixels);
}

// Points between labels when the chart chooses: as many as fit across the axis, turned
// upright, without touching.
int AutomaticStep(int points, int axisPixels) {
    // Labels are turned upright, so each takes a font height plus 2 pixels along the axis.
    const int pitch = QFontMetrics(TickFont()).height() + 2;
    const int fitting = std::max(1, axisPixels / pitch);
    // Rounds up: with 1000 points, 390 pixels and a pitch of 13, 30 labels fit and the step is 34.
    return std::max(1, (points + fitting - 1) / fitting);
}

}  // namespace

int LabelStep(int points) {
    // 0 leaves the step to AutomaticStep.
    if (points <= 100) return 0;
    // Round half to even: points / 50 is an exact half only when points % 50 == 25.
    const int whole = points / 50;
    const int rest = points % 50;
    // 175 gives 3 with a rest of 25 and an odd 3, so 4. 125 gives 2 with a rest of 25 and an even
    // 2, so 2. 180 gives 4.
    if (rest > 25 || (rest == 25 && whole % 2 == 1)) return whole + 1;
    return whole;
}

QString TimeOfDayLabel(std::string_view rxTime) {
    // Takes the 8 characters after the first 11. A text of 11 characters or fewer gives no label.
    if (rxTime.size() <= 11) return {};
    return EngineText(rxTime.substr(11, 8));
}

ChannelChart::ChannelChart(QCustomPlot* plot) : m_plot(plot) {
    setUpAxes();
}

void ChannelChart::setUpAxes() {
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setPlottingHint(QCP::phCacheLabels, true);
    m_plot->xAxis->setTickLabelRotation(-90);
    m_plot->xAxis->setTickLabelFont(TickFont());
    m_plot->yAxis->setTickLabelFont(TickFont());
    m_plot->xAxis->setSubTicks(false);
    m_plot->xAxis->grid()->setVisible(false);
    m_plot->yAxis->grid()->setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    // Ticks and labels stay hidden until draw() has data.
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
    // Inserting row 0 moves the axis rect down to row 1, so the legend gets a row of its own.
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, legend);
    legend->setMaximumSize(QWIDGETSIZE_MAX, 20);
    // A tiny stretch leaves almost all the height to the axis rect.
    m_plot->plotLayout()->setRowStretchFactor(0, 0.001);
    m_plot->plotLayout()->setRowSpacing(0);
    // Only the left and bottom margins follow the tick labels. The top and right are fixed.
    m_plot->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
    m_plot->axisRect()->setMargins(QMargins(0, 4, 8, 0));
}

void ChannelChart::draw(const RecordStore& store, std::span<const int> channels,
                        const QStringList& names, ChartKind kind) {
    const int points = store.count();
    // With no records or no channels, whatever was drawn before stays.
    if (points == 0 || channels.empty()) return;
    m_kind = kind;
    m_plot->clearPlottables();
    // The old group is deleted with the old bars and made again only when it is needed.
    delete m_barsGroup;
    m_barsGroup = nullptr;

    const auto series = static_cast<int>(channels.size());
    // Bars narrower than half a pixel are drawn per pixel column instead.
    const bool dense = points * series > 2 * std::max(200, m_plot->width());
    QVector<double> keys(points);
    // Keys are record numbers from 1, the same numbers setLabels() passes to store.at().
    for (int i = 0; i < points; ++i) keys[i] = i + 1;
    // A group with zero spacing sets several series' bars side by side in each slot.
    if (kind == ChartKind::Bars && !dense && series > 1) {
        m_barsGroup = new QCPBarsGroup(m_plot);
        m_barsGroup->setSpacingType(QCPBarsGroup::stAbsolute);
        m_barsGroup->setSpacing(0);
    }
    const auto& records = store.records();
    for (int j = 0; j < series; ++j) {
        const auto channel = static_cast<std::size_t>(channels[static_cast<std::size_t>(j)]);
        QVector<double> values(points);
        for (int i = 0; i < points; ++i)
            values[i] = records[static_cast<std::size_t>(i)].values[channel];
        const QColor colour = kSeriesColours[j];
        // Series beyond the names given stay unnamed.
        const QString name = j < names.size() ? names.at(j) : QString();
        if (kind == ChartKind::Bars && !dense) {
            auto* bars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
            bars->setAntialiased(false);
            bars->setAntialiasedFill(false);
            bars->setPen(QPen(colour, 0));  // cosmetic: bars thinner than a pixel still show
            bars->setBrush(colour);
            // The series share 0.8 of each record's slot.
            bars->setWidth(0.8 / series);
            if (m_barsGroup) bars->setBarsGroup(m_barsGroup);
            bars->setData(keys, values, true);
            bars->setName(name);
        } else {
            QCPGraph* graph = m_plot->addGraph();
            if (kind == ChartKind::Bars) {
                // More bars than pixels: each pixel column is drawn once, from zero to the
                // extremes of its bars, which looks the same and costs a pixel row's work.
                graph->setLineStyle(QCPGraph::lsImpulse);
                graph->setAntialiased(false);
            }
            graph->setPen(QPen(colour, 1));
            graph->setData(keys, values, true);
            graph->setName(name);
        }
    }
    m_plot->legend->setVisible(true);
    m_plot->xAxis->setTicks(true);
    m_plot->xAxis->setTickLabels(true);
    m_plot->yAxis->setTickLabels(true);
    // Half a slot of margin at either end.
    m_plot->xAxis->setRange(0.5, points + 0.5);
    setValueRange(kind == ChartKind::Bars);
    setLabels(store);
    m_plot->replot(QCustomPlot::rpQueuedRefresh);
}

void ChannelChart::setValueRange(bool fromZero) {
    bool found = false;
    QCPRange range;
    for (int i = 0; i < m_plot->plottableCount(); ++i) {
        bool ok = false;
        const QCPRange r = m_plot->plottable(i)->getValueRange(ok);
        if (!ok) continue;
        range =
            found ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper)) : r;
        found = true;
    }
    if (!found) range = QCPRange(0, 1);
    if (fromZero) range.expand(0.0);
    // A flat range is padded from its magnitude, at least 1: all values at 50 give a pad of 2.5,
    // all at 0 a pad of 0.05.
    const double span = range.size() > 0 ? range.size() : std::max(1.0, std::abs(range.upper));
    const double pad = span * 0.05;
    // Bars from zero get no padding past the zero baseline when every value lies on one side of
    // it.
    m_plot->yAxis->setRange(range.lower - (fromZero && range.lower >= 0 ? 0 : pad),
                            range.upper + (fromZero && range.upper <= 0 ? 0 : pad));
}

void ChannelChart::setLabels(const RecordStore& store) {
    const int points = store.count();
    int step = LabelStep(points);
    // The automatic step measures the plot width less 60 pixels, and never less than 200 pixels.
    if (step == 0) step = AutomaticStep(points, std::max(200, m_plot->width() - 60));
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    m_labelled.clear();
    // Labels go at records 1, 1 + step, and so on, and m_labelled keeps which records carry one.
    for (int i = 1; i <= points; i += step) {
        m_labelled.push_back(i);
        ticker->addTick(i, TimeOfDayLabel(store.at(i).rxTime));
    }
    m_plot->xAxis->setTicker(ticker);
}

}  // namespace orsel
