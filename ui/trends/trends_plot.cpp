#include "ui/trends/trends_plot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/time_labels.h"
#include "core/channel_catalogue.h"

namespace orsel {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

double Seconds(UtcMillis ms) {
    return static_cast<double>(ms) / 1000.0;
}

// The time axis's ticks and labels by the charts' one rule (chart/time_labels), as many
// as fit: no two neighbouring labels closer than the width of "00" in pixels.
class TimeAxisTicker : public QCPAxisTicker {
  public:
    TimeAxisTicker(const QFont& font, int pixels) : m_font(font), m_pixels(std::max(1, pixels)) {}
    void generate(const QCPRange& range, const QLocale& /*locale*/, QChar /*formatChar*/,
                  int /*precision*/, QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override {
        ticks.clear();
        if (subTicks) subTicks->clear();
        if (tickLabels) tickLabels->clear();
        const auto from = static_cast<UtcMillis>(std::ceil(range.lower * 1000.0));
        const auto to = static_cast<UtcMillis>(std::floor(range.upper * 1000.0));
        const QFontMetrics font(m_font);
        const int space = font.horizontalAdvance(QStringLiteral("00"));
        const double perMilli = m_pixels / std::max(1.0, range.size() * 1000.0);
        std::vector<TimeTick> fitting;
        // The shortest label ("00:00") bounds how many there can be.
        for (int most = m_pixels / (font.horizontalAdvance(QStringLiteral("00:00")) + space);
             most >= 1; --most) {
            fitting = TimeTicks(from, to, most + 1);
            bool fits = true;
            for (std::size_t i = 1; i < fitting.size() && fits; ++i) {
                const double apart =
                    static_cast<double>(fitting[i].at - fitting[i - 1].at) * perMilli;
                const int widths =
                    font.horizontalAdvance(QString::fromStdString(fitting[i].text)) +
                    font.horizontalAdvance(QString::fromStdString(fitting[i - 1].text));
                fits = apart >= widths / 2.0 + space;
            }
            if (fits) break;
        }
        for (const TimeTick& t : fitting) {
            ticks << Seconds(t.at);
            if (tickLabels) *tickLabels << QString::fromStdString(t.text);
        }
    }

  private:
    QFont m_font;
    int m_pixels;
};

// The words beside a legend: as high as the legend's row, which a text element would
// otherwise cap at one line of its own.
class LegendNote : public QCPTextElement {
  public:
    using QCPTextElement::QCPTextElement;
    [[nodiscard]] QSize maximumOuterSizeHint() const override {
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    }
};

// Values drawn in a pane, to fit its value axis.
struct Extent {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (std::isnan(v)) return;
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

}  // namespace

namespace {
// Colours told apart at a glance (at least 30 apart in CIELAB) and legible as thin lines
// on the panes (contrast of at least 4:1 against white).
const QColor kPalette[] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xd6, 0x27, 0x28),
                           QColor(0x2a, 0x8c, 0x2a), QColor(0x8e, 0x44, 0xad),
                           QColor(0xc1, 0x5a, 0x00), QColor(0x00, 0x83, 0x8f),
                           QColor(0x40, 0x40, 0x40), QColor(0x8c, 0x56, 0x4b),
                           QColor(0xc2, 0x18, 0x5b), QColor(0x7a, 0x7a, 0x00)};
constexpr std::size_t kPaletteSize = std::size(kPalette);
const Qt::PenStyle kPassStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
static_assert(kPaletteSize * std::size(kPassStyles) == kDistinctPasses);
}  // namespace

QColor TrendColour(int channel) {
    // Channels of one unit share a pane: the k-th channel of its unit takes the k-th colour,
    // so no two in a pane look alike (a unit has at most 7).
    int k = 0;
    for (int c = 0; c < channel; ++c) k += kChannels[c].unit == kChannels[channel].unit ? 1 : 0;
    return kPalette[static_cast<std::size_t>(k) % kPaletteSize];
}

QColor PassColour(std::size_t pass) {
    return kPalette[pass % kPaletteSize];
}

Qt::PenStyle PassLineStyle(std::size_t pass) {
    return kPassStyles[pass / kPaletteSize % std::size(kPassStyles)];
}

TrendsPlot::TrendsPlot(QCustomPlot& plot, QObject* parent) : QObject(parent), m_plot(plot) {
    m_plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot.setNoAntialiasingOnDrag(true);
    m_plot.setBackground(kPaneBackground);
    // Each pane's legend lists its own channels, not every graph of the plot.
    m_plot.setAutoAddPlottableToLegend(false);
}

