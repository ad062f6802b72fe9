#include "forwarding/frame_queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "config/app_paths.h"
#include "core/byte_text.h"
#include "core/write_all.h"

namespace orsel {

namespace {

namespace fs = std::filesystem;

// A record: magic, body length, CRC-32 of the length and body, body. A body is a station
// ('S', its settings) or a frame ('F', reception time and bytes) of the last station before
// it in the same journal.
constexpr std::uint32_t kMagic = 0x4A53524F;  // "ORSJ"
constexpr std::size_t kHead = 12;
constexpr std::uint32_t kLongestBody = 1 << 20;
constexpr std::uint64_t kJournalRotation = 256 * 1024;
constexpr std::string_view kJournalPrefix = "journal-";
// Journal numbers grow by one a file; far below this in any station's life.
constexpr std::uint64_t kLastJournal = std::uint64_t(1) << 62;

std::string ErrnoText(int error = errno) {
    return std::strerror(error);
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutText(std::string& out, std::string_view text) {
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads little-endian numbers and texts from a record body; ok() is false once it overran.
class BodyReader {
  public:
    explicit BodyReader(std::string_view body) : m_rest(body) {}
    std::uint64_t number(int bytes) {
        if (m_rest.size() < static_cast<std::size_t>(bytes)) return fail();
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(m_rest[i])) << (8 * i);
        m_rest.remove_prefix(static_cast<std::size_t>(bytes));
        return v;
    }
    std::string text() {
        const auto size = static_cast<std::size_t>(number(4));
        if (!m_ok || m_rest.size() < size) return fail(), std::string();
        std::string t(m_rest.substr(0, size));
        m_rest.remove_prefix(size);
        return t;
    }
    double real() {
        const std::uint64_t bits = number(8);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    [[nodiscard]] std::string_view rest() const { return m_rest; }
    [[nodiscard]] bool ok() const { return m_ok; }

  private:
    std::uint64_t fail() {
        m_ok = false;
        m_rest = {};
        return 0;
    }
    std::string_view m_rest;
    bool m_ok = true;
};

std::uint32_t Checksum(std::string_view lengthAndBody) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(lengthAndBody.data()),
                                            static_cast<uInt>(lengthAndBody.size())));
}

void AppendRecord(std::string& out, const std::string& body) {
    PutU32(out, kMagic);
    const std::size_t lengthAt = out.size();
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    std::string length = out.substr(lengthAt);
    PutU32(out, Checksum(length + body));
    out += body;
}

void AppendStation(std::string& out, const SidsStation& s) {
    std::string body = "S";
    PutU32(body, s.noradId);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &s.latitude, sizeof bits);
    PutU64(body, bits);
    std::memcpy(&bits, &s.longitude, sizeof bits);
    PutU64(body, bits);
    PutText(body, s.url);
    PutText(body, s.source);
    AppendRecord(out, body);
}

void AppendFrame(std::string& out, const SharedFrame& frame) {
    std::string body = "F";
    PutU64(body, static_cast<std::uint64_t>(frame.rxMillis));
    body.append(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
    AppendRecord(out, body);
}

std::uint32_t U32At(std::string_view bytes, std::size_t at) {
    BodyReader reader(bytes.substr(at, 4));
    return static_cast<std::uint32_t>(reader.number(4));
}

// The body of a whole record at `at`, or nothing.
std::optional<std::string_view> RecordAt(std::string_view bytes, std::size_t at) {
    if (bytes.size() - at < kHead || U32At(bytes, at) != kMagic) return std::nullopt;
    const std::uint32_t length = U32At(bytes, at + 4);
    if (length == 0 || length > kLongestBody || bytes.size() - at - kHead < length)
        return std::nullopt;
    std::string lengthAndBody(bytes.substr(at + 4, 4));
    lengthAndBody += bytes.substr(at + kHead, length);
    if (Checksum(lengthAndBody) != U32At(bytes, at + 8)) return std::nullopt;
    return bytes.substr(at + kHead, length);
}

std::string Slurp(const fs::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    ok = in.good() || in.eof();
    if (!in.is_open()) ok = false;
    return text;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// One line of a batch file of the earlier format: "<ms> <HEX>".
bool ParseOldFrameLine(std::string_view line, SharedFrame& frame) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || !ParseNumber(line.substr(0, space), frame.rxMillis))
        return false;
    const std::string_view hex = line.substr(space + 1);
    if (hex.empty() || hex.size() % 2 != 0) return false;
    frame.payload.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigitValue(hex[i]);
        const int lo = HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        frame.payload.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::string FramesText(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

}  // namespace

std::unique_ptr<FrameQueue> FrameQueue::open(const fs::path& folder, const SidsStation& current,
                                             std::string& error, std::size_t capacity) {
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
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 || !queue->m_forwarded.open(folder / "forwarded", error)) {
        if (folderFd < 0)
            error = "cannot open " + folder.string() + ": " + ErrnoText();
        else
            ::close(folderFd);
        return nullptr;
    }
    queue->m_folderSync = std::make_shared<SyncTarget>(folderFd, true);
    queue->load(current);
    // Frames of the earlier format go into a journal with the current station.
    std::vector<OldBatch> batches;
    const std::vector<SharedFrame> old = queue->takeOldBatches(batches);
    if (!batches.empty()) {
        const AddResult added = queue->add(old, current);
        if (!added.error.empty()) {
            error = added.error;
            return nullptr;
        }
        for (const auto& target : queue->takeUnsynced()) (void)target->sync();
        std::error_code ec;
        for (const auto& [path, damaged] : batches) {
            if (damaged)
                fs::rename(path, path.string() + ".bad", ec);
            else
                fs::remove(path, ec);
        }
        fs::remove(folder / "cursor", ec);
    }
    return queue;
}

