#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "forwarding/sids_form.h"
#include "forwarding/sync_target.h"

namespace orsel {

// How long and how many frames a queue remembers having taken: a frame is remembered while
// it is among the newest kRememberedFrames or within kRememberedMillis of the newest.
inline constexpr std::size_t kRememberedFrames = 1'000'000;
inline constexpr std::int64_t kRememberedMillis = 30LL * 24 * 3600 * 1000;

// The frames a server accepted from a queue, by reception time and bytes, kept in a file of 16-byte
// records (a 64-bit key and the reception time) that is appended to and compacted when opened. A
// torn last record is forgotten.
class ForwardedFrames {
  public:
    [[nodiscard]] static std::uint64_t keyOf(const SharedFrame& frame);

    // Reads the file (creating it when missing); false with `error` when it cannot be used.
    // One that cannot be read is set aside as "<file>.bad", said in `note`, and a new one
    // begun.
    [[nodiscard]] bool open(const std::filesystem::path& file, std::string& error,
                            std::string& note);
    [[nodiscard]] bool contains(std::uint64_t key) const;
    // Remembers frames just accepted (their keys and reception times); the bytes to append
    // to file(), written by the caller outside its locks.
    [[nodiscard]] std::string remember(std::span<const std::uint64_t> keys,
                                       std::span<const std::int64_t> rxMillis);
    [[nodiscard]] const std::shared_ptr<SyncTarget>& file() const { return m_file; }
    [[nodiscard]] std::size_t size() const { return m_sorted.size() + m_recent.size(); }

  private:
    void merge();

    std::filesystem::path m_path;
    std::shared_ptr<SyncTarget> m_file;
    std::vector<std::uint64_t> m_sorted;         // the keys read, sorted
    std::unordered_set<std::uint64_t> m_recent;  // keys remembered since, merged when many
};

}  // namespace orsel