void TrendsPlot::setChannels(const std::vector<int>& channels) {
    m_panes.clear();
    for (const int c : channels) {
        const QString unit = QString::fromUtf8(kChannels[c].unit.data(),
                                               static_cast<qsizetype>(kChannels[c].unit.size()));
        auto pane = std::find_if(m_panes.begin(), m_panes.end(),
                                 [&](const Pane& p) { return p.unit == unit; });
        if (pane == m_panes.end()) pane = m_panes.insert(m_panes.end(), Pane{unit, {}});
        pane->channels.push_back(c);
    }
    m_plot.clearGraphs();
    m_plot.clearItems();
    m_plot.plotLayout()->clear();
    m_rects.clear();
    m_cursors.clear();
    m_legends.clear();
    m_legendNotes.clear();
    auto* margins = new QCPMarginGroup(&m_plot);
    for (std::size_t i = 0; i < std::max<std::size_t>(m_panes.size(), 1); ++i) {
        // Above each pane, its legend at the left: outside the pane, it hides no value.
        auto* legendRow = new QCPLayoutGrid;
        m_plot.plotLayout()->addElement(static_cast<int>(2 * i), 0, legendRow);
        m_plot.plotLayout()->setRowStretchFactor(static_cast<int>(2 * i), 0.001);
        auto* legend = new QCPLegend;
        legendRow->addElement(0, 0, legend);
        // Beside the legend, what it leaves out.
        auto* note = new LegendNote(&m_plot);
        note->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
        legendRow->addElement(0, 1, note);
        legendRow->setColumnStretchFactors({0.001, 1});
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setWrap(8);
        legend->setBorderPen(Qt::NoPen);
        legend->setMargins(QMargins(7, 2, 7, 0));
        legend->setVisible(false);
        auto* rect = new QCPAxisRect(&m_plot);
        // Low enough that five panes fit the window's default size without squeezing the
        // legends (the default minimum is 50 pixels).
        rect->setMinimumSize(50, 30);
        m_plot.plotLayout()->addElement(static_cast<int>(2 * i + 1), 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        if (i < m_panes.size()) rect->axis(QCPAxis::atLeft)->setLabel(m_panes[i].unit);
        QCPAxis* time = rect->axis(QCPAxis::atBottom);
        connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, rect](const QCPRange& range) {
                    if (m_setting) return;
                    syncAxes(rect);
                    emit rangeMoved(range.lower * 1000.0, range.upper * 1000.0);
                });
        auto* cursor = new QCPItemStraightLine(&m_plot);
        cursor->setClipAxisRect(rect);
        cursor->point1->setAxes(time, rect->axis(QCPAxis::atLeft));
        cursor->point2->setAxes(time, rect->axis(QCPAxis::atLeft));
        cursor->setPen(QPen(QColor(80, 80, 80), 1, Qt::DashLine));
        cursor->setVisible(false);
        m_rects.push_back(rect);
        m_cursors.push_back(cursor);
        m_legends.push_back(legend);
        m_legendNotes.push_back(note);
    }
    m_empty = new QCPItemText(&m_plot);
    m_empty->setClipToAxisRect(false);
    m_empty->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_empty->position->setAxisRect(m_rects.front());
    m_empty->position->setCoords(0.5, 0.5);
    m_empty->setText(QStringLiteral("No records with a reception time"));
    m_empty->setVisible(false);
    // Lays the new panes out, so their widths are known to the next draw.
    m_plot.replot();
}

QString TrendsPlot::legendNote(std::size_t pane) const {
    // Only words drawn count: an element on no layer is never drawn.
    const QCPTextElement* note = m_legendNotes[pane];
    return note->layer() && note->realVisibility() ? note->text() : QString();
}

void TrendsPlot::setHorizontalLines(const QString& unit, std::vector<HorizontalLine> lines) {
    m_lines[unit] = std::move(lines);
}

void TrendsPlot::syncAxes(QCPAxisRect* source) {
    const QCPRange range = source->axis(QCPAxis::atBottom)->range();
    m_setting = true;
    for (QCPAxisRect* rect : m_rects) rect->axis(QCPAxis::atBottom)->setRange(range);
    m_setting = false;
}

void TrendsPlot::setCursor(std::optional<UtcMillis> at) {
    for (QCPItemStraightLine* cursor : m_cursors) {
        cursor->setVisible(at.has_value());
        if (at) {
            cursor->point1->setCoords(Seconds(*at), 0);
            cursor->point2->setCoords(Seconds(*at), 1);
        }
    }
    m_plot.replot(QCustomPlot::rpQueuedReplot);
}

