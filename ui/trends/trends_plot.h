#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVector>

#include <map>
#include <vector>

#include "core/reception_time.h"
#include "trends/passes.h"
#include "trends/trend_data.h"

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCPLegend;
class QCPTextElement;

namespace orsel {

// The background of the panes.
inline const QColor kPaneBackground = Qt::white;
// A channel's colour in the trends: the same every time, legible on the panes (a contrast
// of at least 3:1 against their background) and distinct from every other channel's of its
// unit (those that can share a pane).
[[nodiscard]] QColor TrendColour(int channel);
// A pass's colour in the overlay and the pass list, as legible; with its line style,
// distinct for kDistinctPasses passes, then repeating.
[[nodiscard]] QColor PassColour(std::size_t pass);
[[nodiscard]] Qt::PenStyle PassLineStyle(std::size_t pass);
inline constexpr std::size_t kDistinctPasses = 40;

// The panes of the Trends window on one QCustomPlot: one pane per unit, stacked, sharing
// the time axis (seconds since 1970, UTC). Where a pane has more points in view than pixel
// columns, each column holding records draws a stroke at least a pixel high from their
// true minimum to their maximum and a line through their means, from the channel
// summaries; zoomed in, the points themselves. A gap longer than the pass gap breaks the
// line; a point (or column) alone between gaps is drawn as a mark. Each pane has a legend
// of what it draws (overlaid passes are named above the first pane only); without records
// it says so instead of showing an axis.
class TrendsPlot : public QObject {
    Q_OBJECT
  public:
    struct Pane {
        QString unit;
        std::vector<int> channels;
    };
    // Extra horizontal lines of a pane (limits, for one), at values of its unit.
    struct HorizontalLine {
        double value = 0;
        QColor colour;
    };

    TrendsPlot(QCustomPlot& plot, QObject* parent = nullptr);

    // Makes the panes of these channels (grouped by unit, in channel order).
    void setChannels(const std::vector<int>& channels);
    [[nodiscard]] const std::vector<Pane>& panes() const { return m_panes; }
    // The hook for extra lines drawn in the pane of `unit` at every redraw, kept in view
    // with the values.
    void setHorizontalLines(const QString& unit, std::vector<HorizontalLine> lines);

    // Draws [from, to] of the data (or, when `overlay` holds, the passes numbered `shown`
    // against time since their first record).
    void draw(TrendData& data, UtcMillis from, UtcMillis to, UtcMillis gap, bool overlay,
              const std::vector<Pass>& passes, const std::vector<std::size_t>& shown);
    // The pointer's line at a time, or none.
    void setCursor(std::optional<UtcMillis> at);
    [[nodiscard]] QCustomPlot& plot() { return m_plot; }
    [[nodiscard]] QCPAxisRect* paneRect(std::size_t pane) const { return m_rects[pane]; }
    [[nodiscard]] QCPLegend* paneLegend(std::size_t pane) const { return m_legends[pane]; }
    // The words beside a pane's legend: the passes it does not name.
    [[nodiscard]] QString legendNote(std::size_t pane) const;
    // The words shown instead of the panes when there is no record to draw (else hidden).
    [[nodiscard]] QCPItemText* emptyNote() const { return m_empty; }

  signals:
    // The time axis was zoomed or dragged by the mouse: the range now in view (ms).
    void rangeMoved(double fromMs, double toMs);

  private:
    // Returns the channel's line (its legend entry).
    QCPGraph* drawChannel(TrendData& data, QCPAxisRect* rect, int channel, UtcMillis from,
                          UtcMillis to, UtcMillis gap);
    void addMarks(QCPAxisRect* rect, const QColor& colour, const QVector<double>& keys,
                  const QVector<double>& values);
    void widenBands();
    void drawOverlay(TrendData& data, QCPAxisRect* rect, int channel,
                     const std::vector<Pass>& passes, const std::vector<std::size_t>& shown);
    void legendPasses(std::size_t pane, std::size_t passes);
    void drawExtraLines(std::size_t pane);
    void syncAxes(QCPAxisRect* source);
    void equalPaneHeights();

    QCustomPlot& m_plot;
    std::vector<Pane> m_panes;
    std::vector<QCPAxisRect*> m_rects;
    std::vector<QCPItemStraightLine*> m_cursors;
    std::vector<QCPLegend*> m_legends;
    std::vector<QCPTextElement*> m_legendNotes;  // beside each legend: what it leaves out
    QCPItemText* m_empty = nullptr;
    std::vector<QCPGraph*> m_bands;  // this draw's min-max strokes, widened once fitted
    std::map<QString, std::vector<HorizontalLine>> m_lines;
    bool m_setting = false;  // the range is being set by draw(), not the mouse
};

}  // namespace orsel
