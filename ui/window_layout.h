#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include "ui/window_controls.h"

class QMainWindow;

namespace orsel {

// The main window's fixed client area in pixels (10440 x 8490 twips).
inline constexpr int kClientWidth = 696;
inline constexpr int kClientHeight = 566;

inline const QColor kWindowGrey{240, 240, 240};
// The value box of the charted channel: a pale blue, the usual cue of a selection, apart
// from the yellow and red of the limit levels.
inline const QColor kHighlight{214, 230, 248};

// Layout positions are given in twips, 15 to the pixel.
[[nodiscard]] constexpr int Twips(int twips) {
    return twips / 15;
}
[[nodiscard]] constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return {Twips(left), Twips(top), Twips(width), Twips(height)};
}

// The main window's title: the program's name, after the name of the file loaded last.
[[nodiscard]] QString WindowTitle(const QString& loadedFile);

// The window's text face at a pixel size (11 px is 8.25 pt at 96 dpi).
[[nodiscard]] QFont SansFont(int pixelSize, bool bold = false);

// Creates every control of the main window on `window` (central widget, menus, timer)
// with its objectName, caption, colours and initial state, and returns them.
[[nodiscard]] WindowControls BuildWindowLayout(QMainWindow& window);

// Fill colour of the connection lamp.
void SetLampColour(QFrame* lamp, const QColor& colour);

}  // namespace orsel
