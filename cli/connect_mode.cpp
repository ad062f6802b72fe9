#include "cli/connect_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/csv_output.h"
#include "cli/messages.h"
#include "cli/sids_run.h"
#include "cli/tcp_stream.h"
#include "config/app_paths.h"
#include "core/frame_decoder.h"
#include "core/write_all.h"
#include "export/csv_writer.h"
#include "export/replacing_file.h"
#include "sources/live_receiver.h"

namespace orsel::cli {

namespace {

// True when the output holds nothing yet (a new or empty file, a pipe, a terminal): the CSV
// header goes first only then.
bool StartsEmpty(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0;
}

constexpr auto kFirstRetryDelay = std::chrono::seconds(1);
constexpr auto kLongestRetryDelay = std::chrono::seconds(60);

// The decoded records as CSV, written to OUT itself (not replaced at the end, since the
// lines are meant to be read while they arrive) once per read.
class LiveCsvOutput {
  public:
    LiveCsvOutput(int fd, const CsvFormat& format) : m_fd(fd), m_format(format) {}

    void header() { AppendCsvHeader(m_pending, m_format); }
    void record(const TelemetryRecord& record) { AppendCsvRecord(m_pending, record, m_format); }
    // Writes what is pending; false with the reason when the output cannot take it (a full
    // disk, a closed pipe).
    [[nodiscard]] bool flush(std::string& error) {
        const int e = WriteAll(m_fd, m_pending);
        m_pending.clear();
        if (e != 0) error = std::strerror(e);
        return e == 0;
    }

  private:
    int m_fd;
    CsvFormat m_format;
    std::string m_pending;
};

class Session {
  public:
    Session(const ConnectSettings& settings, const Clock& clock, LiveCsvOutput& out, std::FILE* err)
        : m_settings(settings), m_receiver(settings.logFolder, clock), m_out(out), m_err(err) {
        m_receiver.setFrameSink(settings.frameSink);
    }

    int run();

  private:
    enum class Next { Reconnect, Finish };
    // Receives until the connection ends; what to do next.
    Next receive(TcpStream& stream, int& exitStatus);
    void handle(const LiveFrame& frame);
    // Waits before the next attempt; false when a stop signal came first.
    bool waitToRetry(const std::string& why);
    void say(const std::string& line) { std::fprintf(m_err, "orsel-decode: %s\n", line.c_str()); }

