/*
 * Posts shared frames to a SiDS server from a FrameQueue kept on disk, using several threads that
 * share state under m_mutex. submit() queues frames, or keeps them in m_held when queueing fails.
 * Poster threads take the next entry, post it without the lock, and then finish it, put it back or
 * drop it according to the reply. The control thread writes the queue's position, retries held
 * frames and publishes notes and status to the observer, while the syncer thread syncs what was
 * appended. m_wake wakes the posters and control, m_changed wakes the waiters and the destructor,
 * and m_syncWake wakes the syncer.
 */
#include "forwarding/sids_forwarder.h"

#include <algorithm>
#include <cstring>

#include "sources/reconnect_policy.h"

namespace orsel {

namespace {

// What a reply that is not a delivery means.
enum class Refusal { Retry, DropFrame, Settings };

Refusal RefusalOf(long status) {
    // Status 0, taken here as no HTTP reply, is retried along with 5xx, 408 and 429. The codes
    // 400, 413 and 422 drop the frame. Any other status of 300 or more, such as 302 or 404, points
    // at the settings, and anything below 300 that is not a delivery is retried.
    if (status == 0 || status >= 500 || status == 408 || status == 429) return Refusal::Retry;
    if (status == 400 || status == 413 || status == 422) return Refusal::DropFrame;
    if (status >= 300) return Refusal::Settings;  // 3xx not followed, 401, 403, 404, 405…
    return Refusal::Retry;
}

std::string Frames(std::uint64_t n) {
    // For example, 1 gives "1 frame" and any other count takes "frames".
    return GroupedNumber(n) + (n == 1 ? " frame" : " frames");
}

// The cause of an error text "cannot write PATH: reason": the reason.
std::string CauseOf(const std::string& error) {
    // For example, "cannot write P: No space left on device" gives "No space left on device". Text
    // without ": " is returned whole.
    const std::size_t colon = error.rfind(": ");
    return colon == std::string::npos ? error : error.substr(colon + 2);
}

}  // namespace

std::string ForwardingStatusText(const ForwardingStatus& status) {
    // A settings fault takes precedence over the last failure, which in turn takes precedence over
    // the delivered count.
    if (!status.settingsFault.empty()) {
        return status.settingsFault + "; " + Frames(status.waiting) +
               (status.waiting == 1 ? " is" : " are") + " kept in " + status.queue;
    }
    const std::string waiting = GroupedNumber(status.waiting) + " waiting";
    if (!status.lastFailure.empty()) {
        return "Forwarding to " + status.host + " failed: " + status.lastFailure + "; " + waiting;
    }
    return Frames(status.delivered) + " forwarded to " + status.host + ", " + waiting;
}

std::unique_ptr<SidsForwarder> SidsForwarder::start(ForwardingConfig config,
                                                    ForwardingObserver& observer,
                                                    std::string& error) {
    error = StationProblem(config.station);
    if (!error.empty()) return nullptr;
    // The poster count is clamped to between 1 and 8 threads.
    config.parallel = std::clamp<std::size_t>(config.parallel, 1, 8);
    auto queue = FrameQueue::open(config.queueFolder, error, config.capacity);
    if (!queue) return nullptr;
    return std::unique_ptr<SidsForwarder>(
        new SidsForwarder(std::move(config), observer, std::move(queue)));
}

SidsForwarder::SidsForwarder(ForwardingConfig config, ForwardingObserver& observer,
                             std::unique_ptr<FrameQueue> queue)
    : m_config(std::move(config)),
      m_observer(observer),
      m_queue(std::move(queue)),
      m_delay(m_config.firstRetryDelay) {
    // When no host can be parsed, the whole URL stands in the status.
    m_status.host = UrlHost(m_config.station.url).value_or(m_config.station.url);
    m_status.queue = m_queue->folder().string();
    // Frames lost to damage found at opening start the dropped count.
    m_status.dropped = m_queue->damage().frames;
    m_notes = m_queue->damage().notes;
    // The threads inherit the mask of the program's main(), which blocks the stop signals.
    m_syncer = std::thread([this] { syncQueue(); });
    m_control = std::thread([this] { control(); });
    for (std::size_t i = 0; i < m_config.parallel; ++i) m_posters.emplace_back([this] { post(); });
}

SidsForwarder::~SidsForwarder() {
    {
        // No new post; those in flight get a while to be answered, then are abandoned.
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
        m_changed.notify_all();
        // Waits up to finishWait for in-flight posts to be answered. Setting m_cancel afterwards,
        // which every post call receives, cuts off the posts still running.
        m_changed.wait_for(lock, m_config.finishWait, [this] { return m_posting == 0; });
        m_cancel = true;
    }
    // The posters are joined before control is stopped, so control's last writePending() and
    // publish() see what the posters finished or put back.
    for (std::thread& poster : m_posters) poster.join();
    {
        const std::lock_guard lock(m_mutex);
        m_controlStopping = true;
    }
    m_wake.notify_all();
    m_control.join();
    // The syncer exits only once m_controlStopping is set and nothing is left to sync, so it is
    // joined last.
    m_syncWake.notify_all();
    m_syncer.join();
}

bool SidsForwarder::submit(std::span<const SharedFrame> frames) {
    bool queued = false;
    {
        // m_writeMutex is always taken before m_mutex. queueHeld() releases m_mutex before trying
        // for m_writeMutex, so the two cannot deadlock.
        const std::lock_guard writer(m_writeMutex);
        std::unique_lock lock(m_mutex);
        // While frames are held, new ones queue behind them so that order is kept, and submit()
        // returns false.
        if (!m_held.empty()) {
            // Earlier frames wait in memory: these wait behind them, in order.
            keep(frames, {});
        } else {
            const FrameQueue::AddResult added = add(frames, lock);
            if (added.error.empty())
                queued = true;
            else
                keep(frames, added.error);
        }
        // m_dirty tells control to publish, even when frames went only to memory.
        m_dirty = true;
    }
    m_wake.notify_all();
    m_syncWake.notify_all();
    return queued;
}

FrameQueue::AddResult SidsForwarder::add(std::span<const SharedFrame> frames,
                                         std::unique_lock<std::mutex>& lock) {
    // prepare() and commit() need m_mutex, while append() runs without it. The caller must hold
    // m_writeMutex so that appends stay in commit order.
    FrameQueue::Prepared prepared = m_queue->prepare(frames, m_config.station);
    lock.unlock();
    const FrameQueue::Appended appended = m_queue->append(prepared);
    lock.lock();
    const FrameQueue::AddResult added = m_queue->commit(prepared, appended);
    count(added);
    return added;
}

void SidsForwarder::count(const FrameQueue::AddResult& added) {
    m_status.skipped += added.forwarded;
    m_status.alreadyWaiting += added.waiting;
    m_status.dropped += added.dropped;
    m_status.outOfRange += added.outOfRange;
    if (added.dropped > 0) {
        noteOnce("capacity", "The forwarding queue is full (" + GroupedNumber(m_config.capacity) +
                                 " frames): the oldest are dropped");
    }
    if (added.outOfRange > 0) {
        noteOnce("range",
                 "frames received before 1677-09-21 or after 2262-04-11 are not forwarded: "
                 "a server cannot take their reception time");
    }
}

// Frames that could not be queued: kept in memory (the oldest dropped beyond the bound) or
// counted.
void SidsForwarder::keep(std::span<const SharedFrame> frames, const std::string& error) {
    // When the position already failed for the same cause, the reason is left off. For example,
    // "cannot write P: No space left on device" becomes "cannot write P, for the same reason as
    // the position".
    if (!error.empty()) {
        // A full disk met first by the position was said there: the reason is not said twice.
        const std::string cause = CauseOf(error);
        const std::string what = cause != error && m_said.said("position " + cause)
                                     ? error.substr(0, error.size() - cause.size() - 2) +
                                           ", for the same reason as the position"
                                     : error;
        noteOnce(
            "queue " + cause,
            "frames could not be queued for forwarding: " + what +
                (m_config.heldInMemory > 0 ? "; they are kept in memory and tried again" : ""));
    }
    // With no room allowed in memory, the frames are only counted as not queued.
    if (m_config.heldInMemory == 0) {
        m_status.notQueued += frames.size();
        return;
    }
    // The first frame held sets when the retry happens.
    if (m_held.empty()) m_heldRetryAt = Clock::now() + m_config.heldRetry;
    m_held.insert(m_held.end(), frames.begin(), frames.end());
    // For example, with room for 100, 95 held plus 10 new makes 105, so the oldest 5 are dropped.
    if (m_held.size() > m_config.heldInMemory) {
        const std::size_t excess = m_held.size() - m_config.heldInMemory;
        m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(excess));
        m_status.dropped += excess;
        noteOnce("memory", "more than " + Frames(m_config.heldInMemory) +
                               " could not be queued: the oldest are dropped");
    }
}

