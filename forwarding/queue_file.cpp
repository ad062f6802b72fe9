/*
 * File helpers for a queue folder: reading a whole file without blocking or throwing, setting a
 * file aside, replacing a file whole, writing a frame count as text, and locking the folder
 * against a second process. Failures come back as message text (or -1), with the errno text from
 * strerror.
 */
#include "forwarding/queue_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/app_paths.h"
#include "core/write_all.h"

namespace orsel {

std::string ReadQueueFile(const std::filesystem::path& path, std::string& bytes, bool* missing) {
    bytes.clear();
    if (missing) *missing = false;
    // O_NONBLOCK keeps a FIFO from hanging the open; O_NOCTTY keeps a terminal device from
    // becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Only ENOENT counts as missing; any other failure leaves it false.
        if (missing) *missing = errno == ENOENT;
        return std::strerror(errno);
    }
    struct stat info {};
    std::string error;
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
    } else {
        // st_size is only a first guess. The loop adds 64 KiB whenever the buffer fills and stops
        // at end of file, so a file that grows meanwhile is still read whole, and the final resize
        // trims the spare room. For an empty file: size 0, grown to 65,536, read returns 0,
        // trimmed back to 0.
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (error.empty()) {
            if (got == bytes.size()) bytes.resize(bytes.size() + 65'536);
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = std::strerror(errno);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    // After any error `bytes` is empty, never a partial read.
    if (!error.empty()) bytes.clear();
    return error;
}

std::string SetAside(const std::filesystem::path& path) {
    std::filesystem::path aside = path;
    aside += ".bad";
    std::error_code ec;
    // The error_code form of rename does not throw.
    std::filesystem::rename(path, aside, ec);
    return aside.filename().string();
}

std::string ReplaceQueueFile(const std::filesystem::path& path, const std::string& text,
                             int* failed) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // The temporary file sits beside `path`, so the rename stays on one file system and a reader
    // sees either the old text or the new one, whole. O_TRUNC discards a .tmp left by an earlier
    // failure.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (failed) *failed = errno;
        return "cannot write " + temporary.string() + ": " + std::strerror(errno);
    }
    const int failure = WriteAll(fd, text);
    ::close(fd);
    if (failure != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // The write's failure is preferred to the rename's errno; the temporary file is removed
        // either way.
        const int error = failure != 0 ? failure : errno;
        if (failed) *failed = error;
        ::unlink(temporary.c_str());
        return "cannot write " + path.string() + ": " + std::strerror(error);
    }
    return {};
}

std::string FramesText(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // A comma goes in every three digits, counting from the right: for 1234567 (7 digits) at 4 and
    // then at 1, giving "1,234,567". The loop stops at 0, so there is never a leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits + (n == 1 ? " frame" : " frames");
}

int LockQueueFolder(const std::filesystem::path& folder, std::string& error) {
    if (!EnsureFolder(folder, &error)) {
        error = "cannot make " + folder.string() + ": " + error;
        return -1;
    }
    // The folder itself is locked: removing a file cannot let a second process in.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + folder.string() + ": " + std::strerror(errno);
        return -1;
    }
    // LOCK_NB fails at once with EWOULDBLOCK instead of waiting. The flock lasts while the
    // returned descriptor stays open, so the caller keeps it for as long as it uses the folder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK
                    ? folder.string() + " is in use by another ORSEL program"
                    : "cannot lock " + folder.string() + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace orsel
