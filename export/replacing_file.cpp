#include "export/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "core/write_all.h"

namespace orsel {

namespace {

std::filesystem::path ResolveLink(const std::filesystem::path& target) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return target;
    const auto resolved = std::filesystem::weakly_canonical(target, ec);
    return ec ? target : resolved;
}

std::string RandomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix.push_back(kChars[device() % (sizeof kChars - 1)]);
    return suffix;
}

}  // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target) : m_target(ResolveLink(target)) {
    struct stat existing {};
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        fail(EISDIR);
        return;
    }
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = m_target;
        m_temp += "." + RandomSuffix() + ".tmp";
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        m_temp.clear();
        fail(errno);
        return;
    }
    // open() applies the umask; an existing target's exact permissions are kept.
    if (exists) (void)::fchmod(m_fd, mode);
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
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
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
    return {};
}

FileResult WriteFileReplacing(const std::filesystem::path& target, std::string_view content) {
    ReplacingFile file(target);
    file.write(content);
    return file.commit();
}

}  // namespace orsel
