#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "forwarding/sync_target.h"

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
// files ("journal-N", records framed as in journal_format.h) and a file "position" that says
// how far delivery got. A journal is removed once delivery has passed it. A damaged record
// loses only itself (counted, said in damage()); an unreadable journal is set aside as
// "*.bad". The folder is locked: one process at a time.
//
// The disk is written outside the owner's lock: append() writes records to the journal (one
// writer at a time, under a lock of the writers' own), commit() then makes them wait (under
// the owner's lock, in the order they were appended); take() lets the oldest go. The syncing
// of what was appended and the new position are handed out by takePending() and done by
// writePending() with no lock held. add() and remove() do both steps, for a single thread.
class RecordQueue {
  public:
    [[nodiscard]] static std::unique_ptr<RecordQueue> open(
        const std::filesystem::path& folder, std::string& error,
        std::size_t capacity = kRecordQueueCapacity);
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // Records written to the journal, not yet waiting.
    struct [[nodiscard]] Appended {
        std::string error;  // why none of them was written; empty
        std::uint64_t journal = 0;
        std::vector<std::uint64_t> ends;  // each record's end in the journal
        bool newJournal = false;          // the first records of that journal
        std::shared_ptr<SyncTarget> file;
    };
    // Writer side: writes the records (not synced); touches nothing commit() or take() read.
    Appended append(std::span<const QueuedRecord> records);
    // Owner side: the appended records wait; how many of the oldest were dropped to stay
    // within the capacity.
    std::size_t commit(std::span<const QueuedRecord> records, const Appended& appended);

    struct [[nodiscard]] AddResult {
        std::string error;        // why none of them was queued; empty
        std::string syncError;    // queued, but the disk did not sync them
        std::size_t dropped = 0;  // oldest pushed out to stay within the capacity
    };
    // append(), commit() and a sync, for a single thread.
    AddResult add(std::span<const QueuedRecord> records);

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    // The oldest `count` records (fewer when fewer wait).
    [[nodiscard]] std::vector<QueuedRecord> front(std::size_t count) const;
    // The oldest `count` records leave (the position is saved by writePending()).
    void take(std::size_t count);
    // take() and writePending(); empty, or why the position could not be saved.
    [[nodiscard]] std::string remove(std::size_t count);

    // What is to be done on disk since the last call: journals to sync, the new position,
    // journals delivery has passed.
    struct Pending {
        std::vector<std::shared_ptr<SyncTarget>> unsynced;
        std::string position;  // the new text of "position"; empty when unchanged
        std::vector<std::filesystem::path> passed;
    };
    [[nodiscard]] Pending takePending();
    // Syncs, saves the position, removes what was passed: empty, or why the position could
    // not be saved. A failed sync is put in `syncError` (the records stay queued all the same).
    [[nodiscard]] std::string writePending(const Pending& pending,
                                           std::string* syncError = nullptr) const;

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

    std::filesystem::path m_folder;
    int m_folderFd;
    std::size_t m_capacity;
    std::uint64_t m_damaged = 0;
    std::vector<std::string> m_notes;
    // The owner's side.
    std::deque<Entry> m_entries;
    std::vector<std::uint64_t> m_journals;  // the journal files, oldest first
    std::vector<std::shared_ptr<SyncTarget>> m_unsynced;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_position;  // not yet saved
    // The writer's side.
    std::shared_ptr<SyncTarget> m_journal;  // the journal appended to, once opened
    std::uint64_t m_journalNumber = 0;
    std::uint64_t m_journalSize = 0;
};

// The body of a queued record in a journal, and back (nothing when it does not read).
[[nodiscard]] std::string RecordBody(const QueuedRecord& record);
[[nodiscard]] bool ReadRecordBody(std::string_view body, QueuedRecord& record);

}  // namespace orsel
