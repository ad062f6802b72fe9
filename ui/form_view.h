#pragma once

#include <QFlags>
#include <QImage>
#include <QRect>

#include "ui/view_state.h"
#include "ui/window_controls.h"

namespace orsel {

// The parts of the window a change of the view state can touch.
enum class ViewPart : unsigned {
    Captions = 1u << 0,
    Title = 1u << 1,
    Loading = 1u << 2,
    Connection = 1u << 3,
    ScreenshotButton = 1u << 4,
    Browser = 1u << 5,  // the scroll bar
    Navigation = 1u << 6,
    Channel = 1u << 7,  // caption, highlight and marked button of the chosen channel
    Record = 1u << 8,   // value boxes, time stamps and the chart's marker line
    FrameText = 1u << 9,
    Status = 1u << 10,
    Console = 1u << 11,
    Chart = 1u << 12,       // the chart drawn again from the records
    ChartRange = 1u << 13,  // only the stretch in view changed
};
Q_DECLARE_FLAGS(ViewParts, ViewPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(ViewParts)

// Puts the view state on the window's widgets, part by part. It draws and decides nothing:
// every text, colour and mark comes from the state. Programmatic changes never signal, so
// a widget's signals always mean a user's action.
class FormView {
  public:
    FormView(const WindowControls& controls, const ViewState& view);

    // The widgets of the marked parts, from the state.
    void draw(ViewParts parts);

    // The client area as it shows without the "B" and "S" buttons.
    [[nodiscard]] QImage clientPicture();

  private:
    // Captions and units from the channel catalogue onto the channel grid.
    void showCaptions();
    void showStatus();
    void showBrowser();  // the scroll bar's maximum and position
    void showNavigation();
    void showRecord();  // value boxes and time stamps
    // The chart frame's caption, the highlighted value box and the marked channel button.
    void showChannel();
    void showFrameText();
    void showConnection();
    void showScreenshotButton();
    // The open and export commands, disabled while files load.
    void showLoading();
    void showTitle();

    void paintValueBoxes();
    void fitNavigation();

    const WindowControls& m_c;
    const ViewState& m_view;
    // Where the layout puts the navigation text and the status line.
    QRect m_navigationPlace;
    QRect m_statusPlace;
};

}  // namespace orsel
