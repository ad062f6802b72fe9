#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>

#include "cli/options.h"
#include "cli/tcp_stream.h"
#include "config/time_services.h"
#include "export/csv_writer.h"
#include "sources/live_receiver.h"

namespace orsel::cli {

// What `orsel-decode --connect` needs to run.
struct ConnectSettings {
    HostPort server;
    std::filesystem::path logFolder;  // where the daily KISS logs go
    CsvFormat format;
    bool reconnect = false;  // retry (1 s, doubling to 60 s) instead of ending
    std::function<void(const LiveFrame&)> frameSink;  // every listed frame, once logged
    std::string outputName = "standard output";       // OUT in messages
};

// Receives live KISS frames from the server: the CSV header (when the output holds nothing
// yet: a new or empty file, a pipe), then one line per telemetry frame as it arrives (flushed
// after every read), every listed frame appended to the daily log. Ends when the server closes the
// connection (status 0; with `reconnect` it connects again) or at SIGINT/SIGTERM (everything
// received so far written). A server that cannot be reached, a lost connection or the output
// failing: a line on `err` and status 1; so also, at the end, when any frame could not be logged.
[[nodiscard]] int RunLiveDecode(const ConnectSettings& settings, const Clock& clock, int outFd,
                                std::FILE* err);

// orsel-decode --connect: the settings from the command line (the daily logs in the
// window's data folder unless --log-dir says otherwise), the system clock, OUT appended to
// as the lines arrive. An OUT that is a daily log of the log folder is refused (status 2)
// before anything is connected or written.
[[nodiscard]] int RunConnectMode(const Options& options);

}  // namespace orsel::cli
