#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

#include "chart/record_range.h"
#include "sources/qt/file_chooser.h"

class QAction;
class QMenu;
class QMouseEvent;
class QWheelEvent;

namespace orsel {

class ChartView;

// What the chart's mouse and keys act on besides the chart itself; all are set.
struct ChartHooks {
    std::function<int()> browserPosition;
    // Moves the record browser to a record, as a move of its scroll bar does.
    std::function<void(int)> moveBrowser;
    std::function<void(const QString&)> setStatus;
    // The Save dialog; nothing when cancelled.
    std::function<std::optional<SaveSelection>(const SaveDialogSetup&)> chooseSaveFile;
    std::function<QString()> lastOpenedPath;
};

// The chart answers the mouse and the keyboard: a tooltip names the record under the
// pointer, a click moves the record browser there, the wheel zooms around the pointer, a
// drag pans, a double click or Escape shows all records again, and the context menu saves
// or copies the picture.
class ChartInteraction : public QObject {
    Q_OBJECT
  public:
    ChartInteraction(ChartView& chart, ChartHooks hooks, QObject* parent = nullptr);

    [[nodiscard]] QMenu* menu() const { return m_menu; }
    void saveChartAs();
    void copyChart();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    [[nodiscard]] QString hoverText(QPoint pos) const;
    void showHover(QPoint pos, QPoint globalPos);
    void press(const QMouseEvent& event);
    void move(const QMouseEvent& event);
    void release(const QMouseEvent& event);
    void doubleClick();
    bool wheel(const QWheelEvent& event);
    void showMenu(QPoint globalPos);

    ChartView& m_chart;
    ChartHooks m_hooks;
    QMenu* m_menu = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_copyAction = nullptr;

    // The left button held: where it went down, the range then, and whether it drags.
    std::optional<QPoint> m_pressPos;
    KeyRange m_pressRange;
    bool m_dragging = false;
    // Browser position before the last click, undone when that click begins a double click.
    std::optional<int> m_positionBeforeClick;
};

}  // namespace orsel
