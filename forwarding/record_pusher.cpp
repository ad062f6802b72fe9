/*
 * Moves records from submit() callers into a disk queue, and from the queue to a transport on a
 * thread of its own. submit() appends under m_writeMutex and keeps records in m_held when the
 * append fails. run() loops under m_mutex: it queues held records, writes pending syncs and the
 * position, and sends the oldest batch once m_retryAt has passed. handle() turns each PushOutcome
 * into records taken, counts, messages and the next retry time. Locks are taken m_writeMutex
 * before m_mutex, and the disk is written only with m_mutex released.
 */
#include "forwarding/record_pusher.h"

#include <algorithm>
#include <cstdlib>

#include "forwarding/sids_forwarder.h"
#include "sources/reconnect_policy.h"

namespace orsel {

namespace {

std::string Records(std::uint64_t n) {
    return GroupedNumber(n) + (n == 1 ? " record" : " records");
}

}  // namespace

void TakeEnvironment(const char* name, std::string& into) {
    const char* value = std::getenv(name);
    // An empty value counts as unset and keeps what `into` had.
    if (value != nullptr && *value != '\0') into = value;
}

std::string PusherStatusText(const PusherStatus& s) {
    // A settings fault outranks any failure: no delivered count, only what is kept, as in "FAULT;
    // 1 record is kept in FOLDER".
    if (!s.settingsFault.empty()) {
        return s.settingsFault + "; " + Records(s.waiting) + (s.waiting == 1 ? " is" : " are") +
               " kept in " + s.queue;
    }
    const std::string waiting = GroupedNumber(s.waiting) + " waiting";
    if (!s.lastFailure.empty()) return s.name + ": " + s.lastFailure + "; " + waiting;
    return Records(s.delivered) + " delivered to " + s.name + ", " + waiting;
}

std::unique_ptr<RecordPusher> RecordPusher::start(PusherConfig config,
                                                  std::unique_ptr<RecordTransport> transport,
                                                  Messages say, std::string& error) {
    auto queue = RecordQueue::open(config.queueFolder, error, config.capacity);
    // When the queue cannot be opened there is no pusher and no thread; `error` is set by
    // RecordQueue::open.
    if (!queue) return nullptr;
    return std::unique_ptr<RecordPusher>(new RecordPusher(std::move(config), std::move(transport),
                                                          std::move(say), std::move(queue)));
}

RecordPusher::RecordPusher(PusherConfig config, std::unique_ptr<RecordTransport> transport,
                           Messages say, std::unique_ptr<RecordQueue> queue)
    : m_config(std::move(config)),
      m_transport(std::move(transport)),
      m_say(std::move(say)),
      m_queue(std::move(queue)),
      m_delay(m_config.firstRetryDelay) {
    m_status.name = m_config.name;
    m_status.queue = m_queue->folder().string();
    // Records the queue found damaged on opening count as dropped from the start.
    m_status.dropped = m_queue->damaged();
    for (const std::string& note : m_queue->notes()) m_say(Weight::Warning, note);
    // The thread inherits the mask of the program's main(), which blocks the stop signals.
    m_thread = std::thread([this] { run(); });
}

RecordPusher::~RecordPusher() {
    {
        // m_stopping ends the loop and m_cancel makes a send under way give up. join() waits for
        // run()'s last writePending, so syncs and the position are written before the queue goes.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_cancel = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool RecordPusher::submit(std::span<const QueuedRecord> records) {
    bool queued = false;
    {
        const std::lock_guard writer(m_writeMutex);
        // Held records are tried first. When they still cannot be written, the new ones are kept
        // behind them, with no message, so the order holds.
        if (!m_held.empty()) queueHeld();
        if (!m_held.empty())
            keep(records, {});  // behind the older ones, in order
        else
            queued = queue(records);
    }
    // Wakes run() so a new batch goes out without waiting for its one-second timeout.
    m_wake.notify_all();
    return queued;
}

bool RecordPusher::queue(std::span<const QueuedRecord> records) {
    // append writes with m_mutex free, so status() never waits for the disk; commit, under
    // m_mutex, returns how many of the oldest records the capacity pushed out.
    const RecordQueue::Appended appended = m_queue->append(records);
    if (!appended.error.empty()) {
        keep(records, appended.error);
        return false;
    }
    const std::lock_guard lock(m_mutex);
    const std::size_t dropped = m_queue->commit(records, appended);
    m_status.dropped += dropped;
    if (dropped > 0) {
        sayOnce("capacity", Weight::Error,
                "the queue of " + m_config.name + " is full (" + Records(m_config.capacity) +
                    "): the oldest are dropped");
    }
    return true;
}

void RecordPusher::keep(std::span<const QueuedRecord> records, const std::string& error) {
    const std::lock_guard lock(m_mutex);
    if (!error.empty()) {
        sayOnce("queue", Weight::Error,
                "records for " + m_config.name + " could not be queued: " + error +
                    (m_config.heldInMemory > 0 ? "; they are kept in memory" : ""));
    }
    // With no room in memory (files mode), the records are only counted.
    if (m_config.heldInMemory == 0) {
        m_status.notQueued += records.size();
        return;
    }
    m_held.insert(m_held.end(), records.begin(), records.end());
    // Over the limit the oldest go. With a limit of 10,000: 9,990 held plus 20 new make 10,010, so
    // the first 10 are erased and counted as dropped.
    if (m_held.size() > m_config.heldInMemory) {
        const std::size_t excess = m_held.size() - m_config.heldInMemory;
        m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(excess));
        m_status.dropped += excess;
        sayOnce("memory", Weight::Error,
                "more than " + Records(m_config.heldInMemory) + " for " + m_config.name +
                    " could not be queued: the oldest are dropped");
    }
}

void RecordPusher::queueHeld() {
    // Copied into a vector because append takes a contiguous span. m_held cannot change meanwhile:
    // it changes only with both locks held, and the caller holds m_writeMutex.
    const std::vector<QueuedRecord> held(m_held.begin(), m_held.end());
    const RecordQueue::Appended appended = m_queue->append(held);
    // On failure the records stay held, without a new message, until the next submit or run()
    // round.
    if (!appended.error.empty()) return;
    const std::lock_guard lock(m_mutex);
    m_status.dropped += m_queue->commit(held, appended);
    m_held.clear();
    m_said.forget("queue");  // a later failure is said again
    m_say(Weight::Info,
          Records(held.size()) + " kept in memory for " + m_config.name + " are queued now");
}

void RecordPusher::writePending(std::unique_lock<std::mutex>& lock) {
    const RecordQueue::Pending pending = m_queue->takePending();
    // With nothing to write, the lock is never released.
    if (pending.unsynced.empty() && pending.position.empty()) return;
    lock.unlock();
    std::string syncError;
    const std::string error = m_queue->writePending(pending, &syncError);
    lock.lock();
    if (!syncError.empty()) sayOnce("sync", Weight::Warning, syncError);
    // Only the first failure becomes the settings fault. It stops sending, because run() sends
    // only while the fault is empty, and it wakes waitUntilEmpty.
    if (!error.empty() && m_status.settingsFault.empty()) {
        m_status.settingsFault =
            m_config.name + ": sending stopped: " + error + " (the queue cannot keep its place)";
        m_say(Weight::Error, PusherStatusText(currentStatus()));
        m_changed.notify_all();
    }
}

void RecordPusher::sayOnce(const std::string& cause, Weight weight, const std::string& text) {
    if (m_said.first(cause)) m_say(weight, text);
}

PusherStatus RecordPusher::currentStatus() const {
    PusherStatus status = m_status;
    status.waiting = m_queue->size() + m_held.size();
    status.held = m_held.size();
    return status;
}

PusherStatus RecordPusher::status() const {
    const std::lock_guard lock(m_mutex);
    return currentStatus();
}

std::size_t RecordPusher::waitUntilEmpty(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // Moving m_retryAt to now skips any retry delay so run() tries at once.
    m_retryAt = Clock::now();
    m_wake.notify_all();
    // Also returns when the limit passes, so the count returned may be above zero.
    m_changed.wait_for(lock, limit, [this] {
        return (m_queue->size() == 0 && m_held.empty()) || !m_status.settingsFault.empty();
    });
    return m_queue->size() + m_held.size();
}

void RecordPusher::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Held records are queued from this thread too, so they reach the disk even when no
        // further submit comes.
        if (!m_held.empty() && m_status.settingsFault.empty()) {
            // Only when no submit() is under way: the submitting thread never waits here.
            lock.unlock();
            // m_mutex is released first to keep the lock order. When a submit holds the writer
            // lock it queues the held records itself, so this thread never waits for it.
            if (const std::unique_lock writer(m_writeMutex, std::try_to_lock); writer) {
                if (!m_held.empty()) queueHeld();
            }
            lock.lock();
        }
        writePending(lock);
        const bool ready =
            m_status.settingsFault.empty() && m_queue->size() > 0 && Clock::now() >= m_retryAt;
        if (!ready) {
            // A stop asked while writePending() had the lock released was not waited for.
            if (m_stopping) break;
            // The transport is given a turn about once a second while nothing is sent.
            auto until = Clock::now() + std::chrono::seconds(1);
            if (m_status.settingsFault.empty() && m_queue->size() > 0)
                until = std::min(until, m_retryAt);
            // idle() runs only on a timeout, not after a wake. When a retry is due in 300 ms, the
            // wait ends then and the next round sends.
            if (m_wake.wait_until(lock, until) == std::cv_status::timeout && !m_stopping) {
                lock.unlock();
                m_transport->idle();
                lock.lock();
            }
            continue;
        }
        // The batch holds up to m_config.batch of the oldest records; they leave the queue only
        // through take() in handle().
        const std::vector<QueuedRecord> batch = m_queue->front(m_config.batch);
        lock.unlock();
        // Sent with m_mutex released so submit() and status() go on; m_cancel is atomic so the
        // destructor's setting reaches the send.
        const PushOutcome outcome = m_transport->send(batch, m_cancel);
        lock.lock();
        // When cancelled, the outcome is not handled and the batch stays in the queue for a later
        // run.
        if (m_cancel) break;
        handle(outcome, batch.size());
        m_changed.notify_all();
    }
    writePending(lock);  // what was appended is synced and the last position saved
}

