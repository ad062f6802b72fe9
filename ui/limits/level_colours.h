#pragma once

#include <QColor>

#include "limits/limits_file.h"

namespace orsel {

// A value box's background for a level; invalid for normal values (the box keeps its own).
[[nodiscard]] inline QColor LevelBackground(Level level) {
    switch (level) {
        case Level::Red:
            return {255, 160, 160};
        case Level::Yellow:
            return {255, 230, 120};
        case Level::Normal:
            break;
    }
    return {};
}

// A limit line's and an out-of-limit bar's colour.
[[nodiscard]] inline QColor LevelInk(Level level) {
    return level == Level::Red ? QColor(205, 30, 30) : QColor(220, 160, 0);
}

}  // namespace orsel
