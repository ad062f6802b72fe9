#pragma once

#include <filesystem>
#include <string>

namespace orsel {

// A small settings file read whole: its bytes, or why it could not be read.
struct TextFile {
    std::string text;
    int error = 0;            // errno of the failure; 0 when read
    bool notRegular = false;  // a folder, a device, a FIFO: refused before reading
    [[nodiscard]] bool ok() const { return error == 0 && !notRegular; }
    // "Is a directory", "not a regular file", "Permission denied", "Input/output error".
    [[nodiscard]] std::string reason() const;
};

// Reads a regular file whole with plain system calls: nothing throws, a folder or a device
// is refused without being read, and a failing read is an error with its reason.
[[nodiscard]] TextFile ReadTextFile(const std::filesystem::path& path);

}  // namespace orsel
