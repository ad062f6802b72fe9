#pragma once

#include <cstdint>
#include <vector>

#include "core/reception_time.h"

namespace orsel {

// conf.ini PASS_GAP's default, in seconds.
inline constexpr int kDefaultPassGapSeconds = 600;

// A span of the sky: receptions whose times, in time order, lie at most the pass gap apart.
struct Pass {
    std::int64_t records = 0;
    UtcMillis start = 0;  // the earliest and latest reception time in the pass
    UtcMillis end = 0;

    [[nodiscard]] UtcMillis duration() const { return end - start; }
    bool operator==(const Pass&) const = default;
};

// The one pass rule of the program (the Trends window, orsel-decode --passes over files and
// archives): the receptions are ordered by their time, and a new pass begins where one lies
// more than the gap after the one before it. Receptions that overlap or interleave (two
// stations' logs of one pass, logs read out of time order, a clock stepping back within the
// gap) are one pass, in whatever order they are added. Records without a readable reception
// time belong to no pass; callers count them and say so.
class PassSet {
  public:
    explicit PassSet(UtcMillis gapMillis) : m_gap(gapMillis) {}

    // What add() did to the passes (kept in time order): the pass the reception belongs to
    // now; whether that pass began with it (it was inserted there); whether the pass that
    // followed it was joined to it (it was removed from index pass + 1).
    struct Added {
        std::size_t pass = 0;
        bool began = false;
        bool joinedNext = false;
    };
    Added add(UtcMillis instant);
    [[nodiscard]] const std::vector<Pass>& passes() const { return m_passes; }
    void clear() { m_passes.clear(); }

  private:
    // Whether `later` lies at most the gap after `earlier` (or before it); exact for any times.
    [[nodiscard]] bool within(UtcMillis earlier, UtcMillis later) const {
        return later <= earlier ||
               static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier) <=
                   static_cast<std::uint64_t>(m_gap);
    }
    [[nodiscard]] std::size_t firstReaching(UtcMillis instant) const;

    UtcMillis m_gap;
    std::vector<Pass> m_passes;
    std::size_t m_recent = 0;  // the pass added to last: the next reception mostly joins it
};

}  // namespace orsel
