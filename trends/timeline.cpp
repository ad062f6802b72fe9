#include "trends/timeline.h"

namespace orsel {

namespace {
struct Point {
    UtcMillis time;
    int record;
    bool operator<(const Point& other) const {
        return time != other.time ? time < other.time : record < other.record;
    }
};
}  // namespace

// Files are each in time order, so the points are a few ascending runs: they are merged
// run by run (linear for two files out of order) instead of sorted afresh.
void Timeline::sort() {
    if (m_sorted) return;
    LargeVector<Point> points;
    points.reserve(m_times.size());
    for (std::size_t i = 0; i < m_times.size(); ++i) points.push_back({m_times[i], record(i)});
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i] < points[i - 1]) runs.push_back(i);
    }
    runs.push_back(points.size());
    while (runs.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
            std::inplace_merge(points.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                               points.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                               points.begin() + static_cast<std::ptrdiff_t>(runs[r + 2]));
            merged.push_back(runs[r + 2]);
        }
        if (runs.size() % 2 == 0) merged.push_back(runs.back());  // an odd run waits
        runs = std::move(merged);
    }
    if (m_records.empty()) m_records.resize(m_times.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        m_times[i] = points[i].time;
        m_records[i] = points[i].record;
    }
    m_sorted = true;
}

}  // namespace orsel
