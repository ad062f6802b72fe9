#include "archive/archive_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/channel_catalogue.h"

namespace orsel {

namespace {

constexpr int kBusyMillis = 2000;

// The on-board time as users read it, made from the number the frames keep.
constexpr const char* kObcTimeText = "strftime('%Y-%m-%dT%H:%M:%SZ', obc_seconds, 'unixepoch')";

// The channel columns as users read them (the JSON lines' values).
std::string ChannelAsRead(std::size_t j) {
    const std::string& key = ChannelKeys()[j];
    return kChannels[j].encoding == Encoding::SignedByteTenths
               ? ArchiveChannelColumn(j) + " / 10.0 AS " + key
               : key;
}

std::string ChannelList(std::string (*column)(std::size_t)) {
    std::string list;
    for (std::size_t j = 0; j < kChannels.size(); ++j) list += ", " + column(j);
    return list;
}

// A stored channel made from a column of version 2.
std::string StoredFromVersion2(std::size_t j) {
    const std::string& key = ChannelKeys()[j];
    return kChannels[j].encoding == Encoding::SignedByteTenths
               ? "CAST(round(" + key + " * 10) AS INTEGER)"
               : key;
}

// The tables of version 3. frame_rows holds a frame's bytes and its channels; rx_last keeps its
// last reception so that matching a new one needs no look at the receptions; frames_bytes
// finds the frames with a body's bytes quickly (the on-board time and the first channels)
// without indexing all 61 bytes. A reception's station and source are an origin: the pair
// with the time of the import that first brought it, so that a reception keeps only the
// origin's number and its own time of import after the origin's (0, no byte, for a whole
// import). Timed receptions are kept in the order of their time (the table is its own index on
// rx, the key unique as the rule keeps a reception once), those without a time apart, in the
// order they came. The views frames and receptions give users the columns named in the README.
std::string TablesSql() {
    std::string sql =
        "CREATE TABLE frame_rows (id INTEGER PRIMARY KEY, body BLOB NOT NULL, "
        "rx_first INTEGER, rx_last INTEGER, obc_seconds INTEGER";
    for (std::size_t j = 0; j < kChannels.size(); ++j)
        sql += ", " + ArchiveChannelColumn(j) + " INTEGER";
    sql +=
        ");\n"
        "CREATE TABLE origins (id INTEGER PRIMARY KEY, station TEXT NOT NULL, "
        "source TEXT NOT NULL, imported INTEGER NOT NULL, UNIQUE (station, source, imported));\n"
        "CREATE TABLE reception_rows (rx INTEGER NOT NULL, "
        "origin_id INTEGER NOT NULL REFERENCES origins(id), "
        "frame_id INTEGER NOT NULL REFERENCES frame_rows(id), imported_after INTEGER NOT NULL, "
        "rx_text TEXT, PRIMARY KEY (rx, origin_id, frame_id)) WITHOUT ROWID;\n"
        "CREATE TABLE untimed_rows (frame_id INTEGER NOT NULL REFERENCES frame_rows(id), "
        "origin_id INTEGER NOT NULL REFERENCES origins(id), imported_after INTEGER NOT NULL, "
        "rx_text TEXT);\n";
    return sql;
}

std::string IndexesAndViewsSql() {
    std::string sql =
        "CREATE INDEX frames_rx_first ON frame_rows(rx_first);\n"
        "CREATE INDEX frames_bytes ON frame_rows(substr(body, 8, 10));\n"
        "CREATE VIEW frames AS SELECT id, body, rx_first, rx_last, "
        "obc_seconds, ";
    sql += kObcTimeText;
    sql += " AS obc_time" + ChannelList(ChannelAsRead) + " FROM frame_rows;\n";
    sql +=
        "CREATE VIEW receptions AS SELECT r.frame_id, r.rx, o.station, o.source, "
        "o.imported + r.imported_after AS imported, r.rx_text FROM reception_rows r "
        "JOIN origins o ON o.id = r.origin_id UNION ALL SELECT u.frame_id, NULL, o.station, "
        "o.source, o.imported + u.imported_after, u.rx_text FROM untimed_rows u "
        "JOIN origins o ON o.id = u.origin_id;\n";
    return sql;
}

std::string VersionSql(int version) {
    return "PRAGMA user_version = " + std::to_string(version) + ";\n";
}

std::string SchemaSql() {
    return TablesSql() + IndexesAndViewsSql() +
           "PRAGMA application_id = " + std::to_string(kArchiveApplicationId) + ";\n" +
           VersionSql(kArchiveSchemaVersion);
}

// Version 1 kept the on-board time as text, had no rx_last nor stations, and a unique index over
// each reception that version 2 does without (the writer looks a reception up before it adds it).
// Version 2's obc_time is left out: the upgrade goes on to version 3 in the same transaction.
std::string UpgradeFromVersion1Sql() {
    std::string sql =
        "ALTER TABLE frames ADD COLUMN rx_last INTEGER;\n"
        "UPDATE frames SET rx_last = (SELECT max(rx) FROM receptions WHERE frame_id = "
        "frames.id);\n"
        "ALTER TABLE frames ADD COLUMN obc_seconds INTEGER;\n"
        "UPDATE frames SET obc_seconds = unixepoch(obc_time) WHERE obc_time IS NOT NULL;\n"
        "ALTER TABLE frames DROP COLUMN obc_time;\n"
        "DROP INDEX IF EXISTS receptions_once;\n"
        "CREATE TABLE stations (name TEXT PRIMARY KEY) WITHOUT ROWID;\n"
        "INSERT INTO stations SELECT DISTINCT station FROM receptions;\n";
    return sql + VersionSql(2);
}

// Version 2 kept frames and receptions as tables, the temperature as REAL and the station
// and source texts on every reception. The rows keep their numbers (and so their order); each
// station and source becomes one origin at its earliest import.
std::string UpgradeFromVersion2Sql() {
    std::string sql = TablesSql();
    sql += "INSERT INTO frame_rows (id, body, rx_first, rx_last, obc_seconds" +
           ChannelList(ArchiveChannelColumn) + ") SELECT id, body, rx_first, rx_last, obc_seconds" +
           ChannelList(StoredFromVersion2) + " FROM frames ORDER BY id;\n";
    sql +=
        "INSERT INTO origins (station, source, imported) SELECT station, source, "
        "min(imported) FROM receptions GROUP BY station, source;\n"
        "INSERT OR IGNORE INTO reception_rows (rx, origin_id, frame_id, imported_after, "
        "rx_text) SELECT r.rx, o.id, r.frame_id, r.imported - o.imported, r.rx_text FROM "
        "receptions r JOIN origins o ON o.station = r.station AND o.source = r.source "
        "WHERE r.rx IS NOT NULL ORDER BY r.rx, o.id, r.frame_id;\n"
        "INSERT INTO untimed_rows (frame_id, origin_id, imported_after, rx_text) SELECT "
        "r.frame_id, o.id, r.imported - o.imported, r.rx_text FROM receptions r JOIN origins o "
        "ON o.station = r.station AND o.source = r.source WHERE r.rx IS NULL "
        "ORDER BY r.rowid;\n"
        "DROP TABLE receptions;\n"
        "DROP TABLE frames;\n"
        "DROP TABLE stations;\n";
    return sql + IndexesAndViewsSql() + VersionSql(3);
}

}  // namespace

bool ArchiveFile::fail(std::string reason) {
    m_error = m_path.string() + ": " + reason;
    return false;
}

bool ArchiveFile::openDatabase(bool readOnly, bool create, bool immutable) {
    if (!m_db.open(m_path.string(), readOnly, create, immutable)) return fail(m_db.error());
    sqlite3_busy_timeout(m_db.handle(), kBusyMillis);
    // A file from elsewhere (a merged archive) is read as untrusted: its schema cannot run
    // functions with effects, and damaged cells are caught early.
    sqlite3_db_config(m_db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (!m_db.exec("PRAGMA cell_size_check = ON")) return fail(m_db.error());
    return true;
}

// Another program's database, or an archive of a newer schema, as its header says (the
// application id never changes, the version only grows): refused before SQLite opens it,
// which for a file in WAL mode read-only would leave -wal and -shm files beside it.
bool ArchiveFile::refusedByHeader() {
    std::uint8_t head[kSqliteHeaderSize] = {};
    std::FILE* file = std::fopen(m_path.c_str(), "rb");
    if (file == nullptr) return false;  // SQLite says why
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!read || SqliteHeaderOf(head) != SqliteHeader::Sqlite) return false;
    const auto field = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t{head[at]} << 24 |
                                         std::uint32_t{head[at + 1]} << 16 |
                                         std::uint32_t{head[at + 2]} << 8 | head[at + 3]);
    };
    const std::int32_t application = field(68);
    const std::int32_t version = field(60);
    if (application != kArchiveApplicationId) {
        (void)fail("a SQLite database but no archive");
        return true;
    }
    if (version > kArchiveSchemaVersion) {
        (void)fail("an archive of schema version " + std::to_string(version) +
                   "; this program knows version " + std::to_string(kArchiveSchemaVersion));
        return true;
    }
    return false;
}

