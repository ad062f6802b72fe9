/*
 * Adds receptions to an archive held in SQLite, storing each frame once. For each reception, add()
 * looks for an archived frame with the same bytes whose reception-time span comes within the pass
 * gap, checks whether that exact reception is already stored, and then inserts a frame and a
 * reception, or only a reception, widening the frame's span when needed. The statements are
 * prepared on the first begin() and reused by binding, stepping and resetting them. Counts collect
 * in m_pending and join m_counts only on commit(). rollback() discards them along with the caches
 * of untimed rows and origins.
 */
#include "archive/archive_writer.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/byte_text.h"
#include "core/channel_catalogue.h"
#include "core/frame_decoder.h"
#include "export/record_lines.h"

namespace orsel {

namespace {

// How long begin() keeps trying while another writer holds the archive.
constexpr int kBusyRounds = 150;  // of the busy timeout each: five minutes

// The bytes frames_bytes indexes (SQL substr(body, 8, 10): from the 8th byte, ten bytes).
std::span<const std::uint8_t> KeyBytes(std::span<const std::uint8_t> body) {
    // Bodies of seven bytes or fewer give an empty key. Otherwise up to ten bytes are taken from
    // index 7, matching SQL's 1-based substr(body, 8, 10). A 61-byte body gives indexes 7 to 16,
    // and a 12-byte body gives five bytes.
    if (body.size() <= 7) return {};
    return body.subspan(7, std::min<std::size_t>(10, body.size() - 7));
}

// ?2 is used twice, so a new frame's span starts and ends at its one reception time. Channel
// parameters follow from ?4, so with three channels the values read "?1, ?2, ?2, ?3, ?4, ?5, ?6".
std::string InsertFrameSql() {
    std::string columns = "body, rx_first, rx_last, obc_seconds";
    std::string values = "?1, ?2, ?2, ?3";
    for (std::size_t j = 0; j < kChannels.size(); ++j) {
        columns += ", " + ArchiveChannelColumn(j);
        values += ", ?" + std::to_string(j + 4);
    }
    return "INSERT INTO frame_rows (" + columns + ") VALUES (" + values + ")";
}

}  // namespace

ArchiveCounts& ArchiveCounts::operator+=(const ArchiveCounts& other) {
    newFrames += other.newFrames;
    newReceptions += other.newReceptions;
    alreadyArchived += other.alreadyArchived;
    return *this;
}

std::string ArchiveCountsText(const ArchiveCounts& counts) {
    return GroupedNumber(static_cast<std::uint64_t>(counts.newFrames)) + " new frames, " +
           GroupedNumber(static_cast<std::uint64_t>(counts.newReceptions)) + " new receptions, " +
           GroupedNumber(static_cast<std::uint64_t>(counts.alreadyArchived)) + " already archived";
}

ArchiveWriter::ArchiveWriter(ArchiveFile& file, std::int64_t passGapMillis)
    : m_file(file), m_passGap(passGapMillis) {}

// Always returns false, so callers can write `return step || fail();`. The message pairs the
// archive's path with the connection's last error.
bool ArchiveWriter::fail() {
    m_error = m_file.path().string() + ": " + m_file.db().error();
    return false;
}

bool ArchiveWriter::prepare() {
    if (m_prepared) return true;
    SqliteDatabase& db = m_file.db();
    // Statements are prepared in order and stop at the first failure. m_prepared then stays false,
    // and a later call prepares them all again. m_match tests the indexed substr first, then the
    // whole body. The frame's span [rx_first, rx_last] must overlap [?3, ?4], and the lowest id
    // wins. m_insertUntimed skips ?2, so insertReception binds both insert statements with the
    // same indexes.
    m_prepared =
        m_match.prepare(db,
                        "SELECT id, rx_first, rx_last FROM frame_rows WHERE "
                        "substr(body, 8, 10) = ?1 AND body = ?2 AND rx_first <= ?4 AND "
                        "rx_last >= ?3 ORDER BY id LIMIT 1") &&
        m_exists.prepare(db,
                         "SELECT 1 FROM reception_rows r CROSS JOIN origins o CROSS JOIN "
                         "frame_rows f WHERE r.rx = ?1 AND o.id = r.origin_id AND o.station = "
                         "?2 AND f.id = r.frame_id AND f.body = ?3 LIMIT 1") &&
        m_untimed.prepare(db,
                          "SELECT count(*) FROM untimed_rows u CROSS JOIN origins o CROSS JOIN "
                          "frame_rows f WHERE o.id = u.origin_id AND o.station = ?1 AND "
                          "o.source = ?2 AND f.id = u.frame_id AND "
                          "f.body = ?3") &&
        m_insertFrame.prepare(db, InsertFrameSql()) &&
        m_insertReception.prepare(db,
                                  "INSERT INTO reception_rows (frame_id, rx, origin_id, "
                                  "imported_after, rx_text) VALUES (?1, ?2, ?3, ?4, ?5)") &&
        m_insertUntimed.prepare(db,
                                "INSERT INTO untimed_rows (frame_id, origin_id, imported_after, "
                                "rx_text) VALUES (?1, ?3, ?4, ?5)") &&
        m_noteOrigin.prepare(db,
                             "INSERT OR IGNORE INTO origins (station, source, imported) "
                             "VALUES (?1, ?2, ?3)") &&
        m_findOrigin.prepare(db,
                             "SELECT id FROM origins WHERE station = ?1 AND source = ?2 AND "
                             "imported = ?3") &&
        m_widen.prepare(db,
                        "UPDATE frame_rows SET rx_first = min(rx_first, ?2), rx_last = "
                        "max(rx_last, ?2) WHERE id = ?1");
    return m_prepared || fail();
}

bool ArchiveWriter::begin(const std::function<void()>& busy) {
    if (!prepare()) return false;
    // Synchronous NORMAL in WAL mode: a killed program loses nothing committed.
    (void)m_file.db().exec("PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536");
    for (int round = 0; round < kBusyRounds; ++round) {
        if (m_file.db().exec("BEGIN IMMEDIATE")) {
            m_open = true;
            m_pending = {};
            m_pendingCount = 0;
            return true;
        }
        // Any error other than busy ends the attempt at once. A busy result is retried up to
        // kBusyRounds times, and `busy` is called only after the first busy result.
        if (m_file.db().code() != SQLITE_BUSY) return fail();
        if (round == 0 && busy) busy();
    }
    return fail();
}

// Having no open transaction counts as success.
bool ArchiveWriter::commit() {
    if (!m_open) return true;
    if (!m_file.db().exec("COMMIT")) {
        // The COMMIT's error is recorded before rollback() runs its own ROLLBACK, so m_error
        // describes the failed commit. The pending counts are then dropped.
        const bool ok = fail();
        rollback();
        return ok;
    }
    m_open = false;
    m_counts += m_pending;
    m_pending = {};
    m_pendingCount = 0;
    return true;
}

void ArchiveWriter::rollback() {
    if (!m_open) return;
    (void)m_file.db().exec("ROLLBACK");
    m_open = false;
    m_pending = {};
    m_pendingCount = 0;
    // What the rolled-back receptions taught about untimed ones and origins is no longer true.
    m_untimedSeen.clear();
    m_origins.clear();
}

bool ArchiveWriter::matchingFrame(const ArchiveReception& r, UtcMillis rx,
                                  std::optional<Match>& match) {
    m_match.bindBlob(1, KeyBytes(r.body));
    m_match.bindBlob(2, r.body);
    // The window is [rx - gap, rx + gap], clamped so the subtraction and addition cannot overflow.
    // With rx 1,000,000 and a gap of 600,000 it is [400,000, 1,600,000]. A frame whose span is
    // [1,500,000, 2,000,000] overlaps it and matches.
    m_match.bind(3, rx > INT64_MIN + m_passGap ? rx - m_passGap : INT64_MIN);
    m_match.bind(4, rx < INT64_MAX - m_passGap ? rx + m_passGap : INT64_MAX);
    // When no row comes back, `match` is left as the caller passed it, so it must start empty.
    if (m_match.step()) match = Match{m_match.integer(0), m_match.integer(1), m_match.integer(2)};
    const bool failed = m_match.failed();
    m_match.reset();
    return !failed || fail();
}

// True when any frame with these bytes has a reception at exactly rx from this station. The source
// is not compared.
bool ArchiveWriter::timedArchived(const ArchiveReception& r, UtcMillis rx, bool& archived) {
    m_exists.bind(1, rx);
    m_exists.bind(2, r.station);
    m_exists.bindBlob(3, r.body);
    archived = m_exists.step();
    const bool failed = m_exists.failed();
    m_exists.reset();
    return !failed || fail();
}

bool ArchiveWriter::untimedArchived(const ArchiveReception& r, bool& archived) {
    std::string key(r.station);
    key += '\0';
    key += r.source;
    key += '\0';
    key.append(r.body.begin(), r.body.end());
    // Each occurrence of this station, source and bytes is counted before the query. A reception
    // counts as archived while the archive holds at least as many untimed rows as this writer has
    // met. With two rows stored, the first and second occurrences are skipped and the third is
    // inserted. The count includes rows inserted earlier in the open transaction.
    const std::int64_t seen = ++m_untimedSeen[key];
    m_untimed.bind(1, r.station);
    m_untimed.bind(2, r.source);
    m_untimed.bindBlob(3, r.body);
    const std::int64_t count = m_untimed.step() ? m_untimed.integer(0) : 0;
    const bool failed = m_untimed.failed();
    m_untimed.reset();
    archived = count >= seen;
    return !failed || fail();
}

bool ArchiveWriter::insertFrame(const ArchiveReception& r, std::int64_t& id) {
    // The body is decoded again so the channel columns can be filled, using m_record and m_buffer
    // as scratch.
    DecodeInto(m_record, m_buffer, r.body, {});
    SqliteStatement& s = m_insertFrame;
    s.bindBlob(1, r.body);
    // An untimed reception binds NULL here, so its frame has no span and is never matched.
    s.bind(2, r.rxTime.instant);
    if (const auto obc = ObcInstant(m_record.obcTime)) {
        // OBC time is stored in whole seconds by integer division: 1,234,567 ms becomes 1234.
        s.bind(3, *obc / 1000);
    } else {
        s.bindNull(3);
    }
    for (std::size_t j = 0; j < kChannels.size(); ++j) {
        const LineValue value = ChannelLineValue(m_record, j);
        const int index = static_cast<int>(j) + 4;
        // The tenths channel is stored as whole tenths (ArchiveChannelColumn).
        s.bind(index, value.whole ? value.integer : std::int64_t{std::llround(value.real * 10)});
    }
    if (!s.run()) return fail();
    id = sqlite3_last_insert_rowid(m_file.db().handle());
    return true;
}

bool ArchiveWriter::origin(const ArchiveReception& r, Origin& origin) {
    std::string key(r.station);
    key += '\0';
    key += r.source;
    // Origins are cached per station and source, so the origin's import time is that of the first
    // reception this writer met for the pair. Both statements take the same three parameters.
    if (const auto known = m_origins.find(key); known != m_origins.end()) {
        origin = known->second;
        return true;
    }
    origin.imported = r.imported;
    for (SqliteStatement* s : {&m_noteOrigin, &m_findOrigin}) {
        s->bind(1, r.station);
        s->bind(2, r.source);
        s->bind(3, r.imported);
    }
    if (!m_noteOrigin.run()) return fail();
    const bool found = m_findOrigin.step();
    if (found) origin.id = m_findOrigin.integer(0);
    m_findOrigin.reset();
    // Stops with an error if the row just noted cannot be found by station, source and import
    // time.
    if (!found) return fail();
    m_origins.emplace(std::move(key), origin);
    return true;
}

bool ArchiveWriter::insertReception(const ArchiveReception& r, std::int64_t frameId) {
    Origin from;
    if (!origin(r, from)) return false;
    SqliteStatement& s = r.rxTime.instant ? m_insertReception : m_insertUntimed;
    s.bind(1, frameId);
    if (r.rxTime.instant) s.bind(2, *r.rxTime.instant);
    s.bind(3, from.id);
    // Stores the import time as an offset from the origin's time. An origin imported at 1,000,000
    // and a reception imported at 1,004,500 store 4500.
    s.bind(4, r.imported - from.imported);
    // The source's own text is kept only where the archive's form would not give it back.
    if (r.rxTime.instant && r.rxTime.text == ArchiveRxText(*r.rxTime.instant)) {
        s.bindNull(5);
    } else {
        s.bind(5, std::string_view(r.rxTime.text));
    }
    return s.run() || fail();
}

bool ArchiveWriter::add(const ArchiveReception& r) {
    // Every call counts towards the batch, including duplicates and calls that fail.
    ++m_pendingCount;
    const auto rx = r.rxTime.instant;
    std::optional<Match> frame;
    if (rx) {
        if (!matchingFrame(r, *rx, frame)) return false;
        // Held already, whichever frame it joined: the rule's outcome can depend on the
        // order receptions came in, a reception's presence cannot. (Without a frame of the
        // same bytes near its time it cannot be held.)
        bool archived = false;
        if (frame && !timedArchived(r, *rx, archived)) return false;
        if (archived) {
            ++m_pending.alreadyArchived;
            return true;
        }
    } else {
        bool archived = false;
        if (!untimedArchived(r, archived)) return false;
        if (archived) {
            ++m_pending.alreadyArchived;
            return true;
        }
    }
    // Receptions without a time never look for a match, so each new one gets a frame of its own.
    if (!frame) {
        std::int64_t id = 0;
        if (!insertFrame(r, id) || !insertReception(r, id)) return false;
        ++m_pending.newFrames;
        ++m_pending.newReceptions;
        return true;
    }
    if (!insertReception(r, frame->id)) return false;
    ++m_pending.newReceptions;
    // The span is widened only when rx falls outside it. A frame spanning [1000, 5000] that hears
    // a reception at 6000 becomes [1000, 6000].
    if (*rx >= frame->rxFirst && *rx <= frame->rxLast) return true;
    m_widen.bind(1, frame->id);
    m_widen.bind(2, *rx);
    return m_widen.run() || fail();
}

bool ArchiveWriter::addInBatches(const ArchiveReception& r, std::int64_t batch,
                                 const std::function<void()>& busy) {
    if (!m_open && !begin(busy)) return false;
    if (!add(r)) return false;
    // The transaction is committed when the pending count reaches `batch`. With a batch of 1000,
    // the thousandth add commits, and a batch of 1 or less commits after every add.
    return m_pendingCount < batch || commit();
}

}  // namespace orsel
