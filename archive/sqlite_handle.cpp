/*
 * Thin wrappers over the SQLite C API. SqliteDatabase owns a connection and keeps the last failing
 * result code and message. SqliteStatement owns one prepared statement and passes its errors back
 * to that database through takeError. A statement is used by binding, stepping and then resetting
 * it; run() does the stepping and the reset in one call.
 */
#include "archive/sqlite_handle.h"

#include <sqlite3.h>

namespace orsel {

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(m_db);
}

namespace {

// A file name as a URI ("file:" and the name, every byte but letters, digits and "/._-"
// percent-encoded), which is how SQLite takes the immutable parameter.
std::string FileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '.' || c == '_' || c == '-' ||
                           (c == '/' && uri.size() > 5);  // "file://" would name a host
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

void SqliteDatabase::close() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Any earlier connection is closed first. Only writable opens may create the file.
bool SqliteDatabase::open(const std::string& path, bool readOnly, bool create, bool immutable) {
    close();
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!readOnly && create) flags |= SQLITE_OPEN_CREATE;
    // No shared cache; a URI only for the immutable parameter, the path a plain file name
    // otherwise.
    if (readOnly && immutable) flags |= SQLITE_OPEN_URI;
    const std::string name = readOnly && immutable ? FileUri(path) : path;
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        m_code = rc;
        // The handle may be set even when the open fails, and it is kept until close() or
        // destruction.
        m_error = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        return false;
    }
    // Extended codes are off, so code() can be compared against primary codes such as SQLITE_BUSY.
    sqlite3_extended_result_codes(m_db, 0);
    return true;
}

bool SqliteDatabase::exec(std::string_view sql) {
    // The SQL is copied to get a terminating zero. The code and message change only on failure, so
    // they describe the last failure.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return true;
    m_code = rc;
    m_error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return false;
}

// Both a failed prepare and an empty result give nullopt; only the database's error tells them
// apart.
std::optional<std::int64_t> SqliteDatabase::integer(std::string_view sql) {
    SqliteStatement statement;
    if (!statement.prepare(*this, sql)) return std::nullopt;
    if (!statement.step()) return std::nullopt;
    return statement.integer(0);
}

void SqliteDatabase::takeError(int code) {
    m_code = code;
    m_error = sqlite3_errmsg(m_db);
}

std::int64_t SqliteDatabase::changes() const {
    return sqlite3_changes64(m_db);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::prepare(SqliteDatabase& db, std::string_view sql) {
    m_db = &db;
    // Any earlier statement is finalized, so one object can be prepared again.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    const int rc = sqlite3_prepare_v3(db.handle(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        db.takeError(rc);
        return false;
    }
    return true;
}

void SqliteStatement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::bind(int index, std::optional<std::int64_t> value) {
    if (value) {
        bind(index, *value);
    } else {
        bindNull(index);
    }
}

void SqliteStatement::bind(int index, double value) {
    sqlite3_bind_double(m_statement, index, value);
}

void SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_STATIC means SQLite does not copy the data. The text or bytes must outlive the step
    // that uses them and stay valid until the next reset.
    sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void SqliteStatement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_STATIC);
}

void SqliteStatement::bindNull(int index) {
    sqlite3_bind_null(m_statement, index);
}

// Returns true for each row. SQLITE_DONE returns false without marking a failure, so callers tell
// "no row" from an error by failed().
bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    m_failed = rc != SQLITE_DONE;
    if (m_failed) m_db->takeError(rc);
    return false;
}

bool SqliteStatement::run() {
    while (step()) {
    }
    // The flag is read before reset() clears it. Any rows produced are discarded.
    const bool ok = !m_failed;
    reset();
    return ok;
}

// Bindings are cleared as well, so every use must bind every parameter again; an unbound one reads
// as NULL.
void SqliteStatement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_failed = false;
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string_view SqliteStatement::text(int column) const {
    // The view points into SQLite's memory and stays valid only until the next step or reset. A
    // NULL column gives an empty view.
    const auto* data = sqlite3_column_text(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? std::string_view(reinterpret_cast<const char*>(data),
                                   static_cast<std::size_t>(size))
                : std::string_view{};
}

std::span<const std::uint8_t> SqliteStatement::blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? std::span<const std::uint8_t>(data, static_cast<std::size_t>(size))
                : std::span<const std::uint8_t>{};
}

}  // namespace orsel
