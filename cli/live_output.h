#pragma once

#include <cstddef>
#include <string>

#include "core/telemetry_record.h"
#include "export/record_lines.h"

namespace orsel::cli {

// The lines (CSV, InfluxDB or JSON) of a live capture on their way to the output, which never holds
// up the receiving: lines wait in a buffer of at most kLimit bytes while the output does not take
// them (a consumer that stopped reading), and lines that do not fit are dropped and counted.
// A pipe, terminal or device is written without blocking (through a descriptor of its own,
// so the shell's stays as it was); a regular file is written at once.
class LiveOutput {
  public:
    static constexpr std::size_t kLimit = 4u << 20;

    enum class State { Open, Closed, Failed };

    LiveOutput(int fd, const LineFormat& format);
    ~LiveOutput();
    LiveOutput(const LiveOutput&) = delete;
    LiveOutput& operator=(const LiveOutput&) = delete;

    void header();
    void record(const TelemetryRecord& record, const RecordPlace& place);
    // Writes what the output takes now: Open, Closed when its reader went away (a pipe's),
    // Failed when it cannot be written (error() says why).
    [[nodiscard]] State pump();
    // Keeps writing for at most `limitMs` until nothing waits; true when nothing does.
    [[nodiscard]] bool drain(int limitMs);

    // The descriptor to watch: it can take bytes, or its reader went away.
    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] bool waiting() const { return m_done < m_pending.size(); }
    [[nodiscard]] std::size_t droppedLines() const { return m_dropped; }
    // Records the format could not write (InfluxDB lines without a time they can hold).
    [[nodiscard]] const LeftOutRecords& leftOut() const { return m_leftOut; }
    [[nodiscard]] std::size_t waitingLines() const;
    [[nodiscard]] const std::string& error() const { return m_error; }

  private:
    void append(std::size_t before);

    // File: written at once. NonBlocking: a descriptor of our own with O_NONBLOCK. Polled:
    // written only when poll() says it takes bytes, PIPE_BUF at a time.
    enum class Kind { File, NonBlocking, Polled };

    int m_fd;
    Kind m_kind = Kind::Polled;
    LineFormat m_format;
    std::string m_pending;
    std::size_t m_done = 0;  // bytes of m_pending already written
    std::size_t m_dropped = 0;
    InfluxTimestamps m_stamps;
    LeftOutRecords m_leftOut;
    std::string m_error;
};

}  // namespace orsel::cli
