#include "sources/daily_log.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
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

    // Plain descriptor calls: a live station logs every frame with its own open, write and
    // close, and the stdio layer would add a stat, a seek and a buffer to each.
    const int fd = ::open(result.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    const std::string record = TimestampRecord(result.rxTime);
    iovec parts[2] = {{const_cast<char*>(record.data()), record.size()},
                      {const_cast<std::uint8_t*>(bytes.data()), bytes.size()}};
    const std::size_t total = record.size() + bytes.size();
    std::size_t written = 0;
    int writeErrno = 0;
    while (written < total) {
        const ssize_t n = ::writev(fd, parts, 2);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeErrno = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
        // A short write: go on after what was taken.
        auto consumed = static_cast<std::size_t>(n);
        for (iovec& part : parts) {
            const std::size_t take = std::min(consumed, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + take;
            part.iov_len -= take;
            consumed -= take;
        }
    }
    const int closeErrno = ::close(fd) == 0 ? 0 : errno;
    if (writeErrno != 0) {
        result.error = std::strerror(writeErrno);
    } else if (closeErrno != 0) {
        result.error = std::strerror(closeErrno);
    }
    return result;
}

}  // namespace orsel
