#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/push_options.h"
#include "cli/sids_options.h"
#include "export/record_lines.h"
#include "orsel_version.h"
#include "trends/time_bounds.h"

namespace orsel::cli {

enum class ReaderChoice { ByExtension, Kiss, Satnogs };

// The command line of orsel-decode.
struct Options {
    ReaderChoice reader = ReaderChoice::ByExtension;
    LineKind format = LineKind::Csv;  // --format csv|influx|jsonl
    bool formatGiven = false;
    bool rxTime = false;                          // --rx-time
    std::optional<std::filesystem::path> output;  // -o OUT; standard output otherwise (also -o -)
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> limits;  // --limits FILE
    bool report = false;                          // --report: the episodes, not the records

    // --from TIME, --to TIME: only records received in [from, to) reach any output.
    TimeRange range;
    // --passes [--pass-gap S]: the pass table instead of the records.
    bool passes = false;
    std::optional<int> passGapSeconds;

    // Live mode: --connect HOST:PORT [--log-dir DIR] [--reconnect].
    std::optional<std::string> connect;
    std::optional<std::filesystem::path> logDir;
    bool reconnect = false;

    // The archive: --archive FILE as the input (no FILE), --import FILE... into it, or where
    // --connect archives; --station NAME names the importing station or picks one to read.
    std::optional<std::filesystem::path> archive;
    bool import = false;
    bool check = false;  // --check: whether the archive is sound
    std::optional<std::string> station;

    // Forwarding: --sids URL and the options that go with it.
    SidsArguments sids;
    // Pushing records: --influx-url, --mqtt and the options that go with them.
    PushArguments push;

    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // a usage error; empty when the command line was understood
};

// Parses the arguments after the program name. "--" ends the options; "-oOUT",
// "--output OUT" and "--output=OUT" are accepted too.
[[nodiscard]] ParsedOptions ParseOptions(std::span<const std::string_view> args);

inline constexpr std::string_view kVersion = kProgramVersion;
[[nodiscard]] std::string UsageText();  // the synopsis, for usage errors
[[nodiscard]] std::string HelpText();   // --help

}  // namespace orsel::cli
