// orsel-decode as a process against what a user points it at: devices, FIFOs, pipes,
// sockets, links, interruptions, and a live capture into an existing file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::Slurp;
using testing::TempDir;
using Process = testing::ChildProcess;

// Fixture folder given by the build; SetUp copies from it into the test's temporary folder.
const fs::path kData = ORSEL_TEST_DATA;

struct ShellRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a bash command line in `dir` (bounded to 20 s); ORSEL stands for orsel-decode.
ShellRun Shell(const fs::path& dir, std::string command) {
    // Each ORSEL becomes the quoted path of the binary, so commands read as a user would type
    // them.
    for (std::size_t at; (at = command.find("ORSEL")) != std::string::npos;) {
        command.replace(at, 5, "'" ORSEL_DECODE "'");
    }
    // The command goes into run.sh for bash so forms such as <(...) work; timeout stops a hung run
    // after 20 s, and the three helper files are removed so they never appear in a folder listing.
    std::ofstream(dir / "run.sh") << command << "\n";
    const std::string line =
        "cd '" + dir.string() + "' && LC_ALL=C timeout 20 bash run.sh >run.out 2>run.err";
    ShellRun run;
    const int raw = std::system(line.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(dir / "run.out");
    run.err = Slurp(dir / "run.err");
    for (const char* name : {"run.sh", "run.out", "run.err"}) fs::remove(dir / name);
    return run;
}

// Sorted file names of a folder, so a test can compare its whole content with a list.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class OutputsInputs : public ::testing::Test {
  protected:
    // Reference outputs come from decoding the two fixtures as plain files; every other route in
    // these tests must reproduce them, and each has four lines, a header and three records.
    void SetUp() override {
        fs::copy_file(kData / "daily_text.kss", dir.path() / "pass.kss");
        fs::copy_file(kData / "satnogs_newest_first.csv", dir.path() / "export.csv");
        expectedKiss = Shell(dir.path(), "ORSEL pass.kss").out;
        expectedSatnogs = Shell(dir.path(), "ORSEL export.csv").out;
        ASSERT_EQ(std::count(expectedKiss.begin(), expectedKiss.end(), '\n'), 4);
        ASSERT_EQ(std::count(expectedSatnogs.begin(), expectedSatnogs.end(), '\n'), 4);
    }
    TempDir dir;
    std::string expectedKiss;
    std::string expectedSatnogs;
};

TEST_F(OutputsInputs, StandardInputPipesAndFifosDecodeLikeTheFile) {
    EXPECT_EQ(Shell(dir.path(), "cat pass.kss | ORSEL --kiss -").out, expectedKiss);
    // <(...) hands the decoder the path of a pipe, so the reader is named by flag rather than left
    // to the extension.
    EXPECT_EQ(Shell(dir.path(), "ORSEL --kiss <(cat pass.kss)").out, expectedKiss);
    EXPECT_EQ(Shell(dir.path(), "ORSEL --satnogs - < export.csv").out, expectedSatnogs);
    EXPECT_EQ(Shell(dir.path(), "ORSEL --satnogs <(cat export.csv)").out, expectedSatnogs);
    // A FIFO whose writer comes later: read as a stream, not refused.
    ASSERT_EQ(::mkfifo((dir.path() / "live.kss").c_str(), 0600), 0);
    // The writer opens the FIFO 0.3 s after the decoder starts, so the decoder has to wait for it
    // rather than refuse a file that is not regular.
    const ShellRun fifo =
        Shell(dir.path(), "(sleep 0.3; cat pass.kss > live.kss) & ORSEL live.kss");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(fifo.out, expectedKiss);
    // Standard input is read first, the files after it in their order.
    const ShellRun both = Shell(dir.path(), "cat export.csv | ORSEL --satnogs export.csv -");
    // The second input contributes its records without a second header.
    EXPECT_EQ(both.out, expectedSatnogs + expectedSatnogs.substr(expectedSatnogs.find('\n') + 1));
}

