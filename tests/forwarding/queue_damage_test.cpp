// A queue folder damaged behind the queue's back: entries that are folders or FIFOs, a
// position garbled, missing or impossible, a journal emptied. No opening aborts or hangs;
// every frame is sent once or counted and said.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "forwarding/frame_queue.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every frame in this file is queued under this one station.
const SidsStation kHere{"http://127.0.0.1:1/api/telemetry", 51074, "DL1abc", 48.2, -16.4};

// The reception time is a fixed base plus i, and Sent subtracts that base again. For example,
// Frame(7) has rxMillis 1'700'000'000'007 and Sent reports 7. The first payload byte is also i, so
// no two test frames have the same bytes.
SharedFrame Frame(int i) {
    return {1'700'000'000'000 + i, {static_cast<std::uint8_t>(i), 0xC0, 0x00}};
}

// Uses the default capacity. A failed open marks the test as failed and prints the queue's error,
// but the null pointer is still handed back to the caller.
std::unique_ptr<FrameQueue> Open(const fs::path& folder) {
    std::string error;
    auto queue = FrameQueue::open(folder, error);
    EXPECT_TRUE(queue) << error;
    return queue;
}

// Joins every note left by the opening, one per line. A test can then search the text for a
// phrase, or compare it with "" to mean no notes at all.
std::string Notes(const FrameQueue& queue) {
    std::string text;
    for (const auto& note : queue.damage().notes) text += note + "\n";
    return text;
}

// Posts `count` frames and accepts them: frames 0..count-1 of `first` on.
void Deliver(FrameQueue& queue, int count) {
    // Each frame taken is accepted at once. If fewer than count frames wait, the test fails at the
    // first empty take.
    for (int i = 0; i < count; ++i) {
        const auto entry = queue.takeNext();
        ASSERT_TRUE(entry);
        queue.finish(*entry, true);
    }
    // Finishing a frame only collects writes. This line puts them on disk, and an empty string
    // means the write succeeded.
    ASSERT_EQ(FrameQueue::writePending(queue.takePending()), "");
}

// The frame numbers the queue would send now, each accepted.
std::vector<int> Sent(FrameQueue& queue) {
    std::vector<int> sent;
    // Loops until takeNext has nothing more to give, so Sent leaves the queue empty.
    while (auto entry = queue.takeNext()) {
        sent.push_back(static_cast<int>(entry->frame.rxMillis - 1'700'000'000'000));
        queue.finish(*entry, true);
    }
    EXPECT_EQ(FrameQueue::writePending(queue.takePending()), "");
    return sent;
}

std::vector<int> Range(int first, int end) {
    std::vector<int> numbers;
    for (int i = first; i < end; ++i) numbers.push_back(i);
    return numbers;
}

// Ten frames in two journals (four, then six), the first three delivered.
void TenFramesThreeDelivered(const fs::path& folder) {
    auto queue = Open(folder);
    // Each frame is added by its own call rather than in one batch of ten.
    for (int i = 0; i < 10; ++i) {
        const SharedFrame frame = Frame(i);
        ASSERT_EQ(queue->add(std::span(&frame, 1), kHere).error, "");
    }
    Deliver(*queue, 3);
}

std::vector<fs::path> Journals(const fs::path& folder) {
    std::vector<fs::path> journals;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename();
        // Files ending in .bad are the ones the queue has set aside, so they are left out. Sorting
        // by name makes front() the same journal on every call.
        if (name.starts_with("journal-") && !name.ends_with(".bad")) journals.push_back(e.path());
    }
    std::sort(journals.begin(), journals.end());
    return journals;
}

void Write(const fs::path& file, const std::string& text) {
    // Truncating replaces the whole file, so no old bytes survive after the new text.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void MakeFolderOf(const fs::path& path) {
    fs::remove(path);
    // The folder gets an entry inside it, so the queue cannot simply remove it or rename a file
    // over it.
    fs::create_directories(path / "inside");
}

