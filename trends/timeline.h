#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/large_pages.h"
#include "core/reception_time.h"

namespace orsel {

// The time axis of the trends: the records with a readable reception time, ordered by
// their reception instant (ties by record number), whatever the order they were stored in;
// point i is record record(i). Records without a readable time are only counted.
class Timeline {
  public:
    // Adds a record after those added before (record numbers rising). A time earlier than
    // the latest leaves the points out of order until sort().
    void append(int record, std::optional<UtcMillis> instant) {
        if (!instant) {
            ++m_untimed;
            return;
        }
        // Record numbers are kept once they stop being the point's number plus one: they cost
        // no memory before that.
        const std::size_t i = m_times.size();
        if (m_records.empty() && record != static_cast<int>(i) + 1) {
            m_records.reserve(m_times.capacity());
            for (std::size_t j = 0; j < i; ++j) m_records.push_back(static_cast<int>(j) + 1);
        }
        if (!m_records.empty()) m_records.push_back(record);
        if (i > 0 && *instant < m_times.back()) m_sorted = false;
        m_times.push_back(*instant);
    }
    void clear() { *this = Timeline(); }
    // Room for `points` points in all, made at once rather than by repeated growth.
    void reserve(std::size_t points) { m_times.reserve(points); }
    // Whether the points are in time order (append() keeps them so while times rise).
    [[nodiscard]] bool sorted() const { return m_sorted; }
    // Puts the points in time order, ties by record number.
    void sort();

    [[nodiscard]] std::size_t size() const { return m_times.size(); }
    [[nodiscard]] bool empty() const { return m_times.empty(); }
    [[nodiscard]] UtcMillis time(std::size_t i) const { return m_times[i]; }
    [[nodiscard]] int record(std::size_t i) const {
        return m_records.empty() ? static_cast<int>(i) + 1 : m_records[i];
    }
    // Whether point i is record i + 1 for every point (none left out, none moved).
    [[nodiscard]] bool recordsFollowPoints() const { return m_records.empty(); }
    [[nodiscard]] std::int64_t untimed() const { return m_untimed; }
    // The earliest and the latest time (not empty(), sorted()).
    [[nodiscard]] UtcMillis earliest() const { return m_times.front(); }
    [[nodiscard]] UtcMillis last() const { return m_times.back(); }

    // The points [begin, end) received from `from` to `to`, both included (sorted()).
    [[nodiscard]] std::pair<std::size_t, std::size_t> span(UtcMillis from, UtcMillis to) const {
        const auto b = std::lower_bound(m_times.begin(), m_times.end(), from);
        const auto e = std::upper_bound(b, m_times.end(), to);
        return {static_cast<std::size_t>(b - m_times.begin()),
                static_cast<std::size_t>(e - m_times.begin())};
    }
    // The point nearest to `at` in time (not empty(), sorted()).
    [[nodiscard]] std::size_t nearest(UtcMillis at) const {
        const auto [b, e] = span(at, at);
        if (b >= size()) return size() - 1;
        if (b == 0) return 0;
        return at - m_times[b - 1] <= m_times[b] - at ? b - 1 : b;
    }
    [[nodiscard]] std::size_t memory() const {
        return m_times.capacity() * sizeof(UtcMillis) + m_records.capacity() * sizeof(int);
    }

  private:
    LargeVector<UtcMillis> m_times;
    LargeVector<int> m_records;  // record of each point, once one is not point + 1
    std::int64_t m_untimed = 0;
    bool m_sorted = true;
};

}  // namespace orsel
