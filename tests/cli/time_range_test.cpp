// orsel-decode --from/--to and --passes: the options and the process on a log of passes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "tests/support/child_process.h"
#include "tests/support/kiss_frames.h"
#include "tests/support/temp_dir.h"

namespace orsel::cli {
namespace {

namespace fs = std::filesystem;

// ParseOptions must accept both the separate form and the joined `--opt=value` form. It must also
// return a non-empty error text for each argument list in `bad`.
TEST(CliTimeRange, Options) {
    // Wraps ParseOptions so that each case can be written as a braced list of string_view.
    const auto parse = [](std::vector<std::string_view> args) { return ParseOptions(args); };
    const ParsedOptions p = parse({"--from", "2022-02-04", "--to=2022-02-04T13:45:10Z", "x"});
    ASSERT_EQ(p.error, "");
    // A date with no time of day is read as midnight at the start of that day.
    EXPECT_EQ(p.options.range.from, ReceptionInstant("2022-02-04 00:00:00"));
    // The `T`…`Z` form names the same UTC instant as the spaced form written with seconds.
    EXPECT_EQ(p.options.range.to, ReceptionInstant("2022-02-04 13:45:10"));
    const ParsedOptions passes = parse({"--passes", "--pass-gap", "30", "x"});
    ASSERT_EQ(passes.error, "");
    EXPECT_TRUE(passes.options.passes);
    EXPECT_EQ(passes.options.passGapSeconds, 30);

    // Rejected, in order: month 13; a time with no date; --to before --from; --to equal to --from,
    // which would leave an empty range; --pass-gap without --passes; a negative, a fractional and
    // an oversized gap; --passes together with --connect; --passes given a value; and --from with
    // nothing after it.
    const std::vector<std::vector<std::string_view>> bad = {
        {"--from", "2022-13-01", "x"},
        {"--to", "13:45", "x"},
        {"--from", "2022-02-05", "--to", "2022-02-04", "x"},
        {"--from", "2022-02-04", "--to", "2022-02-04", "x"},
        {"--pass-gap", "30", "x"},
        {"--passes", "--pass-gap", "-1", "x"},
        {"--passes", "--pass-gap", "1.5", "x"},
        {"--passes", "--pass-gap", "99999999999", "x"},
        {"--passes", "--connect", "h:1"},
        {"--passes=yes", "x"},
        {"--from"},
    };
    for (const auto& args : bad) EXPECT_NE(parse(args).error, "") << args[0] << " " << args[1];
}

// A KISS log whose frames are received at the given times ("" writes an impossible date).
void WriteLog(const fs::path& path, const std::vector<std::string>& times) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t k = 0; k < times.size(); ++k) {
        // Each record is preceded by its own C0-delimited frame that starts with byte 0x09 and
        // carries the reception time text plus " UTC". An empty entry gets 2022-02-30, so the
        // decoder meets a date it cannot read.
        out << '\xc0' << '\x09' << (times[k].empty() ? "2022-02-30 10:00:10" : times[k]) + " UTC"
            << '\xc0';
        // The telemetry payload is built from index k and written as its own KISS frame, right
        // after the time frame.
        const auto frame = testing::KissFrame(0, testing::TelemetryPayload(static_cast<int>(k)));
        out.write(reinterpret_cast<const char*>(frame.data()),
                  static_cast<std::streamsize>(frame.size()));
    }
}

struct DecodeRun {
    // Stays -1 when the process did not exit normally, for example when a signal killed it.
    int status = -1;
    std::string out;
    std::string err;
};

DecodeRun Decode(const fs::path& dir, const std::string& args) {
    const std::string line = "cd '" + dir.string() +
                             "' && LC_ALL=C timeout 20 '" ORSEL_DECODE "' " + args +
                             " >run.out 2>run.err";
    const int raw = std::system(line.c_str());
    // WIFEXITED and WEXITSTATUS unpack the wait status that std::system returns. stdout and stderr
    // are read back from the files the shell redirected them into.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::Slurp(dir / "run.out"),
            testing::Slurp(dir / "run.err")};
}

