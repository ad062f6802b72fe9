/*
 * Keeps frames waiting to be forwarded in a locked folder: frames are appended to numbered journal
 * files, a position file records the journal and byte offset up to which every frame is finished,
 * and ForwardedFrames records what a server accepted. open() loads the forwarded record, then
 * rebuilds the waiting entries from the journals after the position. Adding runs prepare(),
 * append() and commit(); sending runs takeNext(), then finish() or putBack(). advance() moves the
 * position over the finished front and lists journals wholly passed. takePending() and
 * writePending() then save that state to disk.
 */
#include "forwarding/frame_queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "config/app_paths.h"
#include "core/write_all.h"
#include "forwarding/journal_format.h"
#include "forwarding/queue_file.h"

namespace orsel {

namespace {

namespace fs = std::filesystem;

// Checked before each append, so a journal closes once it holds 256 KiB; it can end larger by the
// last batch written to it.
constexpr std::uint64_t kJournalRotation = 256 * 1024;
constexpr std::string_view kJournalPrefix = "journal-";
// Journal numbers grow by one a file; far below this in any station's life.
constexpr std::uint64_t kLastJournal = std::uint64_t(1) << 62;
// The size of the record of a telemetry frame, to tell a file's frames from its size.
const std::size_t kTelemetryRecord = FrameRecordSize(61);

std::string ErrnoText(int error = errno) {
    return std::strerror(error);
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12" parses, while "", "12x", " 12" and "+12" do not.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The words of a line, split at single spaces.
std::vector<std::string_view> Words(std::string_view line) {
    // Two spaces in a row give an empty word, which then fails ParseNumber. A single trailing
    // space adds no word, so "3 128 " reads as two words.
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        words.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    return words;
}

// How many frames a file of the queue holds by its size ("about 12 frames"), or nothing.
std::string FramesBySize(const fs::path& path) {
    struct stat info {};
    // lstat does not follow a link, so a link or any other non-regular file gives no estimate.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return {};
    // Rounded up to whole records of the telemetry record's size, so a file two and a half records
    // long counts as three; a count by size is an estimate.
    const auto records =
        (static_cast<std::uint64_t>(info.st_size) + kTelemetryRecord - 1) / kTelemetryRecord;
    return "about " + FramesText(records);
}

std::uint64_t FramesOfSize(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return (static_cast<std::uint64_t>(info.st_size) + kTelemetryRecord - 1) / kTelemetryRecord;
}

}  // namespace

std::unique_ptr<FrameQueue> FrameQueue::open(const fs::path& folder, std::string& error,
                                             std::size_t capacity) {
    // The folder lock comes first, before any file in the folder is read or changed.
    const int folderFd = LockQueueFolder(folder, error);
    if (folderFd < 0) return nullptr;
    std::unique_ptr<FrameQueue> queue(new FrameQueue(folder, folderFd, capacity));
    std::string note;
    // Opened before load(), since queueRead() skips every key this record already holds.
    if (!queue->m_forwarded.open(folder / "forwarded", error, note)) return nullptr;
    if (!note.empty()) queue->m_damage.notes.push_back(note);
    queue->load();
    return queue;
}

FrameQueue::FrameQueue(fs::path folder, int folderFd, std::size_t capacity)
    : m_folder(std::move(folder)),
      m_capacity(capacity),
      m_folderSync(std::make_shared<SyncTarget>(folderFd, true)) {
    // writePending() takes the folder from each PendingWrites, so every fresh one needs it set.
    m_pending.folder = m_folder;
}

FrameQueue::~FrameQueue() = default;

fs::path FrameQueue::journalPath(std::uint64_t number) const {
    char name[48];
    // Twenty digits with leading zeros hold any 64-bit number and make names sort as numbers do:
    // journal 5 is journal-00000000000000000005.
    std::snprintf(name, sizeof name, "journal-%020llu", static_cast<unsigned long long>(number));
    return m_folder / name;
}

void FrameQueue::lost(std::uint64_t frames, std::string note) {
    m_damage.frames += frames;
    m_damage.notes.push_back(std::move(note));
}

// "JOURNAL OFFSET WAITING"; nothing when it is missing or cannot be read (said).
std::optional<FrameQueue::Position> FrameQueue::readPosition() {
    const fs::path path = m_folder / "position";
    std::string text;
    bool missing = false;
    const std::string why = ReadQueueFile(path, text, &missing);
    // A missing file gets no note here; load() reports it only when journals exist.
    if (missing) return std::nullopt;
    Position position;
    std::string_view line = text;
    // One trailing newline is dropped, as takePending() writes one.
    if (line.ends_with('\n')) line.remove_suffix(1);
    const auto words = Words(line);
    const bool parsed = why.empty() && (words.size() == 2 || words.size() == 3) &&
                        ParseNumber(words[0], position.journal) &&
                        ParseNumber(words[1], position.offset);
    std::uint64_t waiting = 0;
    // Three words are accepted only when the waiting count parses: "3 128 5" gives journal 3, byte
    // 128 and 5 waiting, while "3 128 x" is garbled.
    if (parsed && words.size() == 3 && ParseNumber(words[2], waiting)) position.waiting = waiting;
    // Two words are the form without a waiting count: journal and offset, with waiting left empty.
    if (parsed && (words.size() == 2 || position.waiting)) return position;
    m_damage.notes.push_back(
        "the queue's position " + (why.empty() ? "is garbled" : "cannot be read (" + why + ")") +
        "; kept as " + SetAside(path) + ", the place is found again from the journals");
    return std::nullopt;
}

void FrameQueue::load() {
    const fs::path positionPath = m_folder / "position";
    // Checked before readPosition(), which may move a garbled file aside; a file that was there
    // but garbled is then not also reported missing.
    const bool hadPosition = fs::exists(fs::symlink_status(positionPath));
    std::optional<Position> position = readPosition();
    std::vector<JournalFile> journals = listJournals();
    // Taken before the position may be distrusted below, so a shortfall of frames is still
    // reported.
    const std::optional<std::uint64_t> expected = position ? position->waiting : std::nullopt;
    // A place the journals cannot have is not trusted: every journal is read whole, and the
    // record of forwarded frames keeps what was delivered from being sent again.
    if (position && !journals.empty()) {
        const JournalFile* at = nullptr;
        for (const JournalFile& j : journals)
            if (j.number == position->journal) at = &j;
        std::error_code ec;
        const auto size = at ? fs::file_size(journalPath(at->number), ec) : 0;
        // A missing position journal below the last one is not impossible. Journals 4, 5 and 7
        // with position 6 at byte 100 keep the position: 4 and 5 are removed as passed, and 7 is
        // read from its start.
        const bool impossible = position->journal > kLastJournal ||
                                position->journal > journals.back().number ||
                                (at && (ec || position->offset > size));
        if (impossible) {
            m_damage.notes.push_back("the queue's position (journal " +
                                     std::to_string(position->journal) + ", byte " +
                                     std::to_string(position->offset) +
                                     ") is beyond its journals: the place is found again from "
                                     "the journals");
            position.reset();
        }
    } else if (!hadPosition && !journals.empty()) {
        m_damage.notes.push_back(
            "the queue's position is missing: the place is found again from the journals");
    }
    if (position) {
        // Journals delivery had passed, their removal cut short.
        std::error_code ec;
        // Restored journals stay even below the position, since their frames were never sent; a
        // failed removal is ignored.
        std::erase_if(journals, [&](const JournalFile& j) {
            const bool passed = j.number < position->journal && !j.restored;
            if (passed) fs::remove(journalPath(j.number), ec);
            return passed;
        });
    }
    m_journals.clear();
    for (const JournalFile& j : journals) m_journals.push_back(j.number);
    std::uint64_t held = 0;
    for (const JournalFile& j : journals) {
        const bool from = position && j.number == position->journal && !j.restored;
        // Only the position's own journal is read from the saved offset; a restored journal is
        // read whole.
        held += readJournal(j.number, from ? position->offset : 0);
    }
    if (expected && held < *expected) {
        // Journals emptied or removed behind the queue's back.
        const std::uint64_t gone = *expected - held;
        lost(gone, FramesText(gone) + " of the queue are gone: a journal was emptied or removed");
    }
    m_position = position.value_or(Position{});
    // With nothing waiting, the position moves to the last journal at byte 0. advance() below
    // keeps journals only from position + 1, so it marks all of them passed.
    if (m_entries.empty() && !m_journals.empty()) m_position = {m_journals.back(), 0, {}};
    // Journals left with nothing to send (their damage said above) go with the next write.
    m_positionChanged = true;
    // advance() does its work only when an entry was popped or m_positionChanged is set, as it is
    // here.
    advance();
    // Appends go to a journal of their own: a torn tail of the last run stays behind it.
    m_journalNumber = std::max(m_journals.empty() ? 0 : m_journals.back(), m_position.journal) + 1;
}

std::vector<FrameQueue::JournalFile> FrameQueue::listJournals() {
    std::vector<JournalFile> journals;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Every name ending in .tmp passes, whatever its prefix (forwarded.tmp too), and is
        // removed below.
        if (!name.starts_with(kJournalPrefix) && !name.ends_with(".tmp")) continue;
        std::string_view number(name);
        number.remove_prefix(std::min(number.size(), kJournalPrefix.size()));
        // A set-aside name parses to the same number as its journal once .bad is dropped.
        const bool bad = number.ends_with(".bad");
        if (bad) number.remove_suffix(4);
        std::uint64_t n = 0;
        if (name.ends_with(".tmp")) {
            fs::remove(entry.path(), ec);  // a position update cut short
        } else if (!ParseNumber(number, n)) {
            continue;
        } else if (n > kLastJournal) {
            // Not a name this queue gives: kept aside, so numbering cannot overflow.
            if (!bad)
                m_damage.notes.push_back(name + " is not a queue file; kept as " +
                                         SetAside(entry.path()));
        } else if (bad) {
            // Set-aside journals are tried again; a readable one joins the list marked as
            // restored.
            restore(entry.path(), n, journals);
        } else {
            journals.push_back({n, false});
        }
    }
    // Sorted by number: load() and advance() take the front as the oldest journal and the back as
    // the newest.
    std::sort(journals.begin(), journals.end(),
              [](const JournalFile& a, const JournalFile& b) { return a.number < b.number; });
    return journals;
}

// A journal set aside before is read again once it can be.
void FrameQueue::restore(const fs::path& bad, std::uint64_t number,
                         std::vector<JournalFile>& journals) {
    std::string bytes;
    const std::string why = ReadQueueFile(bad, bytes);
    const fs::path path = journalPath(number);
    // A file already under the plain name is in the way, and the set-aside copy then stays as it
    // is.
    if (why.empty() && !fs::exists(fs::symlink_status(path))) {
        std::error_code ec;
        fs::rename(bad, path, ec);
        if (!ec) {
            m_damage.notes.push_back(bad.filename().string() +
                                     " can be read again: its frames are sent");
            journals.push_back({number, true});
            return;
        }
    }
    // Left under its .bad name, so the next start tries it again; its frames are counted by size.
    const std::uint64_t frames = FramesOfSize(bad);
    lost(frames,
         bad.filename().string() + " still cannot be read (" + (why.empty() ? "in the way" : why) +
             ")" +
             (frames > 0 ? ": " + FramesBySize(bad) + " not sent" : ": its frames are not sent"));
}

// A journal that cannot be read is set aside, its frames counted by its size.
std::uint64_t FrameQueue::setAside(std::uint64_t number, const std::string& why) {
    const fs::path path = journalPath(number);
    // Counted before SetAside() moves the file away from this path.
    const std::uint64_t frames = FramesOfSize(path);
    const std::string count = frames > 0 ? FramesBySize(path) : "its frames";
    const std::string aside = SetAside(path);
    // Dropped from m_journals so that advance() never lists it for removal.
    m_journals.erase(std::remove(m_journals.begin(), m_journals.end(), number), m_journals.end());
    lost(frames, "cannot read " + path.filename().string() + " (" + why + "); kept as " + aside +
                     ": " + count + " not sent now, tried again at the next start");
    // Returned so load() counts these frames as held and does not report them a second time as
    // gone.
    return frames;
}

std::uint64_t FrameQueue::readJournal(std::uint64_t number, std::uint64_t from) {
    const fs::path path = journalPath(number);
    std::string bytes;
    if (const std::string why = ReadQueueFile(path, bytes); !why.empty())
        return setAside(number, why);
    std::shared_ptr<const SidsStation> station;  // none known: frames cannot be sent
    std::uint64_t held = 0;
    std::uint64_t damaged = 0;
    std::uint64_t stationless = 0;
    std::uint64_t outOfRange = 0;
    // The station of a record before `from` still applies to the frames after it.
    for (JournalItem& item : ReadJournalBytes(bytes)) {
        // A record is waiting when it begins at or after `from`, the offset saved in the position.
        const bool waiting = item.begin >= from;
        if (item.kind == JournalItem::Kind::Station) {
            // Each frame takes the station of the last station record before it.
            station = std::make_shared<const SidsStation>(std::move(item.station));
        } else if (item.kind == JournalItem::Kind::Damage) {
            // A stretch that may have held a station leaves the next frames without one.
            if (!item.frameShaped) station.reset();
            // Damage that runs to the end of the file is cut off at its first byte.
            if (item.end == bytes.size()) cutTail(path, item.begin, item.records);
            // A damaged stretch shaped like a station record is not counted as a lost frame.
            if (waiting && !item.stationShaped) damaged += item.records;
        } else if (waiting) {
            ++held;
            // Every waiting frame counts in held, including those reported lost below.
            if (!station)
                ++stationless;
            else if (!IsPostableTime(item.frame.rxMillis))
                ++outOfRange;
            else
                queueRead(number, item.end, station, std::move(item.frame));
        }
    }
    const std::string name = path.filename().string();
    if (damaged > 0)
        lost(damaged, name + " is damaged: " + FramesText(damaged) + " lost, the others are sent");
    if (stationless > 0)
        lost(stationless, name + ": " + FramesText(stationless) +
                              " follow a damaged station record and are not sent");
    if (outOfRange > 0)
        lost(outOfRange, name + ": " + FramesText(outOfRange) +
                             " have a reception time a server cannot take and are not sent");
    // Damaged frames are added so that load()'s check for vanished frames does not count them
    // again.
    return held + damaged;
}

// Bytes after the last whole record that hold no record are cut away; said when they held
// the start of one (a record torn by a power cut).
void FrameQueue::cutTail(const fs::path& path, std::uint64_t end, std::size_t records) {
    if (records > 0)
        m_damage.notes.push_back(path.filename().string() + " ends in a torn record: cut away");
    // O_NONBLOCK keeps the open from waiting should the path be a FIFO; a failed open or
    // truncation leaves the tail in place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    (void)::ftruncate(fd, static_cast<off_t>(end));
    ::close(fd);
}

void FrameQueue::queueRead(std::uint64_t number, std::uint64_t end,
                           const std::shared_ptr<const SidsStation>& station, SharedFrame&& frame) {
    const std::uint64_t key = ForwardedFrames::keyOf(frame);
    // Accepted before (the position was not saved after it), or queued twice: sent once.
    if (m_forwarded.contains(key) || !m_waitingKeys.insert(key).second) return;
    Queued& q = m_entries.emplace_back();
    // Sequences grow with each entry, and entries leave only from the front, so m_entries stays in
    // sequence order.
    q.sequence = m_nextSequence++;
    q.journal = number;
    // The byte just past this record: the position moves there once the entry is finished.
    q.end = end;
    q.key = key;
    q.station = station;
    q.frame = std::move(frame);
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
    // Reset so the first batch in each journal begins with a station record; readJournal() reads
    // every journal on its own, starting with no station known.
    m_journalStation.reset();
    m_journalAnnounced = false;  // in m_journals once frames in it are committed
    return true;
}

void FrameQueue::markUnsynced(const std::shared_ptr<SyncTarget>& target) {
    // Each target is listed once, however many writes touched it.
    if (target && std::find(m_unsynced.begin(), m_unsynced.end(), target) == m_unsynced.end())
        m_unsynced.push_back(target);
}

std::vector<std::shared_ptr<SyncTarget>> FrameQueue::takeUnsynced() {
    return std::exchange(m_unsynced, {});
}

// Whole or not at all: a failed append is cut off again.
bool FrameQueue::write(const std::string& bytes, std::string& error) {
    if (m_journal && m_journalSize >= kJournalRotation) {
        m_journal.reset();
        ++m_journalNumber;
    }
    if (!m_journal && !openJournal(error)) return false;
    if (const int failure = WriteAll(m_journal->fd(), bytes); failure != 0) {
        error = "cannot write " + journalPath(m_journalNumber).string() + ": " + ErrnoText(failure);
        // The journal is cut back to its size before this write, so a partial record never stays
        // in it.
        if (::ftruncate(m_journal->fd(), static_cast<off_t>(m_journalSize)) != 0) {
            // The journal cannot be mended: later frames go into a new one.
            ++m_journalNumber;
            m_journal.reset();
        }
        return false;
    }
    return true;
}

// The frames to queue: not accepted before, not waiting, postable; the others counted.
std::vector<const SharedFrame*> FrameQueue::freshFrames(std::span<const SharedFrame> frames,
                                                        AddResult& result,
                                                        std::vector<std::uint64_t>& keys) const {
    std::vector<const SharedFrame*> fresh;
    std::unordered_set<std::uint64_t> batch;
    for (const SharedFrame& frame : frames) {
        const std::uint64_t key = ForwardedFrames::keyOf(frame);
        // The checks run in this order, so a frame that is both out of range and forwarded counts
        // only as out of range.
        if (!IsPostableTime(frame.rxMillis)) {
            ++result.outOfRange;
        } else if (m_forwarded.contains(key)) {
            ++result.forwarded;
        } else if (m_waitingKeys.contains(key) || !batch.insert(key).second) {
            ++result.waiting;
        } else {
            fresh.push_back(&frame);
            // keys stays parallel to fresh, one key per frame to be queued.
            keys.push_back(key);
        }
    }
    return fresh;
}

FrameQueue::AddResult FrameQueue::add(std::span<const SharedFrame> frames,
                                      const SidsStation& station) {
    Prepared prepared = prepare(frames, station);
    // add() runs the three steps back to back. A caller may instead run append() apart from the
    // others; m_appending then keeps advance() from closing or removing the journal meanwhile.
    const Appended appended = append(prepared);
    return commit(prepared, appended);
}

FrameQueue::Prepared FrameQueue::prepare(std::span<const SharedFrame> frames,
                                         const SidsStation& station) {
    Prepared prepared;
    const std::vector<const SharedFrame*> fresh =
        freshFrames(frames, prepared.result, prepared.keys);
    prepared.frames.reserve(fresh.size());
    // The frames are stored by value, so the span need not outlive the add.
    for (const SharedFrame* frame : fresh) prepared.frames.push_back(*frame);
    prepared.station = station;
    // Raised even when nothing is fresh: every prepare() needs its commit(), which lowers the
    // count again.
    ++m_appending;  // the journal is the writer's until commit()
    return prepared;
}

FrameQueue::Appended FrameQueue::append(const Prepared& prepared) {
    Appended appended;
    if (prepared.frames.empty()) return appended;
    if (m_journal && m_journalSize >= kJournalRotation) {
        m_journal.reset();
        ++m_journalNumber;
    }
    if (!m_journal && !openJournal(appended.error)) return appended;
    // A station record is written only when the journal's last station differs, as it does after
    // openJournal() resets it.
    appended.newStation = m_journalStation != prepared.station;
    std::string bytes;
    if (appended.newStation) AppendStationRecord(bytes, prepared.station);
    for (const SharedFrame& frame : prepared.frames) {
        AppendFrameRecord(bytes, frame);
        // ends are offsets within this batch, and commit() adds start. A batch written at byte
        // 1000 with a 50-byte station record and two 100-byte frames gives ends 150 and 250, so
        // the entries end at 1150 and 1250.
        appended.ends.push_back(bytes.size());
    }
    if (!write(bytes, appended.error)) {
        // With no ends and an error set, commit() queues nothing.
        appended.ends.clear();
        return appended;
    }
    appended.journal = m_journalNumber;
    appended.start = m_journalSize;
    // True for the first batch that lands in a new journal; commit() then lists the journal and
    // marks the folder, where its name was created, for syncing.
    appended.newJournal = !m_journalAnnounced;
    appended.file = m_journal;
    m_journalSize += bytes.size();
    m_journalAnnounced = true;
    if (appended.newStation) m_journalStation = prepared.station;
    return appended;
}

FrameQueue::AddResult FrameQueue::commit(Prepared& prepared, const Appended& appended) {
    if (m_appending > 0) --m_appending;
    AddResult result = prepared.result;
    result.error = appended.error;
    // Counts of skipped frames are returned even when the write failed or nothing was fresh.
    if (prepared.frames.empty() || !result.error.empty()) return result;
    if (appended.newJournal) {
        m_journals.push_back(appended.journal);
        markUnsynced(m_folderSync);
    }
    markUnsynced(appended.file);
    m_committedJournal = appended.journal;
    // Batches for an unchanged station share one SidsStation.
    if (!m_lastStation || *m_lastStation != prepared.station)
        m_lastStation = std::make_shared<const SidsStation>(prepared.station);
    for (std::size_t i = 0; i < prepared.frames.size(); ++i) {
        Queued& q = m_entries.emplace_back();
        q.sequence = m_nextSequence++;
        q.journal = appended.journal;
        q.end = appended.start + appended.ends[i];
        q.key = prepared.keys[i];
        q.station = m_lastStation;
        q.frame = std::move(prepared.frames[i]);
        m_waitingKeys.insert(prepared.keys[i]);
    }
    result.added = prepared.frames.size();
    // Over capacity, the oldest entries go whatever their state, and their number is reported as
    // dropped.
    if (m_entries.size() > m_capacity) {
        result.dropped = m_entries.size() - m_capacity;
        dropOldest(result.dropped);
    }
    m_positionChanged = true;
    return result;
}

void FrameQueue::dropOldest(std::size_t count) {
    // The position steps past each dropped entry as if it were finished, so a saved position lies
    // beyond its frame.
    for (std::size_t i = 0; i < count && !m_entries.empty(); ++i) {
        m_position.journal = m_entries.front().journal;
        m_position.offset = m_entries.front().end;
        m_waitingKeys.erase(m_entries.front().key);
        m_entries.pop_front();
    }
    advance();
}

std::optional<FrameQueue::Entry> FrameQueue::takeNext() {
    for (Queued& q : m_entries) {
        // Posting entries are skipped, so each call hands out a different frame until putBack() or
        // finish().
        if (q.state != State::Waiting) continue;
        q.state = State::Posting;
        return Entry{q.sequence, q.station, q.frame};
    }
    return std::nullopt;
}

namespace {

template <typename Entries>
auto FindSequence(Entries& entries, std::uint64_t sequence) {
    const auto at = std::lower_bound(entries.begin(), entries.end(), sequence,
                                     [](const auto& q, std::uint64_t s) { return q.sequence < s; });
    return at != entries.end() && at->sequence == sequence ? at : entries.end();
}

}  // namespace

void FrameQueue::putBack(std::uint64_t sequence) {
    const auto at = FindSequence(m_entries, sequence);
    // Only a frame being posted goes back to waiting; a dropped or finished one is left.
    if (at != m_entries.end() && at->state == State::Posting) at->state = State::Waiting;
}

void FrameQueue::finish(const Entry& entry, bool accepted) {
    if (accepted) {
        // Remembered even when it was dropped meanwhile: the server has it.
        const std::uint64_t key = ForwardedFrames::keyOf(entry.frame);
        const std::int64_t rx = entry.frame.rxMillis;
        // The bytes for the forwarded file wait in m_pending until writePending().
        m_pending.forwarded += m_forwarded.remember(std::span(&key, 1), std::span(&rx, 1));
        m_pending.forwardedFile = m_forwarded.file();
        markUnsynced(m_forwarded.file());
    }
    const auto at = FindSequence(m_entries, entry.sequence);
    // A frame dropped for capacity while it was being posted has no entry left.
    if (at == m_entries.end()) return;
    at->state = State::Done;
    // An entry finished out of order stays until those before it are done; only then does the
    // position pass it.
    advance();
}

void FrameQueue::advance() {
    bool moved = false;
    // Only the finished front is popped, and the position ends just after the last of them.
    while (!m_entries.empty() && m_entries.front().state == State::Done) {
        m_position.journal = m_entries.front().journal;
        m_position.offset = m_entries.front().end;
        m_waitingKeys.erase(m_entries.front().key);
        m_entries.pop_front();
        moved = true;
    }
    if (!moved && !m_positionChanged) return;
    // Once all of the journal being appended to is delivered, the next frame starts a new one
    // (not while an add is under way: the journal is the writer's then).
    if (m_appending == 0 && m_entries.empty() && m_journal &&
        m_position.journal == m_journalNumber) {
        // Example: journal 5 is fully delivered with position {5, 1200}. The journal closes, the
        // number becomes 6 and the position {6, 0}, so journal 5 falls below keepFrom and is
        // passed.
        m_journal.reset();
        ++m_journalNumber;
        m_position = {m_journalNumber, 0, {}};
    }
    // Journals wholly passed go, never the one appended to.
    const bool writing = m_appending > 0 || m_journal;
    // During an append the journal last committed to is protected; otherwise the one open for
    // writing is.
    const std::uint64_t writingTo = m_appending > 0 ? m_committedJournal : m_journalNumber;
    // Journals before the first waiting entry's journal can go; with none waiting, every journal
    // up to the position's can go.
    const std::uint64_t keepFrom =
        m_entries.empty() ? m_position.journal + 1 : m_entries.front().journal;
    while (!m_journals.empty() && m_journals.front() < keepFrom) {
        if (writing && m_journals.front() >= writingTo) break;
        // Listed for writePending(), which removes them only after the position is written.
        m_pending.passed.push_back(journalPath(m_journals.front()));
        m_journals.erase(m_journals.begin());
    }
    m_positionChanged = true;
}

FrameQueue::PendingWrites FrameQueue::takePending() {
    if (m_positionChanged) {
        // The same "journal offset waiting" line that readPosition() parses; the waiting count
        // includes entries being posted.
        m_pending.position = std::to_string(m_position.journal) + " " +
                             std::to_string(m_position.offset) + " " +
                             std::to_string(m_entries.size()) + "\n";
        m_positionChanged = false;
    }
    PendingWrites pending = std::exchange(m_pending, {});
    // The fresh PendingWrites needs the folder set again after the exchange.
    m_pending.folder = m_folder;
    return pending;
}

std::string FrameQueue::writePending(const PendingWrites& pending, bool* noRoom) {
    // The record of forwarded frames goes first: a frame accepted is never sent again, even
    // when the position is not saved after it. Neither is synced here: a lost update after a
    // power failure only sends some frames again.
    int failure = 0;
    std::string error;
    if (!pending.forwarded.empty() && pending.forwardedFile) {
        failure = WriteAll(pending.forwardedFile->fd(), pending.forwarded);
        if (failure != 0)
            error = "cannot write " + (pending.folder / "forwarded").string() + ": " +
                    std::strerror(failure);
    }
    if (error.empty() && !pending.position.empty()) {
        // Written only when the forwarded bytes went through, so the position never passes frames
        // whose acceptance was not recorded.
        error = ReplaceQueueFile(pending.folder / "position", pending.position, &failure);
    }
    const bool full = failure == ENOSPC || failure == EDQUOT;
    if (noRoom) *noRoom = full;
    // On any other failure, passed journals stay, since the saved position may still lie in them;
    // on a full disk they are removed all the same.
    if (!error.empty() && !full) return error;
    std::error_code ec;
    for (const fs::path& journal : pending.passed) fs::remove(journal, ec);
    return error;
}

}  // namespace orsel
