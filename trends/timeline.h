#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/large_pages.h"
#include "core/reception_time.h"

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
        // Record numbers are kept once they stop being the point's number plus one, and the
        // running latest time once a time steps back: neither costs memory before that.
        const std::size_t i = m_times.size();
        if (m_records.empty() && record != static_cast<int>(i) + 1) {
            m_records.reserve(m_times.capacity());
            for (std::size_t j = 0; j < i; ++j) m_records.push_back(static_cast<int>(j) + 1);
        }
        if (!m_records.empty()) m_records.push_back(record);
        if (m_latest.empty() && i > 0 && *instant < m_times.back()) {
            m_latest.reserve(m_times.capacity());
            m_latest = m_times;
        }
        if (!m_latest.empty()) m_latest.push_back(std::max(m_latest.back(), *instant));
        m_earliest = i == 0 ? *instant : std::min(m_earliest, *instant);
        m_times.push_back(*instant);
    }
    void clear() { *this = Timeline(); }
    // Room for `points` points in all, made at once rather than by repeated growth.
    void reserve(std::size_t points) { m_times.reserve(points); }

    [[nodiscard]] std::size_t size() const { return m_times.size(); }
    [[nodiscard]] bool empty() const { return m_times.empty(); }
    [[nodiscard]] UtcMillis time(std::size_t i) const { return m_times[i]; }
    [[nodiscard]] int record(std::size_t i) const {
        return m_records.empty() ? static_cast<int>(i) + 1 : m_records[i];
    }
    // Whether point i is record i + 1 for every point (no record was left out before one).
    [[nodiscard]] bool recordsFollowPoints() const { return m_records.empty(); }
    [[nodiscard]] std::int64_t untimed() const { return m_untimed; }
    [[nodiscard]] UtcMillis first() const { return m_times.front(); }
    [[nodiscard]] UtcMillis last() const { return latest().back(); }
    // The earliest time of all (not empty()).
    [[nodiscard]] UtcMillis earliest() const { return m_earliest; }

    // The points [begin, end) received from `from` to `to`, both included.
    [[nodiscard]] std::pair<std::size_t, std::size_t> span(UtcMillis from, UtcMillis to) const {
        const LargeVector<UtcMillis>& latest = this->latest();
        const auto b = std::lower_bound(latest.begin(), latest.end(), from);
        const auto e = std::upper_bound(b, latest.end(), to);
        return {static_cast<std::size_t>(b - latest.begin()),
                static_cast<std::size_t>(e - latest.begin())};
    }
    // The point nearest to `at` in time, among [begin, end) (which must not be empty).
    [[nodiscard]] std::size_t nearest(UtcMillis at) const {
        const auto [b, e] = span(at, at);
        if (b >= size()) return size() - 1;
        if (b == 0) return 0;
        return at - m_times[b - 1] <= m_times[b] - at ? b - 1 : b;
    }

  private:
    // The running maximum of the times: the times themselves while none stepped back.
    [[nodiscard]] const LargeVector<UtcMillis>& latest() const {
        return m_latest.empty() ? m_times : m_latest;
    }

    LargeVector<UtcMillis> m_times;
    LargeVector<UtcMillis> m_latest;  // running maximum of m_times, once a time stepped back
    LargeVector<int> m_records;       // record of each point, once one was left out before it
    UtcMillis m_earliest = 0;
    std::int64_t m_untimed = 0;
};

}  // namespace orsel
