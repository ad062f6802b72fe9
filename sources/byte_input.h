#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// A regular file opened for reading only. A file that cannot be opened is empty, with the
// reason in error() ("No such file or directory"); anything but a regular file is refused at
// once ("Not a regular file"), without waiting for a FIFO's writer.
class FileInput final : public ByteInput {
  public:
    explicit FileInput(const std::filesystem::path& path);
    // Takes over an open descriptor of a regular file (closed with the object).
    explicit FileInput(int fd);
    ~FileInput() override;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    [[nodiscard]] std::uint64_t size() const override { return m_size; }
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<char> out) override;

  private:
    void adopt(int fd);

    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// Bytes read once, from the start to the end: standard input, a pipe, a FIFO, a character
// device. Takes over the descriptor (blocking); with `awaitWriter` (a FIFO opened without
// waiting) the first read waits for a writer to come.
class StreamInput {
  public:
    explicit StreamInput(int fd, bool awaitWriter = false) : m_fd(fd), m_awaitWriter(awaitWriter) {}
    ~StreamInput();
    StreamInput(const StreamInput&) = delete;
    StreamInput& operator=(const StreamInput&) = delete;

    // Fills `out` with the next bytes; how many (0 at the end), or nothing after a read
    // error, which error() then describes.
    [[nodiscard]] std::optional<std::size_t> read(std::span<char> out);
    // Fills `out` with the stream's next bytes without taking them (fewer only at its end):
    // the reads after give them again. How many, or nothing after a read error.
    [[nodiscard]] std::optional<std::size_t> peek(std::span<char> out);
    [[nodiscard]] const std::string& error() const { return m_error; }

  private:
    [[nodiscard]] std::optional<std::size_t> readStream(std::span<char> out);

    int m_fd;
    bool m_awaitWriter;
    std::string m_error;
    std::string m_ahead;  // bytes peeked and not yet read
};

// An input named on a command line: "-" is standard input, a regular file is read in place,
// a FIFO, pipe or character device is a stream (a FIFO waits for its writer, as `cat` does,
// but in its first read: opening never waits).
// Exactly one of file and stream is set, or neither with the reason in error.
struct CommandLineInput {
    std::unique_ptr<FileInput> file;
    std::unique_ptr<StreamInput> stream;
    std::string error;
};
[[nodiscard]] CommandLineInput OpenCommandLineInput(const std::filesystem::path& path);

// The whole stream copied to an unnamed temporary file (in $TMPDIR, else /tmp), for a
// reader that needs to go back and forth; nothing, with the reason in `error`, when the
// copy failed. Memory stays flat for any length.
[[nodiscard]] std::unique_ptr<FileInput> SpoolToFile(StreamInput& stream, std::string& error);

class MemoryInput final : public ByteInput {
  public:
    explicit MemoryInput(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    [[nodiscard]] std::uint64_t size() const override { return m_bytes.size(); }
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<char> out) override;

  private:
    std::span<const std::uint8_t> m_bytes;
};

}  // namespace orsel
