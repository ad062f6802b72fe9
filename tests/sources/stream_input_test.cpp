/*
 * Checks that a fixture read through a pipe as a StreamInput gives the same frames, console lines
 * and events as the same file read directly, for both a KISS log and a SatNOGS CSV, with and
 * without console listing. It also checks how FileInput treats files whose size reads zero and
 * FIFOs, and that OpenCommandLineInput takes a FIFO as a stream without waiting. PipeOf feeds the
 * pipe from a separate thread, which the caller must join once the read is done.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "sources/byte_input.h"
#include "sources/file_readers.h"
#include "tests/support/recording_observer.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using testing::RecordingObserver;
const fs::path kData = ORSEL_TEST_DATA;

// The file's bytes through a pipe, as a stream.
StreamInput PipeOf(const fs::path& file, std::thread& writer) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The writer runs on its own thread because a write into a full pipe blocks until the reader
    // drains it; closing its end is what ends the stream.
    writer = std::thread([file, fd = fds[1]] {
        FileInput in(file);
        std::string bytes(in.size(), '\0');
        if (in.readAt(0, bytes)) (void)::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    });
    return StreamInput(fds[0]);
}

TEST(StreamInput, ReadersGiveWhatTheyGiveForTheFile) {
    struct Case {
        const char* fixture;
        bool satnogs;
        bool console;
    };
    for (const Case c : {Case{"daily_text.kss", false, false}, Case{"daily_text.kss", false, true},
                         Case{"satnogs_newest_first.csv", true, false},
                         Case{"satnogs_newest_first.csv", true, true}}) {
        // One observer per path, so the two reads can be compared field by field.
        RecordingObserver fromFile(c.console), fromStream(c.console);
        ReceptionTime rx1, rx2;
        const ReadResult a = c.satnogs ? ReadSatnogsCsv(kData / c.fixture, rx1, fromFile)
                                       : ReadKissLog(kData / c.fixture, rx1, fromFile);
        std::thread writer;
        StreamInput stream = PipeOf(kData / c.fixture, writer);
        const ReadResult b = c.satnogs ? ReadSatnogsCsv(stream, rx2, fromStream)
                                       : ReadKissLog(stream, rx2, fromStream);
        // Joined only after the read, which returns once the writer has closed its end.
        writer.join();
        ASSERT_TRUE(a.ok && b.ok) << b.error;
        EXPECT_FALSE(fromStream.frames.empty());
        EXPECT_EQ(fromStream.frames, fromFile.frames) << c.fixture << c.console;
        EXPECT_EQ(fromStream.console, fromFile.console) << c.fixture << c.console;
        EXPECT_EQ(fromStream.events, fromFile.events) << c.fixture << c.console;
    }
}

// A file that says it is empty is an empty log only when a read agrees: files of the system
// that say so too are refused with the reason, never read as an empty log.
TEST(FileInput, AFileThatOnlySaysItIsEmptyIsRefused) {
    testing::TempDir dir;
    const fs::path empty = dir.path() / "empty.kss";
    {
        FILE* f = std::fopen(empty.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // All three report size zero; only the really empty file is accepted, the other two give their
    // error instead of reading as an empty log.
    const struct {
        fs::path path;
        std::string error;
    } cases[] = {
        {empty, ""},
        {"/proc/self/mem", "Input/output error"},
        {"/proc/self/status", "Its size is not known (not a file on disk)"},
    };
    for (const auto& c : cases) {
        const FileInput input(c.path);
        EXPECT_EQ(input.error(), c.error) << c.path;
        EXPECT_EQ(input.size(), 0u) << c.path;
    }
}

TEST(FileInput, AFifoIsRefusedAtOnceWithoutWaitingForAWriter) {
    testing::TempDir dir;
    const fs::path fifo = dir.path() / "pipe.kss";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Run aside with a five-second bound, so an open that blocks on a FIFO fails the test rather
    // than hanging it.
    auto opened = std::async(std::launch::async, [&] {
        FileInput input(fifo);
        return input.error();
    });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "opening a FIFO waited for a writer";
    EXPECT_EQ(opened.get(), "Not a regular file");

    // The command line's opener takes the FIFO as a stream at once; its first read waits for
    // a writer, and one that comes and goes without writing ends it.
    auto opener = std::async(std::launch::async, [&] { return OpenCommandLineInput(fifo); });
    ASSERT_EQ(opener.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const CommandLineInput input = opener.get();
    ASSERT_TRUE(input.stream);
    // A non-blocking write open succeeds only while a reader has the FIFO open, so this also shows
    // the opener already holds it.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "ab", 2), 2);
    ::close(writer);
    char buffer[8];
    // Two bytes first, then 0 once the writer has closed: the end of the stream.
    EXPECT_EQ(input.stream->read(buffer), std::optional<std::size_t>(2));
    EXPECT_EQ(input.stream->read(buffer), std::optional<std::size_t>(0));
    EXPECT_EQ(OpenCommandLineInput(dir.path()).error, "Is a directory");
}

}  // namespace
}  // namespace orsel
