#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sources/load_observer.h"

namespace orsel {

// Loads one KISS log. Timestamp records set currentRxTime (which carries over from the
// previous file and keeps its last value); every data frame becomes a console line, and
// every data frame of 61 payload bytes goes to observer.telemetryFrame. Reads in blocks,
// so memory stays flat for any file size. Never modifies the file.
ReadResult ReadKissLog(const std::filesystem::path& path, std::string& currentRxTime,
                       LoadObserver& observer);

// Loads one SatNOGS telemetry export (lines of time, separator, hex, optional "|" fields),
// walking the de-duplicated lines from the last to the first. Never modifies the file.
ReadResult ReadSatnogsCsv(const std::filesystem::path& path, std::string& currentRxTime,
                          LoadObserver& observer);

// The lines kept from `lines` when each line equal to the one kept just before it is
// dropped; `progress` (when set) gets the index of each line examined.
[[nodiscard]] std::vector<std::string_view> RemoveConsecutiveDuplicates(
    const std::vector<std::string_view>& lines, LoadObserver* progress = nullptr);

// Input files in load order: full paths sorted ascending without regard to case.
[[nodiscard]] std::vector<std::filesystem::path> SortForLoading(
    std::vector<std::filesystem::path> paths);

}  // namespace orsel