FrameQueue::FrameQueue(fs::path folder, int lockFd, std::size_t capacity)
    : m_folder(std::move(folder)), m_lockFd(lockFd), m_capacity(capacity) {}

FrameQueue::~FrameQueue() {
    ::close(m_lockFd);
}

fs::path FrameQueue::journalPath(std::uint64_t number) const {
    char name[48];
    std::snprintf(name, sizeof name, "journal-%020llu", static_cast<unsigned long long>(number));
    return m_folder / name;
}

void FrameQueue::load(const SidsStation& current) {
    bool ok = false;
    const std::string position = Slurp(m_folder / "position", ok);
    std::uint64_t journal = 0;
    std::uint64_t offset = 0;
    const std::size_t space = position.find(' ');
    if (space != std::string::npos) {
        std::string_view tail = std::string_view(position).substr(space + 1);
        if (tail.ends_with('\n')) tail.remove_suffix(1);
        if (!ParseNumber(std::string_view(position).substr(0, space), journal) ||
            !ParseNumber(tail, offset) || journal > kLastJournal) {
            journal = offset = 0;
        }
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        std::uint64_t number = 0;
        if (name.ends_with(".tmp")) {
            fs::remove(entry.path(), ec);  // a position update cut short
        } else if (name.starts_with(kJournalPrefix) &&
                   ParseNumber(std::string_view(name).substr(kJournalPrefix.size()), number)) {
            if (number > kLastJournal) {
                // Not a name this queue gives: kept aside, so numbering cannot overflow.
                fs::rename(entry.path(), entry.path().string() + ".bad", ec);
                m_damage.notes.push_back(name + " is not a queue file; kept as " + name + ".bad");
            } else if (number < journal) {
                fs::remove(entry.path(), ec);  // removal cut short
            } else {
                m_journals.push_back(number);
            }
        }
    }
    std::sort(m_journals.begin(), m_journals.end());
    for (const std::uint64_t number : m_journals)
        readJournal(number, number == journal ? offset : 0, current);
    // Appends go to a journal of their own: a torn tail of the last run stays behind it.
    m_journalNumber = m_journals.empty() ? journal + 1 : m_journals.back() + 1;
}

