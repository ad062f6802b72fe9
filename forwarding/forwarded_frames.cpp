/*
 * Remembers which frames a server accepted, as 64-bit keys hashed from reception time and payload,
 * both in memory and in an append-only file of 16-byte little-endian records. open() loads the
 * file, keeps what the remembering rules allow and compacts the file through a temporary when
 * enough was forgotten. Later keys go to a hash set that merge() folds into the sorted vector, and
 * contains() checks both.
 */
#include "forwarding/forwarded_frames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/write_all.h"
#include "forwarding/queue_file.h"

namespace orsel {

namespace {

constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kMergeAt = 65'536;

// Little-endian whatever the host, so the file reads the same on any machine.
void PutU64(char* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(value >> (8 * i));
}

std::uint64_t GetU64(const char* at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

std::string Records(std::span<const std::uint64_t> keys, std::span<const std::int64_t> rx) {
    std::string bytes(keys.size() * kRecordSize, '\0');
    for (std::size_t i = 0; i < keys.size(); ++i) {
        PutU64(bytes.data() + i * kRecordSize, keys[i]);
        PutU64(bytes.data() + i * kRecordSize + 8, static_cast<std::uint64_t>(rx[i]));
    }
    return bytes;
}

}  // namespace

std::uint64_t ForwardedFrames::keyOf(const SharedFrame& frame) {
    // FNV-1a over the time and the bytes, then a final mix so nearby keys spread.
    std::uint64_t h = 14'695'981'039'346'656'037ULL;
    const auto take = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 1'099'511'628'211ULL;
    };
    for (int i = 0; i < 8; ++i) take(static_cast<std::uint8_t>(frame.rxMillis >> (8 * i)));
    for (const std::uint8_t byte : frame.payload) take(byte);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

bool ForwardedFrames::open(const std::filesystem::path& file, std::string& error,
                           std::string& note) {
    m_path = file;
    std::string bytes;
    bool missing = false;
    if (const std::string why = ReadQueueFile(file, bytes, &missing); !why.empty() && !missing) {
        note = "cannot read " + file.filename().string() + " (" + why + "); kept as " +
               SetAside(file) + ": frames forwarded before may be offered again";
    }
    // Whole records only: a torn tail of fewer than 16 bytes is left out of count.
    const std::size_t count = bytes.size() / kRecordSize;
    // Keep the newest kRememberedFrames and any older one within kRememberedMillis of the
    // newest reception time.
    std::int64_t newest = INT64_MIN;
    for (std::size_t i = 0; i < count; ++i)
        newest = std::max(newest, static_cast<std::int64_t>(GetU64(&bytes[i * kRecordSize + 8])));
    std::vector<std::uint64_t> keys;
    std::vector<std::int64_t> times;
    keys.reserve(std::min(count, kRememberedFrames * 2));
    for (std::size_t i = 0; i < count; ++i) {
        const char* record = &bytes[i * kRecordSize];
        const auto rx = static_cast<std::int64_t>(GetU64(record + 8));
        // The last kRememberedFrames records in file order are always kept; an earlier one is kept
        // only when its time is within kRememberedMillis of newest. With 1,000,005 records, the
        // first five survive only if they are recent enough.
        if (count - i > kRememberedFrames && rx < newest - kRememberedMillis) continue;
        keys.push_back(GetU64(record));
        times.push_back(rx);
    }
    // Rewritten when a quarter or more is forgotten, or a torn record is left.
    const bool rewrite = keys.size() * 4 < count * 3 || bytes.size() % kRecordSize != 0;
    int fd = -1;
    if (rewrite) {
        std::filesystem::path temporary = file;
        temporary += ".tmp";
        fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 && (WriteAll(fd, Records(keys, times)) != 0 || ::fdatasync(fd) != 0 ||
                        ::rename(temporary.c_str(), file.c_str()) != 0)) {
            ::close(fd);
            ::unlink(temporary.c_str());
            // On any failure the temporary is removed and the old file is opened below as it is.
            fd = -1;
        }
    }
    // A skipped or failed rewrite opens the file itself for appending; a rewritten one keeps its
    // descriptor and only gains O_APPEND.
    if (fd < 0)
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    else
        ::fcntl(fd, F_SETFL, O_APPEND);
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    m_file = std::make_shared<SyncTarget>(fd, false);
    // Sorted so that contains() can use a binary search.
    std::sort(keys.begin(), keys.end());
    m_sorted = std::move(keys);
    return true;
}

bool ForwardedFrames::contains(std::uint64_t key) const {
    return m_recent.contains(key) || std::binary_search(m_sorted.begin(), m_sorted.end(), key);
}

std::string ForwardedFrames::remember(std::span<const std::uint64_t> keys,
                                      std::span<const std::int64_t> rxMillis) {
    if (keys.empty()) return {};
    m_recent.insert(keys.begin(), keys.end());
    // At 65,536 new keys they move into the sorted vector, keeping the hash set small.
    if (m_recent.size() >= kMergeAt) merge();
    return Records(keys, rxMillis);
}

void ForwardedFrames::merge() {
    const std::size_t middle = m_sorted.size();
    // Only the appended tail is sorted, then merged in place with the already sorted front,
    // instead of sorting the whole vector again.
    m_sorted.insert(m_sorted.end(), m_recent.begin(), m_recent.end());
    std::sort(m_sorted.begin() + static_cast<std::ptrdiff_t>(middle), m_sorted.end());
    std::inplace_merge(m_sorted.begin(), m_sorted.begin() + static_cast<std::ptrdiff_t>(middle),
                       m_sorted.end());
    m_recent.clear();
}

}  // namespace orsel
