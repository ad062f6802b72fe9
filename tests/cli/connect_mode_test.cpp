// orsel-decode --connect as a whole process against the scripted KISS server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Eventually;
using testing::LoggedFrames;
using testing::Slurp;
using testing::TempDir;
using Process = testing::ChildProcess;

// Counts newline characters only, so a last line without its newline is not counted.
std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Each test gets a fresh TempDir, and the server and every decode run write their standard output
// and error to files in it, named after the run; out() and err() read those files back.
class ConnectModeTest : public ::testing::Test {
  protected:
    // Starts the KISS server with this script; its port.
    std::string startServer(const std::string& script) {
        // The script goes to a file, and the server is given its path along with a 20-second
        // timeout.
        std::ofstream(dir.path() / "script.txt") << script;
        server = std::make_unique<Process>(
            std::vector<std::string>{"python3", ORSEL_KISS_SERVER, "--script",
                                     (dir.path() / "script.txt").string(), "--timeout", "20"},
            dir.path() / "server.out", dir.path() / "server.err");
        std::string port;
        // The server's first output line is its port, and waiting for the newline keeps a
        // half-written number from being taken. If the line never comes, the port stays empty and
        // the failure shows the server's error output.
        EXPECT_TRUE(Eventually([&] {
            const std::string text = Slurp(dir.path() / "server.out");
            if (text.find('\n') == std::string::npos) return false;
            port = text.substr(0, text.find('\n'));
            return true;
        })) << Slurp(dir.path() / "server.err");
        return port;
    }

    std::unique_ptr<Process> decode(std::vector<std::string> args, const std::string& name) {
        args.insert(args.begin(), ORSEL_DECODE);
        return std::make_unique<Process>(args, dir.path() / (name + ".out"),
                                         dir.path() / (name + ".err"));
    }
    std::string out(const std::string& name) { return Slurp(dir.path() / (name + ".out")); }
    std::string err(const std::string& name) { return Slurp(dir.path() / (name + ".err")); }

    TempDir dir;
    // Held here so that the server outlives startServer; a later startServer replaces it, and one
    // test resets it between rounds.
    std::unique_ptr<Process> server;
};

// A 61-byte telemetry frame in KISS with command byte `command`; the payload holds both
// bytes that need escaping.
std::string Frame(int seed, const char* command = "00") {
    // Builds the frame as hex text for the script's send lines: C0, the command byte, 61 payload
    // bytes and C0, with two hex digits per byte.
    std::ostringstream hex;
    hex << "C0" << command;
    for (int k = 0; k < 61; ++k) {
        // Payload bytes follow a per-seed sequence; for seed 1, k = 0 gives 29, which is 1D.
        const int b = (seed * 29 + k * 13) & 0xFF;
        // Positions 30 and 31 always carry the two escape pairs, so every frame holds both escaped
        // bytes. Any sequence byte that happens to equal C0 or DB is escaped the same way.
        if (k == 30) {
            hex << "DBDC";  // 0xC0
        } else if (k == 31) {
            hex << "DBDD";  // 0xDB
        } else if (b == 0xC0 || b == 0xDB) {
            hex << "DB" << (b == 0xC0 ? "DC" : "DD");
        } else {
            // A single-digit byte gets a leading zero to keep two digits per byte. The stream is
            // set back to decimal because the hex flag would otherwise stay on.
            hex << std::hex << std::uppercase << (b < 16 ? "0" : "") << b << std::dec;
        }
    }
    hex << "C0";
    return hex.str();
}

