/*
 * Switches on TCP keep-alive for a socket and sets its idle time, probe interval and probe count
 * through setsockopt.
 */
#include "sources/keep_alive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace orsel {

int EnableKeepAlive(int fd, const KeepAlive& timing) {
    const struct {
        int level;
        int name;
        int value;
    } options[] = {
        {SOL_SOCKET, SO_KEEPALIVE, 1},
        {IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(timing.idle.count())},
        {IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(timing.interval.count())},
        {IPPROTO_TCP, TCP_KEEPCNT, timing.probes},
    };
    for (const auto& o : options) {
        // The first failing option returns its errno at once, and the options after it stay unset.
        // With the defaults, 60 + 6 × 10 = 120 s.
        if (::setsockopt(fd, o.level, o.name, &o.value, sizeof o.value) != 0) return errno;
    }
    return 0;
}

}  // namespace orsel
