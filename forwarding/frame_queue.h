#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "forwarding/forwarded_frames.h"
#include "forwarding/sids_form.h"
#include "forwarding/sync_target.h"

namespace orsel {

// The most frames a queue holds; beyond that the oldest are dropped.
inline constexpr std::size_t kQueueCapacity = 100'000;

// Frames waiting to be shared, in a folder of their own, oldest first, each with the station
// it was received by. Frames are appended to journal files ("journal-N", see
// journal_format.h), so a torn tail or a damaged record loses only itself; a batch is written
// whole or not at all. Appending does not sync: takeUnsynced() hands the written files to
// whoever syncs them. A file named "position" says how far delivery got and how many frames
// wait; the frames a server accepted are remembered in "forwarded". Both are written by
// whoever calls writePending(), outside its own locks. A journal is removed once delivery has
// passed it. A frame waiting here, or accepted before, is not queued again. What cannot be
// read is set aside as "*.bad" (said, counted in frames) and tried again at the next opening.
// The folder itself is locked: one process at a time. Not thread-safe: the owner serialises
// the calls (writePending() and append() apart).
class FrameQueue {
  public:
    struct Entry {
        std::uint64_t sequence = 0;
        std::shared_ptr<const SidsStation> station;
        SharedFrame frame;
    };
    struct [[nodiscard]] AddResult {
        std::string error;           // why the frames are not queued; empty when they are
        std::size_t added = 0;       // frames queued
        std::size_t forwarded = 0;   // frames a server accepted before: not queued again
        std::size_t waiting = 0;     // frames waiting here already: not queued again
        std::size_t dropped = 0;     // oldest frames pushed out to stay within the capacity
        std::size_t outOfRange = 0;  // frames whose reception time a server cannot take
    };
    // Files to write after a change: the position and the record of forwarded frames.
    struct PendingWrites {
        std::filesystem::path folder;
        std::string position;   // the new text of "position"; empty when unchanged
        std::string forwarded;  // records to append to `forwardedFile`
        std::shared_ptr<SyncTarget> forwardedFile;
        std::vector<std::filesystem::path> passed;  // journals delivery has passed
    };

    // Opens (creating it when missing) and locks the folder; nothing with `error` set when it
    // cannot be made or locked. What was found damaged is in damage().
    [[nodiscard]] static std::unique_ptr<FrameQueue> open(const std::filesystem::path& folder,
                                                          std::string& error,
                                                          std::size_t capacity = kQueueCapacity);
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Queues the frames as received by `station`: prepare(), append() and commit() at once.
    AddResult add(std::span<const SharedFrame> frames, const SidsStation& station);

    // Adding in three steps, so that the journal is written with the owner's lock released:
    // prepare() (owner's lock) picks the frames to queue, append() (no lock of the owner;
    // one writer at a time, from prepare() to commit()) writes them, commit() (owner's lock)
    // makes them wait. Between prepare() and commit() the journal being written is left alone.
    struct Prepared {
        AddResult result;  // what was counted out
        std::vector<SharedFrame> frames;
        std::vector<std::uint64_t> keys;
        SidsStation station;
    };
    struct Appended {
        std::string error;  // none of them was written
        std::uint64_t journal = 0;
        std::uint64_t start = 0;          // where the first record's bytes begin
        std::vector<std::uint64_t> ends;  // each frame's end, from `start`
        bool newJournal = false;          // the journal's first records
        bool newStation = false;          // a station record went before them
        std::shared_ptr<SyncTarget> file;
    };
    [[nodiscard]] Prepared prepare(std::span<const SharedFrame> frames, const SidsStation& station);
    [[nodiscard]] Appended append(const Prepared& prepared);
    AddResult commit(Prepared& prepared, const Appended& appended);
    // The oldest frame not being posted; it is being posted until finish() or putBack().
    [[nodiscard]] std::optional<Entry> takeNext();
    // Its post failed and is tried again: it is the next taken (with any older ones).
    void putBack(std::uint64_t sequence);
    // Done with a frame (accepted, or refused for itself): it leaves the queue once every
    // older frame has; an accepted one is remembered as forwarded.
    void finish(const Entry& entry, bool accepted);
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }

