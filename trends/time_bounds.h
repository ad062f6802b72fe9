#pragma once

#include <optional>

#include "core/reception_time.h"

namespace orsel {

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