// The reception times (rx_time fields) of the records written.
std::vector<std::string> RxTimes(const std::string& csv) {
    // Skips the header line. For each later line ended by CR LF, it drops the trailing ';' and
    // keeps the text after the last remaining ';'. Example: "...;2022-02-04 10:00:00 UTC;" gives
    // "2022-02-04 10:00:00 UTC", and a line ending ";;" gives "" for a record with no time.
    std::vector<std::string> times;
    std::size_t start = csv.find("\r\n") + 2;
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = csv.substr(start, end - start - 1);  // without the last ';'
        times.push_back(line.substr(line.rfind(';') + 1));
    }
    return times;
}

// Each test gets a fresh temporary folder holding passes.kss: seven records, the third of which
// has the impossible date.
class CliPasses : public ::testing::Test {
  protected:
    void SetUp() override {
        // The spacing drives the pass tests. 10:00:00 to 10:00:30.500 is 30.5 s and 10:00:30.500
        // to 10:01:00 is 29.5 s. After that come about two hours to the 12:00 pair and about
        // twelve more to midnight.
        WriteLog(dir.path() / "passes.kss",
                 {"2022-02-04 10:00:00", "2022-02-04 10:00:30.500", "", "2022-02-04 10:01:00",
                  "2022-02-04 12:00:00", "2022-02-04 12:00:10", "2022-02-05 00:00:00"});
    }
    testing::TempDir dir;
};

// --from is inclusive and --to is exclusive. The 10:00:30.500 record stays when --from names that
// same instant, the 12:00:00 record goes with --to 12:00, and --to 2022-02-05 drops the midnight
// record. The record with no reception time appears only when neither bound is given.
TEST_F(CliPasses, FromAndToKeepRecordsReceivedInTheHalfOpenRange) {
    const struct {
        std::string args;
        std::vector<std::string> times;
    } cases[] = {
        {"",
         // The impossible date is no time: the record has none.
         {"2022-02-04 10:00:00 UTC", "2022-02-04 10:00:30.500 UTC", "", "2022-02-04 10:01:00 UTC",
          "2022-02-04 12:00:00 UTC", "2022-02-04 12:00:10 UTC", "2022-02-05 00:00:00 UTC"}},
        {"--from '2022-02-04 10:00:30'",
         {"2022-02-04 10:00:30.500 UTC", "2022-02-04 10:01:00 UTC", "2022-02-04 12:00:00 UTC",
          "2022-02-04 12:00:10 UTC", "2022-02-05 00:00:00 UTC"}},
        {"--from 2022-02-04T10:00:30.500Z --to '2022-02-04 12:00'",
         {"2022-02-04 10:00:30.500 UTC", "2022-02-04 10:01:00 UTC"}},
        {"--to 2022-02-05",
         {"2022-02-04 10:00:00 UTC", "2022-02-04 10:00:30.500 UTC", "2022-02-04 10:01:00 UTC",
          "2022-02-04 12:00:00 UTC", "2022-02-04 12:00:10 UTC"}},
        {"--from 2022-02-05", {"2022-02-05 00:00:00 UTC"}},
        {"--from 2023-01-01", {}},
    };
    for (const auto& c : cases) {
        // --rx-time is passed so each record line ends with its reception time, the field RxTimes
        // reads.
        const DecodeRun run = Decode(dir.path(), "--rx-time " + c.args + " passes.kss");
        EXPECT_EQ(run.status, 0) << c.args << run.err;
        EXPECT_EQ(RxTimes(run.out), c.times) << c.args;
        // The header is written even when no record is in range, as with --from 2023-01-01.
        EXPECT_TRUE(run.out.starts_with("obc_time;")) << c.args;
    }
}

