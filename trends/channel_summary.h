#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/large_pages.h"
#include "trends/running_stats.h"
#include "trends/timeline.h"

namespace orsel {

// The values of one channel along the timeline, with a min/max pyramid over them: every
// kFanout points of a level make one node of the next, holding their minimum, maximum, sum
// and sum of squares. Appending a point is constant work on average, so the summary grows
// with live frames; any run of points is summed up from at most 2 * kFanout nodes a level.
// Values are kept as the stored 16-bit numbers and a scale (0.1 for the temperature).
class ChannelSummary {
  public:
    static constexpr std::size_t kFanout = 16;

    explicit ChannelSummary(double scale = 1.0) : m_scale(scale) {}

    void append(std::int16_t raw);
    // The same as appending each in turn; the pyramid is summed up once for all of them.
    void append(std::span<const std::int16_t> raws);
    // Room for `points` points and their pyramid, made at once rather than by growing.
    void reserve(std::size_t points);
    void clear();
    [[nodiscard]] std::size_t size() const { return m_values.size(); }
    [[nodiscard]] double value(std::size_t i) const { return m_values[i] * m_scale; }
    [[nodiscard]] double scale() const { return m_scale; }

    // Points [begin, end) at a glance: count, minimum, maximum and mean.
    struct Band {
        std::int64_t n = 0;
        double min = 0, max = 0, mean = 0;
    };
    [[nodiscard]] Band band(std::size_t begin, std::size_t end) const;
    // Statistics of points [begin, end), the extremes with the time of their first point.
    [[nodiscard]] RunningStats stats(std::size_t begin, std::size_t end,
                                     const Timeline& timeline) const;
    // Bytes held.
    [[nodiscard]] std::size_t memory() const;

  private:
    struct Node {
        std::int16_t min, max;
        std::int64_t sum, squares;
    };
    struct Found {
        Node total{0, 0, 0, 0};
        std::int64_t n = 0;
        // Where the minimum and maximum were first seen: level and index there.
        std::size_t minLevel = 0, minIndex = 0, maxLevel = 0, maxIndex = 0;
    };
    [[nodiscard]] Node node(std::size_t level, std::size_t i) const;
    // Gives each level the nodes of its groups of kFanout that are complete and not yet summed.
    void sumUp();
    [[nodiscard]] Node sumOfValues(std::size_t first) const;
    [[nodiscard]] Node sumOfNodes(const LargeVector<Node>& nodes, std::size_t first) const;
    [[nodiscard]] Found find(std::size_t begin, std::size_t end) const;
    // The first point under a node that holds `raw` as its min (or max).
    [[nodiscard]] std::size_t descend(std::size_t level, std::size_t i, std::int16_t raw,
                                      bool minimum) const;

    double m_scale;
    LargeVector<std::int16_t> m_values;       // level 0
    std::vector<LargeVector<Node>> m_levels;  // levels 1, 2, ...
};

}  // namespace orsel
