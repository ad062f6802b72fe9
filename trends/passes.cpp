#include "trends/passes.h"

#include <algorithm>

namespace orsel {

bool PassSplitter::add(std::int64_t record, UtcMillis instant) {
    const bool begins = m_passes.empty() || instant - m_last > m_gap || m_last - instant > m_gap;
    m_last = instant;
    if (begins) {
        m_passes.push_back({record, record, 1, instant, instant});
        return true;
    }
    Pass& p = m_passes.back();
    p.lastRecord = record;
    ++p.records;
    p.start = std::min(p.start, instant);
    p.end = std::max(p.end, instant);
    return false;
}

}  // namespace orsel
