// The queue on disk: order, survival across processes, its bound, the station of each frame,
// frames never queued twice, damage that loses only itself, and its size on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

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

void Save(FrameQueue& queue) {
    EXPECT_EQ(FrameQueue::writePending(queue.takePending()), "");
}

// Takes every frame from the queue, oldest first, each accepted.
std::vector<SharedFrame> Drain(FrameQueue& queue) {
    std::vector<SharedFrame> frames;
    while (auto entry = queue.takeNext()) {
        frames.push_back(entry->frame);
        queue.finish(*entry, true);
    }
    Save(queue);
    return frames;
}

std::unique_ptr<FrameQueue> Open(const fs::path& folder, std::size_t capacity = kQueueCapacity) {
    std::string error;
    auto queue = FrameQueue::open(folder, error, capacity);
    EXPECT_TRUE(queue) << error;
    return queue;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Notes(const FrameQueue& queue) {
    std::string text;
    for (const auto& note : queue.damage().notes) text += note + "\n";
    return text;
}

TEST(FrameQueueTest, KeepsOrderAcrossReopeningAndForgetsWhatWasDone) {
    TempDir dir;
    const fs::path folder = dir.path() / "queue";
    {
        auto queue = Open(folder);
        ASSERT_EQ(queue->add(Frames(0, 3), kHere).error, "");
        ASSERT_EQ(queue->add(Frames(3, 1), kHere).error, "");
        auto first = queue->takeNext();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->frame, Frame(0));
        queue->finish(*first, true);
        queue->finish(*first, true);  // a second finish of the same frame does nothing
        EXPECT_EQ(queue->size(), 3u);
        Save(*queue);
    }
    {
        auto queue = Open(folder);
        EXPECT_EQ(queue->size(), 3u);
        EXPECT_EQ(Notes(*queue), "");
        ASSERT_EQ(queue->add(Frames(4, 2), kHere).error, "");
        EXPECT_EQ(Drain(*queue), Frames(1, 5));
    }
    auto queue = Open(folder);
    EXPECT_EQ(queue->size(), 0u);
    ASSERT_EQ(queue->add(Frames(9, 1), kHere).error, "");
    EXPECT_EQ(Drain(*queue), Frames(9, 1));
    // No journal is left once everything is delivered.
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"forwarded", "position"}));
}

// Several posts in flight: a frame answered before an older one is remembered as forwarded,
// and the place stays at the oldest frame not yet answered.
TEST(FrameQueueTest, AnswersOutOfOrderNeitherLoseNorRepeatAFrame) {
    TempDir dir;
    {
        auto queue = Open(dir.path());
        ASSERT_EQ(queue->add(Frames(0, 4), kHere).error, "");
        const auto a = queue->takeNext();
        const auto b = queue->takeNext();
        const auto c = queue->takeNext();
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(c->frame, Frame(2));
        queue->finish(*c, true);
        queue->putBack(a->sequence);  // its post failed: it is the next taken again
        queue->finish(*b, false);     // refused for itself
        EXPECT_EQ(queue->takeNext()->frame, Frame(0));
        EXPECT_EQ(queue->size(), 4u);
        Save(*queue);
    }
    auto queue = Open(dir.path());
    // Frame 2 was accepted, frame 1 refused: a refused one is offered again.
    EXPECT_EQ(Drain(*queue), (std::vector<SharedFrame>{Frame(0), Frame(1), Frame(3)}));
}

TEST(FrameQueueTest, BoundedByDroppingTheOldestWhichAreOfferedAgainLater) {
    TempDir dir;
    auto queue = Open(dir.path(), 5);
    auto added = queue->add(Frames(0, 4), kHere);
    EXPECT_EQ(added.dropped, 0u);
    added = queue->add(Frames(4, 3), kHere);
    EXPECT_EQ(added.dropped, 2u);
    EXPECT_EQ(queue->size(), 5u);
    Save(*queue);
    queue.reset();
    queue = Open(dir.path(), 5);
    EXPECT_EQ(queue->add(Frames(7, 8), kHere).dropped, 8u);  // a batch larger than the queue
    EXPECT_EQ(Drain(*queue), Frames(10, 5));
    // Never posted, so not forwarded: a re-run of the same log offers them again.
    added = queue->add(Frames(0, 15), kHere);
    EXPECT_EQ(added.forwarded, 5u);
    EXPECT_EQ(added.added, 10u);
}