void FrameQueue::readJournal(std::uint64_t number, std::uint64_t from, const SidsStation& current) {
    const fs::path path = journalPath(number);
    bool ok = false;
    const std::string bytes = Slurp(path, ok);
    const auto setAside = [&](const std::string& why) {
        fs::path aside = path;
        aside += ".bad";
        std::error_code ec;
        fs::rename(path, aside, ec);
        m_journals.erase(std::remove(m_journals.begin(), m_journals.end(), number),
                         m_journals.end());
        m_damage.frames += 1;
        m_damage.notes.push_back("cannot read " + path.filename().string() + " (" + why +
                                 "); kept as " + aside.filename().string() +
                                 ", its frames are not sent");
    };
    if (!ok) {
        setAside(ErrnoText());
        return;
    }
    std::shared_ptr<const SidsStation> station;
    std::uint64_t damaged = 0;
    std::size_t at = 0;
    // The station of a record before `from` still applies to the frames after it.
    while (at < bytes.size()) {
        const auto body = RecordAt(bytes, at);
        if (!body) {
            // Damage: the next whole record after it, if any, goes on.
            std::size_t next = at + 1;
            while (next < bytes.size() && !RecordAt(bytes, next)) ++next;
            if (next >= from) ++damaged;
            at = next;
            continue;
        }
        const std::size_t end = at + kHead + body->size();
        BodyReader reader(body->substr(1));
        if ((*body)[0] == 'S') {
            SidsStation s;
            s.noradId = static_cast<std::uint32_t>(reader.number(4));
            s.latitude = reader.real();
            s.longitude = reader.real();
            s.url = reader.text();
            s.source = reader.text();
            if (reader.ok()) station = std::make_shared<const SidsStation>(std::move(s));
        } else if ((*body)[0] == 'F' && at >= from) {
            Queued& q = m_entries.emplace_back();
            q.sequence = m_nextSequence++;
            q.journal = number;
            q.end = end;
            q.station = station ? station : std::make_shared<const SidsStation>(current);
            q.frame.rxMillis = static_cast<std::int64_t>(reader.number(8));
            const std::string_view payload = reader.rest();
            q.frame.payload.assign(payload.begin(), payload.end());
        }
        at = end;
    }
    if (damaged > 0) {
        m_damage.frames += damaged;
        m_damage.notes.push_back(path.filename().string() + " is damaged: " + FramesText(damaged) +
                                 " lost, the others are sent");
    }
}

std::vector<SharedFrame> FrameQueue::takeOldBatches(std::vector<OldBatch>& batches) {
    bool ok = false;
    const std::string cursorText = Slurp(m_folder / "cursor", ok);
    std::uint64_t cursor = 0;
    (void)std::from_chars(cursorText.data(),
                          cursorText.data() + std::min<std::size_t>(cursorText.size(), 20), cursor);
    std::vector<std::pair<std::uint64_t, fs::path>> named;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".frames")) continue;
        const std::string_view stem(name.data(), name.size() - 7);
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        const std::size_t sep = stem.find('_');
        if (sep == std::string_view::npos || !ParseNumber(stem.substr(0, sep), first) ||
            !ParseNumber(stem.substr(sep + 1), count)) {
            continue;
        }
        named.emplace_back(first, entry.path());
    }
    std::sort(named.begin(), named.end());
    std::vector<SharedFrame> frames;
    for (const auto& [first, path] : named) {
        // The name's numbers only say which frames were delivered; the lines say what waits.
        const std::string text = Slurp(path, ok);
        std::string_view rest = text;
        std::uint64_t sequence = first;
        std::uint64_t damaged = 0;
        if (!rest.starts_with("orsel-frames 1\n"))
            ++damaged;
        else
            rest.remove_prefix(15);
        while (!rest.empty() && damaged == 0) {
            const std::size_t end = rest.find('\n');
            SharedFrame frame;
            if (end == std::string_view::npos || !ParseOldFrameLine(rest.substr(0, end), frame)) {
                ++damaged;
                break;
            }
            if (sequence++ >= cursor) frames.push_back(std::move(frame));
            rest.remove_prefix(end + 1);
        }
        if (damaged > 0) {
            m_damage.frames += damaged;
            m_damage.notes.push_back(path.filename().string() + " is damaged: " +
                                     FramesText(damaged) + " lost, the others are sent");
        }
        batches.push_back({path, damaged > 0});
    }
    return frames;
}

bool FrameQueue::openJournal(std::string& error) {
    const fs::path path = journalPath(m_journalNumber);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path.string() + ": " + ErrnoText();
        return false;
    }
    m_journal = std::make_shared<SyncTarget>(fd, false);
    m_journalSize = 0;
    m_journalStation.reset();
    m_journals.push_back(m_journalNumber);
    markUnsynced(m_folderSync);
    return true;
}

void FrameQueue::markUnsynced(const std::shared_ptr<SyncTarget>& target) {
    if (target && std::find(m_unsynced.begin(), m_unsynced.end(), target) == m_unsynced.end())
        m_unsynced.push_back(target);
}

std::vector<std::shared_ptr<SyncTarget>> FrameQueue::takeUnsynced() {
    return std::exchange(m_unsynced, {});
}

