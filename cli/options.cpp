/*
 * Parses the command line into Options in one pass, then checks the combination as a whole. An
 * argument is a FILE unless it starts with "-" and is longer than one character; after "--", every
 * argument is a FILE. A long option takes its value after "=" or from the next argument, and a
 * short one takes it attached ("-oV") or from the next argument; flags refuse any value. The first
 * error ends the parse, and CheckCombination runs only when there was none. UsageText and HelpText
 * build the texts printed on an error and for --help.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#include "config/conf_ini.h"
#include "core/typed_time.h"

namespace orsel::cli {

namespace {

// Takes the value of an option that needs one: "--opt=V", "-oV" or the next argument.
bool TakeValue(std::span<const std::string_view> args, std::size_t& i, std::string_view name,
               std::string_view inlineValue, bool hasInline, std::string& value,
               std::string& error) {
    // An inline value wins even when it is empty, so "--format=" fails below instead of taking the
    // next argument.
    if (hasInline) {
        value = inlineValue;
    } else if (i + 1 < args.size()) {
        // The next argument is consumed as the value even when it starts with "-": "-o --rx-time"
        // names an output file called "--rx-time".
        value = args[++i];
    } else {
        error = "option " + std::string(name) + " needs a value";
        return false;
    }
    if (value.empty()) {
        error = "option " + std::string(name) + " needs a value";
        return false;
    }
    return true;
}

// The kinds of --format, by name.
constexpr std::pair<std::string_view, LineKind> kFormats[] = {
    {"csv", LineKind::Csv}, {"influx", LineKind::Influx}, {"jsonl", LineKind::Jsonl}};

// The whole text must parse as an int within 0..kLongestPassGap. "-3" parses but fails the range
// check, "+5" and " 5" do not parse, "5s" leaves text behind, and a number too large for an int
// sets ec.
std::optional<int> PassGapSeconds(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > kLongestPassGap) return {};
    return value;
}

// Returns the first conflict found, or an empty string when the options fit together. --help and
// --version skip every check. The general conflicts come first; then --check, archive input,
// --import and --connect each return early, and the file or SIDS mode is checked last.
std::string CheckCombination(const Options& o) {
    if (o.help || o.version) return {};
    if (o.rxTime && o.format != LineKind::Csv) return "--rx-time is for the CSV";
    std::string error;
    // Equal bounds are refused too, because --to is exclusive: "--from 2022-02-04 --to 2022-02-04"
    // would keep nothing.
    if (o.range.from && o.range.to && *o.range.from >= *o.range.to)
        return "--from must lie before --to";
    if (o.passGapSeconds && !o.passes) return "--pass-gap needs --passes";
    if (o.passes && (o.connect || o.sids.url)) return "--passes is for files alone";
    if (o.passes && o.formatGiven) return "--format and --passes exclude each other";
    (void)ReadSidsArguments(o.sids, error);
    if (!error.empty()) return error;
    const PushRequests push = ReadPushArguments(o.push, error);
    if (!error.empty()) return error;
    // Pushing sends records, while --passes and --report write something other than records, so
    // they cannot be combined.
    if ((push.influx || push.mqtt) && (o.passes || o.report))
        return "--influx-url and --mqtt push records: not with --passes or --report";
    if (o.report && !o.limits) return "--report needs --limits";
    if (o.report && (o.passes || o.formatGiven)) return "--report excludes --passes and --format";
    if (o.import && !o.archive) return "--import needs --archive";
    // --check stands alone: any other input, output, mode or push option gives the same message.
    if (o.check) {
        if (!o.archive) return "--check needs --archive";
        if (o.import || o.connect || o.station || !o.files.empty() || o.passes || o.limits ||
            o.report || o.formatGiven || o.rxTime || o.output || o.range.limited() || o.sids.url ||
            o.logDir || o.reconnect || push.influx || push.mqtt)
            return "--check takes only --archive";
        return {};
    }
    // --station names the archive's station and the MQTT topics' station, so it needs one of those
    // two to be set.
    if (o.station && !o.archive && !o.push.mqttUrl) return "--station needs --archive or --mqtt";
    // The archive as input, with neither --import nor --connect: it replaces the FILEs, so FILEs
    // and the connect-only options are refused.
    if (o.archive && !o.import && !o.connect) {
        if (!o.files.empty()) return "--archive takes no FILE (--import FILE... fills it)";
        if (o.sids.url) return "--sids is for files and --connect";
        if (o.logDir || o.reconnect) return "--log-dir and --reconnect need --connect";
        return {};
    }
    // --archive is set here, since --import without it was refused above. Only --station and the
    // FILEs may accompany it.
    if (o.import) {
        if (o.files.empty()) return "--import needs a FILE";
        if (o.connect || o.passes || o.limits || o.formatGiven || o.rxTime || o.output ||
            o.range.limited() || o.sids.url)
            return "--import takes only --station and FILE...";
        return {};
    }
    // Reached with or without --archive. Live input has no files, so FILEs, --limits and the
    // reader flags are refused.
    if (o.connect) {
        if (!o.files.empty()) return "--connect takes no FILE";
        if (o.limits) return "--limits and --report are for files";
        if (o.reader != ReaderChoice::ByExtension) return "--kiss and --satnogs are for files";
        return {};
    }
    if (o.logDir) return "--log-dir needs --connect";
    if (o.reconnect) return "--reconnect needs --connect";
    // Without FILEs, a SIDS URL can still supply the input; main then runs the SIDS queue mode.
    if (o.files.empty() && !o.sids.url) return "no input file";
    if (o.limits && o.files.empty()) return "--limits and --report are for files";
    return {};
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::string& error = parsed.error;
    bool optionsEnded = false;
    // The loop stops at the first error, so a later unknown option is not reported.
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is a FILE (standard input), as is any argument that does not start with "-".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            o.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        const bool longOption = arg.starts_with("--");
        // For a short option, every character after the first two counts as a value. So "-hx" is
        // "-h" with the value "x" and is refused, short flags cannot be grouped, and "-o=x" names
        // the output "=x".
        const bool hasInline = longOption ? eq != std::string_view::npos : arg.size() > 2;
        const std::string_view name = longOption ? arg.substr(0, eq) : arg.substr(0, 2);
        const std::string_view inlineValue =
            !hasInline ? std::string_view{} : (longOption ? arg.substr(eq + 1) : arg.substr(2));
        std::string value;
        // Sets the target only when no value is attached. "--rx-time=1" is an error and leaves the
        // flag unset.
        auto flag = [&](bool& target) {
            if (hasInline) {
                error = "option " + std::string(name) + " takes no value";
            } else {
                target = true;
            }
        };
        if (name == "--kiss" || name == "--satnogs") {
            const auto choice = name == "--kiss" ? ReaderChoice::Kiss : ReaderChoice::Satnogs;
            bool set = false;
            flag(set);
            // Repeating the same reader flag is allowed; only the other reader flag conflicts. The
            // choice is still stored after the error, but the error ends the parse.
            if (set && o.reader != ReaderChoice::ByExtension && o.reader != choice) {
                error = "--kiss and --satnogs exclude each other";
            }
            if (set) o.reader = choice;
        } else if (name == "--format") {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) {
                const auto* known = std::find_if(std::begin(kFormats), std::end(kFormats),
                                                 [&](const auto& f) { return f.first == value; });
                if (known == std::end(kFormats)) {
                    error = "unknown format " + value + " (csv, influx or jsonl)";
                } else {
                    o.format = known->second;
                    // Lets CheckCombination tell an explicit "--format csv" from the default CSV;
                    // --passes and --report refuse any --format.
                    o.formatGiven = true;
                }
            }
        } else if (name == "--rx-time") {
            flag(o.rxTime);
        } else if (name == "-o" || name == "--output") {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) {
                // "-" names standard output, as no -o does.
                if (value == "-") {
                    o.output.reset();
                } else {
                    o.output = value;
                }
            }
        } else if (name == "--limits") {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) o.limits = value;
        } else if (name == "--report") {
            flag(o.report);
        } else if (name == "--from" || name == "--to") {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) {
                // On a parse failure the empty optional is still stored, but the error ends the
                // parse before it could matter.
                const auto instant = ParseTypedTime(value);
                if (!instant) {
                    error = std::string(name) + " " + value +
                            ": not a time (2022-02-04T13:45:10.250Z, 2022-02-04 13:45[:10] UTC, "
                            "2022-02-04)";
                }
                (name == "--from" ? o.range.from : o.range.to) = instant;
            }
        } else if (name == "--passes") {
            flag(o.passes);
        } else if (name == "--pass-gap") {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) {
                // Like every value option, a repeated --pass-gap keeps the last value given.
                o.passGapSeconds = PassGapSeconds(value);
                if (!o.passGapSeconds) error = "--pass-gap " + value + ": not a number of seconds";
            }
        } else if (name == "--archive") {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) o.archive = value;
        } else if (name == "--import") {
            flag(o.import);
        } else if (name == "--check") {
            flag(o.check);
        } else if (name == "--station") {
            // One station name: the archive's importing or chosen station, the MQTT topics'.
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) {
                o.station = value;
                o.push.station = value;
            }
        } else if (name == "--connect") {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) o.connect = value;
        } else if (name == "--log-dir") {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error)) o.logDir = value;
        } else if (name == "--reconnect") {
            flag(o.reconnect);
        } else if (IsPushOption(name)) {
            // TakeValue has already refused a missing or empty value, so SetPushOption and
            // SetSidsOption always get non-empty text.
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error))
                SetPushOption(o.push, name, value);
        } else if (IsSidsOption(name)) {
            if (TakeValue(args, i, name, inlineValue, hasInline, value, error))
                SetSidsOption(o.sids, name, value);
        } else if (name == "--help" || name == "-h") {
            flag(o.help);
        } else if (name == "--version") {
            flag(o.version);
        } else {
            // The whole argument is quoted, including any "=value", so "--bogus=1" is reported as
            // it was typed.
            error = "unknown option " + std::string(arg);
        }
    }
    // Runs only when every argument parsed on its own; a parse error takes precedence over any
    // conflict.
    if (error.empty()) error = CheckCombination(o);
    return parsed;
}

// The SIDS and push usage lines are placed between the mode lines and the help and version line.
std::string UsageText() {
    return std::string(
               "Usage: orsel-decode [--kiss|--satnogs] [--rx-time] [--format F] [--from TIME] "
               "[--to TIME] [-o OUT] FILE...\n"
               "       orsel-decode --passes [--pass-gap S] [--from TIME] [--to TIME] [-o OUT] "
               "FILE...\n"
               "       orsel-decode --limits LIMITS --report [--from TIME] [--to TIME] [-o OUT] "
               "FILE...\n"
               "       orsel-decode --connect HOST:PORT [--log-dir DIR] [--reconnect] "
               "[--format F] [--rx-time] [-o OUT] [--archive A]\n"
               "       orsel-decode --archive A --import [--station NAME] FILE...\n"
               "       orsel-decode --archive A --check\n"
               "       orsel-decode --archive A [--station NAME] [any output option above]\n") +
           SidsUsageText() + PushUsageText() + "       orsel-decode --help | --version\n";
}

// Starts with the full usage, then the description and options. The SIDS and push help sit between
// the option list and the output formats, and the exit-status text closes it.
std::string HelpText() {
    return UsageText() +
           "\n"
           "Decodes ORSEL telemetry frames from KISS logs and SatNOGS exports to CSV.\n"
           "\n"
           "Files are read in the order of their full paths, sorted without regard to case,\n"
           "into one sequence of records; a reception time carries over from one file to the\n"
           "next. A file ending in .csv (any case) is read as a SatNOGS export, any other file\n"
           "as a KISS log. Input files are never modified. FILE \"-\" is standard input (read\n"
           "first); a FIFO, a pipe such as <(command) or a device is read as a stream (a\n"
           "SatNOGS export from one is read in full before it is decoded).\n"
           "\n"
           "Options:\n"
           "  --kiss           read every FILE as a KISS log\n"
           "  --satnogs        read every FILE as a SatNOGS telemetry export\n"
           "  --format F       the lines written: csv (the default), influx (InfluxDB line\n"
           "                   protocol) or jsonl (one JSON object per record)\n"
           "  --rx-time        CSV: add the field rx_time (the frame's reception time) at the\n"
           "                   end of every line\n"
           "  -o, --output OUT write to OUT, not standard output (\"-\"): a file is replaced only\n"
           "                   once complete; a device, FIFO or socket is written into. With\n"
           "                   --connect, OUT is appended to (the header only when it is empty)\n"
           "  --from TIME      keep only records received at TIME or later (UTC)\n"
           "  --to TIME        keep only records received before TIME (UTC); TIME is\n"
           "                   2022-02-04T13:45:10.250Z, 2022-02-04 13:45[:10] UTC or\n"
           "                   2022-02-04; with either, records without a readable\n"
           "                   reception time are left out\n"
           "  --passes         write the table of passes instead of the records: a pass ends\n"
           "                   where reception times lie more than the pass gap apart\n"
           "  --pass-gap S     the pass gap in seconds (default: conf.ini PASS_GAP, or 600)\n"
           "  --limits LIMITS  judge the records by the limits file LIMITS\n"
           "  --report         with --limits: write the episodes outside the limits instead\n"
           "                   of the records: channel;level;first_record;last_record;start;\n"
           "                   end;records;min;max; (exit status 3 when one is red)\n"
           "  --connect HOST:PORT  decode live from a KISS server\n"
           "  --log-dir DIR    with --connect: the folder of the daily KISS logs\n"
           "  --reconnect      with --connect: keep retrying when the connection ends\n"
           "  --archive A      the station archive A (a SQLite file): with --import, add\n"
           "                   the FILEs to it (KISS logs, SatNOGS exports, other archives);\n"
           "                   with --connect, archive every live frame; alone, read it as\n"
           "                   the input of any output, in reception-time order\n"
           "  --import         add the FILEs to the archive; ends with \"N new frames, M new\n"
           "                   receptions, K already archived\" on standard error\n"
           "  --check          with --archive: say whether the archive is sound (exit status\n"
           "                   0) or what is wrong with it, a line each (exit status 1)\n"
           "  --station NAME   with --import: the station that received the FILEs (default:\n"
           "                   conf.ini SIDS_SOURCE, else \"local\"); reading: only the\n"
           "                   receptions of station NAME\n"
           "  --help           show this text\n"
           "  --version        show the version\n"
           "\n" +
           SidsHelpText() + "\n" + PushHelpText() +
           "\n"
           "Output: \"obc_time;\" and the 24 channel captions, each followed by \";\", then one\n"
           "line per record with the on-board time and the 24 values to two decimals, each\n"
           "followed by \";\"; CR LF line ends. The decimal separator follows the locale of the\n"
           "environment (LC_ALL, LC_NUMERIC, LANG).\n"
           "\n"
           "--format influx: one line per record, measurement \"orsel\", tag source (the file\n"
           "name, or HOST:PORT), the 24 channel keys as fields with obc_time, and the reception\n"
           "time in nanoseconds; records without a readable reception time are left out and\n"
           "counted on standard error. --format jsonl: one JSON object per record with record,\n"
           "rx_time, obc_time, source and the 24 channel keys.\n"
           "\n"
           "Pass table (--passes): \"pass;start;end;records;\" then \"Caption min;Caption max;\n"
           "Caption mean;\" for each channel; one line per pass with its number, the first and\n"
           "last reception time (2022-02-04T13:45:10.123Z), its records and the values to two\n"
           "decimals. Records without a readable reception time belong to no pass.\n"
           "\n"
           "Exit status: 0 all files decoded; 1 a file could not be read (the others are still\n"
           "decoded) or the output could not be written, or (with --sids, --influx-url or\n"
           "--mqtt) frames or records are left waiting or were refused; 2 the command line or the "
           "limits file was not understood;\n"
           "3 (with --report) an episode is red and nothing failed.\n";
}

}  // namespace orsel::cli
