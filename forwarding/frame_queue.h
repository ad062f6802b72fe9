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

#include "forwarding/sids_form.h"

namespace orsel {

// The most frames a queue holds; beyond that the oldest are dropped.
inline constexpr std::size_t kQueueCapacity = 100'000;

// Frames waiting to be shared, in a folder of their own, oldest first. Each batch of added
// frames is one file, written under a temporary name, synced and renamed into place (and the
// folder synced) before add() returns, so a frame is on disk before anyone can post it. A
// file named "cursor" says how far delivery got; it is replaced (never edited) after every
// frame, so a process killed at any moment leaves at worst one frame to be sent again. A
// batch file is removed once delivery has passed its last frame. A lock file keeps a second
// process off the same folder. Not thread-safe: the owner serialises the calls.
class FrameQueue {
  public:
    struct Entry {
        std::uint64_t sequence = 0;
        SharedFrame frame;
    };
    struct [[nodiscard]] AddResult {
        std::string error;        // why the frames are not queued; empty when they are
        std::size_t dropped = 0;  // oldest frames pushed out to stay within the capacity
    };

    // Opens (creating it when missing) and locks the folder; nothing with `error` set when it
    // cannot be made, read or locked. Leftovers of an interrupted add are removed.
    [[nodiscard]] static std::unique_ptr<FrameQueue> open(const std::filesystem::path& folder,
                                                          std::string& error,
                                                          std::size_t capacity = kQueueCapacity);
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    AddResult add(std::span<const SharedFrame> frames);
    // The oldest waiting frame. A batch file that cannot be read is renamed to "*.bad", kept
    // for inspection and said in `note`, and the next one is tried.
    [[nodiscard]] std::optional<Entry> front(std::string* note = nullptr);
    // Done with frame `sequence` (delivered or refused): it leaves the queue, if it is still
    // the oldest.
    void pop(std::uint64_t sequence);
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }

  private:
    struct Batch {
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        [[nodiscard]] std::uint64_t end() const { return first + count; }
    };

    FrameQueue(std::filesystem::path folder, int lockFd, std::size_t capacity);
    [[nodiscard]] std::filesystem::path batchPath(const Batch& batch) const;
    // Moves the cursor to `to`, removing the batch files it has passed.
    void advance(std::uint64_t to);
    void writeCursor();
    // Drops the oldest frames beyond `keep`; how many.
    std::size_t trimTo(std::size_t keep);
    bool loadFront(std::string* note);

    std::filesystem::path m_folder;
    int m_lockFd;
    std::size_t m_capacity;
    std::deque<Batch> m_batches;
    std::uint64_t m_cursor = 0;        // the sequence number of the oldest waiting frame
    std::uint64_t m_next = 0;          // the sequence number the next added frame gets
    std::vector<SharedFrame> m_front;  // the frames of m_batches.front(), once read
};

}  // namespace orsel
