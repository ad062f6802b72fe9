// The queue on disk: order, survival across processes, its bound, the station of each frame,
// frames never queued twice, damage that loses only itself, and its size on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "forwarding/frame_queue.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const SidsStation kHere{"http://127.0.0.1:1/api/telemetry", 51074, "DL1abc", 48.2, -16.4};
const SidsStation kThere{"http://127.0.0.2:1/api/telemetry", 99999, "VK2xyz", -33.9, 151.2};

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
    auto queue = FrameQueue::open(folder, kHere, error, capacity);
    EXPECT_TRUE(queue) << error;
    return queue;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FrameQueueTest, KeepsOrderAcrossReopeningAndForgetsWhatWasDone) {
    TempDir dir;
    const fs::path folder = dir.path() / "queue";
    {
        auto queue = Open(folder);
        ASSERT_EQ(queue->add(Frames(0, 3), kHere).error, "");
        ASSERT_EQ(queue->add(Frames(3, 1), kHere).error, "");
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
        ASSERT_EQ(queue->add(Frames(4, 2), kHere).error, "");
        EXPECT_EQ(Drain(*queue), Frames(1, 5));
    }
    auto queue = Open(folder);
    EXPECT_EQ(queue->size(), 0u);
    ASSERT_EQ(queue->add(Frames(9, 1), kHere).error, "");
    EXPECT_EQ(Drain(*queue), Frames(9, 1));
    // No journal is left once everything is delivered.
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"forwarded", "lock", "position"}));
}

TEST(FrameQueueTest, BoundedByDroppingTheOldest) {
    TempDir dir;
    auto queue = Open(dir.path(), 5);
    auto added = queue->add(Frames(0, 4), kHere);
    EXPECT_EQ(added.dropped, 0u);
    added = queue->add(Frames(4, 3), kHere);
    EXPECT_EQ(added.dropped, 2u);
    EXPECT_EQ(queue->size(), 5u);
    queue.reset();
    queue = Open(dir.path(), 5);
    EXPECT_EQ(queue->add(Frames(7, 8), kHere).dropped, 8u);  // a batch larger than the queue
    EXPECT_EQ(Drain(*queue), Frames(10, 5));
}

