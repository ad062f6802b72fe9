/*
 * Reports a capture's state to the service manager through sd_notify, and only when NOTIFY_SOCKET
 * names a socket. The constructor decides whether the manager listens and watches, and how often
 * tick must run. ready sends READY=1 once. tick, called from the receiving loop, sends at most one
 * message per 200 ms and adds a STATUS line only when its text differs from the last one sent.
 */
#include "cli/service_notify.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdlib>

#include "forwarding/sids_forwarder.h"

namespace orsel::cli {

ServiceNotifier::ServiceNotifier() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    m_active = socket != nullptr && *socket != '\0';
    if (!m_active) return;
    std::uint64_t usec = 0;
    m_watched = sd_watchdog_enabled(0, &usec) > 0 && usec > 0;
    m_every = std::chrono::milliseconds(30'000);
    // sd_watchdog_enabled gives microseconds, and usec / 2000 halves that into milliseconds:
    // 10,000,000 µs gives 5,000 ms, under the 30 s cap. The max with 1 keeps a tiny watchdog time
    // from giving a zero interval.
    if (m_watched)
        m_every =
            std::min(m_every, std::chrono::milliseconds(std::max<std::uint64_t>(usec / 2000, 1)));
}

void ServiceNotifier::ready() {
    if (!m_active || m_ready) return;
    m_ready = true;
    (void)sd_notify(0, "READY=1");
}

void ServiceNotifier::tick(bool connected, std::uint64_t today,
                           const std::function<std::size_t()>& waiting) {
    if (!m_active) return;
    const auto now = std::chrono::steady_clock::now();
    // Many frames a second each call this: the manager hears at most a few times a second.
    if (now - m_lastTick < std::chrono::milliseconds(200)) return;
    m_lastTick = now;
    // With no watchdog and an unchanged status the message stays empty, and nothing is sent.
    std::string message = m_watched ? "WATCHDOG=1\n" : "";
    const std::string status = ServiceStatusText(connected, today, waiting ? waiting() : 0);
    if (status != m_lastStatus) {
        message += "STATUS=" + status;
        m_lastStatus = status;
    }
    if (!message.empty()) (void)sd_notify(0, message.c_str());
}

std::string ServiceStatusText(bool connected, std::uint64_t today, std::size_t waiting) {
    return std::string(connected ? "connected" : "not connected") + ", " + GroupedNumber(today) +
           (today == 1 ? " frame" : " frames") + " today, " + GroupedNumber(waiting) + " waiting";
}

}  // namespace orsel::cli
