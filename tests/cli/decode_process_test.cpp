// orsel-decode run as a process, as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
// Fixture folder given by the build; tests read from it or copy out of it, and write only inside
// their own temporary folder.
const fs::path kData = ORSEL_TEST_DATA;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an error.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Splits on CRLF only: text after the last CRLF is dropped and a bare LF stays inside its line, so
// "h\r\nr1\r\nr2" gives two lines, and a line count also checks the line endings.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
        lines.push_back(text.substr(from, at - from));
    }
    return lines;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs orsel-decode in `dir` with the arguments (a shell text) and environment settings.
Outcome Decode(const fs::path& dir, const std::string& args, const std::string& env = "LC_ALL=C") {
    // Arguments and environment go in unquoted so the shell applies redirections such as "- <
    // arc.kss"; the two capture files are removed afterwards so each run starts without them.
    const std::string command = "cd '" + dir.string() + "' && env " + env + " '" ORSEL_DECODE "' " +
                                args + " >stdout.txt 2>stderr.txt";
    Outcome run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(dir / "stdout.txt");
    run.err = Slurp(dir / "stderr.txt");
    fs::remove(dir / "stdout.txt");
    fs::remove(dir / "stderr.txt");
    return run;
}

// Each test gets a fresh temporary folder; copy places a fixture under a chosen name and throws if
// that name already exists.
class DecodeProcess : public ::testing::Test {
  protected:
    orsel::testing::TempDir dir;
    void copy(const char* fixture, const char* as) {
        fs::copy_file(kData / fixture, dir.path() / as);
    }
};

// Every field, the last included, is followed by a semicolon, so 25 semicolons means 25 columns.
TEST_F(DecodeProcess, KissLogToCsv) {
    copy("daily_text.kss", "pass1.kss");
    const Outcome run = Decode(dir.path(), "pass1.kss");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(run.out.ends_with("\r\n"));
    EXPECT_TRUE(lines[0].starts_with("obc_time;Temperature;Current EPS -> OBC;OBC Bus Voltage;"));
    EXPECT_TRUE(lines[0].ends_with(";Gyro Y Axis;Gyro Z Axis;"));
    EXPECT_TRUE(lines[1].starts_with("2022/02/04 13:05:09;2.30;120.00;3300.00;"));
    EXPECT_TRUE(lines[2].starts_with("2022/02/04 13:05:09;-2.50;120.00;3300.00;"));
    EXPECT_TRUE(lines[3].starts_with("2022/02/04 13:05:09;2.30;-32768.00;3300.00;"));
    for (const auto& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 25);
}

// Inputs are given as 0.CSV b.kss A.kss but read KISS logs first, then exports, each by byte order
// of name: "A.kss" sorts before "b.kss", so A's last time is known when b's lone frame comes, and
// 0.CSV comes last.
TEST_F(DecodeProcess, FilesInTheWindowsOrderWithTheTimeCarriedOver) {
    // b.kss starts with a frame before any timestamp record: it takes A.kss's last time.
    const std::string frame = Slurp(kData / "daily_text.kss").substr(30, 65);
    ASSERT_EQ(frame.front(), '\xC0');
    Write(dir.path() / "b.kss", frame);
    copy("daily_text.kss", "A.kss");
    // As the window loads a selection: the KISS logs, then the exports, each in name order.
    copy("satnogs_newest_first.csv", "0.CSV");
    const Outcome run = Decode(dir.path(), "--rx-time 0.CSV b.kss A.kss");
    // Of the three files only 0.CSV is named on standard error, and the total adds 3 + 1 + 3 = 7
    // records.
    ASSERT_EQ(run.status, 0) << run.err;
    // What was not decoded is said per file, with a total.
    EXPECT_EQ(run.err,
              "orsel-decode: 0.CSV: 3 records; 1 line that is no frame\n"
              "orsel-decode: 3 files: 7 records; 1 line that is no frame\n");
    const auto lines = Lines(run.out);
    // Header, A's three records, b's one, then the export's three: lines[3] and lines[4] share A's
    // last time, and lines[5] to lines[7] rise from 09:50:03 to 09:53:03.
    ASSERT_EQ(lines.size(), 1u + 3 + 1 + 3);
    EXPECT_TRUE(lines[0].ends_with(";Gyro Z Axis;rx_time;"));
    EXPECT_TRUE(lines[3].ends_with(";2022-02-04 13:47:12.999 UTC;"));
    EXPECT_TRUE(lines[4].ends_with(";2022-02-04 13:47:12.999 UTC;"));
    EXPECT_TRUE(lines[5].ends_with(";2024-03-10 09:50:03;"));
    EXPECT_TRUE(lines[7].ends_with(";2024-03-10 09:53:03;"));
    for (const auto& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 26);

    // The reader can be forced: the SatNOGS export read as a KISS log has no frames.
    EXPECT_EQ(Lines(Decode(dir.path(), "--kiss 0.CSV").out).size(), 1u);
    EXPECT_EQ(Lines(Decode(dir.path(), "--satnogs A.kss").out).size(), 1u);
}