// Frames kept in memory go to the queue one at a time, oldest first, as far as it has room;
// not while a submit() writes (its thread does not wait for this one).
void SidsForwarder::queueHeld(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    // try_to_lock means control never waits on a submit(). The retry time moves forward even when
    // the writer is busy.
    std::unique_lock writer(m_writeMutex, std::try_to_lock);
    lock.lock();
    m_heldRetryAt = Clock::now() + m_config.heldRetry;
    if (!writer) return;
    std::size_t queued = 0;
    while (!m_held.empty()) {
        const SharedFrame frame = m_held.front();
        // Frames are added one at a time, so a failure leaves the rest held, oldest first.
        const FrameQueue::AddResult added = add(std::span(&frame, 1), lock);
        if (!added.error.empty()) break;
        m_held.pop_front();
        ++queued;
    }
    if (queued == 0) return;
    // Every cause beginning with "queue " is forgotten, so the next failure to queue is reported
    // again.
    if (m_held.empty()) m_said.forget("queue ");  // a later failure to queue is said again
    m_notes.push_back(Frames(queued) + " kept in memory " + (queued == 1 ? "is" : "are") +
                      " queued now" +
                      (m_held.empty() ? "" : "; " + Frames(m_held.size()) + " still in memory"));
    m_dirty = true;
    m_wake.notify_all();
    m_syncWake.notify_all();
}