TEST(FrameQueueTest, OneProcessAtATimeEvenWithoutALockFile) {
    TempDir dir;
    auto first = Open(dir.path());
    std::string error;
    std::ofstream(dir.path() / "lock") << "";
    fs::remove(dir.path() / "lock");
    EXPECT_FALSE(FrameQueue::open(dir.path(), error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(FrameQueue::open(dir.path(), error)) << error;
}

TEST(FrameQueueTest, EachFrameKeepsTheStationItWasQueuedUnder) {
    TempDir dir;
    {
        auto queue = Open(dir.path());
        ASSERT_EQ(queue->add(Frames(0, 2), kHere).error, "");
        ASSERT_EQ(queue->add(Frames(2, 2), kThere).error, "");
        ASSERT_EQ(queue->add(Frames(4, 1), kHere).error, "");
    }
    auto queue = Open(dir.path());
    std::vector<std::string> sources;
    while (auto entry = queue->takeNext()) {
        sources.push_back(entry->station->source);
        if (entry->station->source == "VK2xyz") {
            EXPECT_EQ(*entry->station, kThere);
        }
        queue->finish(*entry, true);
    }
    EXPECT_EQ(sources,
              (std::vector<std::string>{"DL1abc", "DL1abc", "VK2xyz", "VK2xyz", "DL1abc"}));
}

TEST(FrameQueueTest, AFrameWaitingOrAcceptedIsNotQueuedAgain) {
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
        EXPECT_EQ(added.waiting, 1u);
    }
    auto queue = Open(dir.path());  // a re-run of the same log
    auto added = queue->add(Frames(0, 10), kHere);
    EXPECT_EQ(added.forwarded, 5u);
    EXPECT_EQ(added.waiting, 2u);
    EXPECT_EQ(added.added, 3u);
    // The same bytes at another time are another frame.
    SharedFrame later = Frame(1);
    later.rxMillis += 1;
    EXPECT_EQ(queue->add(std::span(&later, 1), kHere).added, 1u);
    // Reception times a server cannot take are not queued.
    const std::vector<SharedFrame> odd{{-9'300'000'000'000, {1}}, {9'300'000'000'000, {2}}};
    EXPECT_EQ(queue->add(odd, kHere).outOfRange, 2u);
    EXPECT_EQ(Drain(*queue),
              (std::vector<SharedFrame>{Frame(5), Frame(6), Frame(7), Frame(8), Frame(9), later}));
}

fs::path OnlyJournal(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("journal-")) return e.path();
    return {};
}

constexpr std::streamoff kRecord = 12 + 1 + 8 + 3;  // a test frame's record

// A journal of 10 frames after one station record, changed by `damage`.
fs::path DamagedJournal(const fs::path& folder,
                        const std::function<void(const fs::path&)>& damage) {
    {
        auto queue = Open(folder);
        EXPECT_EQ(queue->add(Frames(0, 10), kHere).error, "");
        Save(*queue);
    }
    const fs::path journal = OnlyJournal(folder);
    damage(journal);
    return journal;
}

void Poke(const fs::path& file, std::streamoff at, char byte) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at < 0 ? static_cast<std::streamoff>(fs::file_size(file)) + at : at);
    f.put(byte);
}

void Append(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::app | std::ios::binary) << bytes;
}

