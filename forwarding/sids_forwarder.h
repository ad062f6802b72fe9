#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/byte_text.h"  // GroupedNumber
#include "forwarding/frame_queue.h"
#include "forwarding/http_post.h"
#include "forwarding/said_once.h"
#include "forwarding/sids_form.h"

namespace orsel {

struct ForwardingConfig {
    SidsStation station;  // the station of the frames submitted from now on
    std::filesystem::path queueFolder;
    std::string version;                        // the program's version, sent with every frame
    std::chrono::milliseconds timeout{30'000};  // for one post in all, connecting included
    // Posts in flight at once, each on a keep-alive connection of its own (1 to 8).
    std::size_t parallel = 4;
    // At the end, how long the posts in flight may take to be answered and recorded.
    std::chrono::milliseconds finishWait{5'000};
    // After a failure the next try waits firstRetryDelay, doubling up to longestRetryDelay;
    // a Retry-After of the server is taken instead, up to longestRetryAfter.
    std::chrono::milliseconds firstRetryDelay{1'000};
    std::chrono::milliseconds longestRetryDelay{60'000};
    std::chrono::milliseconds longestRetryAfter{3'600'000};
    std::size_t capacity = kQueueCapacity;
    // Frames that cannot be queued (a full disk) are kept in memory, up to this many, and
    // queued again every heldRetry; beyond that the oldest are dropped. 0: they are counted
    // as not queued (a file's frames can be read again).
    std::size_t heldInMemory = 10'000;
    std::chrono::milliseconds heldRetry{3'000};
};

// How forwarding stands.
struct ForwardingStatus {
    std::string host;                  // the server's host name
    std::string queue;                 // the queue folder
    std::uint64_t delivered = 0;       // frames the server took since the start
    std::uint64_t dropped = 0;         // frames refused, pushed out, damaged or beyond memory
    std::uint64_t skipped = 0;         // frames a server accepted before: not queued again
    std::uint64_t alreadyWaiting = 0;  // frames waiting in the queue already: not queued again
    std::uint64_t outOfRange = 0;      // frames whose reception time a server cannot take
    std::uint64_t notQueued = 0;       // frames that could not be queued and were not kept
    std::size_t waiting = 0;           // frames in the queue and kept in memory
    std::size_t held = 0;              // of those, kept in memory only: gone when the program ends
    std::string lastFailure;           // why the last post failed; empty once one succeeds
    // Why posting stopped: what the server said of the settings, or that the queue cannot
    // keep its place.
    std::string settingsFault;

    bool operator==(const ForwardingStatus&) const = default;
};

// "12 frames forwarded to HOST, 0 waiting", "Forwarding to HOST failed: reason; 7 waiting",
// or the settings fault with the frames kept: "The SiDS server answered 404 Not Found for
// URL: check the URL; 1,234 frames are kept in QUEUE".
[[nodiscard]] std::string ForwardingStatusText(const ForwardingStatus& status);

// Told what forwarding does. statusChanged is called on the sender's thread only (in order);
// message may also come from the thread that calls submit(). Neither may call back into
// the forwarder's submit() or waitUntilEmpty().
class ForwardingObserver {
  public:
    virtual ~ForwardingObserver() = default;
    virtual void statusChanged(const ForwardingStatus& /*status*/) {}
    // Something the user should read once: a refused frame's status, dropped frames.
    virtual void message(const std::string& /*text*/) {}
};

// Sends queued frames to the telemetry database at the URL set now, one HTTP POST each,
// oldest first with up to `parallel` posts in flight, each as the station that received it.
// Posting threads of their own; a control thread writes the queue's position and tells the
// observer, a third syncs the queue soon after frames are added. A frame leaves the queue
// after a 2xx reply (remembered as forwarded), or after 400, 413 or 422 (it alone is refused;
// said once per status). A reply that says the settings are wrong (401, 403, 404, 405, other
// 4xx, a redirect that is not followed) stops posting with every frame kept until the next
// start; so does a position that cannot be saved. Connection failures, timeouts, 5xx, 408 and
// 429 are tried again after a growing delay.
class SidsForwarder {
  public:
    // Opens the queue folder (frames left waiting by an earlier run are sent first) and
    // starts the sender; nothing with `error` set when the folder cannot be used.
    [[nodiscard]] static std::unique_ptr<SidsForwarder> start(ForwardingConfig config,
                                                              ForwardingObserver& observer,
                                                              std::string& error);
    // Stops the sender (posts under way get finishWait to be answered and recorded) and
    // syncs the queue; what waits stays in the folder.
    ~SidsForwarder();
    SidsForwarder(const SidsForwarder&) = delete;
    SidsForwarder& operator=(const SidsForwarder&) = delete;

    // Puts frames in the queue (written, synced soon after by the forwarder's thread), or,
    // when they cannot be written, in memory or counted (see heldInMemory). Frames queued
    // before are skipped. Never waits for the network or the disk's sync. False when they
    // could not be queued.
    bool submit(std::span<const SharedFrame> frames);
    bool submit(const SharedFrame& frame) { return submit(std::span(&frame, 1)); }

    [[nodiscard]] ForwardingStatus status() const;
    // Tries at once (unless `tryNow` is false), then waits up to `limit` for the queue to
    // empty or for a settings fault; the number of frames still waiting.
    std::size_t waitUntilEmpty(std::chrono::milliseconds limit, bool tryNow = true);
    [[nodiscard]] const std::filesystem::path& queueFolder() const { return m_queue->folder(); }

  private:
    using Clock = std::chrono::steady_clock;

    SidsForwarder(ForwardingConfig config, ForwardingObserver& observer,
                  std::unique_ptr<FrameQueue> queue);
    void control();
    void post();
    void syncQueue();
    // Adds with the lock released while the journal is written (m_writeMutex held).
    FrameQueue::AddResult add(std::span<const SharedFrame> frames,
                              std::unique_lock<std::mutex>& lock);
    void queueHeld(std::unique_lock<std::mutex>& lock);
    void count(const FrameQueue::AddResult& added);
    // Writes what the queue asks for with the lock released; a failure stops posting.
    void writePending(std::unique_lock<std::mutex>& lock);
    void keep(std::span<const SharedFrame> frames, const std::string& error);
    void handleReply(const FrameQueue::Entry& entry, const PostReply& reply);
    void noteOnce(const std::string& cause, const std::string& text);
    // Tells the observer the status and any notes, with the lock released meanwhile.
    void publish(std::unique_lock<std::mutex>& lock);
    [[nodiscard]] ForwardingStatus currentStatus() const;

    const ForwardingConfig m_config;
    ForwardingObserver& m_observer;

    // The writers' lock, taken before m_mutex: the journal is written under it alone, so
    // no thread waits for the disk on m_mutex.
    std::mutex m_writeMutex;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;      // new frames, replies, a wait at the end or stop
    std::condition_variable m_changed;   // the queue shrank or posting stopped
    std::condition_variable m_syncWake;  // frames written, for the syncer
    std::unique_ptr<FrameQueue> m_queue;
    ForwardingStatus m_status;
    std::deque<SharedFrame> m_held;  // frames that could not be queued yet
    Clock::time_point m_heldRetryAt{};
    std::vector<std::string> m_notes;  // messages not yet told
    SaidOnce m_said;
    bool m_dirty = true;  // the observer has not seen the latest status
    Clock::time_point m_retryAt{};
    std::optional<Clock::time_point> m_positionRetryAt;  // a position left unsaved, disk full
    std::chrono::milliseconds m_delay;
    std::size_t m_posting = 0;           // posts in flight
    bool m_stopping = false;             // no new post starts
    bool m_controlStopping = false;      // the posts are over: last writes, then stop
    std::atomic<bool> m_cancel = false;  // posts in flight are abandoned
    std::thread m_syncer;
    std::thread m_control;
    std::vector<std::thread> m_posters;  // last: start once everything above is ready
};

}  // namespace orsel
