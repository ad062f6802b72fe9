// orsel-decode --sids: the options, and frames from files, from a live server and from the
// queue arriving at a local telemetry database.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

#include "cli/options.h"
#include "forwarding/sids_forwarder.h"
#include "tests/forwarding/sids_server.h"
#include "tests/support/kiss_frames.h"

namespace orsel::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orsel::testing::ChildProcess;
using orsel::testing::SidsServer;
using orsel::testing::Slurp;
using orsel::testing::TempDir;

// The five options a SiDS run requires, all with valid values. Parse puts them in front, so a case
// lists only what it adds after them.
const std::vector<std::string_view> kStation = {
    "--sids", "http://127.0.0.1:1/x", "--norad-id", "51074",       "--source",
    "DL1ABC", "--latitude",           "-33.5",      "--longitude", "151"};

// Inserting at the front puts the case's own options after the station ones. With station false
// the arguments go through as given, which is how the cases test options that are missing.
ParsedOptions Parse(std::vector<std::string_view> args, bool station = true) {
    if (station) args.insert(args.begin(), kStation.begin(), kStation.end());
    return ParseOptions(args);
}

// Each of four runs must parse without error: no input, a log file, a live connection, and a
// queue-only run with no wait. ReadSidsArguments must then yield the same station from the options
// Parse prepended.
TEST(SidsOptions, AllFiveTogetherWithOrWithoutInput) {
    for (const auto& extra : std::vector<std::vector<std::string_view>>{
             {}, {"log.kss"}, {"--connect", "h:1"}, {"--sids-queue", "q", "--sids-wait", "0"}}) {
        const ParsedOptions p = Parse(extra);
        // Streaming the size tells which of the four variants failed, since each has a different
        // number of extra arguments.
        EXPECT_EQ(p.error, "") << extra.size();
        std::string error;
        // The result is tested as a bool and dereferenced with ->, and error receives the message
        // when there is no result.
        const auto request = ReadSidsArguments(p.options.sids, error);
        ASSERT_TRUE(request) << error;
        EXPECT_EQ(request->station.noradId, 51074u);
        // -33.5 is exactly representable as a double, so exact equality is a sound check here.
        EXPECT_EQ(request->station.latitude, -33.5);
        EXPECT_EQ(request->station.longitude, 151);
    }
    EXPECT_EQ(Parse({"--sids-wait", "5"}).error, "");
    // The callsign "DL1ABC-" plus 38 digits is exactly 45 characters, the most accepted; the
    // failing case below has 39 digits, so 46.
    EXPECT_EQ(Parse({"--source", "DL1ABC-01234567890123456789012345678901234567"}).error, "");
    std::string error;
    // The result is dereferenced without a check because the line above already showed this
    // parses; "5" becomes a wait of 5 s.
    EXPECT_EQ(ReadSidsArguments(Parse({"--sids-wait", "5"}).options.sids, error)->wait, 5s);
}

TEST(SidsOptions, MissingOrMalformedAreUsageErrors) {
    // Each case gives the arguments, whether the valid station options go in front, and a
    // substring the usage error must contain.
    struct Case {
        std::vector<std::string_view> args;
        bool station;
        const char* says;
    };
    // The cases cover an absent coordinate or NORAD id, options that depend on --sids, a zero id,
    // trailing non-digits, latitude above 90, a comma decimal, longitude below -180, a negative
    // wait, URLs without an http or https scheme or with an empty port, parallel counts of 0 and
    // 9, an empty value after '=', a 46-character callsign and an escape sequence.
    const std::vector<Case> cases = {
        {{"--sids", "http://h/x", "--source", "C", "x.kss"},
         false,
         "--sids needs --norad-id, --latitude, --longitude"},
        {{"--norad-id", "5", "x.kss"}, false, "--norad-id needs --sids"},
        {{"--sids-queue", "q"}, false, "--sids-queue needs --sids"},
        {{"--norad-id", "0"}, true, "--norad-id"},
        {{"--norad-id", "12a"}, true, "--norad-id"},
        {{"--latitude", "91"}, true, "--latitude"},
        {{"--latitude", "48,2"}, true, "--latitude"},
        {{"--longitude", "-180.5"}, true, "--longitude"},
        {{"--sids-wait", "-1"}, true, "--sids-wait"},
        {{"--sids", "ftp://h/x"}, true, "not an http:// or https:// URL"},
        {{"--sids", "db.example.org"}, true, "not an http:// or https:// URL"},
        {{"--sids", "http://127.0.0.1:/api"}, true, "not an http:// or https:// URL"},
        {{"--sids-parallel", "0"}, true, "--sids-parallel"},
        {{"--sids-parallel", "9"}, true, "--sids-parallel"},
        {{"--source="}, true, "needs a value"},
        {{"--source", "DL1ABC-012345678901234567890123456789012345678"},
         true,
         "--source: the callsign has more than 45 characters"},
        {{"--source", "DL1\x1B[2J"}, true, "--source: the callsign holds a control character"},
    };
    // Only a substring is matched, so the decoder may put the program name or option context
    // around the message.
    for (const Case& c : cases) {
        const std::string error = Parse(c.args, c.station).error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.says << " / " << error;
    }
}