void TrendsPlot::draw(TrendData& data, UtcMillis from, UtcMillis to, UtcMillis gap, bool overlay,
                      const std::vector<Pass>& passes, const std::vector<std::size_t>& shown) {
    // Graphs, their legend entries and the extra lines are made again; the cursors stay.
    for (QCPLegend* legend : m_legends) legend->clearItems();
    for (QCPTextElement* note : m_legendNotes) note->setText(QString());
    for (QCPLegend* legend : m_legends) legend->setWrap(8);  // a unit has at most 7 channels
    m_plot.clearGraphs();
    m_bands.clear();
    for (int i = m_plot.itemCount() - 1; i >= 0; --i) {
        auto* line = qobject_cast<QCPItemStraightLine*>(m_plot.item(i));
        if (line && std::find(m_cursors.begin(), m_cursors.end(), line) == m_cursors.end())
            m_plot.removeItem(line);
    }
    // Without a record there is no time to show: words instead of an axis from 1970.
    const bool empty = data.timeline().empty();
    m_empty->setVisible(empty);
    m_setting = true;
    for (std::size_t p = 0; p < m_rects.size(); ++p) {
        QCPAxisRect* rect = m_rects[p];
        QCPAxis* time = rect->axis(QCPAxis::atBottom);
        const bool last = p + 1 == m_rects.size();
        for (QCPAxis* axis : {time, rect->axis(QCPAxis::atLeft)}) {
            axis->setTicks(!empty);
            axis->grid()->setVisible(!empty);
        }
        rect->axis(QCPAxis::atLeft)->setTickLabels(!empty);
        if (empty) {
            time->setTickLabels(false);
            time->setLabel(QString());
            m_legends[p]->setVisible(false);
            continue;
        }
        if (overlay) {
            time->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
            time->setLabel(last ? QStringLiteral("seconds since the pass's first record")
                                : QString());
        } else {
            QSharedPointer<QCPAxisTicker> ticker(
                new TimeAxisTicker(time->tickLabelFont(), rect->width()));
            time->setTicker(ticker);
            time->setRange(Seconds(from), Seconds(to));
            // The date is always in view: the axis names the day of the left edge.
            time->setLabel(last ? QStringLiteral("UTC, from ") +
                                      QString::fromStdString(IsoMillisText(from)).left(10)
                                : QString());
        }
        time->setTickLabels(last);
        // Value labels two and a half lines apart at least, however low the pane.
        const QFontMetrics valueFont(rect->axis(QCPAxis::atLeft)->tickLabelFont());
        const QSharedPointer<QCPAxisTicker> values = rect->axis(QCPAxis::atLeft)->ticker();
        values->setTickStepStrategy(QCPAxisTicker::tssMeetTickCount);
        values->setTickCount(std::clamp(rect->height() * 2 / (5 * valueFont.height()), 2, 5));
        if (p >= m_panes.size()) continue;
        for (const int c : m_panes[p].channels) {
            if (overlay) {
                drawOverlay(data, rect, c, passes, shown);
            } else {
                drawChannel(data, rect, c, from, to, gap)->addToLegend(m_legends[p]);
            }
        }
        // The passes are named once, above the first pane: the others draw them alike.
        if (overlay && p == 0) legendPasses(p, shown.size());
        if (overlay && p > 0) m_legendNotes[p]->setText(QStringLiteral("Passes as above"));
        m_legends[p]->setVisible(m_legends[p]->itemCount() > 0);
        Extent extent;
        for (QCPAbstractPlottable* plottable : rect->plottables()) {
            auto* graph = qobject_cast<QCPGraph*>(plottable);
            if (!graph) continue;
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
                extent.add(it->value);
        }
        if (overlay) rect->axis(QCPAxis::atBottom)->rescale();
        // The extra lines are in view with the values, as on the main chart.
        const auto lines = m_lines.find(m_panes[p].unit);
        if (extent.low <= extent.high && lines != m_lines.end()) {
            for (const HorizontalLine& l : lines->second) extent.add(l.value);
        }
        if (extent.low <= extent.high) {
            const double pad = std::max((extent.high - extent.low) * 0.05, 0.5);
            rect->axis(QCPAxis::atLeft)->setRange(extent.low - pad, extent.high + pad);
        }
        drawExtraLines(p);
    }
    if (overlay && !m_rects.empty()) syncAxes(m_rects.back());
    equalPaneHeights();
    widenBands();
    m_setting = false;
    m_plot.replot(QCustomPlot::rpQueuedReplot);
}

