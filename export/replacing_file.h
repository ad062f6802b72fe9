#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orsel {

struct [[nodiscard]] FileResult {
    std::string error;  // empty on success, else the reason ("Permission denied")
    [[nodiscard]] bool ok() const { return error.empty(); }
};

// Writes a file so that readers never see it half written and nothing is left behind: the
// bytes go to an unnamed temporary file in the target's folder, which takes the target's
// name only when everything was written. Where the file system has no unnamed files, a
// named one beside the target is used, removed on every failure and on SIGINT, SIGTERM and
// SIGHUP and SIGQUIT. The shell's rules of permission hold: an existing target the user may
// not write is not written ("Permission denied"); one replaced keeps its permission bits,
// owner and group, and where that cannot be (or its folder takes no new file) it is
// written in place. A symbolic link is followed, not replaced; a dangling one creates the
// file it names. A target that exists and
// is not a regular file (a device, a FIFO, a socket) or that names a descriptor of this
// process (/dev/stdout, /proc/self/fd/N) is written straight into, never replaced. Without
// commit() (or after a failure) a replaced target is untouched.
class ReplacingFile {
  public:
    // How the temporary file is made: Named only for tests of the fallback.
    enum class Temporary { Unnamed, Named };

    explicit ReplacingFile(std::filesystem::path target, Temporary temporary = Temporary::Unnamed);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False once anything failed (opening included); error() then says why.
    [[nodiscard]] bool good() const { return m_error.empty(); }
    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] const std::filesystem::path& target() const { return m_target; }

    // Writes all bytes (unbuffered: callers hand over large blocks); false on failure.
    bool write(std::string_view bytes);
    // Flushes to disk and puts the file in place of the target (closes a direct target).
    FileResult commit();

  private:
    void openReplacement(Temporary temporary);
    // Tries fresh names beside the target until `create` (0, or an errno) makes one.
    [[nodiscard]] bool claimTempName(const std::function<int(const char*)>& create);
    [[nodiscard]] bool openNamed(unsigned mode);
    [[nodiscard]] bool linkUnnamed();
    void fail(int errnum);
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temp;  // the named temporary file, while there is one
    int m_tempSlot = -1;           // its hold in SignalCleanup
    int m_fd = -1;
    bool m_direct = false;
    std::string m_error;
};

// The whole content through a ReplacingFile.
FileResult WriteFileReplacing(const std::filesystem::path& target, std::string_view content);

// Opens `path` for writing where it is, for a caller that writes into it over time and never
// replaces it: a descriptor of this process is duplicated, a socket is connected to, anything
// else opened for appending (created with mode 0666 less the umask when `create`). The
// descriptor, or -1 with errno set.
[[nodiscard]] int OpenInPlace(const std::filesystem::path& path, bool create);

// The descriptor that `path` names when it is (or links to) /proc/self/fd/N, /dev/fd/N or
// the same under this process's own number; -1 otherwise.
[[nodiscard]] int DescriptorNamedBy(const std::filesystem::path& path);

}  // namespace orsel
