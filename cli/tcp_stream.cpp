/*
 * Provides a receiving TCP client whose every wait a stop signal can interrupt. StopSignals owns
 * the descriptor the stop signals arrive on, and WaitFor polls a socket together with it,
 * optionally with a second descriptor the caller writes to. connect resolves the name on a helper
 * thread through Resolve, then tries each address with a non-blocking connect against one
 * deadline. read loops recv and WaitFor until bytes arrive or the stream ends, a stop, an error,
 * the other descriptor or the idle time intervenes.
 */
#include "cli/tcp_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "export/stop_signals.h"

namespace orsel::cli {

namespace {

std::string ErrnoText(int code) {
    return std::strerror(code);
}

int MillisLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0, so a passed deadline makes poll return at once; a negative value would mean no
    // limit.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits until `fd` is ready for `events` or a stop signal arrives (timeout -1: no limit).
// With `writable` >= 0 it also returns Writable when that descriptor reports an error or,
// with `wantWritable`, can take bytes.
TcpStream::Status WaitFor(int fd, short events, StopSignals& stop, int timeoutMs,
                          std::string& error, int writable = -1, bool wantWritable = false) {
    for (;;) {
        pollfd fds[3] = {{fd, events, 0},
                         {stop.fd(), POLLIN, 0},
                         {writable, static_cast<short>(wantWritable ? POLLOUT : 0), 0}};
        const int n = ::poll(fds, writable >= 0 ? 3 : 2, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ErrnoText(errno);
            return TcpStream::Status::Failed;
        }
        if (n == 0) {
            error = "Connection timed out";
            return TcpStream::Status::Idle;
        }
        // The stop descriptor is checked first, so a stop signal wins over data that arrived at
        // the same time.
        if ((fds[1].revents & POLLIN) != 0 && stop.received()) return TcpStream::Status::Stopped;
        if (writable >= 0 && fds[2].revents != 0) return TcpStream::Status::Writable;
        // Any event on the socket counts as Ok, including an error or a hang-up; the caller's next
        // call then reports it.
        if (fds[0].revents != 0) return TcpStream::Status::Ok;
    }
}

// A name lookup that a stop signal can cut short: getaddrinfo runs on a thread of its own,
// which, when the wait is given up, finishes alone and frees what it found.
struct Lookup {
    std::mutex mutex;
    bool done = false;
    int rc = 0;
    addrinfo* found = nullptr;
    int eventFd = -1;
    // Whichever owner goes last, the waiting call or the helper thread, frees an untaken result
    // and closes the eventfd.
    ~Lookup() {
        if (found != nullptr) ::freeaddrinfo(found);
        if (eventFd >= 0) ::close(eventFd);
    }
};

TcpStream::Status Resolve(const HostPort& where, StopSignals& stop, addrinfo** result,
                          std::string& error) {
    // Shared ownership lets the detached thread outlive this call when a stop signal ends the
    // wait.
    auto lookup = std::make_shared<Lookup>();
    lookup->eventFd = ::eventfd(0, EFD_CLOEXEC);
    if (lookup->eventFd < 0) {
        error = ErrnoText(errno);
        return TcpStream::Status::Failed;
    }
    std::thread([lookup, host = where.host, port = where.port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // The result is stored under the mutex and announced by writing 1 to the eventfd, which
        // wakes WaitFor.
        const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        const std::lock_guard lock(lookup->mutex);
        lookup->rc = rc;
        lookup->found = found;
        lookup->done = true;
        const std::uint64_t one = 1;
        (void)::write(lookup->eventFd, &one, sizeof one);
    }).detach();
    const TcpStream::Status status = WaitFor(lookup->eventFd, POLLIN, stop, -1, error);
    // The write to the eventfd happens while the thread holds the lock, so once this lock is taken
    // after Ok, the result is complete.
    const std::lock_guard lock(lookup->mutex);
    if (status != TcpStream::Status::Ok) return status;
    if (lookup->rc != 0) {
        error = ::gai_strerror(lookup->rc);
        return TcpStream::Status::Failed;
    }
    *result = std::exchange(lookup->found, nullptr);
    return TcpStream::Status::Ok;
}

}  // namespace

std::string HostPort::text() const {
    // A host containing a colon gets brackets, so the port stays apart: host ::1 with port 10
    // gives [::1]:10.
    return host.find(':') != std::string::npos ? "[" + host + "]:" + port : host + ":" + port;
}

std::optional<HostPort> ParseHostPort(std::string_view text, std::string* error) {
    auto fail = [&](const char* reason) -> std::optional<HostPort> {
        if (error) *error = reason;
        return std::nullopt;
    };
    HostPort result;
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return fail("expected [ADDRESS]:PORT");
        result.host = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
    } else {
        // The last colon splits the text, so "fe80::1:80" gives host "fe80::1" and port "80".
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return fail("expected HOST:PORT");
        result.host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    if (result.host.empty()) return fail("the host is missing");
    int port = 0;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars must use every character: "080" is accepted and stored as "80", while "80x", "",
    // "0" and "70000" fail.
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
        port < 1 || port > 65535)
        return fail("the port must be a number from 1 to 65535");
    result.port = std::to_string(port);
    return result;
}

