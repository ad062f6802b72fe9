#pragma once

#include <optional>
#include <string_view>

#include "core/reception_time.h"

namespace orsel {

// The UTC instant of a time a user typed (Go To, --from/--to), in every form the program shows
// one: a date "yyyy-MM-dd" (its midnight), or a date and "HH:nn", "HH:nn:ss" or
// "HH:nn:ss.f" (1 to 9 digits; milliseconds kept, finer digits dropped), with a space or "T"
// between them, optionally followed by "Z" or " UTC"; blanks around it do not count. Nothing
// for any other text or an impossible date or time.
[[nodiscard]] std::optional<UtcMillis> ParseTypedTime(std::string_view text);

}  // namespace orsel
