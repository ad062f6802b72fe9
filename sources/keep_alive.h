#pragma once

#include <chrono>

namespace orsel {

// TCP keep-alive timing of a live connection: after `idle` without any traffic the system
// probes the peer every `interval`, and after `probes` unanswered probes the connection
// fails with "Connection timed out". Passes are hours apart and a quiet server is normal, so
// there is no timeout on data; only a peer that stopped answering (power or network gone)
// is noticed, within about two minutes with the defaults.
struct KeepAlive {
    std::chrono::seconds idle{60};
    std::chrono::seconds interval{10};
    int probes = 6;
};

// Turns keep-alive on for a TCP socket with this timing; 0, or the errno of the option that
// could not be set.
[[nodiscard]] int EnableKeepAlive(int fd, const KeepAlive& timing = {});

}  // namespace orsel
