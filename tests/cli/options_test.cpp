/*
 * Checks ParseOptions on argument lists given without a program name, reading either the filled
 * options or the error text, which is empty on success. File mode, output formats, live capture
 * and archive use each get their own cases, with usage errors written as tables of arguments and
 * expected messages. ReaderFor is tested apart: it picks the reader from the flag or, by default,
 * from the file's extension.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "cli/file_mode.h"
#include "cli/options.h"

namespace orsel::cli {
namespace {

// Takes the vector by value so each test can write its arguments as a brace list of string
// literals.
ParsedOptions Parse(std::vector<std::string_view> args) {
    return ParseOptions(args);
}

TEST(CliOptions, FileMode) {
    const ParsedOptions p = Parse({"--satnogs", "--rx-time", "-o", "out.csv", "a.csv", "b"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.reader, ReaderChoice::Satnogs);
    EXPECT_TRUE(p.options.rxTime);
    EXPECT_EQ(p.options.output, std::filesystem::path("out.csv"));
    EXPECT_EQ(p.options.files, (std::vector<std::filesystem::path>{"a.csv", "b"}));

    // -o also takes its value attached or after '='; "--" ends the options so "--kiss" and "-"
    // become files, and a repeated --kiss is no error.
    EXPECT_EQ(Parse({"-oout.csv", "x"}).options.output, std::filesystem::path("out.csv"));
    EXPECT_EQ(Parse({"--output=o.csv", "x"}).options.output, std::filesystem::path("o.csv"));
    EXPECT_EQ(Parse({"--", "--kiss", "-"}).options.files,
              (std::vector<std::filesystem::path>{"--kiss", "-"}));
    EXPECT_EQ(Parse({"--kiss", "--kiss", "x"}).error, "");
}

TEST(CliOptions, Formats) {
    const struct {
        std::vector<std::string_view> args;
        LineKind kind;
        const char* error;
    } cases[] = {
        {{"x"}, LineKind::Csv, ""},
        {{"--format", "csv", "--rx-time", "x"}, LineKind::Csv, ""},
        {{"--format=influx", "x"}, LineKind::Influx, ""},
        {{"--format", "jsonl", "--connect", "h:1"}, LineKind::Jsonl, ""},
        {{"--format", "xml", "x"}, LineKind::Csv, "unknown format xml (csv, influx or jsonl)"},
        {{"--format", "JSONL", "x"}, LineKind::Csv, "unknown format JSONL (csv, influx or jsonl)"},
        {{"--format"}, LineKind::Csv, "option --format needs a value"},
        {{"--format", "influx", "--rx-time", "x"}, LineKind::Influx, "--rx-time is for the CSV"},
        {{"--format", "csv", "--passes", "x"},
         LineKind::Csv,
         "--format and --passes exclude each other"},
        {{"--passes", "--format=jsonl", "x"},
         LineKind::Jsonl,
         "--format and --passes exclude each other"},
    };
    // The format is compared only where parsing succeeded, so the kind given in error rows is not
    // checked; args[0] labels a failing row.
    for (const auto& c : cases) {
        const ParsedOptions p = Parse(c.args);
        EXPECT_EQ(p.error, c.error) << c.args[0];
        if (p.error.empty()) {
            EXPECT_EQ(p.options.format, c.kind) << c.args[0];
        }
    }
}

TEST(CliOptions, LiveMode) {
    const ParsedOptions p =
        Parse({"--connect", "localhost:8100", "--log-dir", "/tmp", "--reconnect"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.connect, "localhost:8100");
    EXPECT_EQ(p.options.logDir, std::filesystem::path("/tmp"));
    EXPECT_TRUE(p.options.reconnect);
}

// Each of these must give some error, whatever its text: -o out.csv with no input, --rx-time with
// a value, live-only options without --connect, and --output= with an empty value.
TEST(CliOptions, UsageErrors) {
    const std::vector<std::vector<std::string_view>> bad = {
        {},
        {"--kiss", "--satnogs", "x"},
        {"-o"},
        {"-o", "out.csv"},
        {"--bogus", "x"},
        {"--rx-time=yes", "x"},
        {"--connect", "h:1", "file.kss"},
        {"--log-dir", "d", "x"},
        {"--reconnect", "x"},
        {"--output=", "x"},
    };
    for (const auto& args : bad) EXPECT_NE(Parse(args).error, "") << args.size();
    EXPECT_TRUE(Parse({"--help"}).options.help);
    EXPECT_EQ(Parse({"--version"}).error, "");
}

TEST(CliOptions, Archive) {
    const ParsedOptions import =
        Parse({"--archive", "a.sqlite", "--import", "--station", "B", "x"});
    EXPECT_EQ(import.error, "");
    EXPECT_TRUE(import.options.import);
    EXPECT_EQ(import.options.station, "B");
    // --station is accepted with --archive or with --mqtt, and --check accepts no other option but
    // --archive.
    const struct {
        std::vector<std::string_view> args;
        std::string error;
    } cases[] = {
        {{"--archive", "a.sqlite"}, ""},
        {{"--archive", "a.sqlite", "--station", "B", "--from", "2022-02-04", "--format", "jsonl"},
         ""},
        {{"--archive", "a.sqlite", "--passes"}, ""},
        {{"--archive", "a.sqlite", "--connect", "h:1"}, ""},
        {{"--archive", "a.sqlite", "x"}, "--archive takes no FILE (--import FILE... fills it)"},
        {{"--import", "x"}, "--import needs --archive"},
        {{"--station", "B", "x"}, "--station needs --archive or --mqtt"},
        {{"--station", "B", "--mqtt", "mqtt://127.0.0.1/t", "x"}, ""},
        {{"--archive", "a.sqlite", "--import"}, "--import needs a FILE"},
        {{"--archive", "a.sqlite", "--import", "--rx-time", "x"},
         "--import takes only --station and FILE..."},
        {{"--archive", "a.sqlite", "--reconnect"}, "--log-dir and --reconnect need --connect"},
        {{"--archive", "a.sqlite", "--check"}, ""},
        {{"--check", "x"}, "--check needs --archive"},
        {{"--archive", "a.sqlite", "--check", "--import", "x"}, "--check takes only --archive"},
        {{"--archive", "a.sqlite", "--check", "--from", "2022-02-04"},
         "--check takes only --archive"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.args).error, c.error) << c.args.size();
}

// The extension test ignores case and looks at the last path component only, so x.csv/pass is read
// as a KISS log; an explicit reader wins over any extension.
TEST(CliOptions, ReaderByFlagOrExtension) {
    EXPECT_EQ(ReaderFor("x/pass.csv", ReaderChoice::ByExtension), ReaderChoice::Satnogs);
    EXPECT_EQ(ReaderFor("x/PASS.CsV", ReaderChoice::ByExtension), ReaderChoice::Satnogs);
    EXPECT_EQ(ReaderFor("x.csv/pass", ReaderChoice::ByExtension), ReaderChoice::Kiss);
    EXPECT_EQ(ReaderFor("pass.kss", ReaderChoice::ByExtension), ReaderChoice::Kiss);
    EXPECT_EQ(ReaderFor("pass.txt", ReaderChoice::Satnogs), ReaderChoice::Satnogs);
    EXPECT_EQ(ReaderFor("pass.csv", ReaderChoice::Kiss), ReaderChoice::Kiss);
}

}  // namespace
}  // namespace orsel::cli
