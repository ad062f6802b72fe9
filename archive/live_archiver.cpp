/*
 * Runs an ArchiveWriter on a worker thread. push() copies each frame with its arrival time into a
 * queue guarded by a mutex, then wakes the worker. The worker takes the whole queue and writes it
 * as one transaction, then copies the writer's counts out under the lock. After a failure the
 * queue is dropped and later pushes are ignored.
 */
#include "archive/live_archiver.h"

namespace orsel {

LiveArchiver::LiveArchiver(Settings settings) : m_settings(std::move(settings)) {}

LiveArchiver::~LiveArchiver() {
    stop();
}

bool LiveArchiver::start(std::string& error) {
    if (!m_file.open(m_settings.archive, ArchiveAccess::Write)) {
        error = m_file.error();
        return false;
    }
    // The writer must exist before the worker starts, because run() uses it at once.
    m_writer = std::make_unique<ArchiveWriter>(m_file, m_settings.passGapMillis);
    m_worker = std::thread([this] { run(); });
    return true;
}

void LiveArchiver::push(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) {
    Queued queued{{frame.begin(), frame.end()}, rxTime, ArchiveNow()};
    {
        const std::lock_guard lock(m_mutex);
        // Frames pushed before start(), after a failure, or after the worker has been joined are
        // dropped.
        if (m_failed || !m_worker.joinable()) return;
        m_queue.push_back(std::move(queued));
    }
    m_wake.notify_one();
}

void LiveArchiver::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_worker.joinable()) m_worker.join();
}

ArchiveCounts LiveArchiver::counts() const {
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

bool LiveArchiver::failed() const {
    const std::lock_guard lock(m_mutex);
    return m_failed;
}

void LiveArchiver::run() {
    std::vector<Queued> batch;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // The worker returns on stop only once the queue is empty, so frames pushed before
            // stop() are still written.
            if (m_queue.empty()) return;  // stopping, everything written
            batch.swap(m_queue);
        }
        const bool ok = write(batch);
        batch.clear();
        const std::lock_guard lock(m_mutex);
        // Counts are published after every batch, failed ones included. Since the worker returns
        // on failure, onError is reported at most once.
        m_counts = m_writer->counts();
        if (!ok) {
            m_failed = true;
            m_queue.clear();
            return;
        }
    }
}

bool LiveArchiver::write(const std::vector<Queued>& batch) {
    bool ok = m_writer->begin();
    // A few frames a second need no import's page cache, which would grow with the archive
    // to its 64 MiB over a long capture: SQLite's default of 2 MiB holds what they touch.
    if (ok) (void)m_file.db().exec("PRAGMA cache_size = -2000");
    for (const Queued& q : batch) {
        if (!ok) break;
        // Each reception's import time is its arrival time in push(), not the time of the write.
        ok = m_writer->add({q.body, q.rxTime, m_settings.station, m_settings.source, q.arrived});
    }
    if (ok) ok = m_writer->commit();
    if (ok) return true;
    m_writer->rollback();
    if (m_settings.onError) m_settings.onError(m_writer->error());
    return false;
}

}  // namespace orsel