TEST_F(ConnectModeTest, DecodesEveryChunkingAndMatchesTheDailyLogReadBack) {
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += Frame(100 + i, i % 2 ? "10" : "00");
    const std::string split = Frame(7);
    // Cutting two hex digits past the start of the escape ends the first write on DB and starts
    // the second on DC, so the decoder must carry the escape across two reads.
    const std::size_t fesc = split.find("DBDC");  // split inside an escape pair
    std::string script;
    // A server's own numeric timestamp record and a frame in one write.
    script += "send C009000001 7EC4FB5399C0" + Frame(1) + "\n";
    script += "send " + split.substr(0, fesc + 2) + "\npause 100\n";
    script += "send " + split.substr(fesc + 2) + "\npause 50\n";
    script += "send " + Frame(2) + Frame(3) + "\npause 50\n";  // two in one write
    script += "send " + twenty + "\npause 50\n";
    script += "send " + Frame(9, "09") + "\n";      // a timestamp record to the log's reader
    script += "send C000010203040506070809C0\n";    // 9 payload bytes: ignored
    script += "send C0000102030405060708090AC0\n";  // 10 bytes: logged, not decoded
    script += "send C000" + std::string(600, 'A') + "C0\n";  // 300 bytes: logged only
    // The trailing C000 opens a frame that the close then leaves unfinished.
    script += "send " + Frame(4, "10") + "C000\n";           // and an unfinished frame at the close
    const std::string port = startServer(script);

    const fs::path logs = dir.path() / "logs";
    auto live =
        decode({"--connect", "127.0.0.1:" + port, "--log-dir", logs.string(), "--rx-time"}, "live");
    ASSERT_EQ(live->wait(), 0) << err("live");
    EXPECT_EQ(server->wait(), 0);
    EXPECT_EQ(err("live"), "");
    // The count is the header plus one line for each decoded frame: Frame(1), the split frame, the
    // pair, the twenty and Frame(4), which makes 25. The 09 record, the short frames and the
    // unfinished frame add no lines.
    EXPECT_EQ(LineCount(out("live")), 1u + 1 + 1 + 2 + 20 + 1);

    // Every frame of the capture goes into a single log file.
    std::vector<fs::path> written(fs::directory_iterator(logs), {});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].filename().string().ends_with("_orsel.kss"));
    auto file = decode({"--rx-time", written[0].string()}, "file");
    ASSERT_EQ(file->wait(), 0) << err("file");
    // Reading the log back with --rx-time must reproduce the live lines byte for byte, so the log
    // keeps each frame's reception time.
    EXPECT_EQ(out("live"), out("file"));
    // 28 frames listed and logged (the short one not), each after a timestamp record.
    const std::string log = Slurp(written[0]);
    std::size_t records = 0;
    // Each logged frame follows a timestamp record whose text ends in " UTC" just before the
    // frame's C0. The expected 28 is the 25 decoded frames plus the 09 record and the 10-byte and
    // 300-byte frames.
    for (auto at = log.find(" UTC\xC0"); at != std::string::npos; at = log.find(" UTC\xC0", at + 1))
        ++records;
    EXPECT_EQ(records, 28u);
    // The log starts with a command-09 record rather than a data frame.
    EXPECT_EQ(log.find("\xC0\x09"), 0u);
}

// Each format's lines as the frames arrive, appended to OUT without a header; decoding the
// daily log in the same format gives the same lines but for the source.
TEST_F(ConnectModeTest, InfluxAndJsonLinesAppendedToOut) {
    for (const std::string format : {"influx", "jsonl"}) {
        const std::string port =
            startServer("send " + Frame(1) + Frame(2) + "\npause 50\nsend " + Frame(3) + "\n");
        const fs::path logs = dir.path() / ("logs-" + format);
        const fs::path target = dir.path() / ("out." + format);
        // This content must survive, because the live lines are appended to it with no header.
        std::ofstream(target) << "kept\n";
        auto live = decode({"--connect", "127.0.0.1:" + port, "--log-dir", logs.string(),
                            "--format", format, "-o", target.string()},
                           "live");
        ASSERT_EQ(live->wait(), 0) << err("live");
        EXPECT_EQ(err("live"), "");
        std::vector<fs::path> written(fs::directory_iterator(logs), {});
        ASSERT_EQ(written.size(), 1u);
        auto file = decode({"--format", format, written[0].string()}, "file");
        ASSERT_EQ(file->wait(), 0) << err("file");
        std::string expected = out("file");
        const std::string name = written[0].filename().string();
        const std::string source = "127.0.0.1:" + port;
        // The live lines name the connection as their source, while the read-back names the log
        // file, so swapping one for the other makes the two outputs comparable. Each search
        // resumes past the inserted text.
        for (auto at = expected.find(name); at != std::string::npos;
             at = expected.find(name, at + source.size())) {
            expected.replace(at, name.size(), source);
        }
        // Three frames give three lines, so neither format writes a header.
        EXPECT_EQ(LineCount(expected), 3u) << format;
        EXPECT_EQ(Slurp(target), "kept\n" + expected) << format;
    }
}

