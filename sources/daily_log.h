#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "config/time_services.h"
#include "core/reception_time.h"

namespace orsel {

// The outcome of logging one received frame.
struct [[nodiscard]] DailyLogResult {
    std::filesystem::path path;  // the daily log written to (or meant to be)
    std::string error;           // why the bytes are not (all) in the log; empty on success
    [[nodiscard]] bool ok() const { return error.empty(); }
};

// The daily log for a reception time text: folder / "yyyy-MM-dd_orsel.kss" (its first ten
// characters are the UTC date).
[[nodiscard]] std::filesystem::path DailyLogPath(const std::filesystem::path& folder,
                                                 std::string_view rxTime);

// True when `path` names (or links to) a daily log in `folder`: a file name of the form
// "yyyy-MM-dd_orsel.kss" there, whether or not it exists yet, or any other name (a hard
// link) of such a file, recognised by its device and inode.
[[nodiscard]] bool IsDailyLogPath(const std::filesystem::path& folder,
                                  const std::filesystem::path& path);

// The text timestamp record for a reception time: FEND, 0x09, the text, FEND.
[[nodiscard]] std::string TimestampRecord(std::string_view rxTime);

// The reception time of a frame received now, from one reading of the clock:
// "yyyy-MM-dd HH:nn:ss.fff UTC" and its instant.
[[nodiscard]] ReceptionTime ReceptionTimeNow(const Clock& clock);

// Appends the timestamp record of `rxTime` and then `bytes` exactly as given to the daily
// log of that time in `folder`. The file is opened for appending only (created when
// missing, never truncated), written and closed within the call. The result names the log
// in any case, and carries an error text when anything failed.
DailyLogResult AppendDailyLog(const std::filesystem::path& folder,
                              std::span<const std::uint8_t> bytes, const ReceptionTime& rxTime);

}  // namespace orsel