TEST_F(OutputsInputs, MessagesNameOutputsAndKeepOneLine) {
    const ShellRun noFolder = Shell(dir.path(), "ORSEL -o no/such/out.csv pass.kss");
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.err,
              "orsel-decode: cannot write no/such/out.csv: No such file or directory\n");
    const ShellRun full = Shell(dir.path(), "ORSEL pass.kss > /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "orsel-decode: cannot write standard output: No space left on device\n");
    // The shell passes a name holding a real newline; the message prints it as backslash and n so
    // it stays one line.
    const ShellRun newline = Shell(dir.path(), "ORSEL \"$(printf 'two\\nlines.kss')\" pass.kss");
    EXPECT_EQ(newline.status, 1);
    EXPECT_EQ(newline.err, "orsel-decode: two\\nlines.kss: No such file or directory\n");
}

TEST_F(OutputsInputs, FifoSocketAndDescriptorOutputsAreWrittenIntoNotReplaced) {
    ASSERT_EQ(::mkfifo((dir.path() / "out.fifo").c_str(), 0600), 0);
    // cat reads the FIFO in the background, or the decoder would block opening it for writing;
    // afterwards the FIFO must still be a FIFO, written into rather than replaced.
    const ShellRun fifo =
        Shell(dir.path(), "cat out.fifo > got.csv & ORSEL -o out.fifo pass.kss; wait");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(Slurp(dir.path() / "got.csv"), expectedKiss);
    EXPECT_TRUE(fs::is_fifo(dir.path() / "out.fifo"));

    // /proc/self/fd/1 is the decoder's own standard output, here a pipe to cat.
    const ShellRun self = Shell(dir.path(), "ORSEL -o /proc/self/fd/1 pass.kss | cat");
    EXPECT_EQ(self.out, expectedKiss) << self.err;
    // Appending standard output keeps what the file held: the descriptor is written into.
    std::ofstream(dir.path() / "kept.csv") << "kept\r\n";
    EXPECT_EQ(Shell(dir.path(), "ORSEL -o /dev/stdout pass.kss >> kept.csv").status, 0);
    EXPECT_EQ(Slurp(dir.path() / "kept.csv"), "kept\r\n" + expectedKiss);

    const fs::path socketPath = dir.path() / "out.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    // The thread accepts one connection and reads it to its end; join waits for that, so the
    // decoder must connect and close for the test to go on.
    std::thread reader([&] {
        const int c = ::accept(listener, nullptr, nullptr);
        char buf[4096];
        for (ssize_t n; c >= 0 && (n = ::read(c, buf, sizeof buf)) > 0;) received.append(buf, n);
        if (c >= 0) ::close(c);
    });
    const ShellRun sock = Shell(dir.path(), "ORSEL -o out.sock pass.kss");
    reader.join();
    ::close(listener);
    EXPECT_EQ(sock.status, 0) << sock.err;
    EXPECT_EQ(received, expectedKiss);
    EXPECT_TRUE(fs::is_socket(socketPath));
}

TEST_F(OutputsInputs, DevicesStayDevicesInAPrivateMountNamespace) {
    // Only probes whether a private mount namespace can be made; the real cases run in a second
    // one below.
    if (Shell(dir.path(), "unshare -m --propagation private mount -t tmpfs tmpfs /mnt").status !=
        0) {
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root or user "
                        "namespaces); the device cases are not run";
    }
    // /dev is a fresh tmpfs inside the namespace: a failing run cannot harm the machine's.
    const ShellRun run = Shell(dir.path(),
                               "unshare -m --propagation private bash -ec '"
                               "mount -t tmpfs tmpfs /dev; mknod -m 666 /dev/null c 1 3; "
                               "ln -s /proc/self/fd/1 /dev/stdout; "
                               "ORSEL -o /dev/null pass.kss; stat -c %F /dev/null; "
                               "ORSEL -o /dev/stdout pass.kss | wc -c; stat -c %F /dev/stdout'");
    EXPECT_EQ(run.status, 0) << run.err;
    // The -o /dev/null run prints nothing, so the output is the type of /dev/null, the CSV's byte
    // count through the link, then the link's type.
    EXPECT_EQ(run.out, "character special file\n" + std::to_string(expectedKiss.size()) +
                           "\nsymbolic link\n");
}

