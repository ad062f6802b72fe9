/*
 * Keeps records waiting for delivery in a folder locked by LockQueueFolder. append() encodes each
 * record with RecordBody, frames it into the open journal file and returns each record's end
 * offset; commit() then makes those records wait in memory as Entry values, each tagged with its
 * journal number and end. take() lets the oldest go and remembers how far delivery got, and
 * takePending() and writePending() later sync the journals, replace the "position" file and delete
 * journals that delivery has passed. At opening, load() reads the position, replays each journal
 * from that point and removes the journals that hold nothing still waiting.
 */
#include "forwarding/record_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include "core/write_all.h"
#include "forwarding/journal_format.h"
#include "forwarding/queue_file.h"

namespace orsel {

namespace fs = std::filesystem;

namespace {

// Once the open journal has reached 8 MiB, the next append() starts journal N+1. A batch is never
// split, so one journal can run past this size by the length of one batch.
constexpr std::uint64_t kJournalBytes = 8u << 20;  // a new journal beyond this
// This kind byte opens every record body, and ReadRecordBody refuses any body that starts with
// another byte.
constexpr char kRecordKind = 'R';

// Writes the value little-endian, lowest byte first, and keeps only `bytes` bytes. For example,
// 0x0102 written with 2 bytes gives 0x02 then 0x01.
void PutNumber(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// The reverse of PutNumber. It returns false without consuming anything when fewer than `bytes`
// bytes remain.
bool TakeNumber(std::string_view& in, int bytes, std::uint64_t& v) {
    if (in.size() < static_cast<std::size_t>(bytes)) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(static_cast<std::size_t>(bytes));
    return true;
}

// Reads a 2-byte length followed by that many bytes. It returns false when the length is larger
// than what is left, and the caller then drops the whole record.
bool TakeText(std::string_view& in, std::string& text) {
    std::uint64_t size = 0;
    if (!TakeNumber(in, 2, size) || in.size() < size) return false;
    text.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

// Accepts only "journal-" followed by decimal digits, with no sign and no suffix. "journal-12"
// gives 12, while "journal-", "journal-x" and "journal-12.bad" give nothing, so set-aside files
// are never read as journals. A number too large for 64 bits also gives nothing.
std::optional<std::uint64_t> JournalNumber(const std::string& name) {
    if (!name.starts_with("journal-")) return std::nullopt;
    std::uint64_t n = 0;
    const char* first = name.data() + 8;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return n;
}

// The default argument reads errno at the moment of the call, so call this before anything else
// can change errno.
std::string ErrnoText(int error = errno) {
    return std::strerror(error);
}

}  // namespace

// The body is laid out as the kind byte, an 8-byte number, a 2-byte length and the source, a
// 2-byte length and rxTime, and then the field bytes to the end. The fields carry no length, so
// the journal framing alone marks where a body ends. A source or rxTime longer than 65535 bytes is
// cut to 65535 so that it still matches its length prefix.
std::string RecordBody(const QueuedRecord& record) {
    std::string body(1, kRecordKind);
    PutNumber(body, record.number, 8);
    PutNumber(body, std::min<std::size_t>(record.source.size(), 0xFFFF), 2);
    body += record.source.substr(0, 0xFFFF);
    PutNumber(body, std::min<std::size_t>(record.rxTime.size(), 0xFFFF), 2);
    body += record.rxTime.substr(0, 0xFFFF);
    body.append(record.fields.begin(), record.fields.end());
    return body;
}

// When this returns false, `record` may be partly filled, and callers discard it. Everything after
// rxTime becomes `fields`, which may be empty.
bool ReadRecordBody(std::string_view body, QueuedRecord& record) {
    if (body.empty() || body[0] != kRecordKind) return false;
    body.remove_prefix(1);
    if (!TakeNumber(body, 8, record.number) || !TakeText(body, record.source) ||
        !TakeText(body, record.rxTime)) {
        return false;
    }
    record.fields.assign(body.begin(), body.end());
    return true;
}

std::unique_ptr<RecordQueue> RecordQueue::open(const fs::path& folder, std::string& error,
                                               std::size_t capacity) {
    // A negative descriptor means the folder could not be locked, and `error` already says why.
    // load() itself never fails: whatever it finds wrong goes into m_notes.
    const int folderFd = LockQueueFolder(folder, error);
    if (folderFd < 0) return nullptr;
    std::unique_ptr<RecordQueue> queue(new RecordQueue(folder, folderFd, capacity));
    queue->load();
    return queue;
}

// A capacity of 0 is raised to 1, so commit() always keeps at least the newest record.
RecordQueue::RecordQueue(fs::path folder, int folderFd, std::size_t capacity)
    : m_folder(std::move(folder)),
      m_folderFd(folderFd),
      m_capacity(std::max<std::size_t>(1, capacity)) {}

RecordQueue::~RecordQueue() {
    ::close(m_folderFd);
}

fs::path RecordQueue::journalPath(std::uint64_t number) const {
    return m_folder / ("journal-" + std::to_string(number));
}

// Reads the position, then every journal from there; appending goes to a new journal.
void RecordQueue::load() {
    // These defaults of journal 0 and offset 0 stay in place when no position file can be read, so
    // every journal is then read from its start.
    std::uint64_t positionJournal = 0;
    std::uint64_t positionOffset = 0;
    std::string text;
    // ReadQueueFile returns an empty string on success and the reason on failure.
    if (ReadQueueFile(m_folder / "position", text).empty()) {
        std::istringstream in(text);
        if (!(in >> positionJournal >> positionOffset)) {
            positionJournal = positionOffset = 0;
            m_notes.push_back(m_folder.string() +
                              "/position cannot be read: every journal is sent");
        }
    }
    std::error_code ec;
    // Passing `ec` makes an unreadable folder leave the list empty instead of throwing.
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const auto number = JournalNumber(entry.path().filename().string());
        if (number) m_journals.push_back(*number);
    }
    // The journals are sorted as numbers, so journal-10 comes after journal-9, which a sort by
    // name would not do.
    std::sort(m_journals.begin(), m_journals.end());
    std::vector<std::uint64_t> kept;
    for (const std::uint64_t number : m_journals) {
        // A position in journal N means delivery has passed every journal numbered below N.
        if (number < positionJournal) {
            fs::remove(journalPath(number), ec);  // passed before the last run ended
            continue;
        }
        const std::size_t before = m_entries.size();
        const std::uint64_t damagedBefore = m_damaged;
        // Only the position's own journal starts at the saved offset; every later journal is read
        // from byte 0.
        readJournal(number, number == positionJournal ? positionOffset : 0);
        // A journal that added no entry and no damaged stretch holds nothing still waiting. A
        // journal where damage was found is kept.
        if (m_entries.size() == before && m_damaged == damagedBefore) {
            fs::remove(journalPath(number), ec);  // delivery passed all of it
            continue;
        }
        kept.push_back(number);
    }
    m_journals = std::move(kept);
    // The next journal number is past every kept journal, or just past the position's journal when
    // none is kept. For example, kept journals 5 and 7 give 8, and position "5 120" with no
    // journal kept gives 6. append() opens this number with O_TRUNC.
    m_journalNumber = m_journals.empty() ? positionJournal + 1 : m_journals.back() + 1;
}

void RecordQueue::readJournal(std::uint64_t number, std::uint64_t from) {
    const fs::path path = journalPath(number);
    std::string bytes;
    const std::string error = ReadQueueFile(path, bytes);
    if (!error.empty()) {
        m_notes.push_back(path.string() + " cannot be read (" + error + "): set aside as " +
                          SetAside(path));
        return;
    }
    // The start offset is clamped to the file's size, so a position past the end of a shorter
    // journal reads nothing from it.
    std::size_t at = std::min<std::size_t>(from, bytes.size());
    std::uint64_t damaged = 0;
    while (at < bytes.size()) {
        // JournalRecordAt returns the body as a view into `bytes`. The new offset adds the
        // distance from `at` to the body's start and then the body's size, which makes it the
        // Entry's end and the next record's start.
        const auto body = JournalRecordAt(bytes, at);
        QueuedRecord record;
        if (body && ReadRecordBody(*body, record)) {
            at += static_cast<std::size_t>(body->data() - (bytes.data() + at)) + body->size();
            m_entries.push_back({number, at, std::move(record)});
            continue;
        }
        // Damage: on to the next record's head. Zeros alone (a torn tail) hold no record.
        const std::size_t next = bytes.find("ORSJ", at + 1);
        const std::string_view stretch = std::string_view(bytes).substr(
            at, next == std::string::npos ? std::string::npos : next - at);
        // A stretch made only of zero bytes is not counted as damage. For example, a file ending
        // in zeros after its last whole record reports nothing.
        if (stretch.find_first_not_of('\0') != std::string_view::npos) ++damaged;
        at = next == std::string::npos ? bytes.size() : next;
    }
    if (damaged > 0) {
        m_damaged += damaged;
        m_notes.push_back(path.string() + ": " + std::to_string(damaged) +
                          " damaged stretches skipped (records lost)");
    }
}

RecordQueue::Appended RecordQueue::append(std::span<const QueuedRecord> records) {
    Appended result;
    if (records.empty()) return result;
    // A journal is opened on the first append and again each time the open one has reached
    // kJournalBytes.
    if (!m_journal || m_journalSize >= kJournalBytes) {
        if (m_journal) {
            // An Appended result or m_unsynced may still hold the old SyncTarget, so reset() drops
            // only this reference to it.
            m_journal.reset();  // synced by whoever holds it still
            ++m_journalNumber;
        }
        const fs::path path = journalPath(m_journalNumber);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            result.error = "cannot write " + path.string() + ": " + ErrnoText();
            return result;
        }
        m_journal = std::make_shared<SyncTarget>(fd, false);
        m_journalSize = 0;
    }
    std::string bytes;
    result.ends.reserve(records.size());
    // The ends are absolute offsets within the journal. For example, with m_journalSize at 1000
    // and framed records of 60 and 70 bytes, the ends are 1060 and 1130.
    for (const QueuedRecord& record : records) {
        AppendJournalRecord(bytes, RecordBody(record));
        result.ends.push_back(m_journalSize + bytes.size());
    }
    // WriteAll returns 0 on success, or an errno value on failure.
    const int failure = WriteAll(m_journal->fd(), bytes);
    if (failure != 0) {
        // None of them is queued: the journal ends where it ended.
        (void)::ftruncate(m_journal->fd(), static_cast<off_t>(m_journalSize));
        (void)::lseek(m_journal->fd(), static_cast<off_t>(m_journalSize), SEEK_SET);
        result.error =
            "cannot write " + journalPath(m_journalNumber).string() + ": " + ErrnoText(failure);
        result.ends.clear();
        return result;
    }
    // This is true only for the first successful write into this journal, so commit() records the
    // journal and syncs the folder once. A failed first write leaves the size at 0, so the next
    // successful attempt still counts as the first.
    result.newJournal = m_journalSize == 0;
    m_journalSize += bytes.size();
    result.journal = m_journalNumber;
    result.file = m_journal;
    return result;
}

// Expects the records and the Appended result from the same append() call, and expects commits to
// come in append order, so that the ends stay in journal order.
std::size_t RecordQueue::commit(std::span<const QueuedRecord> records, const Appended& appended) {
    if (!appended.error.empty() || records.empty()) return 0;
    if (appended.newJournal) {
        m_journals.push_back(appended.journal);
        // The folder's new name is synced with the journal.
        m_unsynced.push_back(std::make_shared<SyncTarget>(::dup(m_folderFd), true));
    }
    // Repeated appends to the same journal add its target only once.
    if (m_unsynced.empty() || m_unsynced.back() != appended.file)
        m_unsynced.push_back(appended.file);
    for (std::size_t i = 0; i < records.size(); ++i)
        m_entries.push_back({appended.journal, appended.ends[i], records[i]});
    // For example, with a capacity of 3 and 5 entries, take(2) drops the two oldest and moves the
    // unsaved position past them.
    if (m_entries.size() <= m_capacity) return 0;
    const std::size_t dropped = m_entries.size() - m_capacity;
    take(dropped);
    return dropped;
}

RecordQueue::AddResult RecordQueue::add(std::span<const QueuedRecord> records) {
    AddResult result;
    const Appended appended = append(records);
    result.error = appended.error;
    if (!result.error.empty()) return result;
    result.dropped = commit(records, appended);
    // Synced before it returns.
    for (const auto& target : std::exchange(m_unsynced, {})) {
        if (const int failure = target->sync(); failure != 0) {
            result.syncError =
                "cannot sync the queue in " + m_folder.string() + ": " + ErrnoText(failure);
        }
    }
    return result;
}

std::vector<QueuedRecord> RecordQueue::front(std::size_t count) const {
    std::vector<QueuedRecord> out;
    count = std::min(count, m_entries.size());
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(m_entries[i].record);
    return out;
}

// The position becomes the journal and end of the last entry taken. Later calls overwrite it, so
// only the furthest point reached is saved.
void RecordQueue::take(std::size_t count) {
    count = std::min(count, m_entries.size());
    if (count == 0) return;
    const Entry& last = m_entries[count - 1];
    m_position.emplace(last.journal, last.end);
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(count));
}

