#pragma once

#include <chrono>
#include <optional>

namespace orsel {

// The waits between attempts to reach a peer again: the first wait, doubling up to the longest.
struct ReconnectTiming {
    std::chrono::milliseconds first{1'000};
    std::chrono::milliseconds longest{60'000};
    // A connection that lasted this long ends the outage: the next failure waits `first` again.
    // One that the peer closes sooner (a server that accepts and closes at once) does not.
    std::chrono::milliseconds steady{60'000};
};

// The wait after `wait`: doubled, up to `longest`. Every retry loop of the programs (the live
// connection here, the forwarders' posts) grows its waits by this.
[[nodiscard]] std::chrono::milliseconds NextRetryDelay(std::chrono::milliseconds wait,
                                                       std::chrono::milliseconds longest);

// When to try a live connection again, the one policy of the window and `orsel-decode
// --connect`: 1, 2, 4 … 60 s between attempts, back to 1 s only after a connection that
// lasted a minute. An outage runs from the first failure to that steady connection, or to a
// connection that brought frames; it is said once, not at every attempt.
class ReconnectPolicy {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Retry {
        std::chrono::milliseconds wait{};  // before the next attempt
        bool newOutage = false;            // the first failure since the peer was last steady
                                           // or brought frames
    };

    explicit ReconnectPolicy(ReconnectTiming timing = {});

    // The user asked for the connection anew: the next failure opens an outage, waiting `first`.
    void restart();
    // A connection was made at `at`.
    void connected(TimePoint at);
    // The connection brought frames: its loss is a new outage, said again (the waits go on
    // growing until a connection is steady).
    void delivered() { m_inOutage = false; }
    // The connection, or an attempt to make one, failed or ended at `at`.
    [[nodiscard]] Retry lost(TimePoint at);

    [[nodiscard]] bool inOutage() const { return m_inOutage; }
    [[nodiscard]] const ReconnectTiming& timing() const { return m_timing; }

  private:
    ReconnectTiming m_timing;
    std::chrono::milliseconds m_wait = m_timing.first;
    std::optional<TimePoint> m_connectedAt;
    bool m_inOutage = false;
};

}  // namespace orsel
