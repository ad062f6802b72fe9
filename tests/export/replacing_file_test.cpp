/*
 * Tests writing a file by filling a temporary file and putting it in the target's place only on
 * commit, so the old content survives anything short of a commit. WriteFileReplacing does this in
 * one call and returns a FileResult with an error text. ReplacingFile exposes write() and commit()
 * separately. Its default temporary has no name in the directory; the Named variant is visible but
 * is removed when SIGINT, SIGTERM or SIGHUP ends the process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/replacing_file.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // An empty brace pair is the end-of-stream iterator, so this reads the whole file.
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t EntryCount(const fs::path& dir) {
    // Counts all entries, so any leftover temporary file shows up.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(ReplacingFile, WritesNewAndReplacesOldKeepingPermissions) {
    TempDir dir;
    const fs::path target = dir.path() / "pass1.csv";
    ASSERT_TRUE(WriteFileReplacing(target, "first\r\n").ok());
    EXPECT_EQ(Slurp(target), "first\r\n");

    ::chmod(target.c_str(), 0640);
    // Replacing keeps the 0640 mode given to the old file instead of using the temporary's own
    // mode.
    ASSERT_TRUE(WriteFileReplacing(target, "second").ok());
    EXPECT_EQ(Slurp(target), "second");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntryCount(dir.path()), 1u);  // no temporary file left
}

TEST(ReplacingFile, UncommittedOrFailedLeavesTheTargetAlone) {
    TempDir dir;
    const fs::path target = dir.path() / "out.csv";
    ASSERT_TRUE(WriteFileReplacing(target, "old").ok());
    {
        // Destroyed without commit(): the write happened, but the target must not change.
        ReplacingFile file(target);
        EXPECT_TRUE(file.write("partial"));
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(EntryCount(dir.path()), 1u);

    const FileResult missing = WriteFileReplacing(dir.path() / "no" / "x.csv", "x");
    EXPECT_FALSE(missing.ok());
    // The error text is the system's message for the failed call.
    EXPECT_EQ(missing.error, "No such file or directory");

    // The target is the directory itself, which must fail and leave nothing behind.
    const FileResult folder = WriteFileReplacing(dir.path(), "x");
    EXPECT_FALSE(folder.ok());
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(ReplacingFile, FollowsASymbolicLink) {
    TempDir dir;
    const fs::path real = dir.path() / "real.csv";
    const fs::path link = dir.path() / "link.csv";
    ASSERT_TRUE(WriteFileReplacing(real, "old").ok());
    fs::create_symlink(real, link);
    // The link is resolved: the link stays a link and the file it points to gets the content.
    ASSERT_TRUE(WriteFileReplacing(link, "new").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(real), "new");
}

TEST(ReplacingFile, NothingIsSeenBesideTheTargetUntilCommit) {
    TempDir dir;
    const fs::path target = dir.path() / "out.csv";
    ReplacingFile file(target);
    ASSERT_TRUE(file.write("lines"));
    // Zero entries while writing shows the temporary has no name in the directory yet.
    EXPECT_EQ(EntryCount(dir.path()), 0u);  // an unnamed file until it takes its name
    ASSERT_TRUE(file.commit().ok());
    EXPECT_EQ(EntryCount(dir.path()), 1u);
    EXPECT_EQ(Slurp(target), "lines");
}

TEST(ReplacingFile, NamedFallbackIsRemovedWhenASignalEndsTheProcess) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const fs::path target = dir.path() / "out.csv";
        ASSERT_TRUE(WriteFileReplacing(target, "old").ok());
        // The child writes half a file and then kills itself with the signal.
        const pid_t child = ::fork();
        if (child == 0) {
            ReplacingFile file(target, ReplacingFile::Temporary::Named);
            (void)file.write("half");
            ::raise(sig);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must really die by that signal, so whatever cleans up the named file must
        // still let the signal end the process.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        // Only the target remains, with its old content, so the named temporary was deleted.
        EXPECT_EQ(EntryCount(dir.path()), 1u) << sig;
        EXPECT_EQ(Slurp(target), "old");
    }
    // The fallback replaces the target like the unnamed file does.
    TempDir dir;
    ReplacingFile named(dir.path() / "x.csv", ReplacingFile::Temporary::Named);
    ASSERT_TRUE(named.write("new"));
    // Unlike the unnamed file, the named fallback is visible as an entry before commit.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
    ASSERT_TRUE(named.commit().ok());
    EXPECT_EQ(Slurp(dir.path() / "x.csv"), "new");
}

}  // namespace
}  // namespace orsel
