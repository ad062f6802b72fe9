#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_file.h"
#include "sources/load_observer.h"

namespace orsel {

// Which records an archive gives: reception times in [from, to) (every time when neither is
// set; with either, receptions without a time are left out), and one station's receptions
// or every frame once.
struct ArchiveQuery {
    std::optional<UtcMillis> from;
    std::optional<UtcMillis> to;
    std::optional<std::string> station;
};

// Gives the archive's records to the observer as a file reader does, in reception-time order
// (those without a time last, in the order they were archived). Without a station each frame
// comes once, with its first reception; with one, each of that station's receptions.
// `station` (when set) hears the station of the record that follows whenever it changes.
[[nodiscard]] ReadResult ReadArchive(ArchiveFile& file, const ArchiveQuery& query,
                                     LoadObserver& observer,
                                     const std::function<void(std::string_view)>& station = {});

// How many records the read of the whole archive (the same station, no range) gives before
// query.from: the number of the read's first record is one more, as a log's records keep
// their numbers in the sequence read when a range leaves some out. Nothing on failure.
[[nodiscard]] std::optional<std::int64_t> ArchiveRecordsBefore(ArchiveFile& file,
                                                               const ArchiveQuery& query,
                                                               std::string& error);

// The stations the archive has receptions of, sorted.
[[nodiscard]] std::vector<std::string> ArchiveStations(ArchiveFile& file, std::string& error);

// The first and the last time a frame of the archive was first received: the span of the
// records a read of everything gives (none for an archive without a timed reception).
struct ArchiveTimes {
    UtcMillis first = 0;
    UtcMillis last = 0;
};
[[nodiscard]] std::optional<ArchiveTimes> ArchiveTimeSpan(ArchiveFile& file, std::string& error);

// Adds every reception of `from` (another archive, read-only) to the writer's archive with
// its station, source and time, in transactions of `batch` receptions; the frames' values are
// decoded again from their bytes. A reception that cannot be merged is skipped and counted:
// its frame missing, its origin (station and source) missing, its bytes no frame of 61 bytes,
// or its time outside the reception times (IsReceptionInstant). On failure `error` says why
// and `theirs` whether the fault lay in `from` (this archive is then as usable as before).
struct MergeOutcome {
    bool ok = true;
    bool theirs = false;
    std::int64_t skipped = 0;   // bytes that are no frame of 61 bytes
    std::int64_t noFrame = 0;   // the frame it names is missing
    std::int64_t noOrigin = 0;  // the station and source it names are missing
    std::int64_t badTime = 0;   // a time no reception time text can give
    std::string error;
};
[[nodiscard]] MergeOutcome MergeArchive(ArchiveFile& from, class ArchiveWriter& into,
                                        std::int64_t batch);

}  // namespace orsel
