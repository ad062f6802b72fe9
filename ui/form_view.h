#pragma once

#include <QImage>
#include <QRect>

#include "ui/form1_controls.h"
#include "ui/view_state.h"

namespace orsel {

// Puts the view state on the window's widgets, part by part. It draws and decides nothing:
// every text, colour and mark comes from the state. Programmatic changes never signal, so
// a widget's signals always mean a user's action.
class FormView {
  public:
    FormView(const Form1Controls& controls, const ViewState& view);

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

    // The client area as it shows without the "B" and "S" buttons.
    [[nodiscard]] QImage clientPicture();

  private:
    void paintValueBoxes();
    void fitNavigation();

    const Form1Controls& m_c;
    const ViewState& m_view;
    // Where the layout puts the navigation text and the status line.
    QRect m_navigationPlace;
    QRect m_statusPlace;
};

}  // namespace orsel
