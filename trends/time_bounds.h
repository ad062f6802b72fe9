#pragma once

#include <optional>
#include <string_view>

#include "core/reception_time.h"

namespace orsel {

// The instant a user writes as a bound of a time range, in UTC: "2022-02-04T13:45:10Z",
// "2022-02-04 13:45:10", "2022-02-04 13:45" or "2022-02-04" (its midnight); "T" or a space
// between date and time, seconds may carry ".fff", "Z" at the end is optional. Nothing for
// any other text or an impossible date.
[[nodiscard]] std::optional<UtcMillis> ParseTimeBound(std::string_view text);

// Reception times from `from` (included) to `to` (excluded); a missing bound does not limit.
// Records without a readable reception time lie in no limited range.
struct TimeRange {
    std::optional<UtcMillis> from;
    std::optional<UtcMillis> to;

    [[nodiscard]] bool limited() const { return from || to; }
    [[nodiscard]] bool contains(std::optional<UtcMillis> instant) const {
        if (!limited()) return true;
        if (!instant) return false;
        return (!from || *instant >= *from) && (!to || *instant < *to);
    }
};

}  // namespace orsel
