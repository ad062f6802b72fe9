/*
 * Maps the chart's key axis onto 1-based records and keeps views inside them. FullRange gives the
 * extent, VisibleRecords and RecordAt turn keys back into records, and ZoomAround and PanBy
 * compute a moved range that they pass through Clamped, which enforces the bounds and the minimum
 * width.
 */
#include "chart/record_range.h"

#include <algorithm>
#include <cmath>

namespace orsel {

KeyRange FullRange(int count) {
    // With count 0 this is still 0.5 to 1.5, so the full size is never below 1.
    return {0.5, std::max(count, 1) + 0.5};
}

bool ShowsAll(KeyRange range, int count) {
    const KeyRange full = FullRange(count);
    return range.lower <= full.lower && range.upper >= full.upper;
}

RecordSpan VisibleRecords(KeyRange range, int count) {
    // Example: range 2.3 to 7.9 with count 5 gives records 3 to 5.
    const int first = std::max(1, static_cast<int>(std::ceil(range.lower)));
    const int last = std::min(count, static_cast<int>(std::floor(range.upper)));
    return {first, last};
}

std::optional<int> RecordAt(double key, int count) {
    if (!std::isfinite(key)) return std::nullopt;
    const double nearest = std::round(key);
    if (nearest < 1 || nearest > count) return std::nullopt;
    return static_cast<int>(nearest);
}

KeyRange Clamped(KeyRange range, int count) {
    const KeyRange full = FullRange(count);
    // With fewer records than kMinVisibleRecords, e.g. count 3, both limits are 3 and the whole
    // axis is forced.
    const double smallest = std::min(full.size(), static_cast<double>(kMinVisibleRecords));
    double size = std::clamp(range.size(), smallest, full.size());
    // A NaN size passes through std::clamp unchanged, so it is caught here.
    if (!std::isfinite(size)) size = full.size();
    double centre = (range.lower + range.upper) / 2;
    if (!std::isfinite(centre)) centre = (full.lower + full.upper) / 2;
    // Example: count 10 (0.5 to 10.5), size 5, centre 10.5 moves to 8, giving 5.5 to 10.5.
    centre = std::clamp(centre, full.lower + size / 2, full.upper - size / 2);
    return {centre - size / 2, centre + size / 2};
}

KeyRange ZoomAround(KeyRange range, double anchor, double factor, int count) {
    // The negated test also catches a NaN factor.
    if (!(factor > 0) || !std::isfinite(factor)) return Clamped(range, count);
    const KeyRange full = FullRange(count);
    const double smallest = std::min(full.size(), static_cast<double>(kMinVisibleRecords));
    const double size = std::clamp(range.size() * factor, smallest, full.size());
    // Where the anchor sits across the range, as a share of its size, stays the same.
    const double share =
        range.size() > 0 ? std::clamp((anchor - range.lower) / range.size(), 0.0, 1.0) : 0.5;
    // Example: range 1 to 11, anchor 6, factor 0.5 gives share 0.5, size 5, so 3.5 to 8.5.
    const double lower = anchor - share * size;
    return Clamped({lower, lower + size}, count);
}

KeyRange PanBy(KeyRange range, double delta, int count) {
    if (!std::isfinite(delta)) return Clamped(range, count);
    return Clamped({range.lower + delta, range.upper + delta}, count);
}

}  // namespace orsel
