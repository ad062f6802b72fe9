/*
 * Computes reconnect waits that double from first up to longest and start over only after a
 * connection lasted steady.
 */
#include "sources/reconnect_policy.h"

#include <algorithm>

namespace orsel {

std::chrono::milliseconds NextRetryDelay(std::chrono::milliseconds wait,
                                         std::chrono::milliseconds longest) {
    return std::min(wait * 2, longest);
}

ReconnectPolicy::ReconnectPolicy(ReconnectTiming timing) : m_timing(timing) {}

void ReconnectPolicy::restart() {
    m_wait = m_timing.first;
    m_connectedAt.reset();
    m_inOutage = false;
}

void ReconnectPolicy::connected(TimePoint at) {
    m_connectedAt = at;
}

ReconnectPolicy::Retry ReconnectPolicy::lost(TimePoint at) {
    // Example with the defaults: losses give 1, 2, 4 … 32 s, then 60 s each time. A connection
    // that lasted 60 s or more first resets the wait to 1 s.
    if (m_connectedAt && at - *m_connectedAt >= m_timing.steady) restart();
    m_connectedAt.reset();
    const Retry retry{m_wait, !m_inOutage};
    m_inOutage = true;
    m_wait = NextRetryDelay(m_wait, m_timing.longest);
    return retry;
}

}  // namespace orsel
