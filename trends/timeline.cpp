#include "trends/timeline.h"

namespace orsel {

namespace {
// Merges the ascending runs [b, m) and [m, e) of (times, records) onto the ends of `toTimes`
// and `toRecords`; equal times keep the earlier run's point first (the lower record number).
void MergeRuns(const LargeVector<UtcMillis>& times, const LargeVector<int>& records, std::size_t b,
               std::size_t m, std::size_t e, LargeVector<UtcMillis>& toTimes,
               LargeVector<int>& toRecords) {
    std::size_t i = b, j = m;
    while (i < m && j < e) {
        const bool left = times[i] <= times[j];
        const std::size_t k = left ? i++ : j++;
        toTimes.push_back(times[k]);
        toRecords.push_back(records[k]);
    }
    toTimes.insert(toTimes.end(), times.begin() + static_cast<std::ptrdiff_t>(i),
                   times.begin() + static_cast<std::ptrdiff_t>(m));
    toRecords.insert(toRecords.end(), records.begin() + static_cast<std::ptrdiff_t>(i),
                     records.begin() + static_cast<std::ptrdiff_t>(m));
    toTimes.insert(toTimes.end(), times.begin() + static_cast<std::ptrdiff_t>(j),
                   times.begin() + static_cast<std::ptrdiff_t>(e));
    toRecords.insert(toRecords.end(), records.begin() + static_cast<std::ptrdiff_t>(j),
                     records.begin() + static_cast<std::ptrdiff_t>(e));
}
}  // namespace

// Files are each in time order, so the points are a few ascending runs (records rise in
// each, as they were appended): they are merged run by run into a second pair of arrays
// (linear for two files out of order) instead of sorted afresh, touching no more new memory
// than the sorted arrays take.
void Timeline::sort() {
    if (m_sorted) return;
    const std::size_t n = m_times.size();
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 1; i < n; ++i) {
        if (m_times[i] < m_times[i - 1]) runs.push_back(i);
    }
    runs.push_back(n);
    if (m_records.empty()) {
        m_records.reserve(n);
        for (std::size_t i = 0; i < n; ++i) m_records.push_back(static_cast<int>(i) + 1);
    }
    LargeVector<UtcMillis> times;
    LargeVector<int> records;
    while (runs.size() > 2) {
        times.clear();
        records.clear();
        times.reserve(n);
        records.reserve(n);
        std::vector<std::size_t> merged{0};
        std::size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            MergeRuns(m_times, m_records, runs[r], runs[r + 1], runs[r + 2], times, records);
            merged.push_back(runs[r + 2]);
        }
        if (r + 1 < runs.size()) {  // an odd run waits
            MergeRuns(m_times, m_records, runs[r], runs[r + 1], runs[r + 1], times, records);
            merged.push_back(runs[r + 1]);
        }
        m_times.swap(times);
        m_records.swap(records);
        runs = std::move(merged);
    }
    m_sorted = true;
}

}  // namespace orsel
