#include "forwarding/frame_queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "config/app_paths.h"
#include "core/byte_text.h"
#include "core/write_all.h"

namespace orsel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "orsel-frames 1\n";
constexpr std::string_view kBatchSuffix = ".frames";

std::string ErrnoText() {
    return std::strerror(errno);
}

bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// `text` under `target`, whole or not at all: written to `temporary`, synced when `durable`,
// then renamed over `target` (and the folder synced when `durable`).
bool ReplaceFile(const fs::path& temporary, const fs::path& target, std::string_view text,
                 bool durable, std::string& error) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + temporary.string() + ": " + ErrnoText();
        return false;
    }
    int failure = WriteAll(fd, text);
    if (failure == 0 && durable && ::fdatasync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    bool ok = failure == 0;
    if (!ok) error = "cannot write " + temporary.string() + ": " + std::strerror(failure);
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + temporary.string() + ": " + ErrnoText();
        ok = false;
    }
    if (ok && durable && !SyncFolder(target.parent_path())) {
        error = "cannot sync " + target.parent_path().string() + ": " + ErrnoText();
        ok = false;
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Upper-case digits only: what AppendFrameLine writes.
int HexDigit(char c) {
    return c >= 'a' && c <= 'f' ? -1 : HexDigitValue(c);
}

void AppendFrameLine(std::string& text, const SharedFrame& frame) {
    text += std::to_string(frame.rxMillis);
    text += ' ';
    AppendHexText(text, frame.payload);
    text += '\n';
}

bool ParseFrameLine(std::string_view line, SharedFrame& frame) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || !ParseNumber(line.substr(0, space), frame.rxMillis)) {
        return false;
    }
    const std::string_view hex = line.substr(space + 1);
    if (hex.size() % 2 != 0) return false;
    frame.payload.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        frame.payload.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

// The frames of a batch file, or nothing when it is not one of `count` frames.
std::optional<std::vector<SharedFrame>> ReadBatch(const fs::path& path, std::uint64_t count) {
    const std::string text = Slurp(path);
    std::string_view rest = text;
    if (!rest.starts_with(kHeader)) return std::nullopt;
    rest.remove_prefix(kHeader.size());
    std::vector<SharedFrame> frames;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        SharedFrame& frame = frames.emplace_back();
        if (!ParseFrameLine(rest.substr(0, end), frame)) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
    if (frames.size() != count) return std::nullopt;
    return frames;
}

// "<first>_<count>.frames" → the batch's numbers.
bool ParseBatchName(const std::string& name, std::uint64_t& first, std::uint64_t& count) {
    if (!name.ends_with(kBatchSuffix)) return false;
    const std::string_view stem(name.data(), name.size() - kBatchSuffix.size());
    const std::size_t sep = stem.find('_');
    return sep != std::string_view::npos && ParseNumber(stem.substr(0, sep), first) &&
           ParseNumber(stem.substr(sep + 1), count) && count > 0;
}

}  // namespace

std::unique_ptr<FrameQueue> FrameQueue::open(const fs::path& folder, std::string& error,
                                             std::size_t capacity) {
    if (!EnsureFolder(folder, &error)) {
        error = "cannot make " + folder.string() + ": " + error;
        return nullptr;
    }
    const fs::path lockPath = folder / "lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0) {
        error = "cannot open " + lockPath.string() + ": " + ErrnoText();
        return nullptr;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? folder.string() + " is in use by another ORSEL program"
                                     : "cannot lock " + lockPath.string() + ": " + ErrnoText();
        ::close(lockFd);
        return nullptr;
    }
    std::unique_ptr<FrameQueue> queue(new FrameQueue(folder, lockFd, capacity));

    // The cursor file holds the number and a newline: its leading digits are the cursor (0
    // when there are none).
    std::uint64_t cursor = 0;
    const std::string cursorText = Slurp(folder / "cursor");
    (void)std::from_chars(cursorText.data(),
                          cursorText.data() + std::min<std::size_t>(cursorText.size(), 20), cursor);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        Batch batch;
        if (name.ends_with(".tmp")) {
            // An add or cursor update that was cut short: never posted, never counted.
            fs::remove(entry.path(), ec);
        } else if (ParseBatchName(name, batch.first, batch.count)) {
            queue->m_batches.push_back(batch);
        }
    }
    if (ec) {
        error = "cannot read " + folder.string() + ": " + ec.message();
        return nullptr;
    }
    std::sort(queue->m_batches.begin(), queue->m_batches.end(),
              [](const Batch& a, const Batch& b) { return a.first < b.first; });
    queue->m_next = queue->m_batches.empty() ? cursor : queue->m_batches.back().end();
    queue->m_next = std::max(queue->m_next, cursor);
    queue->m_cursor = cursor;
    // Batches wholly delivered whose removal was cut short go now.
    queue->advance(cursor);
    return queue;
}

