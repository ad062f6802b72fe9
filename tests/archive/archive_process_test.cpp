// orsel-decode with an archive, run as a user runs it: importing as two stations, reading
// back, several writers at once, a full disk, a kill in the middle, a damaged file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

using testing::Heard;
using testing::kT0;
namespace fs = std::filesystem;

// Exit status of the shell command, or -1 when it did not exit normally (for example, killed by a
// signal); out and err are its whole standard output and error, read back from files.
struct ShellRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell text in `dir` with ORSEL naming the program.
ShellRun Shell(const fs::path& dir, const std::string& text) {
    // The text goes to bash -c inside single quotes, so a test's text can't contain a single quote
    // itself; ORSEL is set as an environment variable, so $ORSEL in the text expands in that bash,
    // and LC_ALL=C gives every command the C locale.
    const std::string command = "cd '" + dir.string() +
                                "' && ORSEL='" ORSEL_DECODE "' LC_ALL=C bash -c '" + text +
                                "' >stdout.txt 2>stderr.txt";
    ShellRun run;
    // std::system returns a wait status, not an exit code; the macros below take the code apart
    // from it.
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // stdout.txt and stderr.txt in dir are overwritten by each run, so each ShellRun holds only
    // its own command's output.
    run.out = testing::Slurp(dir / "stdout.txt");
    run.err = testing::Slurp(dir / "stderr.txt");
    return run;
}

// `count` frames one second apart from `first`, seeds from `seed`.
std::vector<Heard> Season(int seed, int count, UtcMillis first = kT0) {
    // For example, Season(31, 30, kT0 + 86'400'000) gives seeds 31 to 60, one second apart,
    // starting one day after kT0.
    std::vector<Heard> frames;
    // The LL suffix keeps i * 1000 in 64 bits before it is added to the time.
    for (int i = 0; i < count; ++i) frames.push_back({seed + i, first + i * 1'000LL});
    return frames;
}

// Opens the archive read-only and runs a query that yields one integer; -1 when the archive can't
// be opened or the query yields no value.
std::int64_t Count(const fs::path& archive, const std::string& sql) {
    ArchiveFile file;
    if (!file.open(archive, ArchiveAccess::Read)) return -1;
    return file.db().integer(sql).value_or(-1);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search restarts one character after each match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Each test gets a fresh temporary directory; the shell commands run there and name the archive
// a.sqlite relative to it.
class ArchiveProcess : public ::testing::Test {
  protected:
    testing::TempDir dir;
    fs::path archive = dir.path() / "a.sqlite";
};

// Station A imports both days (60 frames); B imports the same logs in the other order, so every
// frame exists already and only B's 60 receptions are new; day1 again as B finds its 30 receptions
// archived.
TEST_F(ArchiveProcess, TwoStationsOneFrameRowTwoReceptionsAndTheLogsRecords) {
    testing::WriteKissLog(dir.path() / "day1.kss", Season(1, 30));
    testing::WriteKissLog(dir.path() / "day2.kss", Season(31, 30, kT0 + 86'400'000));
    ShellRun a =
        Shell(dir.path(), "$ORSEL --archive a.sqlite --import --station A day1.kss day2.kss");
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err, "orsel-decode: 60 new frames, 60 new receptions, 0 already archived\n");
    ShellRun b =
        Shell(dir.path(), "$ORSEL --archive a.sqlite --import --station B day2.kss day1.kss");
    EXPECT_EQ(b.err, "orsel-decode: 0 new frames, 60 new receptions, 0 already archived\n");
    ShellRun again = Shell(dir.path(), "$ORSEL --archive a.sqlite --import --station B day1.kss");
    EXPECT_EQ(again.err, "orsel-decode: 0 new frames, 0 new receptions, 30 already archived\n");
    EXPECT_EQ(Count(archive, "SELECT count(*) FROM frames"), 60);
    // The grouped query picks a frame heard by both stations and returns that frame's reception
    // count, which must be exactly 2.
    EXPECT_EQ(Count(archive,
                    "SELECT count(*) FROM receptions GROUP BY frame_id HAVING "
                    "count(DISTINCT station) = 2 ORDER BY 1 LIMIT 1"),
              2);

    // Decoding the logs directly is the reference that reading the archive back must match byte
    // for byte.
    const ShellRun logs = Shell(dir.path(), "$ORSEL --rx-time day1.kss day2.kss");
    const ShellRun read = Shell(dir.path(), "$ORSEL --rx-time --archive a.sqlite");
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, logs.out);
    // The range covers only the day of day2.kss, so station B's read must equal decoding that log
    // alone.
    const ShellRun day = Shell(dir.path(),
                               "$ORSEL --rx-time --archive a.sqlite --station B "
                               "--from 2022-02-05 --to 2022-02-06");
    EXPECT_EQ(day.out, Shell(dir.path(), "$ORSEL --rx-time day2.kss").out);
    const ShellRun jsonl =
        Shell(dir.path(), "$ORSEL --format jsonl --archive a.sqlite --station B");
    // B holds 60 receptions, so the JSON lines for B name it as source 60 times.
    EXPECT_EQ(Occurrences(jsonl.out, "\"source\":\"B\""), 60u);
    // The channel columns agree with the CSV of the logs.
    const ShellRun sql =
        Shell(dir.path(),
              "sqlite3 a.sqlite \"SELECT sum(obc_bus_voltage) FROM frames\" 2>&1 || "
              "echo no-sqlite3");
    // When sqlite3 is not installed, the echo fallback makes the output "no-sqlite3" and the
    // comparison is skipped.
    if (sql.out != "no-sqlite3\n") {
        std::int64_t sum = 0;
        std::istringstream lines(logs.out);
        std::string line;
        // The first line of the decoded CSV is its header and is skipped.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string field;
            // After four reads, field holds the fourth ';'-separated field; each line's value is
            // rounded on its own before summing, to match the integer total SQL prints.
            for (int k = 0; k < 4; ++k) std::getline(fields, field, ';');
            sum += std::llround(std::stod(field));
        }
        EXPECT_EQ(sql.out, std::to_string(sum) + "\n");
    }
}

