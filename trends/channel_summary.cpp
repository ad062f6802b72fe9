/*
 * Holds one channel's stored 16-bit values in a flat array, with a pyramid of summary nodes above
 * it. Each node covers kFanout entries of the level beneath. Both append overloads add values and
 * then call sumUp, which fills only the complete groups not yet summed. find covers a range with
 * whole nodes from as high a level as it can, and band and stats scale its totals; stats also uses
 * descend to reach the first point of each extreme and asks the Timeline for that point's time.
 */
#include "trends/channel_summary.h"

#include <algorithm>

namespace orsel {

void ChannelSummary::append(std::int16_t raw) {
    m_values.push_back(raw);
    sumUp();
}

void ChannelSummary::append(std::span<const std::int16_t> raws) {
    m_values.insert(m_values.end(), raws.begin(), raws.end());
    sumUp();
}

// Builds the level-1 node of the kFanout values starting at first, so that whole group must
// already be stored. The sum fits int32, since 16 values of at most 2^15 in size stay within 2^19.
ChannelSummary::Node ChannelSummary::sumOfValues(std::size_t first) const {
    // Plain loops over the group, kept free of branches so that they vectorise.
    const std::int16_t* v = &m_values[first];
    std::int16_t lo = v[0], hi = v[0];
    std::int32_t sum = 0;
    std::int64_t squares = 0;
    for (std::size_t i = 0; i < kFanout; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
        sum += v[i];
        squares += std::int32_t{v[i]} * v[i];
    }
    return {lo, hi, sum, squares};
}

ChannelSummary::Node ChannelSummary::sumOfNodes(const LargeVector<Node>& nodes,
                                                std::size_t first) const {
    Node total = nodes[first];
    for (std::size_t i = first + 1; i < first + kFanout; ++i) {
        total.min = std::min(total.min, nodes[i].min);
        total.max = std::max(total.max, nodes[i].max);
        total.sum += nodes[i].sum;
        total.squares += nodes[i].squares;
    }
    return total;
}

// Sums only complete groups, and a partial group waits. With 40 values, level 1 gets nodes for
// points 0-15 and 16-31, while points 32-39 wait; below drops to 2, which ends the loop.
void ChannelSummary::sumUp() {
    std::size_t below = m_values.size();
    for (std::size_t level = 0; below >= kFanout; ++level) {
        if (m_levels.size() <= level) m_levels.emplace_back();
        LargeVector<Node>& nodes = m_levels[level];
        const std::size_t groups = below / kFanout;
        if (nodes.size() == groups) break;  // the levels above have nothing new either
        // Growing to at least twice the capacity keeps appends constant work on average.
        if (groups > nodes.capacity()) nodes.reserve(std::max(groups, 2 * nodes.capacity()));
        for (std::size_t g = nodes.size(); g < groups; ++g) {
            nodes.push_back(level == 0 ? sumOfValues(g * kFanout)
                                       : sumOfNodes(m_levels[level - 1], g * kFanout));
        }
        below = groups;
    }
}

void ChannelSummary::reserve(std::size_t points) {
    m_values.reserve(points);
    // Each level needs a sixteenth of the one below, so 1000 points reserve 62 nodes, then 3, and
    // the loop stops at 0.
    for (std::size_t level = 0; points /= kFanout, points > 0; ++level) {
        if (m_levels.size() <= level) m_levels.emplace_back();
        m_levels[level].reserve(points);
    }
}

void ChannelSummary::clear() {
    m_values.clear();
    m_levels.clear();
}

ChannelSummary::Node ChannelSummary::node(std::size_t level, std::size_t i) const {
    if (level == 0) {
        const std::int16_t v = m_values[i];
        return {v, v, v, std::int64_t{v} * v};
    }
    return m_levels[level - 1][i];
}

// At each level, takes the unaligned entries off both ends of [begin, end), then climbs a level.
// For begin 5 and end 40 it takes points 5-15 and 32-39, then level-1 node 1 holding points 16-31,
// so n is 35. When an extreme ties, the node with the lowest first point is kept, so descend can
// find the first occurrence.
ChannelSummary::Found ChannelSummary::find(std::size_t begin, std::size_t end) const {
    Found f;
    std::size_t minStart = 0, maxStart = 0, width = 1;
    const auto take = [&](std::size_t level, std::size_t i) {
        const Node n = node(level, i);
        // width is the number of points per node at this level, so start is the index of the
        // node's first point.
        const std::size_t start = i * width;
        if (f.n == 0 || n.min < f.total.min || (n.min == f.total.min && start < minStart)) {
            f.total.min = n.min, f.minLevel = level, f.minIndex = i, minStart = start;
        }
        if (f.n == 0 || n.max > f.total.max || (n.max == f.total.max && start < maxStart)) {
            f.total.max = n.max, f.maxLevel = level, f.maxIndex = i, maxStart = start;
        }
        f.total.sum += n.sum;
        f.total.squares += n.squares;
        f.n += static_cast<std::int64_t>(width);
    };
    end = std::min(end, size());
    for (std::size_t level = 0; begin < end; ++level, width *= kFanout) {
        while (begin < end && begin % kFanout != 0) take(level, begin++);
        while (begin < end && end % kFanout != 0) take(level, --end);
        if (begin >= end || level >= m_levels.size()) {
            while (begin < end) take(level, begin++);
            break;
        }
        begin /= kFanout;
        end /= kFanout;
    }
    return f;
}

ChannelSummary::Band ChannelSummary::band(std::size_t begin, std::size_t end) const {
    const Found f = find(begin, end);
    if (f.n == 0) return {};
    return {f.n, f.total.min * m_scale, f.total.max * m_scale,
            static_cast<double>(f.total.sum) / static_cast<double>(f.n) * m_scale};
}

// Children are scanned in order, so the first one holding raw leads to the earliest point with
// that value. Indices at level 0 are point indices.
std::size_t ChannelSummary::descend(std::size_t level, std::size_t i, std::int16_t raw,
                                    bool minimum) const {
    for (; level > 0; --level) {
        std::size_t child = i * kFanout;
        while ((minimum ? node(level - 1, child).min : node(level - 1, child).max) != raw) ++child;
        i = child;
    }
    return i;
}

RunningStats ChannelSummary::stats(std::size_t begin, std::size_t end,
                                   const Timeline& timeline) const {
    const Found f = find(begin, end);
    RunningStats s;
    if (f.n == 0) return s;
    s.n = f.n;
    s.min = f.total.min * m_scale;
    s.max = f.total.max * m_scale;
    s.minAt = timeline.time(descend(f.minLevel, f.minIndex, f.total.min, true));
    s.maxAt = timeline.time(descend(f.maxLevel, f.maxIndex, f.total.max, false));
    s.sum = static_cast<double>(f.total.sum) * m_scale;
    s.sumSquares = static_cast<double>(f.total.squares) * m_scale * m_scale;
    return s;
}

std::size_t ChannelSummary::memory() const {
    std::size_t bytes = m_values.capacity() * sizeof(std::int16_t);
    for (const auto& level : m_levels) bytes += level.capacity() * sizeof(Node);
    return bytes;
}

}  // namespace orsel
