#pragma once

#include <span>
#include <string_view>

namespace orsel {

// Writes every byte of `parts`, one after another, to the descriptor with one gathering
// write per attempt, going on after short writes and interruptions. Returns 0 when all was
// written, otherwise the errno of the failure (EIO when the descriptor took nothing).
[[nodiscard]] int WriteAll(int fd, std::span<const std::string_view> parts);
[[nodiscard]] inline int WriteAll(int fd, std::string_view bytes) {
    return WriteAll(fd, std::span<const std::string_view>(&bytes, 1));
}

}  // namespace orsel