StopSignals::StopSignals() : m_fd(OpenStopSignalFd()) {}

StopSignals::~StopSignals() {
    if (m_fd >= 0) ::close(m_fd);
}

bool StopSignals::received() {
    if (DrainStopSignalFd(m_fd)) m_received = true;
    return m_received;
}

// True when the delay ran out or poll failed with anything but EINTR; a signal, whether it came
// before or during the wait, gives false.
bool StopSignals::sleep(std::chrono::milliseconds delay) {
    const auto deadline = std::chrono::steady_clock::now() + delay;
    while (!received()) {
        const int left = MillisLeft(deadline);
        if (left == 0) return true;
        pollfd fds[1] = {{m_fd, POLLIN, 0}};
        if (::poll(fds, 1, left) < 0 && errno != EINTR) return true;
    }
    return false;
}

TcpStream::~TcpStream() {
    close();
}

void TcpStream::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

TcpStream::Status TcpStream::connect(const HostPort& where, StopSignals& stop, std::string& error,
                                     const KeepAlive& keepAlive,
                                     std::chrono::milliseconds timeout) {
    close();
    addrinfo* found = nullptr;
    if (const Status looked = Resolve(where, stop, &found, error); looked != Status::Ok) {
        return looked;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Status status = Status::Failed;
    error = "no address";
    // The loop stops at the first address that connects or at a stop. A failed address leaves its
    // reason in `error`, and the next one is tried under the same deadline.
    for (addrinfo* a = found; a != nullptr && status == Status::Failed; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = ErrnoText(errno);
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            status = Status::Ok;
        } else if (errno != EINPROGRESS) {
            error = ErrnoText(errno);
        } else {
            status = WaitFor(fd, POLLOUT, stop, MillisLeft(deadline), error);
            // A timeout counts as a failure, so the next address is still tried, though every
            // later wait gets 0 ms.
            if (status == Status::Idle) status = Status::Failed;
            if (status == Status::Ok) {
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                if (soError != 0) {
                    error = ErrnoText(soError);
                    status = Status::Failed;
                }
            }
        }
        if (status == Status::Ok) {
            m_fd = fd;
            (void)EnableKeepAlive(fd, keepAlive);
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    return status;
}

TcpStream::Status TcpStream::read(std::span<std::uint8_t> buffer, std::size_t& got,
                                  StopSignals& stop, std::string& error, int writable,
                                  bool wantWritable, int idleMs) {
    got = 0;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Status::Ok;
        }
        if (n == 0) return Status::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = ErrnoText(errno);
            return Status::Failed;
        }
        // On a would-block it waits; anything but Ok (a stop, the idle time, the other descriptor,
        // a failure) goes back to the caller.
        const Status waited = WaitFor(m_fd, POLLIN, stop, idleMs, error, writable, wantWritable);
        if (waited != Status::Ok) return waited;
    }
}

}  // namespace orsel::cli