void SidsForwarder::noteOnce(const std::string& cause, const std::string& text) {
    if (m_said.first(cause)) m_notes.push_back(text);
}

// Callers must hold m_mutex. Held frames count as waiting.
ForwardingStatus SidsForwarder::currentStatus() const {
    ForwardingStatus status = m_status;
    status.waiting = m_queue->size() + m_held.size();
    status.held = m_held.size();
    return status;
}

ForwardingStatus SidsForwarder::status() const {
    const std::lock_guard lock(m_mutex);
    return currentStatus();
}

std::size_t SidsForwarder::waitUntilEmpty(std::chrono::milliseconds limit, bool tryNow) {
    std::unique_lock lock(m_mutex);
    // tryNow cancels the posters' backoff and the held frames' retry delay.
    if (tryNow) {
        m_retryAt = Clock::now();
        m_heldRetryAt = std::min(m_heldRetryAt, Clock::now());
        m_wake.notify_all();
    }
    // Also returns on stopping or a settings fault, since the queue would not empty then. The
    // returned count is what still waits.
    m_changed.wait_for(lock, limit, [this] {
        return (m_queue->size() == 0 && m_held.empty()) || m_stopping ||
               !m_status.settingsFault.empty();
    });
    return m_queue->size() + m_held.size();
}

