#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orsel {

// An open SQLite connection, closed with its owner. Every call reports failure as a value:
// the result code, and the reason as SQLite words it (error()).
class SqliteDatabase {
  public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens the file: readOnly, or read-write (created when `create` and it is missing).
    // `immutable` (read-only) reads it as a file nothing changes: no lock, no -wal or -shm.
    [[nodiscard]] bool open(const std::string& path, bool readOnly, bool create,
                            bool immutable = false);
    void close();
    // Runs statements without results; false with error() set on failure.
    [[nodiscard]] bool exec(std::string_view sql);
    // The first column of the first row of a query giving a whole number.
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view sql);
    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] int code() const { return m_code; }
    // Takes the connection's last error (after a failed statement step).
    void takeError(int code);
    [[nodiscard]] sqlite3* handle() const { return m_db; }
    [[nodiscard]] std::int64_t changes() const;

  private:
    sqlite3* m_db = nullptr;
    std::string m_error;
    int m_code = 0;
};

// A prepared statement: bind, step, read columns, reset for the next use.
class SqliteStatement {
  public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    [[nodiscard]] bool prepare(SqliteDatabase& db, std::string_view sql);
    void bind(int index, std::int64_t value);
    void bind(int index, std::optional<std::int64_t> value);
    void bind(int index, double value);
    // Text and bytes are bound where they lie, not copied (an import binds a frame's bytes
    // several times a reception): they must stay valid until reset().
    void bind(int index, std::string_view text);
    void bindBlob(int index, std::span<const std::uint8_t> bytes);
    void bindNull(int index);
    // One step: true with a row, false when done or failed (failed() then says so).
    [[nodiscard]] bool step();
    [[nodiscard]] bool failed() const { return m_failed; }
    // Steps a statement without rows to its end; false when it failed.
    [[nodiscard]] bool run();
    void reset();

    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] std::string_view text(int column) const;
    [[nodiscard]] std::span<const std::uint8_t> blob(int column) const;

  private:
    SqliteDatabase* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_failed = false;
};

}  // namespace orsel
