// The queue on disk: order, survival across processes, its bound and its leftovers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "forwarding/frame_queue.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

SharedFrame Frame(int i) {
    return {1'700'000'000'000 + i, {static_cast<std::uint8_t>(i), 0xC0, 0x00}};
}

std::vector<SharedFrame> Frames(int first, int count) {
    std::vector<SharedFrame> frames;
    for (int i = first; i < first + count; ++i) frames.push_back(Frame(i));
    return frames;
}

// Takes every frame from the queue, oldest first.
std::vector<SharedFrame> Drain(FrameQueue& queue) {
    std::vector<SharedFrame> frames;
    while (auto entry = queue.front()) {
        frames.push_back(entry->frame);
        queue.pop(entry->sequence);
    }
    return frames;
}

std::unique_ptr<FrameQueue> Open(const fs::path& folder, std::size_t capacity = kQueueCapacity) {
    std::string error;
    auto queue = FrameQueue::open(folder, error, capacity);
    EXPECT_TRUE(queue) << error;
    return queue;
}

TEST(FrameQueueTest, KeepsOrderAcrossReopeningAndForgetsWhatWasDone) {
    TempDir dir;
    const fs::path folder = dir.path() / "queue";
    {
        auto queue = Open(folder);
        ASSERT_EQ(queue->add(Frames(0, 3)).error, "");
        ASSERT_EQ(queue->add(Frames(3, 1)).error, "");
        auto first = queue->front();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->frame, Frame(0));
        queue->pop(first->sequence);
        queue->pop(first->sequence);  // a second pop of the same frame does nothing
        EXPECT_EQ(queue->size(), 3u);
    }
    {
        auto queue = Open(folder);
        EXPECT_EQ(queue->size(), 3u);
        ASSERT_EQ(queue->add(Frames(4, 2)).error, "");
        EXPECT_EQ(Drain(*queue), Frames(1, 5));
    }
    auto queue = Open(folder);
    EXPECT_EQ(queue->size(), 0u);
    ASSERT_EQ(queue->add(Frames(9, 1)).error, "");
    EXPECT_EQ(Drain(*queue), Frames(9, 1));
    // Nothing but the lock and the cursor is left.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cursor", "lock"}));
}

TEST(FrameQueueTest, BoundedByDroppingTheOldest) {
    TempDir dir;
    auto queue = Open(dir.path(), 5);
    auto added = queue->add(Frames(0, 4));
    EXPECT_EQ(added.dropped, 0u);
    added = queue->add(Frames(4, 3));
    EXPECT_EQ(added.dropped, 2u);
    EXPECT_EQ(queue->size(), 5u);
    queue.reset();
    queue = Open(dir.path(), 5);
    EXPECT_EQ(queue->add(Frames(7, 8)).dropped, 8u);  // one batch larger than the whole queue
    EXPECT_EQ(Drain(*queue), Frames(10, 5));
}

TEST(FrameQueueTest, OneProcessAtATime) {
    TempDir dir;
    auto first = Open(dir.path());
    std::string error;
    EXPECT_FALSE(FrameQueue::open(dir.path(), error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(FrameQueue::open(dir.path(), error)) << error;
}

TEST(FrameQueueTest, InterruptedAddsGoAndUnreadableBatchesAreKeptAside) {
    TempDir dir;
    {
        auto queue = Open(dir.path());
        ASSERT_EQ(queue->add(Frames(0, 2)).error, "");
        ASSERT_EQ(queue->add(Frames(2, 2)).error, "");
        ASSERT_EQ(queue->add(Frames(4, 1)).error, "");
    }
    std::ofstream(dir.path() / "00000000000000000009_1.frames.tmp") << "orsel-frames 1\n";
    // The first batch cut short by hand: it cannot be read.
    std::vector<fs::path> batches;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == ".frames") batches.push_back(e.path());
    std::sort(batches.begin(), batches.end());
    ASSERT_EQ(batches.size(), 3u);
    fs::resize_file(batches[0], fs::file_size(batches[0]) - 5);

    auto queue = Open(dir.path());
    EXPECT_FALSE(fs::exists(dir.path() / "00000000000000000009_1.frames.tmp"));
    std::string note;
    auto entry = queue->front(&note);
    EXPECT_NE(note.find("kept as"), std::string::npos) << note;
    EXPECT_TRUE(fs::exists(batches[0].string() + ".bad"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->frame, Frame(2));
    EXPECT_EQ(Drain(*queue), Frames(2, 3));
}

}  // namespace
}  // namespace orsel
