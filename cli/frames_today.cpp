/*
 * Seeds a count of the current UTC day's frames from that day's KISS log when constructed, then
 * raises it under a mutex for each frame heard, starting again at 0 when the reception time's date
 * prefix changes. count() reads it under the same mutex.
 */
#include "cli/frames_today.h"

#include <system_error>

#include "sources/daily_log.h"
#include "sources/file_readers.h"

namespace orsel::cli {

namespace {

// Counts every data frame of a log, whatever its length.
class FrameCounter final : public LoadObserver {
  public:
    void telemetryFrame(std::span<const std::uint8_t>, const ReceptionTime&) override {}
    void dataFrame(std::span<const std::uint8_t>, const ReceptionTime&) override { ++frames; }
    [[nodiscard]] bool wantsConsole() const override { return false; }
    std::uint64_t frames = 0;
};

}  // namespace

FramesToday::FramesToday(const std::filesystem::path& logFolder, std::string_view now)
    : m_day(now.substr(0, 10)) {
    const std::filesystem::path log = DailyLogPath(logFolder, now);
    std::error_code error;
    // The error_code overload does not throw, so a missing or unreadable log leaves the count at
    // 0.
    if (!std::filesystem::is_regular_file(log, error)) return;
    FrameCounter counter;
    ReceptionTime rxTime;
    (void)ReadKissLog(log, rxTime, counter);
    // The read's result is ignored, so any frames counted before a read failure are kept.
    m_count = counter.frames;
}

void FramesToday::heard(std::string_view rxTime) {
    const std::lock_guard lock(m_mutex);
    if (rxTime.substr(0, 10) != m_day) {
        m_day = std::string(rxTime.substr(0, 10));
        m_count = 0;
    }
    ++m_count;
}

std::uint64_t FramesToday::count() const {
    const std::lock_guard lock(m_mutex);
    return m_count;
}

}  // namespace orsel::cli