TEST_F(OutputsInputs, ReplacedFileKeepsModeOwnerAndGroup) {
    const fs::path out = dir.path() / "owned.csv";
    std::ofstream(out) << "old";
    ::chmod(out.c_str(), 0640);
    // Changing owner needs root; the ids need no user of their own, and the mode 0640 and both ids
    // must survive the replacement.
    if (::chown(out.c_str(), 4321, 4322) != 0) {
        GTEST_SKIP() << "the test cannot give a file another owner (not root)";
    }
    EXPECT_EQ(Shell(dir.path(), "ORSEL -o owned.csv pass.kss").status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(Slurp(out), expectedKiss);
}

TEST_F(OutputsInputs, OutFollowsTheShellsRulesOfPermission) {
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0) {
        GTEST_SKIP() << "the permission cases run as root, each as user nobody through setpriv";
    }
    // A folder nobody may write into, holding: nobody's own read-only file, root's read-only
    // file, root's file that anyone may write; and a folder nobody may not write into with a
    // file anyone may write.
    const fs::path open = dir.path() / "open";
    const fs::path shut = dir.path() / "shut";
    fs::create_directories(open);
    fs::create_directories(shut);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(open.c_str(), 0777);
    fs::copy_file(dir.path() / "pass.kss", open / "pass.kss");
    ::chmod((open / "pass.kss").c_str(), 0644);
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const auto make = [](const fs::path& file, mode_t mode, uid_t owner, gid_t group) {
        std::ofstream(file) << "old";
        ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    };
    make(open / "own444.csv", 0444, nobody->pw_uid, nobody->pw_gid);
    make(open / "root444.csv", 0444, 0, 0);
    make(open / "root666.csv", 0666, 0, 0);
    make(shut / "root666.csv", 0666, 0, 0);
    ::chmod(shut.c_str(), 0755);
    fs::create_symlink("made-by-link.csv", open / "dangling.csv");
    // Each run is made as nobody with nobody's group and no others, from inside the open folder.
    const auto asNobody = [&](const std::string& out) {
        return Shell(open, "setpriv --reuid=nobody --regid=" + std::to_string(nobody->pw_gid) +
                               " --clear-groups ORSEL -o " + out + " pass.kss");
    };
    // A read-only file is refused even though nobody may write into the folder and could replace
    // it there: the shell's rule applies, so the old content stays.
    for (const char* out : {"own444.csv", "root444.csv"}) {
        const ShellRun run = asNobody(out);
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_EQ(run.err,
                  std::string("orsel-decode: cannot write ") + out + ": Permission denied\n");
        EXPECT_EQ(Slurp(open / out), "old");
    }
    struct stat st {};
    ASSERT_EQ(::stat((open / "root444.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // Replaced files keep their owner, or are written in place: root's file stays root's.
    for (const fs::path& file : {open / "root666.csv", shut / "root666.csv"}) {
        // In shut nobody cannot create an entry, so the file there can only be written in place.
        const ShellRun run = asNobody(file.string());
        EXPECT_EQ(run.status, 0) << file << run.err;
        EXPECT_EQ(Slurp(file), expectedKiss) << file;
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << file;
        EXPECT_EQ(st.st_mode & 07777, 0666u) << file;
    }
    // A dangling symbolic link creates the file it names and stays a link.
    EXPECT_EQ(asNobody("dangling.csv").status, 0);
    EXPECT_TRUE(fs::is_symlink(open / "dangling.csv"));
    EXPECT_EQ(Slurp(open / "made-by-link.csv"), expectedKiss);
}

// For each signal, SIGKILL included, the folder must hold just its four files and out.csv its old
// content; SIGKILL cannot be caught, so for it no handler can tidy up.
TEST_F(OutputsInputs, InterruptionLeavesNoTemporaryFileAndTheOldOutput) {
    std::ofstream(dir.path() / "out.csv") << "old";
    ASSERT_EQ(::mkfifo((dir.path() / "slow.kss").c_str(), 0600), 0);
    const std::string kiss = Slurp(dir.path() / "pass.kss");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        Process decode({ORSEL_DECODE, "-o", (dir.path() / "out.csv").string(),
                        (dir.path() / "slow.kss").string()},
                       dir.path() / "d.out", dir.path() / "d.err");
        // The writer's open returns once orsel-decode has opened the FIFO; the data stops
        // half way, so the run is in the middle of its input when the signal comes.
        int writer = -1;
        ASSERT_TRUE(Eventually([&] {
            // A non-blocking open for writing fails while the FIFO has no reader, so the retries
            // end once the decoder has opened it.
            writer = ::open((dir.path() / "slow.kss").c_str(), O_WRONLY | O_NONBLOCK);
            return writer >= 0;
        }));
        ASSERT_EQ(::write(writer, kiss.data(), kiss.size() / 2),
                  static_cast<ssize_t>(kiss.size() / 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        decode.signal(sig);
        (void)decode.wait();
        ::close(writer);
        // The decoder's own output files are removed so the listing shows only what the run may
        // have left.
        fs::remove(dir.path() / "d.out");
        fs::remove(dir.path() / "d.err");
        EXPECT_EQ(Entries(dir.path()),
                  (std::vector<std::string>{"export.csv", "out.csv", "pass.kss", "slow.kss"}))
            << "signal " << sig;
        EXPECT_EQ(Slurp(dir.path() / "out.csv"), "old") << "signal " << sig;
    }
}

TEST_F(OutputsInputs, LiveCaptureAppendsAndNeverTouchesTheDailyLogs) {
    const fs::path logs = dir.path() / "logs";
    fs::create_directory(logs);
    std::ofstream(dir.path() / "precious.csv") << "precious\r\n";
    // Nothing listens on port 1: the connection fails, and OUT keeps what it held.
    const ShellRun refused =
        Shell(dir.path(), "ORSEL --connect 127.0.0.1:1 --log-dir logs -o precious.csv");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Slurp(dir.path() / "precious.csv"), "precious\r\n");

    // A new OUT gets the header; an OUT with lines does not get it again.
    EXPECT_EQ(Shell(dir.path(), "ORSEL --connect 127.0.0.1:1 --log-dir logs -o new.csv").status, 1);
    // The header is written before connecting: new.csv holds exactly the reference's first line
    // although the connection failed.
    EXPECT_EQ(Slurp(dir.path() / "new.csv"), expectedKiss.substr(0, expectedKiss.find('\n') + 1));

    std::ofstream(logs / "2024-03-10_orsel.kss") << "archive";
    // A name in the log folder shaped like a daily log is refused with status 2, whether the file
    // exists or not.
    for (const char* out : {"logs/2024-03-10_orsel.kss", "logs/2024-03-11_orsel.kss"}) {
        const ShellRun log =
            Shell(dir.path(), std::string("ORSEL --connect 127.0.0.1:1 --log-dir logs -o ") + out);
        EXPECT_EQ(log.status, 2) << out;
        EXPECT_NE(log.err.find("is a daily log in the log folder"), std::string::npos) << log.err;
    }
    // Other names of a daily log: a hard link and a symbolic link elsewhere.
    fs::create_hard_link(logs / "2024-03-10_orsel.kss", dir.path() / "hard.csv");
    fs::create_symlink(logs / "2024-03-10_orsel.kss", dir.path() / "soft.csv");
    for (const char* out : {"hard.csv", "soft.csv"}) {
        const ShellRun log =
            Shell(dir.path(), std::string("ORSEL --connect 127.0.0.1:1 --log-dir logs -o ") + out);
        EXPECT_EQ(log.status, 2) << out;
        EXPECT_NE(log.err.find("is a daily log in the log folder"), std::string::npos) << log.err;
    }
    // No refused run changed the log folder: the existing log keeps its content and the other name
    // was never created.
    EXPECT_EQ(Slurp(logs / "2024-03-10_orsel.kss"), "archive");
    EXPECT_FALSE(fs::exists(logs / "2024-03-11_orsel.kss"));
}

}  // namespace
}  // namespace orsel
