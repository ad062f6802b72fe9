#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_file.h"

namespace orsel {

// Whether an open archive is sound, and what is wrong where it is not: SQLite's integrity
// check (every page, record and index, the indexes matched to their tables; its first lines),
// receptions naming a frame or an origin the archive lacks, reception times outside the
// years 0000 to 9999 (IsReceptionInstant), and frames whose bytes are no frame of 61 bytes.
// What a reader or a merge would skip is named here as a fault of the archive.
struct ArchiveCheck {
    std::vector<std::string> faults;  // none when the archive is sound
    std::int64_t frames = 0;
    std::int64_t receptions = 0;
};
[[nodiscard]] ArchiveCheck CheckArchive(ArchiveFile& file);

}  // namespace orsel
