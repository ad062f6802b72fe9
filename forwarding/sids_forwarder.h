#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "forwarding/frame_queue.h"
#include "forwarding/http_post.h"
#include "forwarding/sids_form.h"

namespace orsel {

struct ForwardingConfig {
    SidsStation station;
    std::filesystem::path queueFolder;
    std::string version;                        // the program's version, sent with every frame
    std::chrono::milliseconds timeout{10'000};  // for one post, connecting included
    // After a failure the next try waits firstRetryDelay, doubling up to longestRetryDelay;
    // a Retry-After of the server is taken instead, up to longestRetryAfter.
    std::chrono::milliseconds firstRetryDelay{1'000};
    std::chrono::milliseconds longestRetryDelay{300'000};
    std::chrono::milliseconds longestRetryAfter{3'600'000};
    std::size_t capacity = kQueueCapacity;
};

// How forwarding stands.
struct ForwardingStatus {
    std::string host;             // the server's host name
    std::uint64_t delivered = 0;  // frames the server took since the start
    std::uint64_t dropped = 0;    // frames refused by the server or pushed out of a full queue
    std::size_t waiting = 0;      // frames in the queue
    std::string lastFailure;      // why the last post failed; empty once one succeeds

    bool operator==(const ForwardingStatus&) const = default;
};

// "12 frames forwarded to HOST, 0 waiting" or "Forwarding to HOST failed: reason; 7 waiting".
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

// Sends queued frames to a telemetry database, one HTTP POST each, in order of reception,
// on a thread of its own. A frame leaves the queue after a 2xx reply, or after any other
// 4xx than 408 and 429 (said once per status). Connection failures, timeouts, 5xx, 408 and
// 429 are tried again after a growing delay.
class SidsForwarder {
  public:
    // Opens the queue folder (frames left waiting by an earlier run are sent first) and
    // starts the sender; nothing with `error` set when the folder cannot be used.
    [[nodiscard]] static std::unique_ptr<SidsForwarder> start(ForwardingConfig config,
                                                              ForwardingObserver& observer,
                                                              std::string& error);
    // Stops the sender (a post under way is abandoned); what waits stays in the folder.
    ~SidsForwarder();
    SidsForwarder(const SidsForwarder&) = delete;
    SidsForwarder& operator=(const SidsForwarder&) = delete;

    // Puts frames in the queue; they are on disk when this returns. Never waits for the
    // network. False (with a message) when they could not be written.
    bool submit(std::span<const SharedFrame> frames);
    bool submit(const SharedFrame& frame) { return submit(std::span(&frame, 1)); }

    [[nodiscard]] ForwardingStatus status() const;
    // Waits up to `limit` for the queue to empty; the number of frames still waiting.
    std::size_t waitUntilEmpty(std::chrono::milliseconds limit);
    [[nodiscard]] const std::filesystem::path& queueFolder() const { return m_queue->folder(); }

  private:
    using Clock = std::chrono::steady_clock;

    SidsForwarder(ForwardingConfig config, ForwardingObserver& observer,
                  std::unique_ptr<FrameQueue> queue);
    void run();
    void handleReply(std::uint64_t sequence, const PostReply& reply);
    // Tells the observer the status and any notes, with the lock released meanwhile.
    void publish(std::unique_lock<std::mutex>& lock);

    const ForwardingConfig m_config;
    ForwardingObserver& m_observer;
    HttpPoster m_poster;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     // new frames or stop, for the sender
    std::condition_variable m_changed;  // the queue shrank, for waitUntilEmpty
    std::unique_ptr<FrameQueue> m_queue;
    ForwardingStatus m_status;
    std::vector<std::string> m_notes;  // messages not yet told
    std::set<long> m_refusedStatuses;  // 4xx statuses already said
    bool m_dirty = true;               // the observer has not seen the latest status
    Clock::time_point m_retryAt{};
    std::chrono::milliseconds m_delay;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;  // last: starts once everything above is ready
};

}  // namespace orsel
