#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "cli/frames_today.h"
#include "cli/options.h"
#include "cli/tcp_stream.h"
#include "config/time_services.h"
#include "export/record_lines.h"
#include "sources/live_receiver.h"

namespace orsel::cli {

// What `orsel-decode --connect` needs to run.
struct ConnectSettings {
    HostPort server;
    std::filesystem::path logFolder;  // where the daily KISS logs go
    LineFormat format;
    bool reconnect = false;  // retry (1 s, doubling to 60 s) instead of ending
    std::function<void(const LiveFrame&)> forward;  // forwarding of every listed frame
    // Every record kept, with the field bytes it was decoded from (--influx-url, --mqtt).
    std::function<void(FieldSpan, const TelemetryRecord&, const RecordPlace&)> recordSink;
    std::string outputName = "standard output";  // OUT in messages
    KeepAlive keepAlive;                         // how a silent dead peer is noticed
    TimeRange range;                             // --from/--to: the records written
    // What waits to be shared or pushed, for the service manager's status line.
    std::function<std::size_t()> waiting;
    // The frames heard today (the status line, the MQTT health); counted from the daily log
    // of the start when not given.
    std::shared_ptr<FramesToday> today;
};

// Receives live KISS frames from the server: the CSV header (when the output holds nothing
// yet: a new or empty file, a pipe), then one line per telemetry frame as it arrives, every
// listed frame appended to the daily log and forwarded. Bytes without KISS framing are said
// once per connection (LiveReceiver::dropNotice). The output never holds up receiving and logging:
// lines it does not take wait in a bounded buffer (LiveOutput), and lines beyond it are
// dropped (one line on `err`, status 1 at the end). Ends when the server closes the
// connection (status 0; with `reconnect` it connects again), when the output's reader goes
// away (quietly), or at a stop signal in any state (what waits for the output gets half a
// second). A server that cannot be reached, a lost connection (a peer gone silent too, by
// TCP keep-alive) or the output failing: a line on `err` and status 1; so also, at the end,
// when any frame could not be logged.
[[nodiscard]] int RunLiveDecode(const ConnectSettings& settings, const Clock& clock, int outFd,
                                std::FILE* err);

// orsel-decode --connect: the settings from the command line (the daily logs in the
// window's data folder unless --log-dir says otherwise), the system clock, OUT appended to
// as the lines arrive. An OUT that is a daily log of the log folder is refused (status 2)
// before anything is connected or written.
[[nodiscard]] int RunConnectMode(const Options& options);

}  // namespace orsel::cli