FrameQueue::FrameQueue(fs::path folder, int lockFd, std::size_t capacity)
    : m_folder(std::move(folder)), m_lockFd(lockFd), m_capacity(capacity) {}

FrameQueue::~FrameQueue() {
    ::close(m_lockFd);
}

fs::path FrameQueue::batchPath(const Batch& batch) const {
    char name[64];
    std::snprintf(name, sizeof name, "%020llu_%llu.frames",
                  static_cast<unsigned long long>(batch.first),
                  static_cast<unsigned long long>(batch.count));
    return m_folder / name;
}

FrameQueue::AddResult FrameQueue::add(std::span<const SharedFrame> frames) {
    AddResult result;
    if (frames.empty()) return result;
    const Batch batch{m_next, frames.size()};
    std::string text(kHeader);
    for (const SharedFrame& frame : frames) AppendFrameLine(text, frame);
    const fs::path path = batchPath(batch);
    fs::path temporary = path;
    temporary += ".tmp";
    if (!ReplaceFile(temporary, path, text, true, result.error)) return result;
    if (m_batches.empty()) m_cursor = batch.first;
    m_batches.push_back(batch);
    m_next = batch.end();
    result.dropped = trimTo(m_capacity);
    return result;
}

std::size_t FrameQueue::trimTo(std::size_t keep) {
    const std::size_t waiting = size();
    if (waiting <= keep) return 0;
    advance(m_cursor + (waiting - keep));
    writeCursor();
    return waiting - keep;
}

std::size_t FrameQueue::size() const {
    if (m_batches.empty()) return 0;
    return static_cast<std::size_t>(m_batches.back().end() - m_cursor);
}

// A gap before the first batch left (frames dropped or kept aside) is skipped.
void FrameQueue::advance(std::uint64_t to) {
    m_cursor = std::max(m_cursor, to);
    while (!m_batches.empty() && m_batches.front().end() <= m_cursor) {
        std::error_code ec;
        fs::remove(batchPath(m_batches.front()), ec);
        m_batches.pop_front();
        m_front.clear();
    }
    if (!m_batches.empty()) m_cursor = std::max(m_cursor, m_batches.front().first);
}

void FrameQueue::writeCursor() {
    // Not synced: a lost update after a power failure only sends some frames again. A
    // failed write does the same, so it is not reported.
    std::string error;
    (void)ReplaceFile(m_folder / "cursor.tmp", m_folder / "cursor", std::to_string(m_cursor) + "\n",
                      false, error);
}

bool FrameQueue::loadFront(std::string* note) {
    while (!m_batches.empty() && m_front.empty()) {
        const Batch& batch = m_batches.front();
        const fs::path path = batchPath(batch);
        if (auto frames = ReadBatch(path, batch.count)) {
            m_front = std::move(*frames);
            return true;
        }
        fs::path aside = path;
        aside += ".bad";
        std::error_code ec;
        fs::rename(path, aside, ec);
        if (note != nullptr) {
            *note = "cannot read " + path.filename().string() + "; kept as " +
                    aside.filename().string() + ", its " + std::to_string(batch.count) +
                    " frames are not sent";
        }
        const std::uint64_t end = batch.end();
        m_batches.pop_front();
        advance(end);
        writeCursor();
    }
    return !m_front.empty();
}

std::optional<FrameQueue::Entry> FrameQueue::front(std::string* note) {
    if (!loadFront(note)) return std::nullopt;
    const std::uint64_t first = m_batches.front().first;
    return Entry{m_cursor, m_front[static_cast<std::size_t>(m_cursor - first)]};
}

void FrameQueue::pop(std::uint64_t sequence) {
    if (m_batches.empty() || sequence != m_cursor) return;
    advance(m_cursor + 1);
    writeCursor();
}

}  // namespace orsel
