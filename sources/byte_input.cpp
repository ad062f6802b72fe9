#include "sources/byte_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/write_all.h"

namespace orsel {

namespace {
// A file that says it is empty is read once to be sure: a file of the system (under /proc,
// say) says so too and then fails or gives bytes, which would otherwise pass for an empty log.
const char* EmptyFileFault(int fd) {
    char byte = 0;
    ssize_t n = 0;
    do {
        n = ::pread(fd, &byte, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::strerror(errno);
    return n > 0 ? "Its size is not known (not a file on disk)" : nullptr;
}
}  // namespace

FileInput::FileInput(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before it could be refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(std::strerror(errno));
        return;
    }
    adopt(fd);
}

FileInput::FileInput(int fd) {
    adopt(fd);
}

void FileInput::adopt(int fd) {
    m_fd = fd;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        setError(std::strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
        setError(std::strerror(EISDIR));
    } else if (!S_ISREG(st.st_mode)) {
        setError("Not a regular file");
    } else if (const char* fault = st.st_size == 0 ? EmptyFileFault(m_fd) : nullptr) {
        setError(fault);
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

namespace orsel {

StreamInput::~StreamInput() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::size_t> StreamInput::read(std::span<char> out) {
    if (m_ahead.empty()) return readStream(out);
    const std::size_t n = std::min(out.size(), m_ahead.size());
    std::copy_n(m_ahead.begin(), n, out.begin());
    m_ahead.erase(0, n);
    return n;
}

std::optional<std::size_t> StreamInput::peek(std::span<char> out) {
    while (m_ahead.size() < out.size()) {
        char block[4096];
        const auto n =
            readStream(std::span(block, std::min(sizeof block, out.size() - m_ahead.size())));
        if (!n) return std::nullopt;
        if (*n == 0) break;
        m_ahead.append(block, *n);
    }
    const std::size_t n = std::min(out.size(), m_ahead.size());
    std::copy_n(m_ahead.begin(), n, out.begin());
    return n;
}

std::optional<std::size_t> StreamInput::readStream(std::span<char> out) {
    // A FIFO without a writer reads as ended; until one has come, poll() waits for it (and
    // reports a writer that came and went as the end).
    while (m_awaitWriter) {
        pollfd fds[1] = {{m_fd, POLLIN, 0}};
        if (::poll(fds, 1, -1) >= 0) m_awaitWriter = false;
        if (m_awaitWriter && errno != EINTR) {
            m_error = std::strerror(errno);
            return std::nullopt;
        }
    }
    for (;;) {
        const ssize_t n = ::read(m_fd, out.data(), out.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (m_error.empty()) m_error = std::strerror(errno);
        return std::nullopt;
    }
}

CommandLineInput OpenCommandLineInput(const std::filesystem::path& path) {
    CommandLineInput input;
    if (path == "-") {
        const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            input.error = std::strerror(errno);
        } else {
            input.stream = std::make_unique<StreamInput>(fd);
        }
        return input;
    }
    // Learns what the path is without waiting for a FIFO's writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        input.error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return input;
    }
    if (S_ISREG(st.st_mode)) {
        input.file = std::make_unique<FileInput>(fd);
        return input;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        input.error = std::strerror(EISDIR);
        return input;
    }
    // The descriptor keeps its place as a reader, so a writer may come at any time; reads
    // block from now on, and a FIFO's first read waits for its writer.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    input.stream = std::make_unique<StreamInput>(fd, S_ISFIFO(st.st_mode));
    return input;
}

namespace {

// An unnamed file for the spool: O_TMPFILE where the file system has it, else a named file
// removed at once.
int TemporaryFile(std::string& error) {
    const char* env = std::getenv("TMPDIR");
    const std::string folder = env != nullptr && *env != '\0' ? env : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/orsel-spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    ::unlink(name.c_str());
    return fd;
}

}  // namespace

std::unique_ptr<FileInput> SpoolToFile(StreamInput& stream, std::string& error) {
    const int fd = TemporaryFile(error);
    if (fd < 0) return nullptr;
    std::vector<char> block(1 << 18);
    for (;;) {
        const auto n = stream.read(block);
        if (!n) {
            error = stream.error();
            ::close(fd);
            return nullptr;
        }
        if (*n == 0) break;
        if (const int e = WriteAll(fd, std::string_view(block.data(), *n)); e != 0) {
            error = std::string("temporary file: ") + std::strerror(e);
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<FileInput>(fd);
}

}  // namespace orsel
