#include "ui/window_placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>

namespace orsel {

namespace {

constexpr int kGap = 8;

// The room on each side of `main` inside `area`, in the order they are tried.
std::array<QRect, 4> Rooms(const QRect& main, const QRect& area) {
    return {QRect(QPoint(main.right() + 1 + kGap, area.top()), area.bottomRight()),
            QRect(area.topLeft(), QPoint(main.left() - 1 - kGap, area.bottom())),
            QRect(QPoint(area.left(), main.bottom() + 1 + kGap), area.bottomRight()),
            QRect(area.topLeft(), QPoint(area.right(), main.top() - 1 - kGap))};
}

// `size` in `room`, beside `main`: at its top (left or right of it) or its left edge (below
// or above it), moved as little as keeps it inside the room.
QRect Inside(QSize size, const QRect& room, const QRect& main) {
    const int x = std::clamp(main.left(), room.left(), room.right() + 1 - size.width());
    const int y = std::clamp(main.top(), room.top(), room.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

}  // namespace

QRect PlaceBeside(QSize size, QSize minimum, const QRect& main, const QRect& area) {
    const auto rooms = Rooms(main, area);
    for (const QRect& room : rooms) {
        if (room.width() >= size.width() && room.height() >= size.height())
            return Inside(size, room, main);
    }
    const QRect* best = nullptr;
    QSize fitted;
    for (const QRect& room : rooms) {
        const QSize shrunk = size.boundedTo(room.size());
        if (shrunk.width() < minimum.width() || shrunk.height() < minimum.height()) continue;
        if (!best || shrunk.width() * shrunk.height() > fitted.width() * fitted.height()) {
            best = &room;
            fitted = shrunk;
        }
    }
    if (best) return Inside(fitted, *best, main);
    const QSize kept = size.boundedTo(area.size());
    const QPoint corner = main.topLeft() + QPoint(40, 40);
    return {QPoint(std::clamp(corner.x(), area.left(), area.right() + 1 - kept.width()),
                   std::clamp(corner.y(), area.top(), area.bottom() + 1 - kept.height())),
            kept};
}

void PlaceBeside(QWidget& window, const QWidget& main) {
    if (window.testAttribute(Qt::WA_Moved) || !main.screen()) return;
    // The frame the window manager adds is not known before the window shows: taken as
    // the main window's.
    const QRect mainFrame = main.frameGeometry();
    const QSize decoration = mainFrame.size() - main.geometry().size();
    const QRect placed =
        PlaceBeside(window.size() + decoration, window.minimumSizeHint() + decoration, mainFrame,
                    main.screen()->availableGeometry());
    window.resize(placed.size() - decoration);
    window.move(placed.topLeft());
}

}  // namespace orsel