bool ArchiveFile::open(const std::filesystem::path& path, ArchiveAccess access) {
    m_path = path;
    m_checked = false;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && (errno != ENOENT || access == ArchiveAccess::Read))
        return fail(std::strerror(errno));
    if (exists && !S_ISREG(st.st_mode)) return fail("not a regular file");
    const bool readOnly = access == ArchiveAccess::Read;
    if (readOnly && refusedByHeader()) return false;
    if (!openDatabase(readOnly, !exists, false)) return false;
    if (readOnly && !m_db.integer("SELECT count(*) FROM sqlite_schema") &&
        (m_db.code() == SQLITE_READONLY || m_db.code() == SQLITE_CANTOPEN)) {
        // SQLite could not make its -shm file (the folder or mount is read-only to us). With
        // no -wal beside the archive no writer has it open, and none can start where we
        // could not write either (a writer makes a -wal there): it is read as unchanging.
        std::error_code ec;
        const bool wal = std::filesystem::exists(path.string() + "-wal", ec) || ec;
        if (!wal && !openDatabase(true, false, true)) return false;
    }
    return checkTables(access);
}

bool ArchiveFile::checkTables(ArchiveAccess access) {
    // Reading the first page is where SQLite finds a file that is no database.
    const auto tables = m_db.integer("SELECT count(*) FROM sqlite_schema");
    if (!tables) return fail(m_db.error());
    const auto application = m_db.integer("PRAGMA application_id");
    const auto version = m_db.integer("PRAGMA user_version");
    if (!application || !version) return fail(m_db.error());
    if (*tables == 0 && *application == 0 && *version == 0) {
        if (access == ArchiveAccess::Read) return fail("an empty database, no archive");
        return createTables();
    }
    if (*application != kArchiveApplicationId) return fail("a SQLite database but no archive");
    if (*version > kArchiveSchemaVersion) {
        return fail("an archive of schema version " + std::to_string(*version) +
                    "; this program knows version " + std::to_string(kArchiveSchemaVersion));
    }
    if (*version < 1) return fail("an archive without a schema version");
    if (access == ArchiveAccess::Write && !m_checked && !soundToWrite()) return false;
    if (*version < kArchiveSchemaVersion && access == ArchiveAccess::Write) return upgrade();
    m_version = static_cast<int>(*version);
    // Tables, not views of something else, with the columns this program reads.
    const bool current = m_version == kArchiveSchemaVersion;
    const auto ours = m_db.integer(
        current ? "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                  "('frame_rows', 'reception_rows', 'untimed_rows', 'origins')"
                : "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                  "('frames', 'receptions')");
    if (!ours) return fail(m_db.error());
    if (*ours != (current ? 4 : 2)) return fail("an archive without its tables");
    SqliteStatement probe;
    if (!probe.prepare(m_db, current ? "SELECT f.id, f.body, f.rx_first, f.rx_last, r.rx, "
                                       "r.rx_text, r.imported_after, o.station, o.source, "
                                       "o.imported, u.frame_id, u.origin_id, "
                                       "u.imported_after, u.rx_text FROM frame_rows f, "
                                       "reception_rows r, untimed_rows u, origins o LIMIT 0"
                                     : "SELECT f.id, f.body, f.rx_first, r.rx, r.rx_text, "
                                       "r.station, r.source, r.imported FROM frames f, "
                                       "receptions r LIMIT 0")) {
        return fail(m_db.error());
    }
    return true;
}

// SQLite's quick check (every page and record of every table and index, without matching
// indexes to their tables): a damaged page met by no write would otherwise go unnoticed
// and be written around.
bool ArchiveFile::soundToWrite() {
    SqliteStatement check;
    if (!check.prepare(m_db, "PRAGMA quick_check(1)")) return fail(m_db.error());
    if (!check.step()) return fail(check.failed() ? m_db.error() : "quick check gave nothing");
    std::string_view verdict = check.text(0);
    if (verdict != "ok") {
        // Its first line names the database ("*** in database main ***"); the next says what.
        if (verdict.starts_with("***") && verdict.find('\n') != std::string_view::npos)
            verdict.remove_prefix(verdict.find('\n') + 1);
        verdict = verdict.substr(0, verdict.find('\n'));
        return fail("damaged (" + std::string(verdict) +
                    "); it is left unchanged (--check says more)");
    }
    m_checked = true;
    return true;
}

// Runs `step` (empty: done, else the reason it failed) in one write transaction; a failure
// rolls it back and becomes the archive's error.
bool ArchiveFile::inWriteTransaction(const std::function<std::string()>& step) {
    if (!m_db.exec("BEGIN IMMEDIATE")) return fail(m_db.error());
    std::string reason = step();
    if (reason.empty() && !m_db.exec("COMMIT")) reason = m_db.error();
    if (reason.empty()) return true;
    (void)m_db.exec("ROLLBACK");
    return fail(reason);
}

bool ArchiveFile::upgrade() {
    // In one transaction: an upgrade cut short leaves the archive as it was.
    const bool upgraded = inWriteTransaction([this]() -> std::string {
        const auto version = m_db.integer("PRAGMA user_version");
        if (!version) return m_db.error();
        // Another writer may have upgraded it meanwhile.
        if (*version == 1 && !m_db.exec(UpgradeFromVersion1Sql()))
            return "upgrading it to schema version 2: " + m_db.error();
        if (*version <= 2 && !m_db.exec(UpgradeFromVersion2Sql()))
            return "upgrading it to schema version 3: " + m_db.error();
        return {};
    });
    return upgraded && checkTables(ArchiveAccess::Write);
}

bool ArchiveFile::createTables() {
    // Pages of 16 KiB: a season's rows take fewer pages and a scan fewer reads than with 4 KiB.
    if (!m_db.exec("PRAGMA page_size = 16384")) return fail(m_db.error());
    // Two writers may create the same new file: the second finds the tables made.
    const bool created = inWriteTransaction([this]() -> std::string {
        const auto tables = m_db.integer("SELECT count(*) FROM sqlite_schema");
        if (!tables) return m_db.error();
        if (*tables == 0 && !m_db.exec(SchemaSql())) return m_db.error();
        return {};
    });
    if (!created) return false;
    // Readers and one writer at a time, without blocking each other.
    if (!m_db.exec("PRAGMA journal_mode = WAL")) return fail(m_db.error());
    return checkTables(ArchiveAccess::Write);
}

std::string ArchiveChannelColumn(std::size_t channel) {
    const std::string& key = ChannelKeys()[channel];
    return kChannels[channel].encoding == Encoding::SignedByteTenths ? key + "_tenths" : key;
}

SqliteHeader SqliteHeaderOf(std::span<const std::uint8_t> head) {
    static constexpr char kMagic[] = "SQLite format 3";  // and its terminating zero
    static_assert(sizeof kMagic == kSqliteMagicSize);
    if (head.size() >= sizeof kMagic && std::memcmp(head.data(), kMagic, sizeof kMagic) == 0)
        return SqliteHeader::Sqlite;
    if (head.size() < kSqliteHeaderSize) return SqliteHeader::None;
    // The payload fractions every SQLite file holds (64, 32, 32) with a page size of a power
    // of two from 512 (1 stands for 65536), or this program's application id.
    const unsigned pageSize = unsigned{head[16]} << 8 | head[17];
    const bool marks = head[21] == 64 && head[22] == 32 && head[23] == 32 &&
                       (pageSize == 1 || (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0));
    const std::uint32_t application = std::uint32_t{head[68]} << 24 |
                                      std::uint32_t{head[69]} << 16 | std::uint32_t{head[70]} << 8 |
                                      head[71];
    return marks || application == static_cast<std::uint32_t>(kArchiveApplicationId)
               ? SqliteHeader::Damaged
               : SqliteHeader::None;
}

UtcMillis ArchiveNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string ArchiveRxText(UtcMillis instant) {
    const CivilTime t = CivilFromMillis(instant);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u UTC", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millis);
    return text;
}

}  // namespace orsel
