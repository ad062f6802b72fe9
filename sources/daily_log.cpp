#include "sources/daily_log.h"

#include <cerrno>
#include <cstring>

#include "sources/kiss_framing.h"

namespace orsel {

std::filesystem::path DailyLogPath(const std::filesystem::path& folder, std::string_view rxTime) {
    return folder / (std::string(rxTime.substr(0, 10)) + "_orsel.kss");
}

std::string TimestampRecord(std::string_view rxTime) {
    std::string record;
    record.reserve(rxTime.size() + 3);
    record.push_back(static_cast<char>(kFend));
    record.push_back(static_cast<char>(kTimestampCommand));
    record.append(rxTime);
    record.push_back(static_cast<char>(kFend));
    return record;
}

bool WriteTimestampRecord(std::FILE* log, std::string_view rxTime) {
    const std::string record = TimestampRecord(rxTime);
    return std::fwrite(record.data(), 1, record.size(), log) == record.size();
}

DailyLogResult AppendDailyLog(const std::filesystem::path& folder,
                              std::span<const std::uint8_t> bytes, const Clock& clock) {
    DailyLogResult result;
    result.rxTime = RxTimestampText(clock) + " UTC";
    result.path = DailyLogPath(folder, result.rxTime);

    std::FILE* log = std::fopen(result.path.c_str(), "ab");
    if (log == nullptr) {
        result.error = std::strerror(errno);
        return result;
    }
    errno = 0;
    bool written = WriteTimestampRecord(log, result.rxTime);
    if (written && !bytes.empty()) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), log) == bytes.size();
    }
    const int writeErrno = errno;
    const bool closed = std::fclose(log) == 0;
    if (!written) {
        result.error = std::strerror(writeErrno != 0 ? writeErrno : EIO);
    } else if (!closed) {
        result.error = std::strerror(errno);
    }
    return result;
}

}  // namespace orsel
