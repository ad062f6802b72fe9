// Messages on standard error ranked for the system journal when, and only when, standard
// error is the journal's stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/messages.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string StreamId(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(JournalStream, OnlyTheFileTheVariableNames) {
    orsel::testing::TempDir dir;
    const int fd = ::open((dir.path() / "err").c_str(), O_WRONLY | O_CREAT, 0600);
    const int other = ::open((dir.path() / "other").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_GE(other, 0);
    const std::string id = StreamId(fd);
    EXPECT_TRUE(orsel::cli::IsJournalStream(id.c_str(), fd));
    EXPECT_FALSE(orsel::cli::IsJournalStream(id.c_str(), other));
    const std::string colon = id.substr(0, id.find(':'));
    const std::string inode = id.substr(id.find(':') + 1);
    for (const std::string& text :
         {std::string(), colon, ":" + inode, colon + ":", id + "x", " " + id, colon + ":-" + inode,
          colon + ":" + inode + ":0", colon + "1:" + inode}) {
        EXPECT_FALSE(orsel::cli::IsJournalStream(text.c_str(), fd)) << text;
    }
    EXPECT_FALSE(orsel::cli::IsJournalStream(nullptr, fd));
    ::close(fd);
    ::close(other);
}

// orsel-decode with standard error on a file; JOURNAL_STREAM names that file or another.
std::string RunWithStderr(const fs::path& dir, const std::string& args, bool journal) {
    const std::string command =
        "cd '" + dir.string() +
        "' && touch other && exec 2>err.txt && JOURNAL_STREAM=$(stat -c %d:%i " +
        (journal ? "err.txt" : "other") + ") '" ORSEL_DECODE "' " + args + " >/dev/null";
    (void)std::system(command.c_str());
    return Slurp(dir / "err.txt");
}

TEST(JournalStream, DecoderRanksItsMessagesOnlyForTheJournal) {
    orsel::testing::TempDir dir;
    // An option it does not know: an error, then the usage text as it is.
    std::string err = RunWithStderr(dir.path(), "--no-such-option", true);
    EXPECT_TRUE(err.starts_with("<3>orsel-decode: ")) << err;
    EXPECT_EQ(err.find("\n<"), std::string::npos) << err;
    err = RunWithStderr(dir.path(), "--no-such-option", false);
    EXPECT_TRUE(err.starts_with("orsel-decode: ")) << err;

    // A file that is not there: a warning; the other files are read.
    err = RunWithStderr(dir.path(), "missing.kss", true);
    EXPECT_TRUE(err.starts_with("<4>orsel-decode: missing.kss: ")) << err;
    err = RunWithStderr(dir.path(), "missing.kss", false);
    EXPECT_TRUE(err.starts_with("orsel-decode: missing.kss: ")) << err;
}

}  // namespace
