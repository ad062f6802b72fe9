#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace orsel::cli {

// Tells a service manager how a capture stands (sd_notify of libsystemd): READY once the
// first connection was tried, WATCHDOG from the loop that receives, a STATUS line when it
// changes. Does nothing when NOTIFY_SOCKET is not set.
class ServiceNotifier {
  public:
    ServiceNotifier();

    // How often tick() must come at the latest while nothing arrives (half the watchdog's
    // time, at most 30 s for the status); negative when nothing is told.
    [[nodiscard]] std::chrono::milliseconds tickEvery() const { return m_every; }
    void ready();
    // From the receiving loop: WATCHDOG=1 (when the manager watches) and the status.
    // `today`: the frames heard today; `waiting` is asked only when the manager is told.
    void tick(bool connected, std::uint64_t today, const std::function<std::size_t()>& waiting);

  private:
    bool m_active = false;
    bool m_watched = false;
    bool m_ready = false;
    std::chrono::milliseconds m_every{-1};
    std::chrono::steady_clock::time_point m_lastTick{};
    std::string m_lastStatus;
};

// "connected, 1,204 frames today, 0 waiting".
[[nodiscard]] std::string ServiceStatusText(bool connected, std::uint64_t today,
                                            std::size_t waiting);

}  // namespace orsel::cli