std::string RecordQueue::remove(std::size_t count) {
    take(count);
    // remove() passes no syncError, so a failed sync is not reported here.
    return writePending(takePending());
}

RecordQueue::Pending RecordQueue::takePending() {
    Pending pending;
    // Unsynced targets are handed out even when the position has not moved.
    pending.unsynced = std::exchange(m_unsynced, {});
    if (!m_position) return pending;
    const auto [journal, offset] = *m_position;
    m_position.reset();
    pending.position = std::to_string(journal) + " " + std::to_string(offset) + "\n";
    // Journals delivery has passed go (never the one appended to: its number is the
    // position's or later).
    while (!m_journals.empty() && m_journals.front() < journal) {
        pending.passed.push_back(journalPath(m_journals.front()));
        m_journals.erase(m_journals.begin());
    }
    return pending;
}

// Touches only files and this object's constant fields, which lets it run with no lock held.
std::string RecordQueue::writePending(const Pending& pending, std::string* syncError) const {
    for (const auto& target : pending.unsynced) {
        const int failure = target->sync();
        if (failure != 0 && syncError != nullptr)
            *syncError =
                "cannot sync the queue in " + m_folder.string() + ": " + ErrnoText(failure);
    }
    // Syncs come first, then the position file, then the removals. Journals are deleted only after
    // the new position is saved, and a journal left behind is removed at the next load() because
    // it lies below the position.
    if (pending.position.empty()) return {};
    const std::string error = ReplaceQueueFile(m_folder / "position", pending.position);
    // If the position cannot be saved, the passed journals stay on disk, so the old position on
    // disk still finds the records it points to.
    if (!error.empty()) return error;
    std::error_code ec;
    for (const fs::path& journal : pending.passed) fs::remove(journal, ec);
    return {};
}

}  // namespace orsel