TEST_F(ConnectModeTest, UnreachableServerIsOneLineAndStatusOne) {
    // A port nobody listens on: bound, then released.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);

    auto live = decode({"--connect", "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)),
                        "--log-dir", dir.path().string()},
                       "live");
    EXPECT_EQ(live->wait(), 1);
    EXPECT_EQ(LineCount(err("live")), 1u);
    EXPECT_NE(err("live").find("Connection refused"), std::string::npos) << err("live");
    EXPECT_EQ(LineCount(out("live")), 1u);  // the header only

    // Each of these is a usage error with status 2: no port, port 0, a port above 65535, an empty
    // host, and an address missing its colon.
    for (const char* bad : {"localhost", "localhost:0", "localhost:65536", ":8100", "[::1]8100"}) {
        auto usage = decode({"--connect", bad}, "usage");
        EXPECT_EQ(usage->wait(), 2) << bad;
        EXPECT_NE(err("usage").find("Usage:"), std::string::npos) << bad;
    }
}

TEST_F(ConnectModeTest, AStreamWithoutFramingIsSaidOnce) {
    // A wrong port: 12 KB of text in three writes, then a frame, then the close: one line,
    // with what had come when it was plainly no KISS stream.
    std::string text;
    // Each "78" is one byte, so every send carries 4096 bytes with no frame delimiter, 12 KB over
    // the three sends.
    for (int i = 0; i < 4 * 1024; ++i) text += "78";
    const std::string port = startServer("send " + text + "\npause 50\nsend " + text + "\nsend " +
                                         text + "\nsend " + Frame(1) + "\n");
    auto live =
        decode({"--connect", "127.0.0.1:" + port, "--log-dir", dir.path().string()}, "live");
    // The frame that follows the noise still decodes and the status stays 0; the warning comes
    // once and names the source.
    EXPECT_EQ(live->wait(), 0);
    EXPECT_EQ(LineCount(err("live")), 1u) << err("live");
    EXPECT_NE(
        err("live").find(" without KISS framing from 127.0.0.1:" + port + ": is it a KISS server?"),
        std::string::npos)
        << err("live");
    EXPECT_EQ(LineCount(out("live")), 2u);  // the header and the frame
}

TEST_F(ConnectModeTest, UnwritableLogFolderStillDecodesAndSaysWhy) {
    const std::string port = startServer("send " + Frame(1) + Frame(2) + "\n");
    // A plain file given where a folder is expected makes the daily log unwritable, while decoding
    // goes on.
    std::ofstream(dir.path() / "plain-file") << "x";
    auto live = decode(
        {"--connect", "127.0.0.1:" + port, "--log-dir", (dir.path() / "plain-file").string()},
        "live");
    EXPECT_EQ(live->wait(), 1);
    EXPECT_EQ(LineCount(out("live")), 3u);
    EXPECT_EQ(LineCount(err("live")), 1u);  // said once, not per frame
    EXPECT_NE(err("live").find(" bytes could not be written to "), std::string::npos)
        << err("live");
}

TEST_F(ConnectModeTest, TerminationAndReconnectKeepEverythingWritten) {
    // First connection: a frame, then the server closes; second: a frame, then it waits.
    const std::string port =
        startServer("send " + Frame(1) + "\nclose\nsend " + Frame(2) + "\nawait-close\n");
    const fs::path csv = dir.path() / "out.csv";
    auto live = decode({"--connect", "127.0.0.1:" + port, "--log-dir", dir.path().string(),
                        "--reconnect", "-o", csv.string()},
                       "live");
    // The three CSV lines are the header and one frame from each connection, so reconnecting
    // writes no second header.
    ASSERT_TRUE(Eventually([&] { return LineCount(Slurp(csv)) == 3; })) << err("live");
    live->signal(SIGTERM);
    EXPECT_EQ(live->wait(), 0) << err("live");
    EXPECT_EQ(LineCount(Slurp(csv)), 3u);
    EXPECT_NE(err("live").find("closed the connection; trying again in 1 s"), std::string::npos)
        << err("live");
    EXPECT_EQ(server->wait(), 0);
}

