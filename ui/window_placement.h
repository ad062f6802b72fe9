#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace orsel {

// Where a window of its own goes beside the main window's frame `main`, inside the screen's
// available `area`: right of it, else left, else below, else above, the first side with room
// for `size`. Where no side has room for all of it, the side with the most room, the window
// narrowed or shortened to that room as long as it keeps `minimum`; where none has room even
// for that, cascaded from the main window's corner (it then covers part of it).
[[nodiscard]] QRect PlaceBeside(QSize size, QSize minimum, const QRect& main, const QRect& area);

// Moves `window` (not yet shown) beside `main` on main's screen, unless it was put somewhere
// already (a position restored from the last session).
void PlaceBeside(QWidget& window, const QWidget& main);

}  // namespace orsel
