#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/reception_time.h"
#include "trends/large_pages.h"

namespace orsel {

// The time axis of the trends: the records with a readable reception time, in the order
// they were received (point i is record record(i)); records without one are only counted.
// Times may step back now and then (a clock set right): a time range maps to the points
// from the first whose running latest time reaches its start to the last before its end
// passes, so a range is always one run of points.
class Timeline {
  public:
    void append(int record, std::optional<UtcMillis> instant) {
        if (!instant) {
            ++m_untimed;
            return;
        }
        m_latest.push_back(m_latest.empty() ? *instant : std::max(m_latest.back(), *instant));
        m_times.push_back(*instant);
        m_records.push_back(record);
    }
    void clear() { *this = Timeline(); }
    // Room for `points` points in all, made at once rather than by repeated growth.
    void reserve(std::size_t points) {
        m_times.reserve(points);
        m_latest.reserve(points);
        m_records.reserve(points);
    }

    [[nodiscard]] std::size_t size() const { return m_times.size(); }
    [[nodiscard]] bool empty() const { return m_times.empty(); }
    [[nodiscard]] UtcMillis time(std::size_t i) const { return m_times[i]; }
    [[nodiscard]] int record(std::size_t i) const { return m_records[i]; }
    [[nodiscard]] std::int64_t untimed() const { return m_untimed; }
    [[nodiscard]] UtcMillis first() const { return m_times.front(); }
    [[nodiscard]] UtcMillis last() const { return m_latest.back(); }
    [[nodiscard]] const LargeVector<UtcMillis>& times() const { return m_times; }

    // The points [begin, end) received from `from` to `to`, both included.
    [[nodiscard]] std::pair<std::size_t, std::size_t> span(UtcMillis from, UtcMillis to) const {
        const auto b = std::lower_bound(m_latest.begin(), m_latest.end(), from);
        const auto e = std::upper_bound(b, m_latest.end(), to);
        return {static_cast<std::size_t>(b - m_latest.begin()),
                static_cast<std::size_t>(e - m_latest.begin())};
    }
    // The point nearest to `at` in time, among [begin, end) (which must not be empty).
    [[nodiscard]] std::size_t nearest(UtcMillis at) const {
        const auto [b, e] = span(at, at);
        if (b >= size()) return size() - 1;
        if (b == 0) return 0;
        return at - m_times[b - 1] <= m_times[b] - at ? b - 1 : b;
    }

  private:
    LargeVector<UtcMillis> m_times;
    LargeVector<UtcMillis> m_latest;  // running maximum of m_times
    LargeVector<int> m_records;
    std::int64_t m_untimed = 0;
};

}  // namespace orsel
