/*
 * Reads a small file whole with raw descriptor calls, recording an errno or a not-regular flag
 * instead of throwing; reason() turns either one into a message.
 */
#include "core/read_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orsel {

std::string TextFile::reason() const {
    if (error != 0) return std::strerror(error);
    if (notRegular) return "not a regular file";
    return {};
}

TextFile ReadTextFile(const std::filesystem::path& path) {
    TextFile file;
    // O_NONBLOCK: a FIFO is refused at once instead of waiting for its writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        // A directory gets its own errno, so reason() reports it through strerror rather than as
        // merely not regular.
        file.error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        file.notRegular = true;
    } else {
        char block[8192];
        for (;;) {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n > 0) {
                file.text.append(block, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                file.error = errno;
                file.text.clear();
                break;
            }
        }
    }
    ::close(fd);
    return file;
}

}  // namespace orsel
