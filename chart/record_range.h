#pragma once

#include <optional>

namespace orsel {

// A stretch of the chart's key axis. Record k sits at key k; all of records 1..count is
// the range count + 1 wide from 0.5 to count + 0.5.
struct KeyRange {
    double lower = 0.5;
    double upper = 1.5;

    [[nodiscard]] double size() const { return upper - lower; }
    bool operator==(const KeyRange&) const = default;
};

// Records 1-based and inclusive; empty when last < first.
struct RecordSpan {
    int first = 1;
    int last = 0;

    [[nodiscard]] int count() const { return last >= first ? last - first + 1 : 0; }
    [[nodiscard]] bool empty() const { return last < first; }
    bool operator==(const RecordSpan&) const = default;
};

// Fewest records a zoom leaves in view (or all of them, when there are fewer).
inline constexpr int kMinVisibleRecords = 5;

[[nodiscard]] KeyRange FullRange(int count);
[[nodiscard]] bool ShowsAll(KeyRange range, int count);

// The records whose keys lie inside the range.
[[nodiscard]] RecordSpan VisibleRecords(KeyRange range, int count);

// The record drawn at a key: the nearest one, when it is at most half a record away.
[[nodiscard]] std::optional<int> RecordAt(double key, int count);

// The range scaled by `factor` (below 1 zooms in) so that `anchor` stays where it is on the
// axis, then kept inside all records and at least kMinVisibleRecords wide.
[[nodiscard]] KeyRange ZoomAround(KeyRange range, double anchor, double factor, int count);

// The range moved by `delta` keys, its size kept, stopping at the ends of the records.
[[nodiscard]] KeyRange PanBy(KeyRange range, double delta, int count);

// The range kept inside all records and at least kMinVisibleRecords wide, its centre kept
// where it can be.
[[nodiscard]] KeyRange Clamped(KeyRange range, int count);

}  // namespace orsel
