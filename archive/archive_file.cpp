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

// The on-board time as users read it, made from the number the frames table keeps.
constexpr const char* kObcTimeColumn =
    "obc_time TEXT GENERATED ALWAYS AS (strftime('%Y-%m-%dT%H:%M:%SZ', obc_seconds, "
    "'unixepoch')) VIRTUAL";

// The tables, made from the channel keys that JSON lines use: the tenths channel is REAL,
// every other channel INTEGER. rx_last keeps a frame's last reception so that matching a new
// one needs no look at the receptions; stations lists the receptions' stations (what the
// window offers, without reading every reception); frames_bytes finds the frames with a body's
// bytes quickly (the on-board time and the first channels) without indexing all 61 bytes. The
// on-board time is stored as a number (obc_seconds) and read as text (obc_time) for the
// space of ten million frames.
std::string SchemaSql() {
    std::string sql =
        "CREATE TABLE frames (id INTEGER PRIMARY KEY, body BLOB NOT NULL, "
        "rx_first INTEGER, rx_last INTEGER, obc_seconds INTEGER, ";
    sql += kObcTimeColumn;
    const auto& keys = ChannelKeys();
    for (std::size_t j = 0; j < keys.size(); ++j) {
        sql += ", " + keys[j] +
               (kChannels[j].encoding == Encoding::SignedByteTenths ? " REAL" : " INTEGER");
    }
    sql +=
        ");\n"
        "CREATE INDEX frames_rx_first ON frames(rx_first);\n"
        "CREATE INDEX frames_bytes ON frames(substr(body, 8, 10));\n"
        "CREATE TABLE receptions (frame_id INTEGER NOT NULL REFERENCES frames(id), "
        "rx INTEGER, station TEXT NOT NULL, source TEXT NOT NULL, imported INTEGER NOT NULL, "
        "rx_text TEXT);\n"
        "CREATE INDEX receptions_rx ON receptions(rx);\n"
        "CREATE TABLE stations (name TEXT PRIMARY KEY) WITHOUT ROWID;\n";
    sql += "PRAGMA application_id = " + std::to_string(kArchiveApplicationId) + ";\n";
    sql += "PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion) + ";\n";
    return sql;
}

// Version 1 kept the on-board time as text, had no rx_last nor stations, and a unique index over
// each reception that version 2 does without (the writer looks a reception up before it adds it).
std::string UpgradeFromVersion1Sql() {
    std::string sql =
        "ALTER TABLE frames ADD COLUMN rx_last INTEGER;\n"
        "UPDATE frames SET rx_last = (SELECT max(rx) FROM receptions WHERE frame_id = "
        "frames.id);\n"
        "ALTER TABLE frames ADD COLUMN obc_seconds INTEGER;\n"
        "UPDATE frames SET obc_seconds = unixepoch(obc_time) WHERE obc_time IS NOT NULL;\n"
        "ALTER TABLE frames DROP COLUMN obc_time;\n"
        "ALTER TABLE frames ADD COLUMN ";
    sql += kObcTimeColumn;
    sql +=
        ";\n"
        "DROP INDEX IF EXISTS receptions_once;\n"
        "CREATE TABLE stations (name TEXT PRIMARY KEY) WITHOUT ROWID;\n"
        "INSERT INTO stations SELECT DISTINCT station FROM receptions;\n"
        "PRAGMA user_version = 2;\n";
    return sql;
}

}  // namespace

bool ArchiveFile::fail(std::string reason) {
    m_error = m_path.string() + ": " + reason;
    return false;
}

bool ArchiveFile::open(const std::filesystem::path& path, ArchiveAccess access) {
    m_path = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && (errno != ENOENT || access == ArchiveAccess::Read))
        return fail(std::strerror(errno));
    if (exists && !S_ISREG(st.st_mode)) return fail("not a regular file");
    const bool readOnly = access == ArchiveAccess::Read;
    if (!m_db.open(path.string(), readOnly, !exists)) return fail(m_db.error());
    sqlite3_busy_timeout(m_db.handle(), kBusyMillis);
    // A file from elsewhere (a merged archive) is read as untrusted: its schema cannot run
    // functions with effects, and damaged cells are caught early.
    sqlite3_db_config(m_db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (!m_db.exec("PRAGMA cell_size_check = ON")) return fail(m_db.error());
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
    if (*version < kArchiveSchemaVersion && access == ArchiveAccess::Write) return upgrade();
    // Tables, not views of something else, with the columns this program reads.
    const auto ours = m_db.integer(
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('frames', "
        "'receptions')");
    if (!ours) return fail(m_db.error());
    if (*ours != 2) return fail("an archive without its tables");
    SqliteStatement probe;
    if (!probe.prepare(m_db,
                       "SELECT f.id, f.body, f.rx_first, r.rx, r.rx_text, r.station, "
                       "r.source, r.imported FROM frames f, receptions r LIMIT 0")) {
        return fail(m_db.error());
    }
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
    // In one transaction: an upgrade cut short leaves the archive of version 1 as it was.
    const bool upgraded = inWriteTransaction([this]() -> std::string {
        const auto version = m_db.integer("PRAGMA user_version");
        if (!version) return m_db.error();
        // Another writer may have upgraded it meanwhile.
        if (*version == 1 && !m_db.exec(UpgradeFromVersion1Sql()))
            return "upgrading it to schema version 2: " + m_db.error();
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

bool IsSqliteFile(const std::filesystem::path& path) {
    static constexpr char kMagic[] = "SQLite format 3";  // and its terminating zero
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char head[sizeof kMagic] = {};
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    return read && std::memcmp(head, kMagic, sizeof kMagic) == 0;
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