    const ConnectSettings& m_settings;
    StopSignals m_stop;
    LiveReceiver m_receiver;
    LiveCsvOutput& m_out;
    std::FILE* m_err;
    std::vector<std::uint8_t> m_readBuffer = std::vector<std::uint8_t>(256 * 1024);
    TelemetryRecord m_record;
    FrameBuffer m_buffer;
    std::chrono::seconds m_delay = kFirstRetryDelay;
    std::string m_lastLogError;  // said once until the log works again
    bool m_logFailed = false;
};

int Session::run() {
    const std::string where = m_settings.server.text();
    for (;;) {
        TcpStream stream;
        std::string error;
        switch (stream.connect(m_settings.server, m_stop, error)) {
            case TcpStream::Status::Ok:
                break;
            case TcpStream::Status::Stopped:
                return m_logFailed ? 1 : 0;
            default:
                if (!m_settings.reconnect) {
                    say("cannot connect to " + where + ": " + error);
                    return 1;
                }
                if (!waitToRetry("cannot connect to " + where + ": " + error))
                    return m_logFailed ? 1 : 0;
                continue;
        }
        m_delay = kFirstRetryDelay;
        m_receiver.reset();
        int exitStatus = 0;
        if (receive(stream, exitStatus) == Next::Finish) return exitStatus;
    }
}

Session::Next Session::receive(TcpStream& stream, int& exitStatus) {
    const std::string where = m_settings.server.text();
    for (;;) {
        std::size_t got = 0;
        std::string error;
        const TcpStream::Status status = stream.read(m_readBuffer, got, m_stop, error);
        if (status == TcpStream::Status::Ok) {
            m_receiver.feed(std::span<const std::uint8_t>(m_readBuffer.data(), got),
                            [this](const LiveFrame& frame) { handle(frame); });
            if (!m_out.flush(error)) {
                say("cannot write " + m_settings.outputName + ": " + error);
                exitStatus = 1;
                return Next::Finish;
            }
            if (!m_stop.received()) continue;
        }
        exitStatus = m_logFailed ? 1 : 0;
        if (status == TcpStream::Status::Ok || status == TcpStream::Status::Stopped)
            return Next::Finish;
        const std::string why = status == TcpStream::Status::Closed
                                    ? "the server at " + where + " closed the connection"
                                    : "connection to " + where + " lost: " + error;
        if (!m_settings.reconnect) {
            if (status == TcpStream::Status::Failed) {
                say(why);
                exitStatus = 1;
            }
            return Next::Finish;
        }
        return waitToRetry(why) ? Next::Reconnect : Next::Finish;
    }
}

void Session::handle(const LiveFrame& frame) {
    if (!frame.log.ok()) {
        m_logFailed = true;
        if (frame.log.error != m_lastLogError) say(LiveLogText(frame));
        m_lastLogError = frame.log.error;
    } else {
        m_lastLogError.clear();
    }
    if (!frame.isTelemetry()) return;
    // The record takes the time of the frame's timestamp record in the daily log.
    DecodeInto(m_record, m_buffer, frame.payload, frame.log.rxTime);
    m_out.record(m_record);
}

bool Session::waitToRetry(const std::string& why) {
    say(why + "; trying again in " + std::to_string(m_delay.count()) + " s");
    const bool waited = m_stop.sleep(m_delay);
    m_delay = std::min<std::chrono::seconds>(m_delay * 2, kLongestRetryDelay);
    return waited;
}

}  // namespace

int RunLiveDecode(const ConnectSettings& settings, const Clock& clock, int outFd, std::FILE* err) {
    LiveCsvOutput csv(outFd, settings.format);
    if (StartsEmpty(outFd)) csv.header();
    std::string error;
    if (!csv.flush(error)) {
        std::fprintf(err, "orsel-decode: cannot write %s: %s\n", settings.outputName.c_str(),
                     error.c_str());
        return 1;
    }
    Session session(settings, clock, csv, err);
    return session.run();
}

int RunConnectMode(const Options& options) {
    ConnectSettings settings;
    std::string error;
    const auto server = ParseHostPort(options.connect.value_or(""), &error);
    if (!server) {
        std::fprintf(stderr, "orsel-decode: --connect %s: %s\n%s",
                     options.connect.value_or("").c_str(), error.c_str(), UsageText().c_str());
        return 2;
    }
    settings.server = *server;
    settings.logFolder =
        options.logDir ? *options.logDir : ResolveAppPaths(ExecutableFolder()).dataFolder;
    settings.format.decimalSeparator = EnvironmentDecimalSeparator();
    settings.format.withRxTime = options.rxTime;
    settings.reconnect = options.reconnect;
    int fd = STDOUT_FILENO;
    if (options.output && *options.output != "-") {
        const std::string name = PrintableName(options.output->string());
        settings.outputName = name;
        if (IsDailyLogPath(settings.logFolder, *options.output)) {
            Say(name + " is a daily log in the log folder; the CSV lines need another file");
            return 2;
        }
        // Appended to: a capture restarted by a service manager continues the same file.
        fd = OpenInPlace(*options.output, true);
        if (fd < 0) {
            Say("cannot write " + name + ": " + std::strerror(errno));
            return 1;
        }
    }
    SidsRun sids(options, stderr);
    if (!sids.start()) {
        if (fd != STDOUT_FILENO) ::close(fd);
        return 1;
    }
    settings.frameSink = sids.liveSink();
    const SystemClock clock;
    const int status = RunLiveDecode(settings, clock, fd, stderr);
    if (fd != STDOUT_FILENO && ::close(fd) != 0) {
        Say("cannot write " + PrintableName(options.output->string()) + ": " +
            std::strerror(errno));
        return sids.finish(1);
    }
    return sids.finish(status);
}

}  // namespace orsel::cli
