// The window's live client when its server vanishes without a word: the test process moves
// into a network namespace of its own and takes its loopback link down under a connection.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

#include "sources/keep_alive.h"
#include "sources/qt/live_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

int Option(qintptr fd, int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    ::getsockopt(static_cast<int>(fd), level, name, &value, &len);
    return value;
}

TEST(LiveClientDeadPeer, ErrorWithTheReasonOnceProbesGoUnanswered) {
    if (::unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) {
        GTEST_SKIP() << "no network namespace here (unshare(CLONE_NEWNET) and `ip link` need "
                        "root); the dead-peer case of the window is not run";
    }
    int argc = 1;
    char name[] = "dead_peer_window_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    testing::TempDir dir;
    const testing::FakeClock clock;
    LiveClient client(dir.path(), clock);
    QString error;
    client.onError = [&](const QString& text) { error = text; };
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), server.serverPort(), nullptr));
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QElapsedTimer clockTime;
    clockTime.start();
    while (client.stateCode() != kStateConnected && clockTime.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(client.stateCode(), kStateConnected);

    // The window's socket probes a silent peer after a minute, every 10 s, 6 times.
    const qintptr fd = client.socket().socketDescriptor();
    EXPECT_EQ(Option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(Option(fd, IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(Option(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(Option(fd, IPPROTO_TCP, TCP_KEEPCNT), 6);

    // The same probing in seconds, then the peer cut off.
    ASSERT_EQ(EnableKeepAlive(static_cast<int>(fd),
                              {std::chrono::seconds(1), std::chrono::seconds(1), 2}),
              0);
    ASSERT_EQ(std::system("ip link set lo down"), 0);
    clockTime.restart();
    while (error.isEmpty() && clockTime.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(client.stateCode(), kStateError);  // "Error" with the red lamp
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Connection to 127.0.0.1:%1 lost: ").arg(server.serverPort())))
        << error.toStdString();
}

}  // namespace
}  // namespace orsel
