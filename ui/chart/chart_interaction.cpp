/*
 * Turns events on the chart's plot widget into changes of the window model's view. The tooltip
 * follows the record under the pointer, and the wheel zooms or pans. A left-button press, move and
 * release share m_pressPos, m_pressRange and m_dragging. A move more than kClickSlack pixels from
 * the press pans the range taken at the press, and a release without a drag acts as a click that
 * moves the browser. The click stores the browser's earlier position in m_positionBeforeClick, so
 * a double click that follows can put it back before showing all records. Save and copy go through
 * the chart export functions and report on the status line.
 */
#include "ui/chart/chart_interaction.h"

#include <qcustomplot.h>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>

#include <cmath>

#include "sources/qt/file_chooser.h"
#include "ui/chart/channel_chart.h"
#include "ui/chart/chart_export.h"
#include "ui/view_state.h"
#include "ui/window_model.h"

namespace orsel {

namespace {

// Pixels the pointer may move with the button held and still make a click.
constexpr int kClickSlack = 4;
// One notch of the wheel shows this share of the records shown before.
constexpr double kZoomPerNotch = 0.8;
// Wheel angle delta of one notch, in Qt's eighths of a degree: the usual 15-degree step gives 120.
constexpr double kNotch = 120.0;

}  // namespace

// Mouse tracking sends move events with no button held, so hover tips can follow the pointer.
// Click focus lets the chart receive Escape after it has been clicked. The event filter routes all
// of these to eventFilter.
ChartInteraction::ChartInteraction(WindowModel& window, QMenu& menu, FileChooser& files,
                                   QObject* parent)
    : QObject(parent), m_window(window), m_chart(window.chart()), m_menu(menu), m_files(files) {
    QCustomPlot* plot = m_chart.plot();
    plot->setMouseTracking(true);
    plot->setFocusPolicy(Qt::ClickFocus);
    plot->installEventFilter(this);
}

// Events of other watched objects go to the base class. Tooltip and context-menu events are
// consumed. Mouse events return false so the plot still receives them. The wheel handler's result
// decides whether the plot also sees the wheel. Escape is consumed only while a chart range is
// set.
bool ChartInteraction::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_chart.plot()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ToolTip: {
            const auto* help = static_cast<QHelpEvent*>(event);
            showHover(help->pos(), help->globalPos());
            return true;
        }
        case QEvent::MouseMove:
            move(*static_cast<QMouseEvent*>(event));
            return false;
        case QEvent::MouseButtonPress:
            press(*static_cast<QMouseEvent*>(event));
            return false;
        case QEvent::MouseButtonRelease:
            release(*static_cast<QMouseEvent*>(event));
            return false;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) doubleClick();
            return false;
        case QEvent::Wheel:
            return wheel(*static_cast<QWheelEvent*>(event));
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                m_window.view().chartRange) {
                m_window.showAllRecords();
                return true;
            }
            return false;
        case QEvent::ContextMenu: {
            const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            QPoint at = menuEvent->globalPos();
            // A menu asked for from the keyboard has no pointer position, so it opens at the
            // centre of the chart.
            if (menuEvent->reason() != QContextMenuEvent::Mouse) {
                at = m_chart.plot()->mapToGlobal(m_chart.plot()->rect().center());
            }
            showMenu(at);
            return true;
        }
        default:
            return false;
    }
}

// The text of the record under the pointer, otherwise the plot's own fixed tooltip.
QString ChartInteraction::hoverText(QPoint pos) const {
    if (const std::optional<int> record = m_chart.recordAt(pos)) return m_chart.recordText(*record);
    return m_chart.plot()->toolTip();
}

// The tooltip is moved, not shown again, so it follows the pointer without flicker.
void ChartInteraction::showHover(QPoint pos, QPoint globalPos) {
    QToolTip::showText(globalPos, hoverText(pos), m_chart.plot(), QRect(pos, QSize(1, 1)));
}

// Only the left button starts a click or drag. The range is kept from the press, so each move pans
// from there instead of adding up steps. Clearing m_positionBeforeClick makes a later double click
// undo only the click just before it.
void ChartInteraction::press(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return;
    m_pressPos = event.position().toPoint();
    m_pressRange = m_window.chartRange();
    m_dragging = false;
    m_positionBeforeClick.reset();
}