TEST(FrameQueueTest, DamageLosesOnlyItselfAndHarmlessTailsAreCutSilently) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        std::vector<int> sent;
        std::uint64_t lost;
        const char* said;  // a part of the note, or "" for none
    };
    const auto end = [](const fs::path& j) {
        return static_cast<std::streamoff>(fs::file_size(j));
    };
    const std::vector<Case> cases{
        {"a byte of the fourth frame",
         [&](const fs::path& j) { Poke(j, end(j) - 7 * kRecord + 20, '\x55'); },
         {0, 1, 2, 4, 5, 6, 7, 8, 9},
         1,
         "1 frame lost"},
        {"the last record torn",
         [](const fs::path& j) { fs::resize_file(j, fs::file_size(j) - 4); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         1,
         "torn record"},
        {"300 zero bytes after the end",
         [](const fs::path& j) { Append(j, std::string(300, '\0')); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         0,
         ""},
        {"500 bytes of junk after the end",
         [](const fs::path& j) { Append(j, std::string(500, '\x5A')); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         0,
         ""},
        // The station record damaged: its frames are never sent as another station.
        {"a byte of the station record",
         [](const fs::path& j) { Poke(j, 30, '\x01'); },
         {},
         10,
         "follow a damaged station record"},
        {"the station record zeroed",
         [&](const fs::path& j) {
             for (std::streamoff i = 0; i < end(j) - 10 * kRecord; ++i) Poke(j, i, '\0');
         },
         {},
         11,
         "follow a damaged station record"},  // what the zeroes held cannot be told
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path journal = DamagedJournal(dir.path(), c.damage);
        auto queue = Open(dir.path());
        EXPECT_EQ(queue->damage().frames, c.lost);
        const std::string notes = Notes(*queue);
        if (*c.said == '\0')
            EXPECT_EQ(notes, "");
        else
            EXPECT_NE(notes.find(c.said), std::string::npos) << notes;
        std::vector<SharedFrame> expected;
        for (int i : c.sent) expected.push_back(Frame(i));
        EXPECT_EQ(Drain(*queue), expected);
        queue.reset();
        // What was cut away is gone: the next start finds nothing to say.
        EXPECT_EQ(Notes(*Open(dir.path())), "");
    }
}

TEST(FrameQueueTest, FramesFollowingADamagedStationAreNotSentAsAnother) {
    TempDir dir;
    DamagedJournal(dir.path(), [](const fs::path& j) { Poke(j, 30, '\x01'); });
    auto queue = Open(dir.path());
    ASSERT_EQ(queue->add(Frames(20, 1), kThere).error, "");
    std::vector<std::string> sources;
    while (auto entry = queue->takeNext()) {
        sources.push_back(entry->station->source);
        queue->finish(*entry, true);
    }
    EXPECT_EQ(sources, std::vector<std::string>{"VK2xyz"});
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

// A writer adds (the journal written with the owner's lock released) while a sender takes,
// accepts and saves the position, often emptying the queue while an add is under way: the
// frames leave once and in order, and a new opening finds exactly those not yet accepted
// (no journal written to was removed as passed).
TEST(FrameQueueTest, AddingWhileSendingLosesNothingAndKeepsTheOrder) {
    TempDir dir;
    auto queue = Open(dir.path());
    std::mutex owner;
    constexpr int kBatches = 3'000;
    constexpr int kBatch = 10;  // 30,000 frames, several journals
    std::atomic<bool> written = false;
    std::thread writer([&] {
        for (int b = 0; b < kBatches; ++b) {
            std::unique_lock lock(owner);
            FrameQueue::Prepared prepared = queue->prepare(Frames(b * kBatch, kBatch), kHere);
            lock.unlock();
            const FrameQueue::Appended appended = queue->append(prepared);
            lock.lock();
            EXPECT_EQ(queue->commit(prepared, appended).added, std::size_t(kBatch));
        }
        written = true;
    });
    int next = 0;
    while (!written) {
        std::unique_lock lock(owner);
        while (auto entry = queue->takeNext()) {
            EXPECT_EQ(entry->frame, Frame(next));
            ++next;
            queue->finish(*entry, true);
        }
        const FrameQueue::PendingWrites pending = queue->takePending();
        lock.unlock();
        ASSERT_EQ(FrameQueue::writePending(pending), "");
    }
    writer.join();
    Save(*queue);
    const std::size_t waiting = queue->size();
    EXPECT_EQ(waiting, std::size_t(kBatches * kBatch - next));
    queue.reset();
    queue = Open(dir.path());
    EXPECT_EQ(Drain(*queue), Frames(next, static_cast<int>(waiting)));
}

}  // namespace
}  // namespace orsel
