#include "trends/passes.h"

#include <algorithm>

namespace orsel {

// The first pass whose end lies at most the gap before `instant` (or after it): the only
// one the reception may join, as passes lie more than the gap apart.
std::size_t PassSet::firstReaching(UtcMillis instant) const {
    const auto reaches = [&](std::size_t p) { return within(m_passes[p].end, instant); };
    // Receptions mostly come in time order: the pass of the last one, or a new one after it.
    const std::size_t r = m_recent;
    if (r < m_passes.size() && reaches(r) && (r == 0 || !reaches(r - 1))) return r;
    const auto it = std::partition_point(m_passes.begin(), m_passes.end(),
                                         [&](const Pass& p) { return !within(p.end, instant); });
    return static_cast<std::size_t>(it - m_passes.begin());
}

PassSet::Added PassSet::add(UtcMillis instant) {
    Added added{firstReaching(instant)};
    m_recent = added.pass;
    if (added.pass == m_passes.size() || !within(instant, m_passes[added.pass].start)) {
        m_passes.insert(m_passes.begin() + static_cast<std::ptrdiff_t>(added.pass),
                        Pass{1, instant, instant});
        added.began = true;
        return added;
    }
    Pass& pass = m_passes[added.pass];
    ++pass.records;
    pass.start = std::min(pass.start, instant);
    if (instant <= pass.end) return added;
    pass.end = instant;
    // A later end may reach the next pass: the reception bridges the two.
    const std::size_t next = added.pass + 1;
    if (next < m_passes.size() && within(pass.end, m_passes[next].start)) {
        pass.records += m_passes[next].records;
        pass.end = m_passes[next].end;
        m_passes.erase(m_passes.begin() + static_cast<std::ptrdiff_t>(next));
        added.joinedNext = true;
    }
    return added;
}

}  // namespace orsel
