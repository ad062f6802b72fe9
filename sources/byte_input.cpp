#include "sources/byte_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orsel {

FileInput::FileInput(const std::filesystem::path& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        setError(std::strerror(errno));
        return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        setError(std::strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
        setError(std::strerror(EISDIR));
    } else if (!S_ISREG(st.st_mode)) {
        setError("Not a regular file");
    } else {
        m_size = static_cast<std::uint64_t>(st.st_size);
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return;
    }
    ::close(m_fd);
    m_fd = -1;
}

FileInput::~FileInput() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FileInput::readAt(std::uint64_t offset, std::span<char> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A file shortened while it is read ends early: an error, not silent zeros.
            setError(n == 0 ? "File shortened while reading" : std::strerror(errno));
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool MemoryInput::readAt(std::uint64_t offset, std::span<char> out) {
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset) {
        setError("Read past the end");
        return false;
    }
    std::memcpy(out.data(), m_bytes.data() + offset, out.size());
    return true;
}

}  // namespace orsel
