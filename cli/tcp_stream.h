#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sources/keep_alive.h"

namespace orsel::cli {

// "HOST:PORT", "[v6-address]:PORT".
struct HostPort {
    std::string host;
    std::string port;
    [[nodiscard]] std::string text() const;
};
// Nothing (and a reason in *error) unless the text names a host and a port 1..65535.
[[nodiscard]] std::optional<HostPort> ParseHostPort(std::string_view text, std::string* error);

// The stop signals (export/stop_signals.h: SIGINT, SIGTERM, SIGHUP, SIGQUIT) turned into a
// readable descriptor (signalfd) for the time this object lives, so every wait can watch for
// them and the program ends between two frames. They stay blocked afterwards: a signal that
// comes between two such objects waits for the next one.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    [[nodiscard]] int fd() const { return m_fd; }
    // True once a signal has arrived (it is consumed here).
    [[nodiscard]] bool received();
    // Waits for the delay; false when a signal cut it short.
    [[nodiscard]] bool sleep(std::chrono::milliseconds delay);

  private:
    int m_fd = -1;
    bool m_received = false;
};

// A receive-only TCP client connection (blocking reads that also watch the stop signals),
// with TCP keep-alive on, so a peer that vanished without a word ends the connection.
class TcpStream {
  public:
    // Writable: the descriptor given to read() as `writable` can take bytes (or failed).
    // Idle: read() waited its `idleMs` and nothing came.
    enum class Status { Ok, Closed, Stopped, Failed, Writable, Idle };

    TcpStream() = default;
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Tries every address of the host within `timeout`; the reason on failure. The name is
    // looked up apart, so a stop signal ends a slow lookup too.
    [[nodiscard]] Status connect(const HostPort& where, StopSignals& stop, std::string& error,
                                 const KeepAlive& keepAlive = {},
                                 std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Waits for data and reads what is there (at most buffer.size() bytes) into `got`. With
    // `writable` >= 0 it also wakes when that descriptor can take bytes (or reports an error,
    // such as a pipe whose reader went away) when `wantWritable`, or fails, and says Writable.
    [[nodiscard]] Status read(std::span<std::uint8_t> buffer, std::size_t& got, StopSignals& stop,
                              std::string& error, int writable = -1, bool wantWritable = false,
                              int idleMs = -1);
    void close();
    [[nodiscard]] int fd() const { return m_fd; }

  private:
    int m_fd = -1;
};

}  // namespace orsel::cli
