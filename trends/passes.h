#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/reception_time.h"

namespace orsel {

// conf.ini PASS_GAP's default, in seconds.
inline constexpr int kDefaultPassGapSeconds = 600;

// A run of records whose reception times lie at most the pass gap apart, one after another.
struct Pass {
    std::int64_t firstRecord = 0;  // the record numbers the caller gave
    std::int64_t lastRecord = 0;
    std::int64_t records = 0;
    UtcMillis start = 0;  // the earliest and latest reception time in the pass
    UtcMillis end = 0;

    [[nodiscard]] UtcMillis duration() const { return end - start; }
    bool operator==(const Pass&) const = default;
};

// Splits records, in their order, into passes: a new pass begins wherever a record's
// reception time lies more than the gap from the one before it, later or earlier.
class PassSplitter {
  public:
    explicit PassSplitter(UtcMillis gapMillis) : m_gap(gapMillis) {}

    // Adds the next record with a readable reception time; true when it begins a pass.
    bool add(std::int64_t record, UtcMillis instant) {
        const bool begins =
            m_passes.empty() || instant - m_last > m_gap || m_last - instant > m_gap;
        m_last = instant;
        if (begins) {
            m_passes.push_back({record, record, 1, instant, instant});
            return true;
        }
        Pass& p = m_passes.back();  // inline: it runs once per record
        p.lastRecord = record;
        ++p.records;
        p.start = std::min(p.start, instant);
        p.end = std::max(p.end, instant);
        return false;
    }
    [[nodiscard]] const std::vector<Pass>& passes() const { return m_passes; }
    void clear() { m_passes.clear(); }

  private:
    UtcMillis m_gap;
    UtcMillis m_last = 0;
    std::vector<Pass> m_passes;
};

}  // namespace orsel