void RecordPusher::handle(const PushOutcome& outcome, std::size_t sent) {
    // Clamped so a transport reporting more than it was given cannot take records that were not
    // sent; refused cannot exceed done.
    const std::size_t done = std::min(outcome.done, sent);
    m_queue->take(done);  // the position is saved outside the lock, next round
    const std::size_t refused = std::min(outcome.refused, done);
    m_status.delivered += done - refused;
    m_status.refused += refused;
    if (refused > 0) {
        m_say(Weight::Error, m_config.name + " refused " + Records(refused) + ": " + outcome.text);
    }
    switch (outcome.kind) {
        case PushOutcome::Kind::Delivered:
            m_status.connected = true;
            if (!m_status.lastFailure.empty()) m_say(Weight::Info, m_config.name + " works again");
            m_status.lastFailure.clear();
            // A success resets the backoff to its first delay.
            m_delay = m_config.firstRetryDelay;
            return;
        case PushOutcome::Kind::Settings:
            // The server answered, even though it rejected the settings.
            m_status.connected = true;
            m_status.settingsFault = m_config.name + ": " + outcome.text;
            m_say(Weight::Error, PusherStatusText(currentStatus()));
            return;
        case PushOutcome::Kind::Retry: {
            m_status.connected = false;
            // A Retry-After replaces the backoff but is capped, so 120 s becomes 60 s. Otherwise
            // m_delay is used and then advanced for the next failure, as in 1 s, 2 s, 4 s… up to
            // the longest.
            auto wait = m_delay;
            if (outcome.retryAfter) {
                wait = std::min<std::chrono::milliseconds>(*outcome.retryAfter,
                                                           m_config.longestRetryDelay);
            }
            // A warning is said only when the failure text changes, not on every retry of the same
            // failure.
            if (outcome.text != m_status.lastFailure) {
                m_status.lastFailure = outcome.text;
                m_say(Weight::Warning,
                      PusherStatusText(currentStatus()) + "; trying again in " +
                          std::to_string(std::max<long long>(1, wait.count() / 1000)) + " s");
            }
            m_retryAt = Clock::now() + wait;
            m_delay = NextRetryDelay(m_delay, m_config.longestRetryDelay);
            return;
        }
    }
}

}  // namespace orsel
