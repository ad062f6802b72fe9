#pragma once

#include <QLocale>
#include <QString>

#include <string_view>

namespace orsel {

// A channel value as the window shows it: the shortest form with up to 15 significant
// digits, the locale's decimal separator, no group separators, no trailing zeros.
[[nodiscard]] QString NumberText(double value, const QLocale& locale = QLocale());

// Text that the engine hands over (UTF-8, or one character per byte when it is not).
[[nodiscard]] QString EngineText(std::string_view text);

}  // namespace orsel