namespace {
// Lone points of a line broken by NaN gaps: drawn as marks, since a line needs two points.
QVector<double> LoneKeys(const QVector<double>& keys, const QVector<double>& values,
                         QVector<double>& loneValues) {
    QVector<double> lone;
    const qsizetype n = values.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (std::isnan(values[i])) continue;
        if ((i == 0 || std::isnan(values[i - 1])) && (i + 1 == n || std::isnan(values[i + 1]))) {
            lone << keys[i];
            loneValues << values[i];
        }
    }
    return lone;
}
}  // namespace

void TrendsPlot::addMarks(QCPAxisRect* rect, const QColor& colour, const QVector<double>& keys,
                          const QVector<double>& values) {
    QVector<double> loneValues;
    const QVector<double> lone = LoneKeys(keys, values, loneValues);
    if (lone.isEmpty()) return;
    QCPGraph* marks = m_plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    marks->setLineStyle(QCPGraph::lsNone);
    marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, 5));
    marks->setAdaptiveSampling(false);
    marks->removeFromLegend();
    marks->setData(lone, loneValues, true);
}

QCPGraph* TrendsPlot::drawChannel(TrendData& data, QCPAxisRect* rect, int channel, UtcMillis from,
                                  UtcMillis to, UtcMillis gap) {
    const Timeline& timeline = data.timeline();
    const ChannelSummary& summary = data.summary(channel);
    QCPAxis* key = rect->axis(QCPAxis::atBottom);
    QCPAxis* value = rect->axis(QCPAxis::atLeft);
    const QColor colour = TrendColour(channel);
    auto [begin, end] = timeline.span(from, to);
    // One point beyond each edge, so the line runs to the border.
    if (begin > 0) --begin;
    if (end < timeline.size()) ++end;
    const int columns = std::max(1, rect->width());
    QCPGraph* mean = m_plot.addGraph(key, value);
    mean->setName(QString::fromUtf8(kChannels[channel].caption.data(),
                                    static_cast<qsizetype>(kChannels[channel].caption.size())));
    mean->setPen(QPen(colour, 1.5));
    mean->setAdaptiveSampling(false);
    if (end - begin <= static_cast<std::size_t>(columns)) {
        QVector<double> keys, values;
        for (std::size_t i = begin; i < end; ++i) {
            if (i > begin && std::llabs(timeline.time(i) - timeline.time(i - 1)) > gap) {
                keys << (Seconds(timeline.time(i - 1)) + Seconds(timeline.time(i))) / 2;
                values << kNan;
            }
            keys << Seconds(timeline.time(i));
            values << summary.value(i);
        }
        mean->setData(keys, values, true);
        // Dots where the records lie apart enough to be told from one another.
        if ((end - begin) * 4 <= static_cast<std::size_t>(columns)) {
            mean->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, 4));
        } else {
            addMarks(rect, colour, keys, values);
        }
        return mean;
    }
    // Each pixel column holding records: a vertical stroke from their minimum to their
    // maximum (widened to a pixel once the value axis is fitted), and the mean line.
    QCPGraph* band = m_plot.addGraph(key, value);
    QColor bandColour = colour;
    // Crisp and strong enough that a stroke of one column shows a lone extreme value.
    bandColour.setAlpha(150);
    band->setPen(QPen(bandColour, 1));
    band->setAntialiased(false);
    band->setAdaptiveSampling(false);
    band->removeFromLegend();
    m_bands.push_back(band);
    QVector<double> keys, means, bandKeys, bandValues;
    const double step = static_cast<double>(to - from) / columns;
    std::size_t previousEnd = 0;
    for (int c = 0; c < columns; ++c) {
        const auto t0 = from + static_cast<UtcMillis>(std::floor(c * step));
        const auto t1 = from + static_cast<UtcMillis>(std::floor((c + 1) * step));
        const auto [b, e] = timeline.span(t0, c + 1 == columns ? t1 : t1 - 1);
        if (b >= e) continue;
        if (previousEnd > 0 &&
            std::llabs(timeline.time(b) - timeline.time(previousEnd - 1)) > gap) {
            keys << Seconds(t0);
            means << kNan;
        }
        const ChannelSummary::Band s = summary.band(b, e);
        const double x = Seconds(t0) + step / 2000.0;
        keys << x;
        means << s.mean;
        bandKeys << x << x << x;
        bandValues << s.min << s.max << kNan;
        previousEnd = e;
    }
    band->setData(bandKeys, bandValues, true);
    mean->setData(keys, means, true);
    addMarks(rect, colour, keys, means);
    return mean;
}

