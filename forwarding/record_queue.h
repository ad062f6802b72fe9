#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orsel {

// A record waiting to be pushed: what its line is made from when it is sent (the field bytes, its
// reception time text, its number and source), about 130 bytes on disk where its InfluxDB
// line would take 600.
struct QueuedRecord {
    std::uint64_t number = 0;
    std::string source;
    std::string rxTime;
    std::vector<std::uint8_t> fields;  // the field bytes (frame positions 8 to 61)

    bool operator==(const QueuedRecord&) const = default;
};

// The most records a record queue holds; beyond that the oldest are dropped.
inline constexpr std::size_t kRecordQueueCapacity = 1'000'000;

// Records waiting for a database or broker, oldest first, in a folder of their own: journal
// files ("journal-N", records framed as in journal_format.h) appended to and synced before
// add() returns, and a file "position" that says how far delivery got. A journal is removed
// once delivery has passed it. A damaged record loses only itself (counted, said in
// damage()); an unreadable journal is set aside as "*.bad". The folder is locked: one
// process at a time. Not thread-safe.
class RecordQueue {
  public:
    [[nodiscard]] static std::unique_ptr<RecordQueue> open(
        const std::filesystem::path& folder, std::string& error,
        std::size_t capacity = kRecordQueueCapacity);
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    struct [[nodiscard]] AddResult {
        std::string error;        // why none of them was queued (written and synced); empty
        std::size_t dropped = 0;  // oldest pushed out to stay within the capacity
    };
    AddResult add(std::span<const QueuedRecord> records);

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    // The oldest `count` records (fewer when fewer wait).
    [[nodiscard]] std::vector<QueuedRecord> front(std::size_t count) const;
    // The oldest `count` records leave; empty, or why the position could not be saved.
    [[nodiscard]] std::string remove(std::size_t count);

    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
    // Records lost to damage found at opening, and what was said of it.
    [[nodiscard]] std::uint64_t damaged() const { return m_damaged; }
    [[nodiscard]] const std::vector<std::string>& notes() const { return m_notes; }

  private:
    struct Entry {
        std::uint64_t journal = 0;
        std::uint64_t end = 0;  // the offset just past its record
        QueuedRecord record;
    };
    RecordQueue(std::filesystem::path folder, int folderFd, std::size_t capacity);
    void load();
    void readJournal(std::uint64_t number, std::uint64_t from);
    [[nodiscard]] std::filesystem::path journalPath(std::uint64_t number) const;
    [[nodiscard]] std::string savePosition(std::uint64_t journal, std::uint64_t offset);

    std::filesystem::path m_folder;
    int m_folderFd;
    std::size_t m_capacity;
    std::deque<Entry> m_entries;
    std::vector<std::uint64_t> m_journals;  // the journal files, oldest first
    int m_journalFd = -1;                   // the journal appended to, once opened
    std::uint64_t m_journalNumber = 0;
    std::uint64_t m_journalSize = 0;
    std::uint64_t m_damaged = 0;
    std::vector<std::string> m_notes;
};

// The body of a queued record in a journal, and back (nothing when it does not read).
[[nodiscard]] std::string RecordBody(const QueuedRecord& record);
[[nodiscard]] bool ReadRecordBody(std::string_view body, QueuedRecord& record);

}  // namespace orsel