void ChartInteraction::move(const QMouseEvent& event) {
    const QPoint pos = event.position().toPoint();
    // No left-button press in progress: the move is a hover.
    if (!m_pressPos || !(event.buttons() & Qt::LeftButton)) {
        // Over a record the tip shows at once; elsewhere the fixed text takes over a tip
        // already shown, or waits for the usual tooltip delay.
        if (m_chart.recordAt(pos) || QToolTip::isVisible()) {
            showHover(pos, event.globalPosition().toPoint());
        }
        return;
    }
    const int dx = pos.x() - m_pressPos->x();
    // Still a click within 4 pixels of Manhattan distance. For example, 3 right and 1 down stays a
    // click, while 3 right and 2 down starts a drag.
    if (!m_dragging && (pos - *m_pressPos).manhattanLength() <= kClickSlack) return;
    if (!m_dragging) {
        m_dragging = true;
        QToolTip::hideText();
        m_chart.plot()->setCursor(Qt::ClosedHandCursor);
    }
    // Pixels become records at the pressed range's scale. With 1000 records over a 500-pixel axis,
    // a 50-pixel drag to the right pans by -100, so the content follows the pointer. The minimum
    // of 1 avoids dividing by a zero width.
    const int axisPixels = std::max(1, m_chart.plot()->axisRect()->width());
    m_window.showChartRange(PanBy(m_pressRange, -dx * m_pressRange.size() / axisPixels,
                                  m_window.view().browserMaximum));
}

// Clearing the press first makes later moves count as hovers again. After a drag only the cursor
// is restored. A click away from any record changes nothing.
void ChartInteraction::release(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !m_pressPos) return;
    const bool dragged = m_dragging;
    m_pressPos.reset();
    m_dragging = false;
    if (dragged) {
        m_chart.plot()->unsetCursor();
        return;
    }
    const std::optional<int> record = m_chart.recordAt(event.position().toPoint());
    if (!record) return;
    m_positionBeforeClick = m_window.browserPosition();
    m_window.goToRecord(*record);
}

// The first click of a double click moved the browser: that move is undone, so that a
// double click only shows all records again.
void ChartInteraction::doubleClick() {
    // With no press held, the release that ends the double click is ignored instead of being taken
    // as another click.
    m_pressPos.reset();
    if (m_positionBeforeClick) m_window.goToRecord(*m_positionBeforeClick);
    m_positionBeforeClick.reset();
    m_window.showAllRecords();
}

// With no records the wheel passes on to the plot. The anchor is the pointer's position in axis
// coordinates. The factor is 0.8 raised to notches: one notch up (120) shows 0.8 as many records,
// and one notch down shows 1.25 times as many. A sideways notch over a 500-record view pans by 50.
// The event is consumed even when both deltas are zero.
bool ChartInteraction::wheel(const QWheelEvent& event) {
    const int count = m_window.view().browserMaximum;
    if (count == 0) return false;
    const KeyRange range = m_window.chartRange();
    const QPoint delta = event.angleDelta();
    if (delta.y() != 0) {
        const double anchor = m_chart.plot()->xAxis->pixelToCoord(event.position().x());
        const double factor = std::pow(kZoomPerNotch, delta.y() / kNotch);
        m_window.showChartRange(ZoomAround(range, anchor, factor, count));
    } else if (delta.x() != 0) {
        // Sideways scrolling moves a tenth of the view per notch.
        m_window.showChartRange(PanBy(range, -delta.x() / kNotch * range.size() / 10, count));
    }
    return true;
}

// Every menu action is disabled while no record is drawn. The tooltip is hidden so it does not
// cover the menu, and popup returns at once.
void ChartInteraction::showMenu(QPoint globalPos) {
    const bool drawn = m_window.view().browserMaximum > 0;
    for (QAction* action : m_menu.actions()) action->setEnabled(drawn);
    QToolTip::hideText();
    m_menu.popup(globalPos);
}

// The series names go into the suggested file name. A cancelled dialog or an empty path ends
// without a status message. The format comes from the path's suffix or the chosen filter.
void ChartInteraction::saveChartAs() {
    QStringList names;
    for (const ChartSeries& series : m_chart.series()) names << series.name;
    const std::optional<SaveSelection> choice = m_files.chooseSaveFile(
        {QStringLiteral("Save Chart As"), SuggestedChartPath(m_window.view().lastOpenedPath, names),
         ChartFileFilters()});
    if (!choice || choice->path.isEmpty()) return;
    const ChartFile file = ChartFileFor(choice->path, choice->filterIndex);
    const std::optional<QString> error = SaveChart(*m_chart.plot(), file);
    if (error) {
        m_window.setStatus(file.path + QStringLiteral(" could not be saved: ") + *error,
                           StatusLevel::Error);
    } else {
        m_window.setStatus(file.path + QStringLiteral(" saved"));
    }
}

// The status message is set after every copy, with no result checked.
void ChartInteraction::copyChart() {
    CopyChart(*m_chart.plot());
    m_window.setStatus(QStringLiteral("Chart copied to the clipboard"));
}

}  // namespace orsel
