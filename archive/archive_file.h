#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "archive/sqlite_handle.h"
#include "core/reception_time.h"

namespace orsel {

// The version of the archive's tables this program writes (PRAGMA user_version), and the
// application id that marks a SQLite file as an archive of this program.
inline constexpr int kArchiveSchemaVersion = 3;
inline constexpr std::int32_t kArchiveApplicationId = 0x4F52534C;  // "ORSL"

enum class ArchiveAccess { Read, Write };

// An open archive file. Opening checks before it changes anything: the path is a regular
// file (or, to write, missing: then it is created with the tables), SQLite reads it, it
// holds this program's tables and its schema is not newer than this program's; an older
// schema is upgraded when the archive is opened to write (read as it is otherwise). To write,
// SQLite's quick check must find every page sound first: a damaged archive is never written.
// A file that fails is refused with the reason (SQLite's own where SQLite found it) and left
// unchanged; a SQLite file that its header shows to be another program's or of a newer schema
// is refused before SQLite opens it, so nothing is left beside it. Read access opens the file
// read-only; where SQLite cannot make its shared-memory file (a read-only folder or mount,
// another user's folder) and no -wal file lies beside the archive (no writer has it open), it
// is read as a file that does not change. Every connection waits for another writer (busy
// timeout) rather than failing at once.
class ArchiveFile {
  public:
    [[nodiscard]] bool open(const std::filesystem::path& path, ArchiveAccess access);
    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] SqliteDatabase& db() { return m_db; }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // The schema version of the open archive (an older one is read as it is).
    [[nodiscard]] int version() const { return m_version; }

  private:
    [[nodiscard]] bool fail(std::string reason);
    [[nodiscard]] bool openDatabase(bool readOnly, bool create, bool immutable);
    [[nodiscard]] bool refusedByHeader();
    [[nodiscard]] bool soundToWrite();
    [[nodiscard]] bool checkTables(ArchiveAccess access);
    [[nodiscard]] bool createTables();
    [[nodiscard]] bool upgrade();
    [[nodiscard]] bool inWriteTransaction(const std::function<std::string()>& step);

    SqliteDatabase m_db;
    std::filesystem::path m_path;
    std::string m_error;
    int m_version = kArchiveSchemaVersion;
    bool m_checked = false;  // the quick check found it sound
};

// The column of frame_rows that stores a channel: the tenths channel as whole tenths (one
// byte rather than a REAL's eight, read as REAL through the frames view), every other
// channel as its whole number, named by its channel key.
[[nodiscard]] std::string ArchiveChannelColumn(std::size_t channel);

// What the first bytes of a file (up to kSqliteHeaderSize) say: a SQLite database (its
// magic text), a damaged one (the magic overwritten, but the header's fixed marks or this
// program's application id still there), or anything else. --import merges the first,
// refuses the second and reads only the third as a log.
enum class SqliteHeader { None, Sqlite, Damaged };
inline constexpr std::size_t kSqliteHeaderSize = 100;
inline constexpr std::size_t kSqliteMagicSize = 16;  // "SQLite format 3" and its zero
[[nodiscard]] SqliteHeader SqliteHeaderOf(std::span<const std::uint8_t> head);

// Now, in UTC milliseconds: when a reception reaches the archive (`imported`).
[[nodiscard]] UtcMillis ArchiveNow();

// The reception time text the archive gives back for an instant when the source's own text
// was this one: "2022-02-04 13:45:10.123 UTC", as the daily logs' timestamps read.
[[nodiscard]] std::string ArchiveRxText(UtcMillis instant);

}  // namespace orsel
