#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orsel {

// Reads a whole file of a queue folder into `bytes`: opened without blocking (a FIFO cannot
// hang the start), only a regular file is read, and nothing throws. Empty when it was read,
// otherwise why not ("not a regular file", "Permission denied"…); ENOENT sets `missing`.
[[nodiscard]] std::string ReadQueueFile(const std::filesystem::path& path, std::string& bytes,
                                        bool* missing = nullptr);

// Renames `path` to "<path>.bad" so it is kept but no longer read; the new name's file name.
std::string SetAside(const std::filesystem::path& path);

// Replaces `path` whole with `text` through a temporary file and a rename (never edited in
// place); empty, or why it could not be (its errno in `failure`).
[[nodiscard]] std::string ReplaceQueueFile(const std::filesystem::path& path,
                                           const std::string& text, int* failure = nullptr);

// Makes the folder when missing, opens and locks it (flock, not waiting): one process at a
// time. Its descriptor, which holds the lock; -1 with `error` set when it cannot be.
[[nodiscard]] int LockQueueFolder(const std::filesystem::path& folder, std::string& error);

// "1 frame", "1,234 frames".
[[nodiscard]] std::string FramesText(std::uint64_t n);

}  // namespace orsel