TEST_F(ConnectModeTest, StalledOutputNeverStopsTheLogAndSignalsEndItAtOnce) {
    // 30,000 lines (about 5 MB) into a FIFO that nobody reads: the log takes every frame,
    // the lines beyond the buffer are dropped with one line, and SIGTERM still ends it.
    const std::string port = startServer("frames 30000\nawait-close\n");
    const fs::path fifo = dir.path() / "stalled";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening the read end without blocking lets the decoder open the FIFO for writing. Since
    // nothing reads it, the pipe buffer soon fills.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // holds it open, reads nothing
    const fs::path logs = dir.path() / "logs";
    auto live = std::make_unique<Process>(
        std::vector<std::string>{ORSEL_DECODE, "--connect", "127.0.0.1:" + port, "--log-dir",
                                 logs.string()},
        fifo, dir.path() / "live.err");
    // All 30,000 frames must reach the log even though standard output is stuck, and the 20 s
    // limit allows for that.
    EXPECT_TRUE(Eventually([&] { return LoggedFrames(logs) == 30000; }, 20s))
        << LoggedFrames(logs) << " frames logged; " << err("live");
    const auto signalled = std::chrono::steady_clock::now();
    live->signal(SIGTERM);
    EXPECT_EQ(live->wait(2s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
    const std::string text = err("live");
    // There must be exactly two error lines, one of them the notice that lines are dropped, no
    // matter how many lines were lost.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find("standard output does not take the CSV lines; lines are dropped"),
              std::string::npos)
        << text;
    ::close(reader);
}

TEST_F(ConnectModeTest, AReaderThatLeavesEndsTheCaptureQuietly) {
    // `| head -2` leaves after the header and the first line; the five frames came in one
    // read, so all five are in the log.
    std::string five;
    // All five frames go out in one write, so the decoder reads them together and logs all five
    // before head leaves.
    for (int i = 0; i < 5; ++i) five += Frame(i);
    const std::string port = startServer("send " + five + "\nawait-close\n");
    const fs::path logs = dir.path() / "logs";
    // PIPESTATUS[0] holds the decoder's exit status rather than head's, while bash's own status
    // comes from the final echo.
    std::ofstream(dir.path() / "run.sh")
        << "'" ORSEL_DECODE "' --connect 127.0.0.1:" << port << " --log-dir '" << logs.string()
        << "' 2>'" << (dir.path() / "live.err").string() << "' | head -2 >/dev/null\n"
        << "echo ${PIPESTATUS[0]}\n";
    auto run = std::make_unique<Process>(
        std::vector<std::string>{"bash", (dir.path() / "run.sh").string()}, dir.path() / "run.out",
        dir.path() / "run.err");
    ASSERT_EQ(run->wait(10s), 0);
    EXPECT_EQ(Slurp(dir.path() / "run.out"), "0\n");
    EXPECT_EQ(err("live"), "");
    EXPECT_EQ(LoggedFrames(logs), 5u);
}

TEST_F(ConnectModeTest, SignalsEndItWithinASecondWhileConnectedOrWaiting) {
    // Each case holds a script, the error text that shows the wait has begun (or empty, to wait
    // for the frame's CSV line instead), and any extra options.
    struct Case {
        const char* script;
        const char* waitFor;  // in the error output, before the signal
        std::vector<std::string> extra;
    };
    // The first case is signalled while connected, and the second during the 2-second back-off
    // between reconnects.
    const Case cases[] = {
        {"send FRAME\nawait-close\n", "", {}},
        {"close\nclose\nclose\n", "trying again in 2 s", {"--reconnect"}},
    };
    for (const auto& c : cases) {
        std::string script = c.script;
        if (const auto at = script.find("FRAME"); at != std::string::npos)
            script.replace(at, 5, Frame(1));
        const std::string port = startServer(script);
        const fs::path csv = dir.path() / "out.csv";
        std::vector<std::string> args = {
            "--connect", "127.0.0.1:" + port, "--log-dir", dir.path().string(), "-o", csv.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto live = decode(args, "live");
        ASSERT_TRUE(Eventually([&] {
            return std::string(c.waitFor).empty()
                       ? LineCount(Slurp(csv)) == 2
                       : err("live").find(c.waitFor) != std::string::npos;
        })) << err("live");
        const auto signalled = std::chrono::steady_clock::now();
        live->signal(SIGINT);
        EXPECT_EQ(live->wait(2s), 0) << c.script << err("live");
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s) << c.script;
        // Removing the CSV and the server lets the next case start from nothing.
        fs::remove(csv);
        server.reset();
    }
}

TEST_F(ConnectModeTest, ReconnectBacksOffWhenTheServerClosesAtOnce) {
    // The server closes at once every time, so the waits double from 1 s to 2 s to 4 s.
    const std::string port = startServer("close\nclose\nclose\nclose\n");
    auto live =
        decode({"--connect", "127.0.0.1:" + port, "--log-dir", dir.path().string(), "--reconnect"},
               "live");
    ASSERT_TRUE(Eventually([&] { return err("live").find("in 4 s") != std::string::npos; }))
        << err("live");
    live->signal(SIGTERM);
    EXPECT_EQ(live->wait(), 0);
    const std::string text = err("live");
    const auto one = text.find("closed the connection; trying again in 1 s");
    const auto two = text.find("closed the connection; trying again in 2 s");
    const auto four = text.find("closed the connection; trying again in 4 s");
    // find returns npos for absent text, so this chain holds only when all three messages are
    // present and in this order.
    EXPECT_TRUE(one < two && two < four && four != std::string::npos) << text;
}

TEST_F(ConnectModeTest, LiveSocketHasKeepAlive) {
    // What the system shows for the client's socket: a keep-alive timer, first after 60 s.
    const std::string port = startServer("send " + Frame(1) + "\nawait-close\n");
    const fs::path csv = dir.path() / "out.csv";
    auto live = decode(
        {"--connect", "127.0.0.1:" + port, "--log-dir", dir.path().string(), "-o", csv.string()},
        "live");
    ASSERT_TRUE(Eventually([&] { return LineCount(Slurp(csv)) == 2; })) << err("live");
    // ss lists the established sockets whose destination port is the server's, which is the
    // decoder's end of the connection, and -o adds their timers.
    const std::string command = "ss -tno state established '( dport = :" + port + " )' > '" +
                                (dir.path() / "ss.txt").string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ss (iproute2) cannot list sockets";
    const std::string listing = Slurp(dir.path() / "ss.txt");
    EXPECT_NE(listing.find("timer:(keepalive,"), std::string::npos) << listing;
    live->signal(SIGTERM);
    EXPECT_EQ(live->wait(), 0);
}

TEST_F(ConnectModeTest, AFullDiskStopsOnlyTheCsvAndLeavesWholeLines) {
    const std::string port = startServer("frames 2000 8\nclose\n");
    const fs::path logs = dir.path() / "logs";
    fs::create_directories(dir.path() / "small");
    // OUT on a small disk of its own that ends in a line cut short by an earlier capture;
    // copied out before the namespace (and its disk) goes.
    std::ofstream(dir.path() / "run.sh")
        << "mount -t tmpfs -o size=16k tmpfs small || exit 99\n"
        << "printf '2022/02/0' > small/out.csv\n"
        << "'" ORSEL_DECODE "' --connect 127.0.0.1:" << port << " --log-dir '" << logs.string()
        << "' -o small/out.csv 2>live.err\n"
        << "status=$?; cp small/out.csv copy.csv; exit $status\n";
    // unshare -m runs the script in a private mount namespace, so only the script sees the 16 KB
    // tmpfs, and the tmpfs is gone once the script ends. This is why the script copies out.csv
    // before it exits, and why it first seeds the file with a line cut short.
    const std::string line = "cd '" + dir.path().string() +
                             "' && unshare -m --propagation private bash run.sh 2>run.err";
    const int raw = std::system(line.c_str());
    // std::system returns a wait status, and only a normal exit yields the script's code; any
    // other ending gives -1.
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Code 99 means the tmpfs mount failed, and an unshare message means no namespace could be
    // made.
    if (status == 99 || Slurp(dir.path() / "run.err").find("unshare") != std::string::npos) {
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root or user "
                        "namespaces); the full-disk case is not run";
    }
    EXPECT_EQ(status, 1) << err("live");
    // Only the CSV is on the full disk; the daily log lives elsewhere and takes all 2000 frames.
    EXPECT_EQ(LoggedFrames(logs), 2000);  // the daily log took every frame
    const std::string text = err("live");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("cannot write small/out.csv: No space left on device; no more CSV "
                        "lines, the capture goes on"),
              std::string::npos)
        << text;
    const std::string csv = Slurp(dir.path() / "copy.csv");
    // The earlier capture's cut text "2022/02/0" is closed with CRLF before the first new record.
    ASSERT_TRUE(csv.starts_with("2022/02/0\r\n")) << csv.substr(0, 40);
    ASSERT_TRUE(csv.ends_with("\r\n"));
    // Every line after the cut one is a whole record.
    std::size_t lines = 0;
    // The loop ends thanks to the ASSERT above: because the file ends in CRLF, each search finds
    // its own line's newline, and the last one steps exactly to the end.
    for (std::size_t at = csv.find('\n') + 1; at < csv.size(); at = csv.find('\n', at) + 1) {
        const std::string record = csv.substr(at, csv.find('\n', at) - at);
        // Each record holds 25 semicolons, which makes 26 fields; the trailing '\r' stays in the
        // record but does not change the count.
        EXPECT_EQ(std::count(record.begin(), record.end(), ';'), 25) << record;
        ++lines;
    }
    // The expected count is more than 10 but fewer than 2000 records, since some got in before the
    // disk filled and the rest were stopped.
    EXPECT_GT(lines, 10u);
    EXPECT_LT(lines, 2000u);
}

}  // namespace
}  // namespace orsel