// The last pane also holds the time labels: its row stretches by as much more, so every
// pane draws as high as the others (from the margins of the last layout).
void TrendsPlot::equalPaneHeights() {
    if (m_rects.size() < 2) return;
    const int extra = m_rects.back()->margins().bottom() - m_rects.front()->margins().bottom();
    const int outer = m_rects.front()->outerRect().height();
    if (extra <= 0 || outer <= 0) return;
    m_plot.plotLayout()->setRowStretchFactor(static_cast<int>(2 * m_rects.size() - 1),
                                             static_cast<double>(outer + extra) / outer);
}

// A stroke shorter than a pixel is drawn as one pixel, centred on its values.
void TrendsPlot::widenBands() {
    for (QCPGraph* band : m_bands) {
        const QCPAxis* axis = band->valueAxis();
        const double pixel = axis->range().size() / std::max(1, axis->axisRect()->height());
        for (auto it = band->data()->begin(); it != band->data()->end(); ++it) {
            auto next = it + 1;
            if (next == band->data()->end()) break;
            if (std::isnan(it->value) || std::isnan(next->value)) continue;
            const double room = pixel - (next->value - it->value);
            if (room > 0) {
                it->value -= room / 2;
                next->value += room / 2;
            }
            ++it;
        }
    }
    m_bands.clear();
}

void TrendsPlot::drawOverlay(TrendData& data, QCPAxisRect* rect, int channel,
                             const std::vector<Pass>& passes,
                             const std::vector<std::size_t>& shown) {
    const Timeline& timeline = data.timeline();
    const ChannelSummary& summary = data.summary(channel);
    const auto columns = static_cast<std::size_t>(std::max(1, rect->width()));
    for (const std::size_t p : shown) {
        if (p >= passes.size()) continue;
        const Pass& pass = passes[p];
        QCPGraph* g = m_plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        g->removeFromLegend();
        // The pass's colour and number, as in the pass list.
        g->setName(QStringLiteral("Pass %1").arg(p + 1));
        g->setPen(QPen(PassColour(p), 1.5, PassLineStyle(p)));
        QVector<double> keys, values;
        const auto [b, e] = timeline.span(pass.start, pass.end);
        const std::size_t stride = std::max<std::size_t>(1, (e - b + columns - 1) / columns);
        for (std::size_t i = b; i < e; i += stride) {
            keys << Seconds(timeline.time(i) - timeline.time(b));
            values << summary.band(i, std::min(e, i + stride)).mean;
        }
        g->setData(keys, values);
    }
}

// The overlay's legend names the passes by the graphs of the pane's first channel (the
// other channels and panes draw the same passes alike): as many as two rows hold,
// and says how many more there are and when their colours and line styles repeat.
void TrendsPlot::legendPasses(std::size_t pane, std::size_t passes) {
    const QList<QCPAbstractPlottable*> drawn = m_rects[pane]->plottables();
    const QFontMetrics font(m_legends[pane]->font());
    const int entry = m_legends[pane]->iconSize().width() + m_legends[pane]->iconTextPadding() +
                      font.horizontalAdvance(QStringLiteral("Pass 000")) + 20;
    const int noteWidth = font.horizontalAdvance(QStringLiteral("+0000 more")) + 20;
    const int columns = std::max(1, (m_rects[pane]->width() - noteWidth) / entry);
    m_legends[pane]->setWrap(columns);
    const std::size_t fits = passes <= static_cast<std::size_t>(2 * columns)
                                 ? passes
                                 : static_cast<std::size_t>(2 * columns - 1);
    const std::size_t count = std::min<std::size_t>(fits, static_cast<std::size_t>(drawn.size()));
    for (std::size_t i = 0; i < count; ++i)
        drawn[static_cast<int>(i)]->addToLegend(m_legends[pane]);
    QStringList note;
    if (passes > count) note << QStringLiteral("+%1 more").arg(passes - count);
    if (passes > kDistinctPasses)
        note << QStringLiteral("colours and lines repeat after %1 passes").arg(kDistinctPasses);
    m_legendNotes[pane]->setText(note.join(QStringLiteral("; ")));
}

void TrendsPlot::drawExtraLines(std::size_t pane) {
    const auto found = m_lines.find(m_panes[pane].unit);
    if (found == m_lines.end()) return;
    QCPAxisRect* rect = m_rects[pane];
    for (const HorizontalLine& l : found->second) {
        auto* line = new QCPItemStraightLine(&m_plot);
        line->setClipAxisRect(rect);
        line->point1->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        line->point2->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        line->point1->setCoords(0, l.value);
        line->point2->setCoords(1, l.value);
        line->setPen(QPen(l.colour, 1, Qt::DashLine));
    }
}

}  // namespace orsel