TEST(FrameQueueTest, OneProcessAtATime) {
    TempDir dir;
    auto first = Open(dir.path());
    std::string error;
    EXPECT_FALSE(FrameQueue::open(dir.path(), kHere, error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(FrameQueue::open(dir.path(), kHere, error)) << error;
}

TEST(FrameQueueTest, EachFrameKeepsTheStationItWasQueuedUnder) {
    TempDir dir;
    {
        auto queue = Open(dir.path());
        ASSERT_EQ(queue->add(Frames(0, 2), kHere).error, "");
        ASSERT_EQ(queue->add(Frames(2, 2), kThere).error, "");
        ASSERT_EQ(queue->add(Frames(4, 1), kHere).error, "");
    }
    std::string error;
    auto queue = FrameQueue::open(dir.path(), SidsStation{}, error);  // another run's settings
    ASSERT_TRUE(queue) << error;
    std::vector<std::string> sources;
    while (auto entry = queue->front()) {
        sources.push_back(entry->station->source);
        if (entry->station->source == "VK2xyz") {
            EXPECT_EQ(*entry->station, kThere);
        }
        queue->pop(entry->sequence);
    }
    EXPECT_EQ(sources,
              (std::vector<std::string>{"DL1abc", "DL1abc", "VK2xyz", "VK2xyz", "DL1abc"}));
}

TEST(FrameQueueTest, AFrameQueuedOrDeliveredBeforeIsNotQueuedAgain) {
    TempDir dir;
    {
        auto queue = Open(dir.path());
        auto added = queue->add(Frames(0, 5), kHere);
        EXPECT_EQ(added.added, 5u);
        Drain(*queue);
        std::vector<SharedFrame> twice = Frames(5, 2);
        twice.push_back(Frame(5));
        added = queue->add(twice, kHere);  // the same frame twice in one batch
        EXPECT_EQ(added.added, 2u);
        EXPECT_EQ(added.skipped, 1u);
    }
    auto queue = Open(dir.path());  // a re-run of the same log
    auto added = queue->add(Frames(0, 10), kHere);
    EXPECT_EQ(added.skipped, 7u);
    EXPECT_EQ(added.added, 3u);
    // The same bytes at another time are another frame.
    SharedFrame later = Frame(1);
    later.rxMillis += 1;
    EXPECT_EQ(queue->add(std::span(&later, 1), kHere).added, 1u);
    EXPECT_EQ(Drain(*queue),
              (std::vector<SharedFrame>{Frame(5), Frame(6), Frame(7), Frame(8), Frame(9), later}));
}

fs::path OnlyJournal(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("journal-")) return e.path();
    return {};
}

TEST(FrameQueueTest, DamageLosesOnlyTheDamagedRecordsAndATornTail) {
    TempDir dir;
    { ASSERT_EQ(Open(dir.path())->add(Frames(0, 10), kHere).error, ""); }
    const fs::path journal = OnlyJournal(dir.path());
    ASSERT_FALSE(journal.empty());
    {
        // One byte of the fourth frame's record changed, the last record torn.
        std::fstream file(journal, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(fs::file_size(journal));
        const std::streamoff record = 12 + 1 + 8 + 3;
        const std::streamoff stationRecord = size - 10 * record;
        file.seekp(stationRecord + 3 * record + 20);
        file.put('\x55');
    }
    fs::resize_file(journal, fs::file_size(journal) - 4);
    auto queue = Open(dir.path());
    EXPECT_EQ(queue->damage().frames, 2u);
    ASSERT_EQ(queue->damage().notes.size(), 1u);
    EXPECT_NE(queue->damage().notes[0].find("2 frames lost, the others are sent"),
              std::string::npos)
        << queue->damage().notes[0];
    std::vector<SharedFrame> expected = Frames(0, 3);
    for (const auto& f : Frames(4, 5)) expected.push_back(f);
    EXPECT_EQ(Drain(*queue), expected);
}

TEST(FrameQueueTest, BatchFilesOfTheEarlierFormatAreSentAndNoNameStallsTheQueue) {
    TempDir dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / name, std::ios::binary) << text;
    };
    // Frames 0 and 1 were delivered (cursor 2); the third batch is cut short in its last line.
    write("cursor", "2\n");
    write("00000000000000000000_3.frames",
          "orsel-frames 1\n1700000000000 00C000\n1700000000001 01C000\n1700000000002 02C000\n");
    write("00000000000000000003_1.frames", "orsel-frames 1\n1700000000003 03C000\n");
    write("00000000000000000004_2.frames",
          "orsel-frames 1\n1700000000004 04C000\n1700000000005 05C0");
    write("1_18446744073709551614.frames", "junk");
    write("journal-18446744073709551615", "junk");
    auto queue = Open(dir.path());
    EXPECT_EQ(queue->damage().frames, 2u);  // the torn line and the junk file
    EXPECT_TRUE(fs::exists(dir.path() / "00000000000000000004_2.frames.bad"));
    EXPECT_FALSE(fs::exists(dir.path() / "cursor"));
    EXPECT_TRUE(fs::exists(dir.path() / "journal-18446744073709551615.bad"));
    std::vector<SharedFrame> expected = Frames(2, 3);
    for (int round = 0; round < 3; ++round) {
        const auto fresh = Frames(100 + round * 100, 100);
        ASSERT_EQ(queue->add(fresh, kHere).added, 100u);
        expected.insert(expected.end(), fresh.begin(), fresh.end());
        queue.reset();
        queue = Open(dir.path());
    }
    const auto first = queue->front();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first->station, kHere);  // old frames go with the current settings
    EXPECT_EQ(Drain(*queue), expected);
}

TEST(FrameQueueTest, TelemetryFramesTakeFarLessThan256BytesOfDiskEach) {
    TempDir dir;
    auto queue = Open(dir.path());
    constexpr int kCount = 20'000;
    for (int i = 0; i < kCount; ++i) {
        SharedFrame frame{1'700'000'000'000 + i * 1000, std::vector<std::uint8_t>(61, 0x5A)};
        ASSERT_EQ(queue->add(std::span(&frame, 1), kHere).error, "");
    }
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        if (e.path().filename() != "forwarded")
            bytes += static_cast<std::uintmax_t>(st.st_blocks) * 512;
    }
    EXPECT_LE(bytes / kCount, 100u);
    EXPECT_EQ(queue->size(), static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace orsel
