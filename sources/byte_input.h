#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace orsel {

// Random-access bytes for the file readers: a file on disk, or bytes in memory (tests,
// fuzzing). Reading never changes the source.
class ByteInput {
  public:
    virtual ~ByteInput() = default;
    // The number of bytes (fixed when the input was opened).
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Fills `out` with the bytes from `offset` on (offset + out.size() <= size()); false
    // after a read error, which error() then describes.
    [[nodiscard]] virtual bool readAt(std::uint64_t offset, std::span<char> out) = 0;
    [[nodiscard]] const std::string& error() const { return m_error; }

  protected:
    void setError(std::string text) {
        if (m_error.empty()) m_error = std::move(text);
    }

  private:
    std::string m_error;
};

// A file opened for reading only. A file that cannot be opened is empty, with the reason
// in error() ("No such file or directory").
class FileInput final : public ByteInput {
  public:
    explicit FileInput(const std::filesystem::path& path);
    ~FileInput() override;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    [[nodiscard]] std::uint64_t size() const override { return m_size; }
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<char> out) override;

  private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

class MemoryInput final : public ByteInput {
  public:
    explicit MemoryInput(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    [[nodiscard]] std::uint64_t size() const override { return m_bytes.size(); }
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<char> out) override;

  private:
    std::span<const std::uint8_t> m_bytes;
};

}  // namespace orsel
