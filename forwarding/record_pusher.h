#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "forwarding/record_queue.h"
#include "forwarding/said_once.h"

namespace orsel {

// What came of sending a batch of records (the oldest waiting).
struct PushOutcome {
    enum class Kind {
        Delivered,  // the first `done` records were taken (`refused` of them refused for
                    // themselves, said with `text`); the rest are tried again at once
        Retry,      // the first `done` were taken; the others failed (`text`): tried again later
        Settings    // the settings are wrong (`text`): nothing more is sent this run
    };
    Kind kind = Kind::Retry;
    std::size_t done = 0;
    std::size_t refused = 0;
    std::string text;
    std::optional<std::chrono::seconds> retryAfter;
};

// Sends batches to one database or broker; used by the pusher's thread alone.
class RecordTransport {
  public:
    virtual ~RecordTransport() = default;
    // Sends `records` (oldest first); gives up soon after `cancel` is set.
    [[nodiscard]] virtual PushOutcome send(std::span<const QueuedRecord> records,
                                           const std::atomic<bool>& cancel) = 0;
    // Called about once a second while nothing is sent (an MQTT client keeps its session).
    virtual void idle() {}
};

// The environment variable's value into `into` when it is set and not empty (credentials
// are read so, never from the command line).
void TakeEnvironment(const char* name, std::string& into);

struct PusherConfig {
    std::string name;  // "InfluxDB at HOST", in messages
    std::filesystem::path queueFolder;
    std::size_t batch = 5'000;  // records in one send at most
    // After a failure the next try waits firstRetryDelay, doubling up to longestRetryDelay;
    // a Retry-After is taken instead, up to longestRetryDelay.
    std::chrono::milliseconds firstRetryDelay{1'000};
    std::chrono::milliseconds longestRetryDelay{60'000};
    std::size_t capacity = kRecordQueueCapacity;
    // Records that cannot be queued (a full disk) are kept in memory up to this many and
    // queued again before newer ones; 0: they are counted as not queued.
    std::size_t heldInMemory = 10'000;
};

struct PusherStatus {
    std::string name;
    std::string queue;
    std::uint64_t delivered = 0;  // taken since the start
    std::uint64_t refused = 0;    // refused for themselves
    std::uint64_t dropped = 0;    // pushed out of a full queue or of memory, or damaged
    std::uint64_t notQueued = 0;  // could not be queued and were not kept
    std::size_t waiting = 0;      // in the queue and in memory
    std::size_t held = 0;         // of those, in memory only
    // Whether the last send reached the server; unknown until a send has ended (the first
    // health message goes out before any send has).
    std::optional<bool> connected;
    std::string lastFailure;
    std::string settingsFault;
};

// "12 records delivered to NAME, 0 waiting", "NAME: failure; 7 waiting", or the settings
// fault with the records kept.
[[nodiscard]] std::string PusherStatusText(const PusherStatus& status);

// Pushes queued records through a transport on a thread of its own, oldest first, in
// batches of whatever waits (a batch forms while the previous one is under way). submit()
// appends to the journal; the pusher's thread syncs it soon after and saves the position, no
// lock held while the disk is written.
class RecordPusher {
  public:
    // How a message weighs: a record lost or a settings fault is an error, a failure that is
    // retried a warning, a recovery news.
    enum class Weight { Info, Warning, Error };
    using Messages = std::function<void(Weight, const std::string&)>;
    // Opens the queue (records left by an earlier run go first) and starts the thread;
    // nothing with `error` set when the folder cannot be used. `say` is called on the
    // pusher's thread and in submit().
    [[nodiscard]] static std::unique_ptr<RecordPusher> start(
        PusherConfig config, std::unique_ptr<RecordTransport> transport, Messages say,
        std::string& error);
    ~RecordPusher();  // what waits stays in the folder
    RecordPusher(const RecordPusher&) = delete;
    RecordPusher& operator=(const RecordPusher&) = delete;

    // Queues the records (written; synced soon after) or, when they cannot be written, keeps them
    // in memory or counts them. False when they could not be queued.
    bool submit(std::span<const QueuedRecord> records);
    [[nodiscard]] PusherStatus status() const;
    // Tries at once, then waits up to `limit` for the queue to empty or a settings fault;
    // the records still waiting.
    std::size_t waitUntilEmpty(std::chrono::milliseconds limit);

  private:
    using Clock = std::chrono::steady_clock;
    RecordPusher(PusherConfig config, std::unique_ptr<RecordTransport> transport, Messages say,
                 std::unique_ptr<RecordQueue> queue);
    void run();
    // With m_writeMutex: queues the records (false: kept or counted), or the held ones.
    bool queue(std::span<const QueuedRecord> records);
    void queueHeld();
    void keep(std::span<const QueuedRecord> records, const std::string& error);
    // Syncs what was appended and saves the position, with the lock released meanwhile.
    void writePending(std::unique_lock<std::mutex>& lock);
    void handle(const PushOutcome& outcome, std::size_t sent);
    void sayOnce(const std::string& cause, Weight weight, const std::string& text);
    [[nodiscard]] PusherStatus currentStatus() const;

    const PusherConfig m_config;
    std::unique_ptr<RecordTransport> m_transport;
    Messages m_say;
    // The writers' lock: the journal is written under it alone, so the window's thread,
    // which takes only m_mutex (status()), never waits for the disk. Taken before m_mutex.
    std::mutex m_writeMutex;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_changed;
    std::unique_ptr<RecordQueue> m_queue;
    std::deque<QueuedRecord> m_held;  // changed with both locks held
    PusherStatus m_status;
    SaidOnce m_said;
    Clock::time_point m_retryAt{};
    std::chrono::milliseconds m_delay;
    bool m_stopping = false;
    std::atomic<bool> m_cancel = false;
    std::thread m_thread;  // last
};

}  // namespace orsel
