#include "cli/connect_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive/live_archiver.h"
#include "cli/archive_import.h"
#include "cli/csv_output.h"
#include "cli/file_mode.h"
#include "cli/live_output.h"
#include "cli/messages.h"
#include "cli/push_run.h"
#include "cli/record_filter.h"
#include "cli/service_notify.h"
#include "cli/sids_run.h"
#include "cli/tcp_stream.h"
#include "config/app_paths.h"
#include "core/byte_text.h"
#include "core/frame_decoder.h"
#include "core/write_all.h"
#include "export/csv_writer.h"
#include "export/replacing_file.h"
#include "sources/daily_log.h"
#include "sources/live_receiver.h"
#include "sources/reconnect_policy.h"

namespace orsel::cli {

namespace {

// True when the output holds nothing yet (a new or empty file, a pipe, a terminal): the CSV
// header goes first only then.
bool StartsEmpty(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0;
}

// True for a regular file whose last line was cut short (an earlier capture on a full disk):
// the next line must start on a line of its own.
bool EndsMidLine(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || !std::filesystem::is_regular_file(path) || in.tellg() <= 0) return false;
    in.seekg(-1, std::ios::end);
    char last = '\n';
    return in.get(last) && last != '\n';
}

// How long lines still waiting for the output may take to go out at the end.
constexpr int kDrainMs = 500;

class Session {
  public:
    Session(const ConnectSettings& settings, const Clock& clock, LiveOutput& out, std::FILE* err)
        : m_settings(settings),
          m_today(settings.today ? settings.today
                                 : std::make_shared<FramesToday>(settings.logFolder,
                                                                 ReceptionTimeNow(clock).text)),
          m_receiver(settings.logFolder, clock),
          m_out(out),
          m_err(err) {}

    int run();

  private:
    enum class Next { Reconnect, Finish };
    // Receives until the connection ends; what to do next.
    Next receive(TcpStream& stream);
    // The one frame handler: reports the log result, forwards, decodes, in that order.
    void handle(const LiveFrame& frame);
    // Writes what the output takes now; false when the run is to end (its reader went away,
    // or it failed: said, and the status is 1).
    bool writeOut();
    // The status at the end, after the waiting lines had their chance to go out.
    int finish();
    // Waits before the next attempt; false when a stop signal came first.
    bool waitToRetry(const std::string& why);
    void say(const std::string& line) { Say(line, m_err); }
    void tell(bool connected) { m_service.tick(connected, m_today->count(), m_settings.waiting); }

