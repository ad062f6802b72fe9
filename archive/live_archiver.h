#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_writer.h"
#include "core/reception_time.h"

namespace orsel {

// Archives live frames on a worker thread of its own: push() only copies the frame into a
// queue, so the receiving thread never waits for the disk; the worker commits what arrived
// in one transaction as soon as it can (within a second at any frame rate it keeps up with).
// When writing fails (a full disk, a damaged file) the failure is said once through
// `onError` (called on the worker thread) and the frames that follow are not archived: they
// stay in the daily log, and a later import adds them.
class LiveArchiver {
  public:
    struct Settings {
        std::filesystem::path archive;
        std::string station;
        std::string source;  // "live HOST:PORT"
        std::int64_t passGapMillis = 600'000;
        std::function<void(const std::string&)> onError;
    };

    explicit LiveArchiver(Settings settings);
    ~LiveArchiver();
    LiveArchiver(const LiveArchiver&) = delete;
    LiveArchiver& operator=(const LiveArchiver&) = delete;

    // Opens the archive (refusing what is no archive, with the reason) and starts the worker.
    [[nodiscard]] bool start(std::string& error);
    void push(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime);
    // Archives what is queued and ends the worker; the counts are final then.
    void stop();

    [[nodiscard]] ArchiveCounts counts() const;
    [[nodiscard]] bool failed() const;

  private:
    struct Queued {
        std::vector<std::uint8_t> body;
        ReceptionTime rxTime;
        UtcMillis arrived = 0;
    };
    void run();
    [[nodiscard]] bool write(const std::vector<Queued>& batch);

    Settings m_settings;
    ArchiveFile m_file;
    std::unique_ptr<ArchiveWriter> m_writer;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Queued> m_queue;
    bool m_stopping = false;
    bool m_failed = false;
    ArchiveCounts m_counts;
    std::thread m_worker;
};

}  // namespace orsel
