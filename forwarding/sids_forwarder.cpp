#include "forwarding/sids_forwarder.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

namespace orsel {

namespace {

// The statuses that are tried again rather than dropping the frame.
bool WorthRetrying(long status) {
    return status < 400 || status >= 500 || status == 408 || status == 429;
}

}  // namespace

std::string ForwardingStatusText(const ForwardingStatus& status) {
    const std::string waiting = std::to_string(status.waiting) + " waiting";
    if (!status.lastFailure.empty()) {
        return "Forwarding to " + status.host + " failed: " + status.lastFailure + "; " + waiting;
    }
    const char* frames = status.delivered == 1 ? " frame" : " frames";
    return std::to_string(status.delivered) + frames + " forwarded to " + status.host + ", " +
           waiting;
}

std::unique_ptr<SidsForwarder> SidsForwarder::start(ForwardingConfig config,
                                                    ForwardingObserver& observer,
                                                    std::string& error) {
    error = StationProblem(config.station);
    if (!error.empty()) return nullptr;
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
    m_status.host = UrlHost(m_config.station.url).value_or(m_config.station.url);
    m_poster.setUserAgent("ORSEL-Telemetry/" + m_config.version);
    // The sender takes no signals: they stay with the threads that wait for them (SIGINT
    // and SIGTERM end orsel-decode --connect in order). It inherits the mask set here.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    m_thread = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

SidsForwarder::~SidsForwarder() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_changed.notify_all();
    m_thread.join();
}

bool SidsForwarder::submit(std::span<const SharedFrame> frames) {
    FrameQueue::AddResult added;
    {
        const std::lock_guard lock(m_mutex);
        added = m_queue->add(frames);
        m_status.dropped += added.dropped;
        m_dirty = true;
    }
    m_wake.notify_all();
    if (!added.error.empty()) {
        m_observer.message(std::to_string(frames.size()) +
                           (frames.size() == 1 ? " frame" : " frames") +
                           " could not be queued for forwarding: " + added.error);
    }
    if (added.dropped > 0) {
        m_observer.message("The forwarding queue is full (" + std::to_string(m_config.capacity) +
                           " frames): the " + std::to_string(added.dropped) +
                           " oldest were dropped");
    }
    return added.error.empty();
}

ForwardingStatus SidsForwarder::status() const {
    const std::lock_guard lock(m_mutex);
    ForwardingStatus status = m_status;
    status.waiting = m_queue->size();
    return status;
}

std::size_t SidsForwarder::waitUntilEmpty(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, limit, [this] { return m_queue->size() == 0 || m_stopping; });
    return m_queue->size();
}

void SidsForwarder::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_dirty) {
            publish(lock);
            continue;
        }
        if (Clock::now() < m_retryAt) {
            m_wake.wait_until(lock, m_retryAt);
            continue;
        }
        std::string note;
        const auto entry = m_queue->front(&note);
        if (!note.empty()) {
            m_notes.push_back(note);
            m_dirty = true;
            m_changed.notify_all();
            continue;
        }
        if (!entry) {
            m_wake.wait(lock);
            continue;
        }
        lock.unlock();
        const std::string body = SidsFormBody(m_config.station, entry->frame, m_config.version);
        const PostReply reply =
            m_poster.post(m_config.station.url, body, m_config.timeout, m_stopping);
        lock.lock();
        if (reply.cancelled) break;
        handleReply(entry->sequence, reply);
        m_dirty = true;
        m_changed.notify_all();
    }
}

void SidsForwarder::handleReply(std::uint64_t sequence, const PostReply& reply) {
    if (reply.delivered()) {
        m_queue->pop(sequence);
        ++m_status.delivered;
        m_status.lastFailure.clear();
        m_delay = m_config.firstRetryDelay;
        return;
    }
    if (reply.status != 0 && !WorthRetrying(reply.status)) {
        m_queue->pop(sequence);
        ++m_status.dropped;
        m_status.lastFailure = reply.failure + " (frame dropped)";
        if (m_refusedStatuses.insert(reply.status).second) {
            m_notes.push_back(m_status.host + " refused a frame with " + reply.failure +
                              "; frames it refuses so are dropped");
        }
        return;
    }
    m_status.lastFailure = reply.failure;
    auto wait = m_delay;
    if (reply.retryAfter) {
        wait = std::min<std::chrono::milliseconds>(*reply.retryAfter, m_config.longestRetryAfter);
    }
    m_retryAt = Clock::now() + wait;
    m_delay = std::min(m_delay * 2, m_config.longestRetryDelay);
}

void SidsForwarder::publish(std::unique_lock<std::mutex>& lock) {
    ForwardingStatus status = m_status;
    status.waiting = m_queue->size();
    std::vector<std::string> notes;
    notes.swap(m_notes);
    m_dirty = false;
    lock.unlock();
    for (const std::string& note : notes) m_observer.message(note);
    m_observer.statusChanged(status);
    lock.lock();
}

}  // namespace orsel
