#include "export/replacing_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
#include <system_error>

#include "core/write_all.h"
#include "export/signal_cleanup.h"

namespace orsel {

namespace {

// The file a symbolic link names, followed link by link (a few hops), so a dangling link
// gives the file it would create, as a shell's redirection does.
std::filesystem::path ResolveLink(const std::filesystem::path& target) {
    std::filesystem::path path = target;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(path, ec)) return path;
        const auto next = std::filesystem::read_symlink(path, ec);
        if (ec) return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

std::string RandomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix.push_back(kChars[device() % (sizeof kChars - 1)]);
    return suffix;
}

// The number N of a text "N" (digits only), or -1.
int Number(std::string_view text) {
    int n = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? n : -1;
}

// The descriptor number of /proc/PID/fd/N or /proc/PID/task/TID/fd/N when PID is this
// process; -1 otherwise.
int OwnDescriptorPath(const std::string& path) {
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
    if (!path.starts_with(own)) return -1;
    std::string_view rest = std::string_view(path).substr(own.size());
    if (rest.starts_with("task/")) {
        const std::size_t slash = rest.find('/', 5);
        if (slash == std::string_view::npos || Number(rest.substr(5, slash - 5)) < 0) return -1;
        rest.remove_prefix(slash + 1);
    }
    return rest.starts_with("fd/") ? Number(rest.substr(3)) : -1;
}

// A stream socket bound to `path`, connected; -1 with errno set.
int ConnectUnixSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

int DescriptorNamedBy(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    for (int hop = 0; hop < 40; ++hop) {
        if (p.filename().empty()) return -1;
        std::error_code ec;
        const auto parent = std::filesystem::canonical(
            p.has_parent_path() ? p.parent_path() : std::filesystem::path("."), ec);
        if (ec) return -1;
        const auto full = parent / p.filename();
        if (const int fd = OwnDescriptorPath(full.string()); fd >= 0) return fd;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
        const auto target = std::filesystem::read_symlink(full, ec);
        if (ec) return -1;
        p = target.is_absolute() ? target : parent / target;
    }
    return -1;
}

int OpenInPlace(const std::filesystem::path& path, bool create) {
    if (const int n = DescriptorNamedBy(path); n >= 0) return ::fcntl(n, F_DUPFD_CLOEXEC, 0);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return ConnectUnixSocket(path);
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0),
                  0666);
}

ReplacingFile::ReplacingFile(std::filesystem::path target, Temporary temporary)
    : m_target(ResolveLink(target)) {
    struct stat existing {};
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        fail(EISDIR);
        return;
    }
    if (DescriptorNamedBy(target) >= 0 || (exists && !S_ISREG(existing.st_mode))) {
        m_direct = true;
        m_fd = OpenInPlace(target, false);
        if (m_fd < 0) fail(errno);
        return;
    }
    // The shell's rules: a file the user may not write is not written.
    if (exists && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        return;
    }
    openReplacement(temporary);
    if (!exists) return;
    // An existing target's owner, group and exact permissions are kept (open() applies the
    // umask; a change of owner clears set-id bits, so the mode comes last).
    struct stat made {};
    const bool kept = good() && ::fchown(m_fd, existing.st_uid, existing.st_gid) == 0 &&
                      ::fchmod(m_fd, existing.st_mode & 07777) == 0 && ::fstat(m_fd, &made) == 0 &&
                      made.st_uid == existing.st_uid && made.st_gid == existing.st_gid;
    if (kept) return;
    // A replacement that cannot keep them, or a folder that takes no new file: the file is
    // written in place, as a shell's redirection writes it.
    m_error.clear();
    discard();
    m_direct = true;
    m_fd = ::open(m_target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (m_fd < 0) fail(errno);
}

void ReplacingFile::openReplacement(Temporary temporary) {
    if (temporary == Temporary::Unnamed) {
        std::filesystem::path folder = m_target.parent_path();
        if (folder.empty()) folder = ".";
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) return;
        // Only a file system without unnamed files falls back to a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            fail(errno);
            return;
        }
    }
    if (!openNamed(0666)) fail(errno);
}

bool ReplacingFile::claimTempName(const std::function<int(const char*)>& create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = m_target.string();
        name += '.';
        name += RandomSuffix();
        name += ".tmp";
        m_temp = std::move(name);
        // Held for the signal handlers from before the name exists.
        m_tempSlot = SignalCleanup::hold(m_temp.c_str());
        const int e = create(m_temp.c_str());
        if (e == 0) return true;
        SignalCleanup::release(m_tempSlot);
        m_tempSlot = -1;
        m_temp.clear();
        errno = e;
        if (e != EEXIST) return false;
    }
    return false;
}

bool ReplacingFile::openNamed(unsigned mode) {
    return claimTempName([&](const char* name) {
        m_fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return m_fd >= 0 ? 0 : errno;
    });
}

bool ReplacingFile::linkUnnamed() {
    // Gives the unnamed file a temporary name for the rename.
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    return claimTempName([&](const char* name) {
        int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) {  // no /proc: the same by the descriptor itself
            rc = ::linkat(m_fd, "", AT_FDCWD, name, AT_EMPTY_PATH);
        }
        return rc == 0 ? 0 : errno;
    });
}

ReplacingFile::~ReplacingFile() {
    discard();
}

void ReplacingFile::fail(int errnum) {
    if (m_error.empty()) m_error = std::strerror(errnum != 0 ? errnum : EIO);
    discard();
}

void ReplacingFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    SignalCleanup::release(m_tempSlot);
    m_tempSlot = -1;
}

bool ReplacingFile::write(std::string_view bytes) {
    if (!good()) return false;
    if (const int e = WriteAll(m_fd, bytes); e != 0) {
        fail(e);
        return false;
    }
    return true;
}

FileResult ReplacingFile::commit() {
    if (!good()) return {m_error};
    if (m_direct) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) fail(errno);
        return {m_error};
    }
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        fail(errno);
        return {m_error};
    }
    if (m_temp.empty() && !linkUnnamed()) {
        fail(errno);
        return {m_error};
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        fail(errno);
        return {m_error};
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        fail(errno);
        return {m_error};
    }
    m_temp.clear();
    SignalCleanup::release(m_tempSlot);
    m_tempSlot = -1;
    return {};
}

FileResult WriteFileReplacing(const std::filesystem::path& target, std::string_view content) {
    ReplacingFile file(target);
    file.write(content);
    return file.commit();
}

}  // namespace orsel
