// A live capture with the sinks that run threads of their own (the archive's writer, the SiDS
// senders, the InfluxDB and MQTT pushers with libcurl's and libmosquitto's threads), ended by
// each stop signal: the sinks finish in order and say their end lines, the status is the
// documented one, and the archive holds every frame of the daily log.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "tests/forwarding/sids_server.h"
#include "tests/support/child_process.h"
#include "tests/support/kiss_frames.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Eventually;
using testing::LoggedFrames;
using testing::Slurp;

// Returns -1 when the archive cannot be opened or the count query yields nothing, so a failure
// cannot pass for an empty archive.
std::int64_t ArchivedReceptions(const fs::path& path) {
    ArchiveFile archive;
    if (!archive.open(path.string(), ArchiveAccess::Read)) return -1;
    return archive.db().integer("SELECT count(*) FROM receptions").value_or(-1);
}

// A server that sends 200 distinct frames, one each 20 ms, then waits.
std::string StartKissServer(const fs::path& dir, std::unique_ptr<ChildProcess>& server) {
    std::ofstream script(dir / "script.txt");
    for (int i = 0; i < 200; ++i) {
        script << "send ";
        for (const std::uint8_t b : testing::KissFrame(0x00, testing::TelemetryPayload(i))) {
            // Two hex digits plus the terminator; the script takes each frame as one unbroken hex
            // string.
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            script << hex;
        }
        script << "\npause 20\n";
    }
    // After the 200 frames the server keeps the connection open, so the capture ends by the signal
    // and not because the data ran out.
    script << "await-close\n";
    script.close();
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"python3", ORSEL_KISS_SERVER, "--script",
                                 (dir / "script.txt").string(), "--timeout", "30"},
        dir / "server.out", dir / "server.err");
    std::string port;
    // EXPECT_TRUE records a failure but still returns, with the port empty, and the later waits
    // then fail with the server's stderr.
    EXPECT_TRUE(Eventually([&] {
        const std::string text = Slurp(dir / "server.out");
        if (text.find('\n') == std::string::npos) return false;
        port = text.substr(0, text.find('\n'));
        return true;
    })) << Slurp(dir / "server.err");
    return port;
}

std::string Port(const std::string& url) {
    const auto colon = url.rfind(':');
    return url.substr(colon + 1, url.find('/', colon) - colon - 1);
}

struct Sink {
    const char* name;
    // The sinks given 1 are pointed at the down port below, so their records stay queued.
    int status;  // the documented status: 1 while records wait for a sink that is down
};

