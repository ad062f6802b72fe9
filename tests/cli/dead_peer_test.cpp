// A server that vanishes without a word (power or network gone) ends the live capture: the
// loopback link of a network namespace of the test's own is taken down under a connection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/connect_mode.h"
#include "cli/tcp_stream.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 with an ephemeral port.
int Listen(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0)
        return -1;
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

int Option(int fd, int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    ::getsockopt(fd, level, name, &value, &len);
    return value;
}

TEST(DeadPeer, LiveSocketProbesAfterAMinuteOfSilence) {
    int port = 0;
    const int listener = Listen(port);
    ASSERT_GE(listener, 0);
    cli::StopSignals stop;
    cli::TcpStream stream;
    std::string error;
    ASSERT_EQ(stream.connect({"127.0.0.1", std::to_string(port)}, stop, error),
              cli::TcpStream::Status::Ok)
        << error;
    EXPECT_EQ(Option(stream.fd(), SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(Option(stream.fd(), IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(Option(stream.fd(), IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(Option(stream.fd(), IPPROTO_TCP, TCP_KEEPCNT), 6);
    ::close(listener);
}

// In a child of its own network namespace: a server that sends one frame and then is cut
// off by the loopback link going down. The child's exit status is the capture's; its error
// output goes to `errPath`. 77: no namespace could be made here.
[[noreturn]] void CaptureCutOff(const std::string& errPath, const std::string& logFolder) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
    if (std::system("ip link set lo up") != 0) ::_exit(77);
    int port = 0;
    const int listener = Listen(port);
    if (listener < 0) ::_exit(78);
    std::thread server([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        std::string frame = "\xC0";
        frame += '\0';
        frame += std::string(61, '\x11');
        frame += '\xC0';
        (void)::write(peer, frame.data(), frame.size());
        std::this_thread::sleep_for(300ms);
        (void)std::system("ip link set lo down");
    });
    server.detach();
    cli::ConnectSettings settings;
    settings.server = {"127.0.0.1", std::to_string(port)};
    settings.logFolder = logFolder;
    settings.keepAlive = {1s, 1s, 2};  // the production timing, in seconds instead of minutes
    std::FILE* err = std::fopen(errPath.c_str(), "w");
    const int out = ::open("/dev/null", O_WRONLY);
    const testing::FakeClock clock(std::chrono::sys_days{std::chrono::year{2022} / 2 / 4},
                                   std::chrono::milliseconds{0});
    const int status = cli::RunLiveDecode(settings, clock, out, err);
    std::fclose(err);
    ::_exit(status);
}

TEST(DeadPeer, ASilentlyVanishedServerEndsTheCapture) {
    testing::TempDir dir;
    const std::string errPath = (dir.path() / "err.txt").string();
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) CaptureCutOff(errPath, (dir.path() / "logs").string());
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - started > 30s) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the capture was still waiting 30 s after its server went silent";
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no network namespace here (unshare(CLONE_NEWNET) and `ip link` need "
                        "root); the dead-peer case is not run";
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(testing::Slurp(errPath).find("lost: Connection timed out"), std::string::npos)
        << testing::Slurp(errPath);
}

}  // namespace
}  // namespace orsel