// Only records with a reception time form passes, and the pass boundaries depend on the gap. With
// --pass-gap 30, the 30.5 s step splits 10:00:00 from 10:00:30.500, while the 29.5 s step keeps
// 10:01:00 with it. With 86400 and --from 10:01, the four remaining records form one pass.
TEST_F(CliPasses, PassTableWithGapAndRange) {
    const struct {
        std::string args;
        std::vector<std::string> rows;  // the beginning of each line after the header
    } cases[] = {
        {"--passes",
         {"1;2022-02-04T10:00:00.000Z;2022-02-04T10:01:00.000Z;3;",
          "2;2022-02-04T12:00:00.000Z;2022-02-04T12:00:10.000Z;2;",
          "3;2022-02-05T00:00:00.000Z;2022-02-05T00:00:00.000Z;1;"}},
        {"--passes --pass-gap 30",
         {"1;2022-02-04T10:00:00.000Z;2022-02-04T10:00:00.000Z;1;",
          "2;2022-02-04T10:00:30.500Z;2022-02-04T10:01:00.000Z;2;",
          "3;2022-02-04T12:00:00.000Z;2022-02-04T12:00:10.000Z;2;",
          "4;2022-02-05T00:00:00.000Z;2022-02-05T00:00:00.000Z;1;"}},
        {"--passes --pass-gap=86400 --from 2022-02-04T10:01Z",
         {"1;2022-02-04T10:01:00.000Z;2022-02-05T00:00:00.000Z;4;"}},
    };
    for (const auto& c : cases) {
        const DecodeRun run = Decode(dir.path(), c.args + " passes.kss");
        EXPECT_EQ(run.status, 0) << c.args << run.err;
        EXPECT_TRUE(run.out.starts_with("pass;start;end;records;Temperature min;")) << c.args;
        std::vector<std::string> rows;
        // Skips the header and collects each CR LF ended line without its line end.
        std::size_t start = run.out.find("\r\n") + 2;
        for (std::size_t end; (end = run.out.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            rows.push_back(run.out.substr(start, end - start));
        // ASSERT ends the test here, before rows[i] or c.rows[i] could be read past the shorter
        // list.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.args;
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(rows[i].starts_with(c.rows[i])) << c.args << ": " << rows[i];
        // Every line, header included, holds 4 + 3 × 24 = 76 semicolons: four for the pass columns
        // and three for each of 24 channels. With 3 rows that makes 4 × 76 = 304.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), ';'),
                  static_cast<long>((rows.size() + 1) * (4 + 3 * 24)))
            << c.args;
    }
    // cat later.kss earlier.kss overlapping.kss (stepping back 15 minutes, more than the gap):
    // passes by time, the overlapping logs one pass, as the Trends window makes them.
    WriteLog(dir.path() / "cat.kss",
             {"2022-02-05 10:00:00", "2022-02-05 10:01:00", "2022-02-04 10:00:00",
              "2022-02-04 10:10:00", "2022-02-04 10:20:00", "2022-02-04 10:05:00",
              "2022-02-04 10:15:00", "2022-02-04 10:25:00"});
    // Once sorted, the six 2022-02-04 times 10:00, 10:05 … 10:25 are five minutes apart, so they
    // make one pass of 6 records, listed before the later 2022-02-05 pass.
    const DecodeRun cat = Decode(dir.path(), "--passes cat.kss");
    EXPECT_EQ(cat.status, 0) << cat.err;
    // The search includes the preceding CR LF, so the row must start a line.
    EXPECT_NE(cat.out.find("\r\n1;2022-02-04T10:00:00.000Z;2022-02-04T10:25:00.000Z;6;"),
              std::string::npos)
        << cat.out;
    EXPECT_NE(cat.out.find("\r\n2;2022-02-05T10:00:00.000Z;2022-02-05T10:01:00.000Z;2;"),
              std::string::npos)
        << cat.out;
    // Exactly three line ends: the header and the two pass rows.
    EXPECT_EQ(std::count(cat.out.begin(), cat.out.end(), '\n'), 3);
    // The record without a readable reception time is in no pass, and the message says so.
    EXPECT_NE(Decode(dir.path(), "--passes passes.kss").err.find("1 records without"),
              std::string::npos);
}

}  // namespace
}  // namespace orsel::cli
