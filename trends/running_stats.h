#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/reception_time.h"

namespace orsel {

// Count, extremes (each with the time of its first occurrence), sum and sum of squares of
// values, merged in any order. Values are the channels' stored ones (|v| < 2^15), so sums
// in double stay exact far beyond 10^7 records.
struct RunningStats {
    std::int64_t n = 0;
    double min = 0, max = 0;
    UtcMillis minAt = 0, maxAt = 0;
    double sum = 0, sumSquares = 0;

    void add(double value, UtcMillis at) {
        if (n == 0 || value < min) min = value, minAt = at;
        if (n == 0 || value > max) max = value, maxAt = at;
        ++n;
        sum += value;
        sumSquares += value * value;
    }
    // Adds stats of records that follow these ones (ties keep the earlier time).
    void merge(const RunningStats& later) {
        if (later.n == 0) return;
        if (n == 0 || later.min < min) min = later.min, minAt = later.minAt;
        if (n == 0 || later.max > max) max = later.max, maxAt = later.maxAt;
        n += later.n;
        sum += later.sum;
        sumSquares += later.sumSquares;
    }
    [[nodiscard]] double mean() const { return n == 0 ? 0.0 : sum / static_cast<double>(n); }
    // The population standard deviation.
    [[nodiscard]] double deviation() const {
        if (n == 0) return 0.0;
        const double m = mean();
        return std::sqrt(std::max(0.0, sumSquares / static_cast<double>(n) - m * m));
    }
};

}  // namespace orsel