// A KISS log as the live client writes it, preceded by a frame with no reception time.
std::string KissLog() {
    // Converts the frame bytes one by one into a std::string so they can be concatenated into the
    // log text.
    auto bytes = [](const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); };
    // An 11-byte payload is not the 61-byte telemetry length. It ends up neither a CSV record nor
    // forwarded, and is counted as not telemetry.
    const std::vector<std::uint8_t> shortPayload{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Comes before any timestamp record, so it becomes a CSV record but has no reception time and
    // is never posted.
    std::string log = bytes(orsel::testing::KissFrame(0, orsel::testing::TelemetryPayload(0)));
    log +=
        "\xC0\x09"
        "2024-03-10 09:53:03.045 UTC\xC0";
    // The first frame to follow a timestamp record: it is posted with that record's time.
    log += bytes(orsel::testing::KissFrame(0, orsel::testing::TelemetryPayload(1)));
    log += bytes(orsel::testing::KissFrame(0x10, shortPayload));
    log +=
        "\xC0\x09"
        "2024-03-10 09:54:00.000 UTC\xC0";
    // Takes the second timestamp, giving the second post a later time than the first.
    log += bytes(orsel::testing::KissFrame(0, orsel::testing::TelemetryPayload(2)));
    return log;
}

using orsel::testing::Hex;

// Runs the decoder binary as a child process. Every run in one test shares a single temporary
// directory and its queue folder, so a later run sees what an earlier one left.
class SidsDecodeTest : public ::testing::Test {
  protected:
    struct Outcome {
        // Stays -1 unless the child's exit status is read back.
        int status = -1;
        std::string out;
        std::string err;
    };
    // Prepends the binary and the full set of station and queue options, so a test passes only its
    // input options and the server URL. Stdout and stderr go to files that are read back after the
    // child exits or the 30 s wait ends.
    Outcome decode(std::vector<std::string> args, const std::string& url) {
        args.insert(args.begin(), {ORSEL_DECODE, "--sids", url, "--norad-id", "51074", "--source",
                                   "DL1abc", "--latitude", "48.2", "--longitude", "-16.4",
                                   "--sids-queue", (dir.path() / "queue").string()});
        ChildProcess process(args, dir.path() / "out", dir.path() / "err");
        Outcome outcome;
        outcome.status = process.wait(30s);
        outcome.out = Slurp(dir.path() / "out");
        outcome.err = Slurp(dir.path() / "err");
        return outcome;
    }
    // Writes the same file on each call, overwriting it, so repeated calls within one test give
    // one path with identical content.
    fs::path writeLog() {
        const fs::path path = dir.path() / "2024-03-10_orsel.kss";
        std::ofstream(path, std::ios::binary) << KissLog();
        return path;
    }

    TempDir dir;
};

