#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "forwarding/forwarded_frames.h"
#include "forwarding/sids_form.h"
#include "forwarding/sync_target.h"

namespace orsel {

// The most frames a queue holds; beyond that the oldest are dropped.
inline constexpr std::size_t kQueueCapacity = 100'000;

// Frames waiting to be shared, in a folder of their own, oldest first, each with the station
// it was received by. Frames are appended to journal files ("journal-N") of records, each
// with its length and a checksum, so a torn tail or a damaged record loses only itself; a
// batch is written whole or not at all. Appending does not sync: takeUnsynced() hands the
// written files to whoever syncs them. A file named "position" says how far delivery got; it
// is replaced (never edited) after every frame, so a process killed at any moment leaves at
// worst one frame to be sent again. A journal is removed once delivery has passed it. A
// frame already queued here before (same reception time and bytes) is not queued again.
// Batch files of the earlier format ("<first>_<count>.frames" with "cursor") are taken over
// with the current station. A lock file keeps a second process off the folder. Not
// thread-safe: the owner serialises the calls.
class FrameQueue {
  public:
    struct Entry {
        std::uint64_t sequence = 0;
        std::shared_ptr<const SidsStation> station;
        SharedFrame frame;
    };
    struct [[nodiscard]] AddResult {
        std::string error;        // why the frames are not queued; empty when they are
        std::size_t added = 0;    // frames queued
        std::size_t skipped = 0;  // frames queued or delivered before: not queued again
        std::size_t dropped = 0;  // oldest frames pushed out to stay within the capacity
    };

    // Opens (creating it when missing) and locks the folder; nothing with `error` set when it
    // cannot be made, read or locked. `current` is the station of frames queued in the
    // earlier format. What was found damaged is in damage().
    [[nodiscard]] static std::unique_ptr<FrameQueue> open(const std::filesystem::path& folder,
                                                          const SidsStation& current,
                                                          std::string& error,
                                                          std::size_t capacity = kQueueCapacity);
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Queues the frames as received by `station`.
    AddResult add(std::span<const SharedFrame> frames, const SidsStation& station);
    // The oldest waiting frame.
    [[nodiscard]] std::optional<Entry> front() const;
    // Done with frame `sequence` (delivered or refused): it leaves the queue, if it is still
    // the oldest.
    void pop(std::uint64_t sequence);
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }

    // Frames lost to damage found at opening, and what was said about it.
    struct Damage {
        std::uint64_t frames = 0;
        std::vector<std::string> notes;
    };
    [[nodiscard]] const Damage& damage() const { return m_damage; }

    // The files written since the last call; syncing them makes the added frames durable.
    [[nodiscard]] std::vector<std::shared_ptr<SyncTarget>> takeUnsynced();

  private:
    struct Queued {
        std::uint64_t sequence = 0;
        std::uint64_t journal = 0;  // the journal that holds it
        std::uint64_t end = 0;      // the offset just past its record
        std::shared_ptr<const SidsStation> station;
        SharedFrame frame;
    };

    FrameQueue(std::filesystem::path folder, int lockFd, std::size_t capacity);
    void load(const SidsStation& current);
    void readJournal(std::uint64_t number, std::uint64_t from, const SidsStation& current);
    struct OldBatch {
        std::filesystem::path path;
        bool damaged = false;
    };
    // The waiting frames of batch files of the earlier format, oldest first.
    [[nodiscard]] std::vector<SharedFrame> takeOldBatches(std::vector<OldBatch>& batches);
    [[nodiscard]] std::filesystem::path journalPath(std::uint64_t number) const;
    [[nodiscard]] bool openJournal(std::string& error);
    void markUnsynced(const std::shared_ptr<SyncTarget>& target);
    // Delivery has reached the front entry (or the end): the position is written and the
    // journals passed are removed.
    void advanced(std::uint64_t journal, std::uint64_t offset);

    std::filesystem::path m_folder;
    int m_lockFd;
    std::size_t m_capacity;
    std::deque<Queued> m_entries;
    std::uint64_t m_nextSequence = 0;
    std::vector<std::uint64_t> m_journals;  // the numbers of the journal files, oldest first
    std::shared_ptr<SyncTarget> m_journal;  // the journal being appended to, once made
    std::uint64_t m_journalNumber = 0;
    std::uint64_t m_journalSize = 0;
    std::optional<SidsStation> m_journalStation;  // the station last written to it
    std::shared_ptr<const SidsStation> m_lastStation;
    std::shared_ptr<SyncTarget> m_folderSync;
    std::vector<std::shared_ptr<SyncTarget>> m_unsynced;
    ForwardedFrames m_forwarded;
    Damage m_damage;
};

}  // namespace orsel