void SidsForwarder::syncQueue() {
    std::unique_lock lock(m_mutex);
    while (true) {
        const auto targets = m_queue->takeUnsynced();
        if (targets.empty()) {
            if (m_controlStopping) break;
            m_syncWake.wait(lock);
            continue;
        }
        lock.unlock();
        int failure = 0;
        // Syncs run without the lock. After the first failure, the remaining targets are not
        // synced, and that failure is the one reported.
        for (const auto& target : targets) failure = failure != 0 ? failure : target->sync();
        lock.lock();
        if (failure != 0) {
            noteOnce("sync", "cannot sync the forwarding queue in " + m_status.queue + ": " +
                                 std::strerror(failure));
            m_dirty = true;
            m_wake.notify_all();
        }
    }
}

void SidsForwarder::writePending(std::unique_lock<std::mutex>& lock) {
    const FrameQueue::PendingWrites pending = m_queue->takePending();
    // With nothing to write, it returns without dropping the lock.
    if (pending.position.empty() && pending.forwarded.empty() && pending.passed.empty()) return;
    lock.unlock();
    bool noRoom = false;
    const std::string error = FrameQueue::writePending(pending, &noRoom);
    lock.lock();
    // Journals removed may have made room for the frames kept in memory.
    if (!pending.passed.empty()) m_heldRetryAt = std::min(m_heldRetryAt, Clock::now());
    if (noRoom) {
        // A full disk passes: the position is written again a while later.
        m_positionRetryAt = Clock::now() + m_config.heldRetry;
        // A full disk said already by the journal's failure is not said again.
        if (!m_said.said("queue " + CauseOf(error)))
            noteOnce("position " + CauseOf(error),
                     error +
                         ": frames delivered meanwhile may be posted again if the program ends "
                         "before the disk has room");
        m_dirty = true;
        return;
    }
    // Any other error stops forwarding, but only once. The posters then wait on the settings
    // fault.
    if (!error.empty() && m_status.settingsFault.empty()) {
        // Posting on would send the backlog again at the next start.
        m_status.settingsFault =
            "Forwarding stopped: " + error + " (the queue cannot keep its place)";
        m_notes.push_back(ForwardingStatusText(currentStatus()));
        m_dirty = true;
        m_changed.notify_all();
    }
}

// Writes the queue's files, keeps the frames in memory trying and tells the observer.
void SidsForwarder::control() {
    // Each pass writes pending files, then publishes and loops again, because publish() drops the
    // lock and more may have changed meanwhile. The stop check comes after publishing, so the
    // final state is published before control ends.
    std::unique_lock lock(m_mutex);
    while (true) {
        // Once the retry time for the position has passed, the position is asked for again and
        // writePending() below tries once more.
        if (m_positionRetryAt && Clock::now() >= *m_positionRetryAt) {
            m_queue->positionUnsaved();
            m_positionRetryAt.reset();
        }
        writePending(lock);
        if (m_dirty) {
            publish(lock);
            continue;
        }
        if (m_controlStopping) break;
        if (!m_held.empty() && Clock::now() >= m_heldRetryAt && m_status.settingsFault.empty()) {
            queueHeld(lock);
            continue;
        }
        // Wakes at the earlier of the held-frame retry and the position retry, or when notified.
        auto wakeAt = m_held.empty() ? Clock::time_point::max() : m_heldRetryAt;
        if (m_positionRetryAt) wakeAt = std::min(wakeAt, *m_positionRetryAt);
        m_wake.wait_until(lock, wakeAt);
    }
    if (m_positionRetryAt) {
        // The last chance for a position left unsaved.
        m_queue->positionUnsaved();
        writePending(lock);
        if (m_dirty) publish(lock);
    }
    m_syncWake.notify_all();
}