TEST_F(SidsDecodeTest, FileTelemetryFramesWithATimeAreSentOnceAndTheCsvIsWrittenAsAlways) {
    // A local SiDS test server constructed with the reply list {"200"}; it records each post for
    // the checks below.
    SidsServer server({"200"});
    const fs::path log = writeLog();
    const Outcome run = decode({log.string()}, server.url());
    EXPECT_EQ(run.status, 0) << run.err;
    // Three CSV records come out (payloads 0, 1 and 2) even though only two are posted; the
    // 11-byte frame makes no record.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 3);  // header, 3 records
    // Two frames are posted: payloads 1 and 2. Payload 0 is held back for having no time, and the
    // short frame is counted as not telemetry.
    EXPECT_EQ(
        run.err,
        "orsel-decode: " + log.string() +
            ": 3 records; 1 KISS frame of another length than 61 bytes\n"
            "orsel-decode: 1 frame before the first timestamp record of their file not "
            "forwarded: they have no reception time of their own\n"
            "orsel-decode: 2 frames forwarded to 127.0.0.1, 0 waiting; 1 frame not telemetry, "
            "not forwarded\n");
    auto posts = server.posts();
    ASSERT_EQ(posts.size(), 2u);
    // Posts go up to four at a time: in the order of reception, not of arrival.
    std::sort(posts.begin(), posts.end(), [](const auto& a, const auto& b) {
        return a.fields.at("timestamp") < b.fields.at("timestamp");
    });
    // The earliest post carries payload 1, which shows payload 0 was never sent.
    EXPECT_EQ(posts[0].fields.at("frame"), Hex(orsel::testing::TelemetryPayload(1)));
    EXPECT_EQ(posts[0].fields.at("timestamp"), "2024-03-10T09:53:03.045Z");
    EXPECT_EQ(posts[1].fields.at("timestamp"), "2024-03-10T09:54:00.000Z");
    // The negative longitude -16.4 given to decode is sent as 16.4 with a W suffix.
    EXPECT_EQ(posts[1].fields.at("longitude"), "16.4W");
    // The lower-case letters passed to decode are kept in the posted source.
    EXPECT_EQ(posts[1].fields.at("source"), "DL1abc");

    // The same log again posts nothing twice.
    const Outcome again = decode({log.string()}, server.url());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("0 frames forwarded to 127.0.0.1, 0 waiting; 2 skipped as already "
                             "forwarded"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(server.posts().size(), 2u);
}

TEST_F(SidsDecodeTest, AFrameBeforeItsFilesFirstTimestampIsNotPostedWhateverTheFileBefore) {
    SidsServer server({"200"});
    const fs::path log = writeLog();
    // A log of the day before, loaded first, whose last time would carry over.
    const fs::path before = dir.path() / "0-before.kss";
    // Both a late and an earlier time of the previous day are tried. Neither may give the log's
    // first frame a time.
    for (const char* time : {"2024-03-09 23:59:59.000 UTC", "2024-03-09 12:00:00.000 UTC"}) {
        // Rewritten on each iteration, using the same framing as the records in KissLog.
        std::ofstream(before, std::ios::binary) << "\xC0\x09" << time << "\xC0";
        const Outcome run = decode({log.string(), before.string()}, server.url());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("1 frame before the first timestamp record of their file not "
                               "forwarded: they have no reception time of their own"),
                  std::string::npos)
            << run.err;
    }
    // One server serves both iterations, so a count of 2 also shows that the second iteration
    // posted nothing again.
    EXPECT_EQ(server.posts().size(), 2u);  // the log's two timed frames, once
}

TEST_F(SidsDecodeTest, WhatCouldNotBeSentWaitsForARunWithoutInput) {
    const std::string down = testing::DownUrl();
    // With a one-second wait against an address where nothing answers, both timed frames stay in
    // the queue folder and the run exits with 1.
    const Outcome first = decode({"--sids-wait", "1", writeLog().string()}, down);
    EXPECT_EQ(first.status, 1);
    const std::string queued = "2 frames queued in " + (dir.path() / "queue").string();
    EXPECT_NE(first.err.find("waiting up to 1 s to deliver 2 frames (interrupt again to leave " +
                             queued + " for the next run)"),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("2 waiting: " + queued + " for the next run"), std::string::npos)
        << first.err;

    // The server answers again at the address the frames were queued for.
    SidsServer server({"200"}, 60, std::stoi(down.substr(down.rfind(':') + 1)));
    // With no input options the run only drains the queue. It writes no CSV, and it posts the two
    // queued frames.
    const Outcome later = decode({}, server.url());
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(later.out, "");
    EXPECT_EQ(later.err, "orsel-decode: 2 frames forwarded to 127.0.0.1, 0 waiting\n");
    EXPECT_EQ(server.posts().size(), 2u);
}

