// The queue of records for a database or broker: what waits survives a new opening, what
// left stays gone, damage loses only itself, one process at a time, and its size on disk.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "forwarding/record_queue.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<QueuedRecord> Records(int first, int count) {
    std::vector<QueuedRecord> records;
    for (int i = first; i < first + count; ++i) {
        records.push_back({static_cast<std::uint64_t>(i), "a pass, 1.kss",
                           "2022-02-04 13:06:37.123 UTC", std::vector<std::uint8_t>(54, 0xC0)});
        records.back().fields[0] = static_cast<std::uint8_t>(i);
    }
    return records;
}

std::uint64_t Numbers(const RecordQueue& queue, std::size_t count, std::uint64_t* last = nullptr) {
    const auto front = queue.front(count);
    if (last && !front.empty()) *last = front.back().number;
    return front.empty() ? 0 : front.front().number;
}

TEST(RecordQueue, WhatWaitsSurvivesAndWhatLeftStaysGone) {
    TempDir dir;
    std::string error;
    {
        auto queue = RecordQueue::open(dir.path() / "q", error);
        ASSERT_TRUE(queue) << error;
        EXPECT_EQ(queue->add(Records(1, 10)).error, "");
        EXPECT_EQ(queue->add(Records(11, 5)).error, "");
        EXPECT_EQ(queue->remove(4), "");
        // A second process cannot use the folder meanwhile.
        std::string busy;
        EXPECT_FALSE(RecordQueue::open(dir.path() / "q", busy));
        EXPECT_NE(busy.find("in use"), std::string::npos) << busy;
    }
    auto queue = RecordQueue::open(dir.path() / "q", error);
    ASSERT_TRUE(queue) << error;
    ASSERT_EQ(queue->size(), 11u);
    EXPECT_EQ(queue->front(11), Records(5, 11));
    EXPECT_EQ(queue->remove(11), "");
    EXPECT_EQ(queue->add(Records(16, 1)).error, "");
    queue.reset();
    queue = RecordQueue::open(dir.path() / "q", error);
    ASSERT_EQ(queue->size(), 1u);
    EXPECT_EQ(Numbers(*queue, 1), 16u);
    // Delivered journals are gone.
    int journals = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "q"))
        journals += entry.path().filename().string().starts_with("journal-") ? 1 : 0;
    EXPECT_EQ(journals, 1);
}

TEST(RecordQueue, DamageLosesOnlyItselfAndATornTailNothing) {
    TempDir dir;
    std::string error;
    fs::path journal;
    {
        auto queue = RecordQueue::open(dir.path(), error);
        ASSERT_TRUE(queue) << error;
        EXPECT_EQ(queue->add(Records(1, 3)).error, "");
        journal = dir.path() / "journal-1";
    }
    {
        // A byte of the second record's body is changed; a torn record of zeros follows.
        std::fstream f(journal, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = fs::file_size(journal);
        f.seekp(static_cast<std::streamoff>(size / 3 + size / 6));
        f.put('\x55');
        f.seekp(0, std::ios::end);
        f.write(std::string(40, '\0').data(), 40);
    }
    auto queue = RecordQueue::open(dir.path(), error);
    ASSERT_TRUE(queue) << error;
    std::uint64_t last = 0;
    EXPECT_EQ(queue->size(), 2u);
    EXPECT_EQ(Numbers(*queue, 2, &last), 1u);
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(queue->damaged(), 1u);
    ASSERT_EQ(queue->notes().size(), 1u);
}

TEST(RecordQueue, TheOldestGoBeyondTheCapacityAndARecordTakesLittleRoom) {
    TempDir dir;
    std::string error;
    auto queue = RecordQueue::open(dir.path(), error, 100);
    ASSERT_TRUE(queue) << error;
    const auto added = queue->add(Records(1, 130));
    EXPECT_EQ(added.dropped, 30u);
    EXPECT_EQ(Numbers(*queue, 1), 31u);
    EXPECT_LE(fs::file_size(dir.path() / "journal-1") / 130, 256u);
}

// A writer appends (its lock alone) and commits while a sender takes and saves the
// position with no lock held: every record leaves once, in order, and a new opening finds
// none waiting, the journals passed gone.
TEST(RecordQueue, AppendingAndSendingAtOnceLoseNothingAndKeepTheOrder) {
    TempDir dir;
    std::string error;
    auto queue = RecordQueue::open(dir.path() / "q", error);
    ASSERT_TRUE(queue) << error;
    constexpr int kBatches = 400;
    constexpr int kBatch = 700;  // about 80 KB a batch: several journals
    std::mutex owner;
    std::atomic<bool> written = false;
    std::thread writer([&] {
        for (int b = 0; b < kBatches; ++b) {
            const auto records = Records(b * kBatch, kBatch);
            const RecordQueue::Appended appended = queue->append(records);
            ASSERT_EQ(appended.error, "");
            const std::lock_guard lock(owner);
            EXPECT_EQ(queue->commit(records, appended), 0u);
        }
        written = true;
    });
    std::uint64_t next = 0;
    while (next < std::uint64_t(kBatches) * kBatch) {
        std::unique_lock lock(owner);
        const auto front = queue->front(1'000);
        if (front.empty() && written) break;  // the writer failed: said above
        for (const QueuedRecord& record : front) EXPECT_EQ(record.number, next++);
        queue->take(front.size());
        const RecordQueue::Pending pending = queue->takePending();
        lock.unlock();
        ASSERT_EQ(queue->writePending(pending), "");
    }
    writer.join();
    EXPECT_EQ(next, std::uint64_t(kBatches) * kBatch);
    queue.reset();
    queue = RecordQueue::open(dir.path() / "q", error);
    ASSERT_TRUE(queue) << error;
    EXPECT_EQ(queue->size(), 0u);
    std::size_t journals = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "q"))
        journals += entry.path().filename().string().starts_with("journal-");
    EXPECT_LE(journals, 1u);
}

}  // namespace
}  // namespace orsel
