#include "cli/live_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace orsel::cli {

LiveOutput::LiveOutput(int fd, const LineFormat& format) : m_fd(fd), m_format(format) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m_kind = Kind::File;
        return;
    }
    // A pipe, terminal or device opened again: O_NONBLOCK on a descriptor of our own leaves
    // the one shared with the shell blocking. A socket cannot be opened so: it is polled.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        m_fd = own;
        m_kind = Kind::NonBlocking;
    }
}

LiveOutput::~LiveOutput() {
    if (m_kind == Kind::NonBlocking) ::close(m_fd);
}

void LiveOutput::header() {
    const std::size_t before = m_pending.size();
    AppendLineHeader(m_pending, m_format);
    append(before);
}

void LiveOutput::record(const TelemetryRecord& record, const RecordPlace& place) {
    const std::size_t before = m_pending.size();
    const LineOutcome outcome = AppendRecordLine(m_pending, record, place, m_format, m_stamps);
    if (outcome != LineOutcome::Written) {
        m_leftOut.count(outcome);
        return;
    }
    append(before);
}

void LiveOutput::append(std::size_t before) {
    if (m_pending.size() - m_done <= kLimit) return;
    m_pending.resize(before);
    ++m_dropped;
}

std::size_t LiveOutput::waitingLines() const {
    return static_cast<std::size_t>(
        std::count(m_pending.begin() + static_cast<std::ptrdiff_t>(m_done), m_pending.end(), '\n'));
}

LiveOutput::State LiveOutput::pump() {
    if (!m_error.empty()) return State::Failed;
    if (!waiting()) {
        // Nothing to write, but a pipe whose reader went away (or a terminal hung up) says
        // so now: the capture need not wait for the next line to learn it.
        pollfd p{m_fd, 0, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0) return State::Closed;
    }
    // A regular file gets whole lines: a write cut short by a full disk is taken back.
    struct stat st {};
    const bool file = m_kind == Kind::File && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    const std::size_t startDone = m_done;
    while (waiting()) {
        std::size_t chunk = m_pending.size() - m_done;
        if (m_kind == Kind::Polled) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) break;  // takes nothing now
            // A descriptor that polls writable takes PIPE_BUF bytes without blocking; one
            // that reports an error says which in the write.
            if ((p.revents & POLLOUT) != 0) chunk = std::min<std::size_t>(chunk, PIPE_BUF);
        }
        const ssize_t n = ::write(m_fd, m_pending.data() + m_done, chunk);
        if (n > 0) {
            m_done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EPIPE) return State::Closed;
        m_error = std::strerror(n < 0 ? errno : EIO);
        if (file) {
            const std::size_t lineEnd = m_pending.rfind('\n', m_done == 0 ? 0 : m_done - 1);
            const std::size_t whole =
                lineEnd == std::string::npos || lineEnd + 1 < startDone ? startDone : lineEnd + 1;
            (void)::ftruncate(m_fd, st.st_size + static_cast<off_t>(whole - startDone));
        }
        return State::Failed;
    }
    // Written bytes are let go now and then, not after every write.
    if (!waiting()) {
        m_pending.clear();
        m_done = 0;
    } else if (m_done > (1u << 20)) {
        m_pending.erase(0, m_done);
        m_done = 0;
    }
    return State::Open;
}

bool LiveOutput::drain(int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (pump() == State::Open && waiting()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{m_fd, POLLOUT, 0};
        (void)::poll(&p, 1, static_cast<int>(left.count()));
    }
    return !waiting();
}

}  // namespace orsel::cli