TEST_F(SidsDecodeTest, AnInterruptedWaitSaysWhatItWaitsForAndASignalEndsItAtOnce) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // Clearing the queue between signals keeps the expected count of 2 queued frames true for
        // the second iteration.
        fs::remove_all(dir.path() / "queue");
        std::vector<std::string> args{ORSEL_DECODE,
                                      "--sids",
                                      testing::DownUrl(),
                                      "--norad-id",
                                      "51074",
                                      "--source",
                                      "DL1abc",
                                      "--latitude",
                                      "48.2",
                                      "--longitude",
                                      "-16.4",
                                      "--sids-queue",
                                      (dir.path() / "queue").string(),
                                      "--sids-wait",
                                      "60",
                                      writeLog().string()};
        ChildProcess process(args, dir.path() / "out", dir.path() / "err");
        // Polling stderr until the waiting message appears makes sure the signal lands during the
        // 60-second delivery wait and not before it.
        ASSERT_TRUE(orsel::testing::Eventually([&] {
            return Slurp(dir.path() / "err")
                       .find(
                           "waiting up to 60 s to deliver 2 frames "
                           "(interrupt again to leave 2 frames queued in " +
                           (dir.path() / "queue").string() + " for the next run)") !=
                   std::string::npos;
        }));
        const auto before = std::chrono::steady_clock::now();
        process.signal(sig);
        EXPECT_EQ(process.wait(10s), 1);
        // Ending well under 3 s, against a 60 s wait, shows the signal cut the wait short. The
        // second message shows the frames were left queued.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
        EXPECT_NE(Slurp(dir.path() / "err")
                      .find("2 waiting: 2 frames queued in " + (dir.path() / "queue").string() +
                            " for the next run"),
                  std::string::npos)
            << Slurp(dir.path() / "err");
    }
}

TEST_F(SidsDecodeTest, FramesThatCannotBeQueuedOnAFullDiskAreCountedOnceAndFailTheRun) {
    std::string log;
    // Gives every frame its own timestamp record i seconds into the day; for example, i = 2999
    // gives 00:49:59.000. Payloads repeat every 250 frames, while the times never repeat.
    for (int i = 0; i < 3000; ++i) {
        // The formatted stamp is 27 characters plus the terminator, which fits in 40.
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "2024-03-10 %02d:%02d:%02d.000 UTC", i / 3600 % 24,
                      i / 60 % 60, i % 60);
        log += "\xC0\x09" + std::string(stamp) + "\xC0";
        const auto frame = orsel::testing::KissFrame(0, orsel::testing::TelemetryPayload(i % 250));
        log.append(frame.begin(), frame.end());
    }
    std::ofstream(dir.path() / "many.kss", std::ios::binary) << log;
    SidsServer server({"200"});
    // unshare gives the shell a private mount namespace in which a 64 KiB tmpfs covers the queue
    // folder. exec then runs the decoder, passed as $0 with its options as "$@", so only that
    // process sees the small filesystem.
    const std::string command =
        "unshare -m --propagation private sh -c 'mount -t tmpfs -o size=64k tmpfs queue && "
        "exec \"$0\" \"$@\"' " ORSEL_DECODE " --sids " +
        server.url() +
        " --norad-id 51074 --source DL1abc --latitude 48.2 --longitude -16.4 --sids-queue "
        "queue many.kss >/dev/null 2>err";
    // The mount point has to exist before the shell inside the namespace mounts on it.
    fs::create_directories(dir.path() / "queue");
    // The relative paths queue, many.kss and err in the command resolve against the temporary
    // directory through this cd.
    const int status = std::system(("cd " + dir.path().string() + " && " + command).c_str());
    const std::string err = Slurp(dir.path() / "err");
    // If unshare or mount fails, their own messages land in err and the decoder never runs, so the
    // test is skipped instead of failed.
    if (err.find("unshare") != std::string::npos || err.find("mount") != std::string::npos) {
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root or user "
                        "namespaces): "
                     << err;
    }
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    // Counts every occurrence of the disk-full message: it must be reported once, not once per
    // frame that could not be queued.
    std::size_t said = 0;
    for (std::size_t at = 0; (at = err.find("No space left on device", at)) != std::string::npos;
         ++at)
        ++said;
    EXPECT_EQ(said, 1u) << err;
    // Some frames were posted before the queue filled and some were not. The summary must split
    // all 3000 between the two, with counts formatted by GroupedNumber.
    const std::size_t posted = server.posts().size();
    EXPECT_GT(posted, 0u);
    EXPECT_LT(posted, 3000u);
    EXPECT_NE(err.find(GroupedNumber(posted) + " frames forwarded to 127.0.0.1, 0 waiting; " +
                       GroupedNumber(3000 - posted) + " frames could not be queued"),
              std::string::npos)
        << err;
}

