#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

#include "chart/record_range.h"

class QMenu;
class QMouseEvent;
class QWheelEvent;

namespace orsel {

class ChannelChart;
class FileChooser;
class WindowModel;

// The chart answers the mouse and the keyboard: a tooltip names the record under the
// pointer, a click moves the record browser there, the wheel zooms around the pointer, a
// drag pans, a double click or Escape shows all records again, and the context menu offers
// to save or copy the picture. It acts on the window's chart through the window model.
class ChartInteraction : public QObject {
    Q_OBJECT
  public:
    ChartInteraction(WindowModel& window, QMenu& menu, FileChooser& files,
                     QObject* parent = nullptr);

    // "Save Chart As…": PNG, SVG or PDF, through the Save dialog.
    void saveChartAs();
    // "Copy Chart": the picture to the clipboard.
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

    WindowModel& m_window;
    ChannelChart& m_chart;
    QMenu& m_menu;
    FileChooser& m_files;

    // The left button held: where it went down, the range then, and whether it drags.
    std::optional<QPoint> m_pressPos;
    KeyRange m_pressRange;
    bool m_dragging = false;
    // Browser position before the last click, undone when that click begins a double click.
    std::optional<int> m_positionBeforeClick;
};

}  // namespace orsel