// good.kss still yields its header and three records, yet the status is 1; the messages come in
// name order (arc, folder, missing), not in the order given.
TEST_F(DecodeProcess, UnreadableFileIsNamedAndTheOthersStillDecoded) {
    copy("daily_text.kss", "good.kss");
    fs::create_directory(dir.path() / "folder.kss");
    // A database is no log, whether it comes as a file or through a pipe.
    Write(dir.path() / "arc.kss", std::string("SQLite format 3\0", 16) + std::string(4080, '\xC0'));
    const Outcome run = Decode(dir.path(), "missing.kss good.kss folder.kss arc.kss");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.out).size(), 4u);
    const std::string database =
        "is a SQLite database, not a log or an export: an archive is read with --archive FILE "
        "and merged with --import\n";
    EXPECT_EQ(run.err, "orsel-decode: arc.kss: " + database +
                           "orsel-decode: folder.kss: Is a directory\n"
                           "orsel-decode: missing.kss: No such file or directory\n");
    // "-" reads standard input and is named "-" in the message; the same refusal comes whether the
    // bytes come from a named file or a pipe.
    const Outcome piped = Decode(dir.path(), "- < arc.kss");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "orsel-decode: -: " + database);
}

// Each argument set is a usage error: status 2, nothing on standard output and the usage line on
// standard error; the empty string means no arguments at all.
TEST_F(DecodeProcess, UsageErrorsHelpAndVersion) {
    for (const char* args : {"", "--kiss --satnogs x.kss", "--frobnicate x.kss", "-o"}) {
        const Outcome run = Decode(dir.path(), args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: orsel-decode [--kiss|--satnogs] [--rx-time]"),
                  std::string::npos);
    }
    const Outcome help = Decode(dir.path(), "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("rx_time"), std::string::npos);
    EXPECT_EQ(Decode(dir.path(), "--version").out, "orsel-decode 0.3\n");
}

// An existing output file is replaced by the full CSV while the input stays byte for byte as it
// was, also when the output names the input itself.
TEST_F(DecodeProcess, OutputFileInputsUntouchedAndWriteFailures) {
    copy("satnogs_lf.csv", "export.csv");
    const std::string before = Slurp(dir.path() / "export.csv");
    Write(dir.path() / "out.csv", "old");
    const Outcome run = Decode(dir.path(), "-o out.csv export.csv");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(Slurp(dir.path() / "out.csv")).size(), 4u);
    EXPECT_EQ(Slurp(dir.path() / "export.csv"), before);

    const Outcome same = Decode(dir.path(), "-o export.csv export.csv");
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("export.csv: is also an input file"), std::string::npos);
    EXPECT_EQ(Slurp(dir.path() / "export.csv"), before);

    const Outcome noFolder = Decode(dir.path(), "-o no/such/out.csv export.csv");
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.err,
              "orsel-decode: cannot write no/such/out.csv: No such file or directory\n");

    // Writing to /dev/full fails with ENOSPC: the input's summary still comes first, then the
    // write error, with status 1; without /dev/full the case is passed over, not skipped.
    if (fs::exists("/dev/full")) {
        const std::string command = "'" ORSEL_DECODE "' '" + (dir.path() / "export.csv").string() +
                                    "' >/dev/full 2>'" + (dir.path() / "err.txt").string() + "'";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        EXPECT_EQ(Slurp(dir.path() / "err.txt"),
                  "orsel-decode: " + (dir.path() / "export.csv").string() +
                      ": 3 records; 1 line that is no frame\n"
                      "orsel-decode: cannot write standard output: No space left on device\n");
    }
}

// LOCPATH points the C library at a locale compiled into the test folder; a nonzero status from
// localedef is accepted as long as the locale was written.
TEST_F(DecodeProcess, DecimalSeparatorOfTheLocale) {
    // A German locale built into the test folder, so the machine needs none installed.
    const fs::path locales = dir.path() / "locales";
    fs::create_directory(locales);
    const std::string build =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0 && !fs::exists(locales / "de_DE.UTF-8")) {
        GTEST_SKIP() << "localedef cannot build de_DE (package locales missing)";
    }
    copy("daily_text.kss", "pass.kss");
    const Outcome run =
        Decode(dir.path(), "pass.kss", "LOCPATH='" + locales.string() + "' LC_ALL=de_DE.UTF-8");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].starts_with("2022/02/04 13:05:09;2,30;120,00;3300,00;"));
    EXPECT_TRUE(lines[0].starts_with("obc_time;Temperature;Current EPS -> OBC;"));
}