TEST(StopSignalsTest, EachSinkWithAThreadFinishesInOrderOnSigtermAndSigint) {
    // One SiDS server serves every run, so each post from the SiDS sink is answered.
    const testing::SidsServer sids({"200"});
    ASSERT_FALSE(sids.url().empty());
    // The InfluxDB and MQTT sinks both use this port, so they can deliver nothing and keep their
    // records queued.
    const std::string down = Port(testing::DownUrl());
    const Sink sinks[] = {{"archive", 0}, {"sids", 0}, {"influx", 1}, {"mqtt", 1}, {"all", 1}};
    for (const Sink& sink : sinks) {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            const std::string name = sink.name;
            // Each sink alone by SIGTERM and SIGINT; all of them by SIGHUP and SIGQUIT.
            if ((name == "all") != (sig == SIGHUP || sig == SIGQUIT)) continue;
            SCOPED_TRACE(name + " by signal " + std::to_string(sig));
            // A fresh directory per capture keeps logs, archive and queues from carrying over
            // between runs.
            testing::TempDir dir;
            std::unique_ptr<ChildProcess> server;
            const std::string port = StartKissServer(dir.path(), server);
            const fs::path logs = dir.path() / "logs";
            const fs::path archive = dir.path() / "a.sqlite";
            std::vector<std::string> args{ORSEL_DECODE,
                                          "--connect",
                                          "127.0.0.1:" + port,
                                          "--log-dir",
                                          logs.string(),
                                          "-o",
                                          (dir.path() / "out.csv").string()};
            const auto add = [&](std::initializer_list<std::string> more) {
                args.insert(args.end(), more);
            };
            if (name == "archive" || name == "all") add({"--archive", archive.string()});
            if (name == "sids" || name == "all") {
                add({"--sids", sids.url(), "--norad-id", "51074", "--source", "DL1abc",
                     "--latitude", "48.2", "--longitude", "16.4", "--sids-queue",
                     (dir.path() / "sq").string()});
            }
            if (name == "influx" || name == "all") {
                // A wait of 0 lets the run end without waiting on the down server, leaving the
                // records in the queue.
                add({"--influx-url", "http://127.0.0.1:" + down + "/write?db=orsel",
                     "--influx-queue", (dir.path() / "iq").string(), "--influx-wait", "0"});
            }
            if (name == "mqtt" || name == "all") {
                add({"--mqtt", "mqtt://127.0.0.1:" + down, "--station", "testing", "--mqtt-queue",
                     (dir.path() / "mq").string(), "--mqtt-wait", "0"});
            }
            ChildProcess decode(args, dir.path() / "out", dir.path() / "err");
            // At least ten logged frames ensure every sink has data before the signal arrives.
            ASSERT_TRUE(Eventually([&] { return LoggedFrames(logs) >= 10; }))
                << Slurp(dir.path() / "err");
            decode.signal(sig);
            EXPECT_EQ(decode.wait(10s), sink.status) << Slurp(dir.path() / "err");
            const std::string err = Slurp(dir.path() / "err");
            const std::size_t logged = LoggedFrames(logs);
            // Fewer than 200 logged frames shows the signal, not the end of the script, ended the
            // capture.
            EXPECT_LT(logged, 200u) << "the capture ended before the signal";
            if (name == "archive" || name == "all") {
                // The payloads are all distinct, so each logged frame must be one new frame and
                // one new reception in the archive.
                EXPECT_EQ(ArchivedReceptions(archive), static_cast<std::int64_t>(logged));
                const std::string n = std::to_string(logged);
                EXPECT_NE(err.find("orsel-decode: archive: " + n + " new frames, " + n +
                                   " new receptions, 0 already archived\n"),
                          std::string::npos)
                    << err;
            }
            if (name == "sids" || name == "all") {
                // The SiDS server answers, so every frame must be delivered before exit with
                // nothing left waiting.
                EXPECT_NE(err.find("frames forwarded to 127.0.0.1, 0 waiting\n"), std::string::npos)
                    << err;
            }
            for (const std::string queue : {"influx", "mqtt"}) {
                if (name != queue && name != "all") continue;
                // Each queue-keeping sink must name its own folder in its end line.
                const fs::path folder = dir.path() / (queue == "influx" ? "iq" : "mq");
                EXPECT_NE(err.find(" kept in " + folder.string() + " for the next run"),
                          std::string::npos)
                    << err;
            }
        }
    }
}

// A background job of a script starts with SIGINT ignored: it stays ignored (the capture goes
// on) and SIGTERM still ends the capture in order.
TEST(StopSignalsTest, AnInheritedIgnoredSigintStaysIgnoredAndSigtermStillEndsIt) {
    testing::TempDir dir;
    std::unique_ptr<ChildProcess> server;
    const std::string port = StartKissServer(dir.path(), server);
    const fs::path logs = dir.path() / "logs";
    const fs::path archive = dir.path() / "a.sqlite";
    // The shell ignores SIGINT and then execs the decoder. An ignored disposition survives exec,
    // so the decoder starts with SIGINT ignored.
    ChildProcess decode({"sh", "-c", "trap '' INT; exec \"$0\" \"$@\"", ORSEL_DECODE, "--connect",
                         "127.0.0.1:" + port, "--log-dir", logs.string(), "--archive",
                         archive.string(), "-o", (dir.path() / "out.csv").string()},
                        dir.path() / "out", dir.path() / "err");
    ASSERT_TRUE(Eventually([&] { return LoggedFrames(logs) >= 5; })) << Slurp(dir.path() / "err");
    decode.signal(SIGINT);
    // Ten more logged frames after SIGINT, about 200 ms at one frame every 20 ms, show the capture
    // went on.
    const std::size_t before = LoggedFrames(logs);
    EXPECT_TRUE(Eventually([&] { return LoggedFrames(logs) >= before + 10; }))
        << "the capture stopped at SIGINT: " << Slurp(dir.path() / "err");
    decode.signal(SIGTERM);
    // Only the archive sink runs here, so an orderly end gives status 0 and archives every logged
    // frame.
    EXPECT_EQ(decode.wait(10s), 0) << Slurp(dir.path() / "err");
    EXPECT_EQ(ArchivedReceptions(archive), static_cast<std::int64_t>(LoggedFrames(logs)));
    EXPECT_NE(Slurp(dir.path() / "err").find("orsel-decode: archive: "), std::string::npos);
}

}  // namespace
}  // namespace orsel