// Station A and station B each hold the same 20 frames; importing b.sqlite into a.sqlite adds only
// B's 20 receptions.
TEST_F(ArchiveProcess, MergesAnotherArchive) {
    testing::WriteKissLog(dir.path() / "day.kss", Season(1, 20));
    ASSERT_EQ(Shell(dir.path(), "$ORSEL --archive a.sqlite --import --station A day.kss").status,
              0);
    ASSERT_EQ(Shell(dir.path(), "$ORSEL --archive b.sqlite --import --station B day.kss").status,
              0);
    const ShellRun merge = Shell(dir.path(), "$ORSEL --archive a.sqlite --import b.sqlite");
    EXPECT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(merge.err, "orsel-decode: 0 new frames, 20 new receptions, 0 already archived\n");
    // Naming the archive itself as an import source is refused with exit status 1 and a message
    // saying so.
    const ShellRun self = Shell(dir.path(), "$ORSEL --archive a.sqlite --import a.sqlite");
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("is the archive itself"), std::string::npos) << self.err;
}

TEST_F(ArchiveProcess, SeveralWritersAtOnceLoseAndDuplicateNothing) {
    // Three stations hear overlapping parts of one season at the same time.
    constexpr int kFrames = 6'000;
    testing::WriteKissLog(dir.path() / "all.kss", Season(1, kFrames));
    testing::WriteKissLog(dir.path() / "first.kss", Season(1, kFrames / 2));
    // last.kss starts where first.kss ends: seeds 3001 on, at kT0 + 3,000,000 ms, the same frames
    // as the second half of all.kss.
    testing::WriteKissLog(dir.path() / "last.kss",
                          Season(1 + kFrames / 2, kFrames / 2, kT0 + kFrames / 2 * 1'000LL));
    std::vector<std::unique_ptr<testing::ChildProcess>> writers;
    // all.kss is imported twice as A; with B and C covering the two halves, each frame must end
    // with exactly two receptions, A's once and one of B or C.
    const std::pair<const char*, const char*> imports[] = {
        {"A", "all.kss"}, {"B", "first.kss"}, {"C", "last.kss"}, {"A", "all.kss"}};
    for (const auto& [station, file] : imports) {
        const std::string name = std::string(station) + file;
        writers.push_back(std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{ORSEL_DECODE, "--archive", archive.string(), "--import",
                                     "--station", station, (dir.path() / file).string()},
            dir.path() / (name + ".out"), dir.path() / (name + ".err")));
    }
    // Each writer gets up to 120 seconds and must exit with 0.
    for (auto& w : writers) EXPECT_EQ(w->wait(std::chrono::seconds(120)), 0);
    EXPECT_EQ(Count(archive, "SELECT count(*) FROM frames"), kFrames);
    EXPECT_EQ(Count(archive, "SELECT count(*) FROM receptions"), 2 * kFrames);
    EXPECT_EQ(Count(archive,
                    "SELECT count(*) FROM (SELECT frame_id FROM receptions GROUP BY "
                    "frame_id HAVING count(*) != 2)"),
              0);
}

TEST_F(ArchiveProcess, FullDiskSaysSoOnceExitsOneAndKeepsTheArchiveReadable) {
    // A private mount namespace needs root; without it the tmpfs below can't be mounted, so the
    // test is skipped.
    if (Shell(dir.path(), "unshare -m --propagation private true").status != 0) {
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
    }
    testing::WriteKissLog(dir.path() / "season.kss", Season(1, 20'000));
    // A disk of 1 MiB of its own: the first batch fits, the season does not.
    const ShellRun run =
        Shell(dir.path(),
              "mkdir -p disk && unshare -m --propagation private bash -c \""
              "mount -t tmpfs -o size=1m tmpfs disk && "
              "\\$ORSEL --archive disk/a.sqlite --import season.kss; echo status=\\$?; "
              "\\$ORSEL --archive disk/a.sqlite | wc -l\"");
    // The inner bash prints the import's exit status before the archive is read, so the wc -l
    // count follows "status=1".
    EXPECT_NE(run.out.find("status=1\n"), std::string::npos) << run.out << run.err;
    // The full-disk reason from SQLite is reported exactly once, not once per failed batch.
    EXPECT_EQ(Occurrences(run.err, "database or disk is full"), 1u) << run.err;
    // The summary line is still printed after the failure.
    EXPECT_NE(run.err.find("already archived"), std::string::npos);
    // The archive still reads: a header line and the batches committed before the disk filled.
    const auto lines = run.out.substr(run.out.find("status=1\n") + 9);
    EXPECT_GE(std::stoi(lines), 1);
}

TEST_F(ArchiveProcess, KilledImportRunAgainLosesAndDuplicatesNothing) {
    // Enough frames that the import is still running when its write-ahead log passes 4,000,000
    // bytes.
    constexpr int kFrames = 120'000;
    testing::WriteKissLog(dir.path() / "season.kss", Season(1, kFrames));
    {
        testing::ChildProcess import({ORSEL_DECODE, "--archive", archive.string(), "--import",
                                      (dir.path() / "season.kss").string()},
                                     dir.path() / "kill.out", dir.path() / "kill.err");
        // Killed once a batch is committed and the next under way.
        const fs::path wal = archive.string() + "-wal";
        // Polls the size of SQLite's -wal file next to the archive for up to 60 seconds before
        // killing the import.
        EXPECT_TRUE(
            testing::Eventually([&] { return fs::exists(wal) && fs::file_size(wal) > 4'000'000; },
                                std::chrono::seconds(60)));
        import.signal(SIGKILL);
        // The child's wait reports a kill by signal as 128 plus the signal number.
        EXPECT_EQ(import.wait(), 128 + SIGKILL);
    }
    const ShellRun again = Shell(dir.path(), "$ORSEL --archive a.sqlite --import season.kss");
    EXPECT_EQ(again.status, 0) << again.err;
    // Rerunning the import after the kill leaves each frame and each reception exactly once.
    EXPECT_EQ(Count(archive, "SELECT count(*) FROM frames"), kFrames);
    EXPECT_EQ(Count(archive, "SELECT count(*) FROM receptions"), kFrames);
}

TEST_F(ArchiveProcess, DamagedArchiveIsRefusedWithSqlitesReasonAndLeftUnchanged) {
    testing::WriteKissLog(dir.path() / "day.kss", Season(1, 2'000));
    testing::WriteKissLog(dir.path() / "more.kss", Season(5'000, 2'000, kT0 + 10'000'000));
    ASSERT_EQ(Shell(dir.path(), "$ORSEL --archive a.sqlite --import day.kss").status, 0);
    // Every page after the first few overwritten: the schema reads, the tables do not.
    {
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        // The first five 4096-byte pages are kept, and from there to the end the file is filled
        // with one repeated byte.
        f.seekp(5 * 4096);
        const std::string junk(fs::file_size(archive) - 5 * 4096, '\x5A');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // Snapshot of the damaged file, to show that neither the refused import nor the failed read
    // changes a byte.
    const std::string before = testing::Slurp(archive);
    const ShellRun import = Shell(dir.path(), "$ORSEL --archive a.sqlite --import more.kss");
    EXPECT_EQ(import.status, 1);
    EXPECT_NE(import.err.find("a.sqlite: damaged ("), std::string::npos) << import.err;
    const ShellRun read = Shell(dir.path(), "$ORSEL --archive a.sqlite");
    EXPECT_EQ(read.status, 1);
    // The read reports SQLite's own word for the damage.
    EXPECT_NE(read.err.find("malformed"), std::string::npos) << read.err;
    EXPECT_EQ(testing::Slurp(archive), before);
}

TEST_F(ArchiveProcess, LiveFramesAreArchivedAndTheirDailyLogAddsNothing) {
    // A script for the test KISS server: it sends the frames, pauses and closes, so the live
    // decode ends by itself.
    std::ofstream(dir.path() / "script") << "frames 400 50\npause 200\nclose\n";
    // The server's standard output goes to port.txt, where it writes the port it listens on as one
    // line.
    testing::ChildProcess server({"python3", ORSEL_KISS_SERVER, "--script",
                                  (dir.path() / "script").string(), "--timeout", "60"},
                                 dir.path() / "port.txt", dir.path() / "server.err");
    std::string port;
    // Waits until port.txt holds a complete line; the newline is then cut off to leave the port.
    ASSERT_TRUE(testing::Eventually([&] {
        port = testing::Slurp(dir.path() / "port.txt");
        return port.find('\n') != std::string::npos;
    }));
    port.resize(port.find('\n'));
    // The live decode writes daily logs to logs, archives each frame as station L and writes a CSV
    // to live.csv.
    const ShellRun live = Shell(dir.path(), "$ORSEL --connect 127.0.0.1:" + port +
                                                " --log-dir logs --archive a.sqlite --station L "
                                                "-o live.csv");
    EXPECT_EQ(live.status, 0) << live.err;
    EXPECT_NE(live.err.find("archive: 400 new frames, 400 new receptions"), std::string::npos)
        << live.err;
    EXPECT_EQ(Count(archive,
                    "SELECT count(*) FROM receptions WHERE station = 'L' AND source = "
                    "'live 127.0.0.1:" +
                        port + "'"),
              400);
    // Importing the daily logs of the same frames as station L finds all 400 receptions already
    // archived, although their source differs from the live one.
    const ShellRun log = Shell(dir.path(), "$ORSEL --archive a.sqlite --import --station L logs/*");
    EXPECT_EQ(log.err, "orsel-decode: 0 new frames, 0 new receptions, 400 already archived\n");
    // Reading the archive gives exactly the CSV the live run wrote.
    EXPECT_EQ(Shell(dir.path(), "$ORSEL --archive a.sqlite").out,
              testing::Slurp(dir.path() / "live.csv"));
}

// Pages overwritten in the middle of the file: the quick check at open finds them before
// anything is written, and --check says what is wrong where a sound archive is "sound".
TEST_F(ArchiveProcess, DamagedPagesInTheMiddleRefuseTheWriteAndCheckSaysThem) {
    testing::WriteKissLog(dir.path() / "day.kss", Season(1, 3'000));
    testing::WriteKissLog(dir.path() / "more.kss", Season(9'000, 5, kT0 + 90'000'000));
    ASSERT_EQ(Shell(dir.path(), "$ORSEL --archive a.sqlite --import day.kss").status, 0);
    const ShellRun sound = Shell(dir.path(), "$ORSEL --archive a.sqlite --check");
    EXPECT_EQ(sound.status, 0) << sound.err;
    // The check prints counts with grouped digits.
    EXPECT_EQ(sound.err, "orsel-decode: a.sqlite: sound: 3,000 frames, 3,000 receptions\n");
    {
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        // Half the file size rounded down to a multiple of 16384; two 16384-byte blocks from there
        // are overwritten, so the damage lies mid-file, past the header and schema.
        f.seekp(static_cast<std::streamoff>(fs::file_size(archive) / 2 / 16384 * 16384));
        const std::string junk(2 * 16384, '\x5A');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const std::string before = testing::Slurp(archive);
    const ShellRun import = Shell(dir.path(), "$ORSEL --archive a.sqlite --import more.kss");
    EXPECT_EQ(import.status, 1);
    EXPECT_NE(import.err.find("a.sqlite: damaged ("), std::string::npos) << import.err;
    // No summary line: the import stopped at the check on open, before writing anything.
    EXPECT_EQ(import.err.find("new frames"), std::string::npos) << import.err;
    EXPECT_EQ(testing::Slurp(archive), before);
    const ShellRun check = Shell(dir.path(), "$ORSEL --archive a.sqlite --check");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("orsel-decode: a.sqlite: "), std::string::npos) << check.err;
    // A damaged archive is never called sound, and the check changes nothing in the file.
    EXPECT_EQ(check.err.find("sound"), std::string::npos) << check.err;
    EXPECT_EQ(testing::Slurp(archive), before);
}

// An archive given to --import through a pipe, a FIFO or standard input, or with its header
// damaged, is refused with the reason; a log through a pipe still imports in full.
TEST_F(ArchiveProcess, ImportSourcesThatAreArchivesButNoFileAreRefused) {
    testing::WriteKissLog(dir.path() / "day.kss", Season(1, 40));
    ASSERT_EQ(Shell(dir.path(), "$ORSEL --archive b.sqlite --import day.kss").status, 0);
    // A copy whose first 16 bytes, SQLite's header text, are overwritten.
    fs::copy_file(dir.path() / "b.sqlite", dir.path() / "header.sqlite");
    {
        std::fstream f(dir.path() / "header.sqlite",
                       std::ios::in | std::ios::out | std::ios::binary);
        f.write("XXXXXXXXXXXXXXXX", 16);  // the magic text overwritten
    }
    struct Case {
        const char* command;
        int status;
        const char* says;
    };
    // <(cat ...) gives the program a pipe path; the mkfifo case writes into a FIFO from the
    // background; "-" reads standard input; only the KISS log through a pipe is expected to
    // import.
    const Case cases[] = {
        {"$ORSEL --archive a.sqlite --import <(cat b.sqlite)", 1, "through a pipe or FIFO"},
        {"mkfifo f && (cat b.sqlite >f &) && $ORSEL --archive a.sqlite --import f", 1,
         "f: is a SQLite database read through a pipe or FIFO"},
        {"$ORSEL --archive a.sqlite --import - <b.sqlite", 1, "-: is a SQLite database"},
        {"$ORSEL --archive a.sqlite --import header.sqlite", 1,
         "header.sqlite: is a SQLite database with a damaged header"},
        {"$ORSEL --archive a.sqlite --import <(cat day.kss)", 0, "40 new frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The archive and the FIFO are removed before each case, so counts start from nothing and
        // mkfifo can create f again.
        fs::remove(archive);
        fs::remove(dir.path() / "f");
        const ShellRun run = Shell(dir.path(), c.command);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Only the successful case leaves frames: all 40 of day.kss.
        EXPECT_EQ(Count(archive, "SELECT count(*) FROM frames"), c.status == 0 ? 40 : 0);
    }
}

// --import says per file what the readers could not decode, in the words of the decoder.
TEST_F(ArchiveProcess, ImportSaysWhatTheReadersCouldNotDecode) {
    // Three good frames followed by a KISS frame of 30 bytes, which is not a frame's length.
    auto log = testing::KissLog(Season(1, 3));
    const auto shortFrame = testing::KissFrame(0x00, std::vector<std::uint8_t>(30, 7));
    log.insert(log.end(), shortFrame.begin(), shortFrame.end());
    std::ofstream(dir.path() / "odd.kss", std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
    // One CSV line whose hex is too short and one with 122 hex digits, that is 61 bytes, which
    // decodes as a frame: with the three KISS frames, four in all.
    std::ofstream(dir.path() / "odd.csv") << "2022-02-04 13:45:10|ABCD\n"
                                             "2022-02-04 13:45:11|" +
                                                 std::string(122, '0') + "\n";
    const ShellRun decode = Shell(dir.path(), "$ORSEL odd.kss odd.csv");
    const ShellRun import = Shell(dir.path(), "$ORSEL --archive a.sqlite --import odd.kss odd.csv");
    EXPECT_EQ(import.status, 0) << import.err;
    EXPECT_NE(decode.err.find("1 KISS frame of another length"), std::string::npos) << decode.err;
    EXPECT_NE(decode.err.find("1 line that is no frame"), std::string::npos) << decode.err;
    // The import prints exactly the decoder's own per-file messages, then its summary.
    EXPECT_EQ(import.err,
              decode.err + "orsel-decode: 4 new frames, 4 new receptions, 0 already archived\n");
}

// Another user's archive in a folder they alone write, and an archive on a read-only mount:
// every read output reads it, and nothing is made beside it.
TEST_F(ArchiveProcess, ReadOnlyArchiveIsRead) {
    // Running as another user needs root through setpriv, and the bind mount needs a private mount
    // namespace.
    if (::geteuid() != 0 || Shell(dir.path(), "unshare -m --propagation private true").status != 0)
        GTEST_SKIP() << "needs root (setpriv to another user, unshare -m for a mount)";
    testing::WriteKissLog(dir.path() / "day.kss", Season(1, 50));
    // ro becomes read-only to everyone and the archive unwritable; chmod 755 on dir lets the other
    // user reach ro.
    ASSERT_EQ(Shell(dir.path(),
                    "mkdir ro && $ORSEL --archive ro/a.sqlite --import day.kss && "
                    "chmod 444 ro/a.sqlite && chmod 555 ro && chmod 755 .")
                  .status,
              0);
    const std::string expected = Shell(dir.path(), "$ORSEL --rx-time day.kss").out;
    // Runs the command as uid and gid 65534 with no extra groups, a user who can read ro but
    // create nothing in it.
    const char* const nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string runs[] = {
        std::string(nobody) + "$ORSEL --rx-time --archive ro/a.sqlite",
        std::string(nobody) + "$ORSEL --archive ro/a.sqlite --check",
        "mkdir -p m && unshare -m --propagation private bash -c \"mount --bind -o ro ro m && "
        "\\$ORSEL --rx-time --archive m/a.sqlite\"",
    };
    for (const std::string& run : runs) {
        SCOPED_TRACE(run);
        const ShellRun read = Shell(dir.path(), run);
        EXPECT_EQ(read.status, 0) << read.err;
        // --check reports on standard error, so only the read outputs are compared with decoding
        // the log.
        if (run.find("--check") == std::string::npos) EXPECT_EQ(read.out, expected);
    }
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.path() / "ro"))
        beside.push_back(entry.path().filename().string());
    // No journal, -wal or -shm file was left beside the archive by any of the reads.
    EXPECT_EQ(beside, std::vector<std::string>{"a.sqlite"});
}

// Records keep their numbers in the whole read with --from, as a log's records do: the JSON
// lines' record and a limits report's first_record are the log's.
TEST_F(ArchiveProcess, RecordNumbersAreThoseOfTheWholeReadWithARange) {
    // 600 frames one second apart from kT0, so the range start, 500 seconds after kT0, falls on
    // the 501st record.
    testing::WriteKissLog(dir.path() / "day.kss", Season(1, 600));
    ASSERT_EQ(Shell(dir.path(), "$ORSEL --archive a.sqlite --import --station S day.kss").status,
              0);
    std::ofstream(dir.path() / "limits.ini") << "[Temperature]\nyellow_low = 1000\n";
    const std::string from = "--from 2022-02-04T13:53:30Z --to 2022-02-04T13:54:00Z";
    for (const char* output : {"--format jsonl", "--limits limits.ini --report"}) {
        SCOPED_TRACE(output);
        // The log's name is replaced by the station name, so the source fields match what the
        // archive read prints.
        const ShellRun log = Shell(dir.path(), "$ORSEL " + std::string(output) + " " + from +
                                                   " day.kss | sed s/day.kss/S/");
        for (const char* station : {"", "--station S"}) {
            const ShellRun read =
                Shell(dir.path(), "$ORSEL --archive a.sqlite " + std::string(station) + " " +
                                      output + " " + from);
            EXPECT_EQ(read.out, log.out);
        }
    }
    EXPECT_NE(Shell(dir.path(), "$ORSEL --archive a.sqlite --format jsonl " + from)
                  .out.find("{\"record\":501,"),
              std::string::npos);
}

}  // namespace
}  // namespace orsel