    const ConnectSettings& m_settings;
    StopSignals m_stop;
    std::shared_ptr<FramesToday> m_today;
    ServiceNotifier m_service;
    LiveReceiver m_receiver;
    LiveOutput& m_out;
    std::FILE* m_err;
    std::vector<std::uint8_t> m_readBuffer = std::vector<std::uint8_t>(256 * 1024);
    TelemetryRecord m_record;
    FrameBuffer m_buffer;
    std::uint64_t m_number = 0;
    std::string m_source = m_settings.server.text();
    ReconnectPolicy m_reconnect;  // the waits between attempts
    std::string m_lastLogError;   // said once until the log works again
    bool m_logFailed = false;
    bool m_failed = false;      // said already; the status is 1
    bool m_outputGone = false;  // the output's reader went away: nothing more is written
    bool m_droppingSaid = false;
};

int Session::run() {
    const std::string where = m_settings.server.text();
    for (;;) {
        TcpStream stream;
        std::string error;
        const TcpStream::Status connected =
            stream.connect(m_settings.server, m_stop, error, m_settings.keepAlive);
        m_service.ready();  // the first attempt was made
        tell(connected == TcpStream::Status::Ok);
        switch (connected) {
            case TcpStream::Status::Ok:
                break;
            case TcpStream::Status::Stopped:
                return finish();
            default:
                if (!m_settings.reconnect) {
                    say("cannot connect to " + where + ": " + error);
                    m_failed = true;
                    return finish();
                }
                if (!waitToRetry("cannot connect to " + where + ": " + error)) return finish();
                continue;
        }
        m_receiver.reset();
        if (receive(stream) == Next::Finish) return finish();
    }
}

Session::Next Session::receive(TcpStream& stream) {
    const std::string where = m_settings.server.text();
    m_reconnect.connected(std::chrono::steady_clock::now());
    for (;;) {
        std::size_t got = 0;
        std::string error;
        const TcpStream::Status status =
            stream.read(m_readBuffer, got, m_stop, error, m_out.fd(), m_out.waiting(),
                        static_cast<int>(m_service.tickEvery().count()));
        tell(true);
        if (status == TcpStream::Status::Idle) continue;
        if (status == TcpStream::Status::Ok) {
            m_receiver.feed(std::span<const std::uint8_t>(m_readBuffer.data(), got),
                            [this](const LiveFrame& frame) { handle(frame); });
            if (const auto notice = m_receiver.dropNotice(where)) say(*notice);
        }
        if (status == TcpStream::Status::Ok || status == TcpStream::Status::Writable) {
            if (!writeOut()) return Next::Finish;
            if (!m_stop.received()) continue;
        }
        if (status == TcpStream::Status::Ok || status == TcpStream::Status::Writable ||
            status == TcpStream::Status::Stopped) {
            return Next::Finish;
        }
        if (const auto notice = m_receiver.dropNotice(where, true)) say(*notice);
        const std::string why = status == TcpStream::Status::Closed
                                    ? "the server at " + where + " closed the connection"
                                    : "connection to " + where + " lost: " + error;
        if (!m_settings.reconnect) {
            if (status == TcpStream::Status::Failed) {
                say(why);
                m_failed = true;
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
    m_today->heard(frame.rxTime.text);
    if (m_settings.forward) m_settings.forward(frame);
    if (!frame.isTelemetry() || m_outputGone) return;
    // The record takes the time of the frame's timestamp record in the daily log.
    DecodeInto(m_record, m_buffer, frame.payload, frame.rxTime.text);
    ++m_number;  // every record counts, kept or not
    if (!RecordFilter(m_settings.range).keeps(m_record)) return;
    if (m_settings.recordSink)
        m_settings.recordSink(BufferFields(m_buffer), m_record, {m_number, m_source});
    m_out.record(m_record, {m_number, m_source});
    if (m_out.droppedLines() > 0 && !m_droppingSaid) {
        say(m_settings.outputName +
            " does not take the CSV lines; lines are dropped from now "
            "on while it does not (the daily log keeps every frame)");
        m_droppingSaid = true;
    }
}

bool Session::writeOut() {
    if (m_outputGone) return true;
    switch (m_out.pump()) {
        case LiveOutput::State::Open:
            return true;
        case LiveOutput::State::Closed:
            // Like `| head -1`: the reader has all it wanted; the capture ends quietly.
            m_outputGone = true;
            return false;
        case LiveOutput::State::Failed:
            break;
    }
    // Only the CSV stops: the connection, the daily log and forwarding go on.
    say("cannot write " + m_settings.outputName + ": " + m_out.error() +
        "; no more CSV lines, the capture goes on");
    m_failed = true;
    m_outputGone = true;
    return true;
}

int Session::finish() {
    if (!m_outputGone && !m_out.drain(kDrainMs)) {
        if (m_out.error().empty()) {
            say(GroupedNumber(m_out.waitingLines()) + " CSV lines could not be written to " +
                m_settings.outputName);
        } else {
            say("cannot write " + m_settings.outputName + ": " + m_out.error());
        }
        m_failed = true;
    }
    SayLeftOut(m_out.leftOut(), m_err);
    return m_failed || m_logFailed || m_out.droppedLines() > 0 ? 1 : 0;
}

bool Session::waitToRetry(const std::string& why) {
    const auto wait = m_reconnect.lost(std::chrono::steady_clock::now()).wait;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    say(why + "; trying again in " + std::to_string(seconds.count()) + " s");
    return m_stop.sleep(wait);
}

}  // namespace

int RunLiveDecode(const ConnectSettings& settings, const Clock& clock, int outFd, std::FILE* err) {
    LiveOutput csv(outFd, settings.format);
    if (StartsEmpty(outFd)) csv.header();
    Session session(settings, clock, csv, err);
    return session.run();
}

namespace {

// --archive with --connect: every telemetry frame also goes to the archive's worker.
bool StartLiveArchive(const Options& options, std::optional<LiveArchiver>& archiver,
                      std::function<void(const LiveFrame&)>& sink) {
    archiver.emplace(LiveArchiver::Settings{
        *options.archive, ImportStation(options), "live " + *options.connect,
        std::int64_t{PassGapSeconds(options)} * 1000, [](const std::string& error) {
            Say(PrintableName(error) + "; frames stay in the daily log");
        }});
    std::string error;
    if (!archiver->start(error)) {
        Say(Priority::Error, PrintableName(error));
        return false;
    }
    sink = [forward = std::move(sink), &live = *archiver](const LiveFrame& frame) {
        if (forward) forward(frame);
        if (frame.isTelemetry()) live.push(frame.payload, frame.rxTime);
    };
    return true;
}

// Archives what is queued and says what the capture added; 1 when archiving failed.
int StopLiveArchive(LiveArchiver& archiver) {
    archiver.stop();
    Say(Priority::Info, "archive: " + ArchiveCountsText(archiver.counts()));
    return archiver.failed() ? 1 : 0;
}

}  // namespace

int RunConnectMode(const Options& options) {
    ConnectSettings settings;
    std::string error;
    const auto server = ParseHostPort(options.connect.value_or(""), &error);
    if (!server) {
        Say(Priority::Error, "--connect " + options.connect.value_or("") + ": " + error);
        std::fputs(UsageText().c_str(), stderr);
        return 2;
    }
    settings.server = *server;
    settings.logFolder =
        options.logDir ? *options.logDir : ResolveAppPaths(ExecutableFolder()).dataFolder;
    settings.format.kind = options.format;
    settings.format.csv.decimalSeparator = EnvironmentDecimalSeparator();
    settings.format.csv.withRxTime = options.rxTime;
    settings.reconnect = options.reconnect;
    settings.range = options.range;
    int fd = STDOUT_FILENO;
    if (options.output) {
        const std::string name = PrintableName(options.output->string());
        settings.outputName = name;
        if (IsDailyLogPath(settings.logFolder, *options.output)) {
            Say(Priority::Error,
                name + " is a daily log in the log folder; the CSV lines need another file");
            return 2;
        }
        // Appended to: a capture restarted by a service manager continues the same file.
        const bool cut = EndsMidLine(*options.output);
        fd = OpenInPlace(*options.output, true);
        if (fd < 0) {
            Say(Priority::Error, "cannot write " + name + ": " + std::strerror(errno));
            return 1;
        }
        if (cut) (void)WriteAll(fd, "\r\n");
    }
    SidsRun sids(options);
    if (!sids.start(true)) {
        if (fd != STDOUT_FILENO) ::close(fd);
        return 1;
    }
    settings.forward = [&sids](const LiveFrame& frame) { sids.liveFrame(frame); };
    std::optional<LiveArchiver> archiver;
    if (options.archive && !StartLiveArchive(options, archiver, settings.forward)) {
        if (fd != STDOUT_FILENO) ::close(fd);
        return sids.finish(1);
    }
    PushRun push(options);
    if (!push.start(true)) {
        if (fd != STDOUT_FILENO) ::close(fd);
        return sids.finish(1);
    }
    settings.recordSink = push.sink();
    const SystemClock clock;
    settings.today =
        std::make_shared<FramesToday>(settings.logFolder, ReceptionTimeNow(clock).text);
    push.reportHealthOf(settings.today, &sids);
    settings.waiting = [&] { return sids.waiting() + push.waiting(); };
    // A closed output shows as EPIPE on a write, not as a signal that ends the process.
    ::signal(SIGPIPE, SIG_IGN);
    int status = RunLiveDecode(settings, clock, fd, stderr);
    if (archiver) status = std::max(status, StopLiveArchive(*archiver));
    if (fd != STDOUT_FILENO && ::close(fd) != 0) {
        Say(Priority::Error, "cannot write " + settings.outputName + ": " + std::strerror(errno));
        return push.finish(sids.finish(1));
    }
    return push.finish(sids.finish(status));
}

}  // namespace orsel::cli