// Current EPS -> OBC is out of limits in records 1 to 3, 120 above yellow_high 100 twice then
// -32768 below red_low -100, and is reported as one episode at its worst level, red, giving status
// 3.
TEST_F(DecodeProcess, LimitsReportListsEpisodesAndSaysRed) {
    copy("daily_text.kss", "pass.kss");
    Write(dir.path() / "limits.ini",
          "[Temperature]\r\nyellow_low = 0\r\n[Current EPS -> OBC]\nred_low = -100\n"
          "yellow_high = 100\n");
    const Outcome red = Decode(dir.path(), "--limits limits.ini --report pass.kss");
    EXPECT_EQ(red.status, 3) << red.err;
    EXPECT_EQ(red.err, "");
    EXPECT_EQ(red.out,
              "channel;level;first_record;last_record;start;end;records;min;max;\r\n"
              "Current EPS -> OBC;red;1;3;2022-02-04T13:45:12.345Z;2022-02-04T13:47:12.999Z;3;"
              "-32768.00;120.00;\r\n"
              "Temperature;yellow;2;2;2022-02-04T13:46:12.000Z;2022-02-04T13:46:12.000Z;1;"
              "-2.50;-2.50;\r\n");

    // Yellow only: status 0; into a file as the CSV is written.
    Write(dir.path() / "yellow.ini", "[Temperature]\nyellow_low = 0\n");
    const Outcome yellow = Decode(dir.path(), "--limits=yellow.ini --report -o out.csv pass.kss");
    EXPECT_EQ(yellow.status, 0) << yellow.err;
    EXPECT_EQ(Lines(Slurp(dir.path() / "out.csv")).size(), 2u);

    // Behind --from: records keep their numbers in the whole sequence (the same first
    // record: channel order).
    const Outcome from =
        Decode(dir.path(), "--limits limits.ini --report --from '2022-02-04 13:46' pass.kss");
    EXPECT_EQ(from.status, 3) << from.err;
    EXPECT_EQ(from.out,
              "channel;level;first_record;last_record;start;end;records;min;max;\r\n"
              "Temperature;yellow;2;2;2022-02-04T13:46:12.000Z;2022-02-04T13:46:12.000Z;1;"
              "-2.50;-2.50;\r\n"
              "Current EPS -> OBC;red;2;3;2022-02-04T13:46:12.000Z;2022-02-04T13:47:12.999Z;2;"
              "-32768.00;120.00;\r\n");

    // A record the range leaves out ends a run, and an episode counts its own records only.
    std::string middleOut = Slurp(kData / "daily_text.kss");
    const std::size_t stamp = middleOut.find("2022-02-04 13:46:12");
    ASSERT_NE(stamp, std::string::npos);
    middleOut.replace(stamp, 4, "2020");
    Write(dir.path() / "middle.kss", middleOut);
    const Outcome gap =
        Decode(dir.path(), "--limits limits.ini --report --from 2022-02-04 middle.kss");
    EXPECT_EQ(gap.status, 3) << gap.err;
    EXPECT_EQ(gap.out,
              "channel;level;first_record;last_record;start;end;records;min;max;\r\n"
              "Current EPS -> OBC;yellow;1;1;2022-02-04T13:45:12.345Z;2022-02-04T13:45:12.345Z;1;"
              "120.00;120.00;\r\n"
              "Current EPS -> OBC;red;3;3;2022-02-04T13:47:12.999Z;2022-02-04T13:47:12.999Z;1;"
              "-32768.00;-32768.00;\r\n");

    // Without --report the limits add nothing to the records.
    EXPECT_EQ(Decode(dir.path(), "--limits limits.ini pass.kss").out,
              Decode(dir.path(), "pass.kss").out);
}

// Errors in or around the limits file are usage errors with status 2 and nothing on standard
// output; a value error names the file and its line, 2 here.
TEST_F(DecodeProcess, LimitsFileErrorsAndMisuse) {
    copy("daily_text.kss", "pass.kss");
    Write(dir.path() / "bad.ini", "[Temperature]\nred_high = warm\n");
    const Outcome bad = Decode(dir.path(), "--limits bad.ini --report pass.kss");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "orsel-decode: bad.ini:2: red_high \"warm\" is not a number\n");
    EXPECT_EQ(Decode(dir.path(), "--limits none.ini pass.kss").err,
              "orsel-decode: none.ini: cannot be read\n");
    // A folder named as the limits file: an error and status 2, not an abort.
    std::filesystem::create_directory(dir.path() / "limits.d");
    const Outcome folder = Decode(dir.path(), "--limits limits.d --report pass.kss");
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, "orsel-decode: limits.d: cannot be read: Is a directory\n");
    // Misuse: --report without --limits, --limits with --connect, --report given a value, and
    // --report with --passes or with --format jsonl.
    for (const char* args :
         {"--report pass.kss", "--limits bad.ini --connect h:1",
          "--limits bad.ini --report=x pass.kss", "--limits bad.ini --report --passes pass.kss",
          "--limits bad.ini --report --format jsonl pass.kss"}) {
        const Outcome run = Decode(dir.path(), args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
    }
}

}  // namespace
