/*
 * Writes each received frame to a per-day KISS log in a folder, named from the date at the start
 * of its reception time text, preceded by a timestamp record, with one open, write and close per
 * call. IsDailyLogPath recognises such a log by its canonical folder and name pattern, or else by
 * device and inode among the folder's logs. ReceptionTimeNow yields the text and millisecond
 * instant that AppendDailyLog and TimestampRecord take.
 */
#include "sources/daily_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/write_all.h"
#include "sources/kiss_framing.h"

namespace orsel {

std::filesystem::path DailyLogPath(const std::filesystem::path& folder, std::string_view rxTime) {
    // "2024-03-10 13:45:07.250 UTC" gives "2024-03-10_orsel.kss"; a shorter text gives a shorter
    // name.
    return folder / (std::string(rxTime.substr(0, 10)) + "_orsel.kss");
}

namespace {

// "yyyy-MM-dd_orsel.kss" with digits where the date goes.
bool IsDailyLogName(const std::string& name) {
    // Each 'd' needs a digit and every other character must match exactly; "2024-3-10_orsel.kss"
    // fails on length alone.
    constexpr std::string_view kPattern = "dddd-dd-dd_orsel.kss";
    if (name.size() != kPattern.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : name[i] != kPattern[i]) return false;
    }
    return true;
}

}  // namespace

bool IsDailyLogPath(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::error_code ec;
    // weakly_canonical resolves links and ".." in the parts that exist, so a log not yet created
    // still compares by folder and name.
    const auto file = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    const auto logs = std::filesystem::weakly_canonical(folder, ec);
    if (!ec && file.parent_path() == logs && IsDailyLogName(file.filename().string())) return true;
    // Another name of a daily log (a hard or symbolic link) is the same file.
    struct stat given {};
    // stat follows symbolic links; a path that cannot be statted matches no log.
    if (::stat(path.c_str(), &given) != 0) return false;
    // With the error code, an unreadable folder yields no entries and so false.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        struct stat log {};
        if (IsDailyLogName(entry.path().filename().string()) &&
            ::stat(entry.path().c_str(), &log) == 0 && log.st_dev == given.st_dev &&
            log.st_ino == given.st_ino) {
            return true;
        }
    }
    return false;
}

std::string TimestampRecord(std::string_view rxTime) {
    std::string record;
    // Two FEND bytes and the command byte around the text.
    record.reserve(rxTime.size() + 3);
    record.push_back(static_cast<char>(kFend));
    record.push_back(static_cast<char>(kTimestampCommand));
    record.append(rxTime);
    record.push_back(static_cast<char>(kFend));
    return record;
}

ReceptionTime ReceptionTimeNow(const Clock& clock) {
    const auto now = clock.now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Text and milliseconds come from the same reading of the clock, so they always agree.
    return {RxTimestampText(now) + " UTC", static_cast<UtcMillis>(ms)};
}

DailyLogResult AppendDailyLog(const std::filesystem::path& folder,
                              std::span<const std::uint8_t> bytes, const ReceptionTime& rxTime) {
    DailyLogResult result;
    result.path = DailyLogPath(folder, rxTime.text);

    // Plain descriptor calls: a live station logs every frame with its own open, write and
    // close, and the stdio layer would add a stat, a seek and a buffer to each.
    const int fd = ::open(result.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    const std::string record = TimestampRecord(rxTime.text);
    // Both parts go through one WriteAll so that the timestamp record always comes before the
    // frame bytes.
    const std::string_view parts[2] = {record,
                                       {reinterpret_cast<const char*>(bytes.data()), bytes.size()}};
    const int writeErrno = WriteAll(fd, parts);
    // close runs even after a failed write; the write error takes precedence in the result.
    const int closeErrno = ::close(fd) == 0 ? 0 : errno;
    if (writeErrno != 0) {
        result.error = std::strerror(writeErrno);
    } else if (closeErrno != 0) {
        result.error = std::strerror(closeErrno);
    }
    return result;
}

}  // namespace orsel