    // Frames lost to damage found at opening, and what was said about it.
    struct Damage {
        std::uint64_t frames = 0;
        std::vector<std::string> notes;
    };
    [[nodiscard]] const Damage& damage() const { return m_damage; }

    // The writes due since the last call; writePending() does them (empty, or why the
    // position could not be saved; `noRoom` when only for want of room on the disk, and the
    // journals passed are removed all the same to make room).
    [[nodiscard]] PendingWrites takePending();
    [[nodiscard]] static std::string writePending(const PendingWrites& pending,
                                                  bool* noRoom = nullptr);
    // The position taken last was not saved: the next takePending() gives it again.
    void positionUnsaved() { m_positionChanged = true; }

    // The files written since the last call; syncing them makes the added frames durable.
    [[nodiscard]] std::vector<std::shared_ptr<SyncTarget>> takeUnsynced();

  private:
    enum class State { Waiting, Posting, Done };
    struct Queued {
        std::uint64_t sequence = 0;
        std::uint64_t journal = 0;  // the journal that holds it
        std::uint64_t end = 0;      // the offset just past its record
        std::uint64_t key = 0;      // ForwardedFrames::keyOf
        State state = State::Waiting;
        std::shared_ptr<const SidsStation> station;
        SharedFrame frame;
    };
    struct Position {
        std::uint64_t journal = 0;
        std::uint64_t offset = 0;
        std::optional<std::uint64_t> waiting;  // frames waiting then, when written
    };
    struct JournalFile {
        std::uint64_t number = 0;
        bool restored = false;  // read again after it was set aside
    };

    FrameQueue(std::filesystem::path folder, int folderFd, std::size_t capacity);
    void load();
    [[nodiscard]] std::optional<Position> readPosition();
    [[nodiscard]] std::vector<JournalFile> listJournals();
    void restore(const std::filesystem::path& bad, std::uint64_t number,
                 std::vector<JournalFile>& journals);
    // The frames waiting in journal `number` from offset `from`; how many frames it held
    // (queued, accepted before, or lost).
    std::uint64_t readJournal(std::uint64_t number, std::uint64_t from);
    std::uint64_t setAside(std::uint64_t number, const std::string& why);
    void cutTail(const std::filesystem::path& path, std::uint64_t end, std::size_t records);
    void queueRead(std::uint64_t number, std::uint64_t end,
                   const std::shared_ptr<const SidsStation>& station, SharedFrame&& frame);
    void lost(std::uint64_t frames, std::string note);
    [[nodiscard]] std::filesystem::path journalPath(std::uint64_t number) const;
    [[nodiscard]] bool openJournal(std::string& error);
    [[nodiscard]] bool write(const std::string& bytes, std::string& error);
    void markUnsynced(const std::shared_ptr<SyncTarget>& target);
    [[nodiscard]] std::vector<const SharedFrame*> freshFrames(
        std::span<const SharedFrame> frames, AddResult& result,
        std::vector<std::uint64_t>& keys) const;
    void dropOldest(std::size_t count);
    // The finished frames at the front leave; the position follows them.
    void advance();

    std::filesystem::path m_folder;
    std::size_t m_capacity;
    std::deque<Queued> m_entries;
    std::unordered_set<std::uint64_t> m_waitingKeys;
    std::uint64_t m_nextSequence = 0;
    std::vector<std::uint64_t> m_journals;  // the numbers of the journal files, oldest first
    // The writer's side: touched by append() while an add is under way (m_appending), by
    // the owner's side only while none is.
    std::shared_ptr<SyncTarget> m_journal;  // the journal being appended to, once made
    std::uint64_t m_journalNumber = 0;
    std::uint64_t m_journalSize = 0;
    bool m_journalAnnounced = false;              // committed to once: in m_journals
    std::optional<SidsStation> m_journalStation;  // the station last written to it
    std::size_t m_appending = 0;                  // adds between prepare() and commit()
    std::uint64_t m_committedJournal = 0;         // the journal last committed to
    std::shared_ptr<const SidsStation> m_lastStation;
    std::shared_ptr<SyncTarget> m_folderSync;  // also holds the folder's lock
    std::vector<std::shared_ptr<SyncTarget>> m_unsynced;
    Position m_position;
    PendingWrites m_pending;
    bool m_positionChanged = false;
    ForwardedFrames m_forwarded;
    Damage m_damage;
};

}  // namespace orsel
