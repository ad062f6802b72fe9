#pragma once

#include <filesystem>
#include <vector>

namespace orsel {

// Files handed over as one selection (the window's command line, files dropped on it), by
// the reader that loads them, each list in load order (SortForLoading). The KISS files load
// first, then the SatNOGS exports.
struct ReaderSelection {
    std::vector<std::filesystem::path> kissLogs;
    std::vector<std::filesystem::path> satnogsExports;
    [[nodiscard]] bool empty() const { return kissLogs.empty() && satnogsExports.empty(); }
};

// True for a file name ending ".csv" in any case: a SatNOGS export; any other file is read
// as a KISS log.
[[nodiscard]] bool IsSatnogsExportName(const std::filesystem::path& file);

[[nodiscard]] ReaderSelection SplitByReader(const std::vector<std::filesystem::path>& files);

}  // namespace orsel