TEST(QueueDamageTest, APositionDamagedIsSaidAndFoundAgainWithoutSendingAFrameTwice) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        const char* said;
    };
    const std::vector<Case> cases{
        {"missing", [](const fs::path& q) { fs::remove(q / "position"); }, "position is missing"},
        {"garbled", [](const fs::path& q) { Write(q / "position", "x7\n"); }, "is garbled"},
        {"beyond its journal", [](const fs::path& q) { Write(q / "position", "1 999999999 7\n"); },
         "beyond its journals"},
        {"a journal beyond the journals",
         [](const fs::path& q) { Write(q / "position", "4000 0 7\n"); }, "beyond its journals"},
        {"a folder", [](const fs::path& q) { MakeFolderOf(q / "position"); }, "cannot be read"},
        {"a FIFO",
         [](const fs::path& q) {
             fs::remove(q / "position");
             // A FIFO opened for reading blocks until some writer appears. The queue must notice
             // the file type instead of reading it.
             ASSERT_EQ(::mkfifo((q / "position").c_str(), 0644), 0);
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TenFramesThreeDelivered(dir.path());
        c.damage(dir.path());
        auto queue = Open(dir.path());
        EXPECT_NE(Notes(*queue).find(c.said), std::string::npos) << Notes(*queue);
        EXPECT_EQ(queue->damage().frames, 0u);
        // Only frames 3 to 9 come out, so no damage case sends any of the three delivered frames a
        // second time.
        EXPECT_EQ(Sent(*queue), Range(3, 10));
        queue.reset();
        // Opening once more shows that the first opening and its deliveries left a sound position
        // behind.
        EXPECT_EQ(Notes(*Open(dir.path())), "");  // mended
    }
}

TEST(QueueDamageTest, UnreadableFilesAreSetAsideCountedInFramesAndTriedAgain) {
    TempDir dir;
    TenFramesThreeDelivered(dir.path());
    const fs::path journal = Journals(dir.path()).front();
    // Keeps the journal's bytes so they can be put back later under the set-aside name.
    const std::string bytes = [&] {
        std::ifstream in(journal, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    fs::remove(journal);
    ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);  // a FIFO would hang a plain read
    // The record of forwarded frames becomes an unreadable folder, which the queue sets aside as
    // forwarded.bad.
    MakeFolderOf(dir.path() / "forwarded");
    {
        auto queue = Open(dir.path());
        const std::string notes = Notes(*queue);
        EXPECT_NE(
            notes.find("cannot read " + journal.filename().string() + " (not a regular file)"),
            std::string::npos)
            << notes;
        EXPECT_NE(notes.find("forwarded.bad"), std::string::npos) << notes;
        EXPECT_EQ(queue->damage().frames, 7u);        // those the position says were waiting
        EXPECT_EQ(Sent(*queue), std::vector<int>{});  // all ten were in the first journal
    }
    fs::path bad = journal;
    bad += ".bad";
    ASSERT_TRUE(fs::exists(fs::symlink_status(bad)));
    {
        auto queue = Open(dir.path());  // still a FIFO: said again, counted again
        EXPECT_NE(Notes(*queue).find("still cannot be read"), std::string::npos) << Notes(*queue);
    }
    fs::remove(bad);
    // The journal's bytes are written back under its .bad name, and the next opening finds that
    // file readable again.
    Write(bad, bytes);  // readable again
    auto queue = Open(dir.path());
    EXPECT_NE(Notes(*queue).find("can be read again"), std::string::npos) << Notes(*queue);
    // The record of forwarded frames was set aside: the three delivered go again, said.
    EXPECT_EQ(Sent(*queue), Range(0, 10));
}

TEST(QueueDamageTest, AnEmptiedOrVanishedJournalIsSaidWithItsFrames) {
    // The same check runs once for a journal cut to zero bytes and once for a journal that is
    // deleted.
    for (const bool vanish : {false, true}) {
        SCOPED_TRACE(vanish ? "vanished" : "emptied");
        TempDir dir;
        {
            auto queue = Open(dir.path());
            std::vector<SharedFrame> frames;
            for (int i = 0; i < 10; ++i) frames.push_back(Frame(i));
            ASSERT_EQ(queue->add(frames, kHere).error, "");
            Deliver(*queue, 3);
        }
        const fs::path journal = Journals(dir.path()).front();
        if (vanish)
            fs::remove(journal);
        else
            fs::resize_file(journal, 0);
        auto queue = Open(dir.path());
        // Seven frames are lost because ten were added and three were already delivered.
        EXPECT_EQ(queue->damage().frames, 7u);
        EXPECT_NE(Notes(*queue).find("7 frames of the queue are gone"), std::string::npos)
            << Notes(*queue);
        EXPECT_EQ(Sent(*queue), std::vector<int>{});
    }
}

TEST(QueueDamageTest, APositionThatCannotBeSavedIsAnError) {
    TempDir dir;
    auto queue = Open(dir.path());
    const SharedFrame frame = Frame(1);
    ASSERT_EQ(queue->add(std::span(&frame, 1), kHere).error, "");
    // This folder takes the name the new position needs. finish reports nothing, so the failure
    // can only show in the text that writePending returns.
    MakeFolderOf(dir.path() / "position.tmp");  // in the way of the new position
    const auto entry = queue->takeNext();
    queue->finish(*entry, true);
    const std::string error = FrameQueue::writePending(queue->takePending());
    EXPECT_NE(error.find("position"), std::string::npos) << error;
}

}  // namespace
}  // namespace orsel