FrameQueue::AddResult FrameQueue::add(std::span<const SharedFrame> frames,
                                      const SidsStation& station) {
    AddResult result;
    std::vector<std::uint64_t> keys;
    std::vector<std::int64_t> times;
    std::vector<const SharedFrame*> fresh;
    std::unordered_set<std::uint64_t> batch;
    for (const SharedFrame& frame : frames) {
        const std::uint64_t key = ForwardedFrames::keyOf(frame);
        if (m_forwarded.contains(key) || !batch.insert(key).second) {
            ++result.skipped;
            continue;
        }
        keys.push_back(key);
        times.push_back(frame.rxMillis);
        fresh.push_back(&frame);
    }
    if (fresh.empty()) return result;
    if (m_journal && m_journalSize >= kJournalRotation) {
        m_journal.reset();
        ++m_journalNumber;
    }
    if (!m_journal && !openJournal(result.error)) return result;
    std::string bytes;
    const bool newStation = m_journalStation != station;
    if (newStation) AppendStation(bytes, station);
    std::vector<std::uint64_t> ends;
    for (const SharedFrame* frame : fresh) {
        AppendFrame(bytes, *frame);
        ends.push_back(m_journalSize + bytes.size());
    }
    // Whole or not at all: a failed append is cut off again.
    if (const int failure = WriteAll(m_journal->fd(), bytes); failure != 0) {
        result.error =
            "cannot write " + journalPath(m_journalNumber).string() + ": " + ErrnoText(failure);
        if (::ftruncate(m_journal->fd(), static_cast<off_t>(m_journalSize)) != 0) {
            // The journal cannot be mended: later frames go into a new one.
            ++m_journalNumber;
            m_journal.reset();
        }
        return result;
    }
    m_journalSize += bytes.size();
    if (newStation) {
        m_journalStation = station;
        m_lastStation = std::make_shared<const SidsStation>(station);
    }
    markUnsynced(m_journal);
    m_forwarded.remember(keys, times);
    markUnsynced(m_forwarded.file());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        Queued& q = m_entries.emplace_back();
        q.sequence = m_nextSequence++;
        q.journal = m_journalNumber;
        q.end = ends[i];
        q.station = m_lastStation;
        q.frame = *fresh[i];
    }
    result.added = fresh.size();
    if (m_entries.size() > m_capacity) {
        result.dropped = m_entries.size() - m_capacity;
        std::uint64_t journal = 0;
        std::uint64_t end = 0;
        for (std::size_t i = 0; i < result.dropped; ++i) {
            journal = m_entries.front().journal;
            end = m_entries.front().end;
            m_entries.pop_front();
        }
        advanced(journal, end);
    }
    return result;
}

std::optional<FrameQueue::Entry> FrameQueue::front() const {
    if (m_entries.empty()) return std::nullopt;
    const Queued& q = m_entries.front();
    return Entry{q.sequence, q.station, q.frame};
}

void FrameQueue::pop(std::uint64_t sequence) {
    if (m_entries.empty() || m_entries.front().sequence != sequence) return;
    const std::uint64_t journal = m_entries.front().journal;
    const std::uint64_t end = m_entries.front().end;
    m_entries.pop_front();
    advanced(journal, end);
}

void FrameQueue::advanced(std::uint64_t journal, std::uint64_t offset) {
    // Journals wholly passed go; so does the one being appended to once all of it is
    // delivered, and the next frame starts a new one.
    const std::uint64_t keepFrom = m_entries.empty() ? journal + 1 : m_entries.front().journal;
    if (m_entries.empty() && m_journal && journal == m_journalNumber) {
        m_journal.reset();
        ++m_journalNumber;
        journal = m_journalNumber;
        offset = 0;
    }
    std::error_code ec;
    while (!m_journals.empty() && m_journals.front() < keepFrom) {
        if (m_journal && m_journals.front() == m_journalNumber) break;
        fs::remove(journalPath(m_journals.front()), ec);
        m_journals.erase(m_journals.begin());
    }
    // Not synced: a lost update after a power failure only sends some frames again, and
    // a failed write does the same, so it is not reported.
    const std::string text = std::to_string(journal) + " " + std::to_string(offset) + "\n";
    const fs::path temporary = m_folder / "position.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool written = WriteAll(fd, text) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), (m_folder / "position").c_str()) != 0)
        ::unlink(temporary.c_str());
}

}  // namespace orsel