void SidsForwarder::post() {
    // Each poster thread keeps its own HttpPoster.
    HttpPoster poster;
    poster.setUserAgent("ORSEL-Telemetry/" + m_config.version);
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_status.settingsFault.empty()) {
            m_wake.wait(lock);
            continue;
        }
        // m_retryAt is shared by every poster, so one retryable failure pauses all of them.
        if (Clock::now() < m_retryAt) {
            m_wake.wait_until(lock, m_retryAt);
            continue;
        }
        const auto entry = m_queue->takeNext();
        // With no entry to take, the poster sleeps until a submit() or a reply wakes it.
        if (!entry) {
            m_wake.wait(lock);
            continue;
        }
        // m_posting counts in-flight posts so the destructor can wait for them.
        ++m_posting;
        lock.unlock();
        // The URL of this run; the station's other fields are the frame's own.
        const std::string body = SidsFormBody(*entry->station, entry->frame, m_config.version);
        const PostReply reply = poster.post(m_config.station.url, body, m_config.timeout, m_cancel);
        lock.lock();
        --m_posting;
        // A cancelled post returns its frame to the queue without counting a failure.
        if (reply.cancelled)
            m_queue->putBack(entry->sequence);
        else
            handleReply(*entry, reply);
        m_dirty = true;
        m_changed.notify_all();
        m_wake.notify_all();
    }
}

void SidsForwarder::handleReply(const FrameQueue::Entry& entry, const PostReply& reply) {
    if (reply.delivered()) {
        m_queue->finish(entry, true);
        ++m_status.delivered;
        m_status.lastFailure.clear();
        // A delivery resets the backoff to its first delay.
        m_delay = m_config.firstRetryDelay;
        return;
    }
    const std::string answer =
        reply.failure.starts_with("HTTP ") ? reply.failure.substr(5) : reply.failure;
    switch (RefusalOf(reply.status)) {
        case Refusal::DropFrame:
            m_queue->finish(entry, false);
            ++m_status.dropped;
            m_status.lastFailure = reply.failure + " (frame dropped)";
            noteOnce("status " + std::to_string(reply.status),
                     m_status.host + " refused a frame with " + reply.failure +
                         "; frames it refuses so are dropped");
            return;
        case Refusal::Settings: {
            m_queue->putBack(entry.sequence);
            if (!m_status.settingsFault.empty()) return;
            std::string fault =
                "The SiDS server answered " + answer + " for " + m_config.station.url;
            // The redirect target is added only for a 3xx reply that carries a Location and whose
            // answer does not already say " to ".
            if (reply.status >= 300 && reply.status <= 399 && !reply.location.empty() &&
                answer.find(" to ") == std::string::npos) {
                fault += ", pointing to " + reply.location;
            }
            fault += reply.status == 401 || reply.status == 403
                         ? ": check the station's settings and the URL"
                         : ": check the URL";
            m_status.settingsFault = fault;
            m_status.lastFailure = reply.failure;
            m_notes.push_back(ForwardingStatusText(currentStatus()));
            return;
        }
        case Refusal::Retry:
            break;
    }
    m_queue->putBack(entry.sequence);
    m_status.lastFailure = reply.failure;
    auto wait = m_delay;
    if (reply.retryAfter) {
        // A Retry-After value replaces the backoff but is capped by longestRetryAfter. For
        // example, 600 s with a 300 s cap waits 300 s.
        wait = std::min<std::chrono::milliseconds>(*reply.retryAfter, m_config.longestRetryAfter);
    }
    m_retryAt = Clock::now() + wait;
    // The next backoff comes from NextRetryDelay, which is given longestRetryDelay.
    m_delay = NextRetryDelay(m_delay, m_config.longestRetryDelay);
}

void SidsForwarder::publish(std::unique_lock<std::mutex>& lock) {
    const ForwardingStatus status = currentStatus();
    std::vector<std::string> notes;
    // Notes are swapped out and m_dirty is cleared under the lock. The observer is called without
    // the lock, so it can call status(), which takes m_mutex, without deadlocking.
    notes.swap(m_notes);
    m_dirty = false;
    lock.unlock();
    for (const std::string& note : notes) m_observer.message(note);
    m_observer.statusChanged(status);
    lock.lock();
}

}  // namespace orsel
