/*
 * Checks WriteAll, which writes one buffer or a list of parts to a file descriptor and returns 0
 * or an errno value. It is run on a pipe filled faster than it drains and on descriptors whose
 * writes fail.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "core/write_all.h"

namespace orsel {
namespace {

TEST(WriteAll, GathersPartsThroughShortWrites) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe of one page takes the 200 KB in many short writes.
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const std::string a(100000, 'a'), b = "", c(100001, 'c');
    std::string got;
    // The reader drains the pipe at the same time; otherwise the writer would block once the pipe
    // is full.
    std::thread reader([&] {
        char buf[1000];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
    });
    const std::string_view parts[] = {a, b, c};
    EXPECT_EQ(WriteAll(fds[1], parts), 0);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(got, a + c);
}

TEST(WriteAll, ReportsTheFailure) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // With SIGPIPE ignored, writing to a pipe with no reader fails with EPIPE instead of ending
    // the process. The old handler is restored afterwards.
    const auto old = ::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(WriteAll(fds[1], "lost"), EPIPE);
    ::signal(SIGPIPE, old);
    ::close(fds[1]);
    EXPECT_EQ(WriteAll(-1, "x"), EBADF);
    EXPECT_EQ(WriteAll(-1, ""), 0);  // nothing to write: nothing fails
}

}  // namespace
}  // namespace orsel