TEST_F(SidsDecodeTest, LiveFramesAreSentWithTheTimeOfTheirDailyLogRecord) {
    std::string script;
    // Three telemetry frames, each followed by a pause in the script, so they arrive as separate
    // reads.
    for (int i = 0; i < 3; ++i) {
        script += "send " + Hex(orsel::testing::KissFrame(0, orsel::testing::TelemetryPayload(i)));
        script += "\npause 50\n";
    }
    script += "send C000010203C0\n";  // too short to be logged: not sent either
    // A timestamp record and a packet of another kind on the same TNC: logged, not sent.
    script += "send C0093230323430333130203039353330302E303030205554432020C0\npause 50\n";
    // A frame whose 22 payload bytes are not the 61-byte telemetry length. Together with the
    // timestamp record it gives the two frames counted as not telemetry.
    script += "send C000" + std::string(44, '7') + "C0\npause 50\n";
    std::ofstream(dir.path() / "script.txt") << script;
    // The script server prints its listening port as the first line of its stdout, which the loop
    // below waits for.
    ChildProcess kiss({"python3", ORSEL_KISS_SERVER, "--script",
                       (dir.path() / "script.txt").string(), "--timeout", "20"},
                      dir.path() / "kiss.out", dir.path() / "kiss.err");
    std::string port;
    ASSERT_TRUE(orsel::testing::Eventually([&] {
        const std::string text = Slurp(dir.path() / "kiss.out");
        port = text.substr(0, text.find('\n'));
        return text.find('\n') != std::string::npos;
    }));
    SidsServer server({"200"});
    const fs::path logs = dir.path() / "logs";
    const Outcome run =
        decode({"--connect", "127.0.0.1:" + port, "--log-dir", logs.string()}, server.url());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("3 frames forwarded to 127.0.0.1, 0 waiting; 2 frames not telemetry, "
                           "not forwarded"),
              std::string::npos)
        << run.err;
    const auto posts = server.posts();
    ASSERT_EQ(posts.size(), 3u);
    // The log folder holds the one daily log this run wrote, so its first entry is read.
    const std::string log = Slurp(fs::directory_iterator(logs)->path());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(posts[i].fields.at("frame"), Hex(orsel::testing::TelemetryPayload(i)));
        // "2024-03-10T09:53:03.045Z" from the log's "2024-03-10 09:53:03.045 UTC"
        std::string time = posts[i].fields.at("timestamp");
        // Turning the 'T' at index 10 and the trailing 'Z' into spaces, then appending "UTC",
        // gives the log's text form. Finding it in the log shows each post used the logged
        // record's time.
        time[10] = ' ';
        time.back() = ' ';
        EXPECT_NE(log.find(time + "UTC"), std::string::npos) << time;
    }
}

}  // namespace
}  // namespace orsel::cli
