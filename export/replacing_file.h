#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orsel {

struct [[nodiscard]] FileResult {
    std::string error;  // empty on success, else the reason ("Permission denied")
    [[nodiscard]] bool ok() const { return error.empty(); }
};

// Writes a file so that readers never see it half written: the bytes go to a temporary file
// in the target's folder, which replaces the target only when everything was written. An
// existing target keeps its permissions; a symbolic link is followed, not replaced. Without
// commit() (or after a failure) the temporary file is removed and the target is untouched.
class ReplacingFile {
  public:
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False once anything failed (opening included); error() then says why.
    [[nodiscard]] bool good() const { return m_error.empty(); }
    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] const std::filesystem::path& target() const { return m_target; }

    // Writes all bytes (unbuffered: callers hand over large blocks); false on failure.
    bool write(std::string_view bytes);
    // Flushes to disk and puts the file in place of the target.
    FileResult commit();

  private:
    void fail(int errnum);
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    std::string m_error;
};

// The whole content through a ReplacingFile.
FileResult WriteFileReplacing(const std::filesystem::path& target, std::string_view content);

}  // namespace orsel
