/*
 * Checks an open archive in three stages and collects each problem as a line of text in
 * ArchiveCheck::faults. CheckArchive first runs SQLite's integrity check and keeps up to
 * kIntegrityLines of its report; if that report holds anything, it returns at once. Otherwise it
 * runs the counting queries that CountedFaults picks for the archive's schema version, and adds
 * one worded fault for each nonzero count. It then counts frames and receptions for the totals.
 * Version 3 and later read frame_rows, reception_rows and untimed_rows; older versions read frames
 * and receptions.
 */
#include "archive/archive_check.h"

#include <algorithm>
#include <string_view>

#include "core/byte_text.h"
#include "core/frame_decoder.h"

namespace orsel {

namespace {

// The integrity check's lines given at most (the first of a damaged file say enough).
constexpr int kIntegrityLines = 10;

// Builds an SQL condition that is true when the column lies outside the accepted reception
// instants, e.g. "rx < first OR rx > last" with both bounds as decimal integers; a NULL column
// makes it NULL, so such rows are not counted.
std::string OutsideTimes(const char* column) {
    return std::string(column) + " < " + std::to_string(kFirstReceptionInstant) + " OR " + column +
           " > " + std::to_string(kLastReceptionInstant);
}

// The lines of an integrity check's row (its first names the database), each a fault.
void AddLines(std::vector<std::string>& faults, std::string_view text) {
    while (!text.empty()) {
        // find gives npos on the last line without a newline, so min clamps end to the text's
        // size.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // Drops empty lines and the header line that names the database.
        if (!line.empty() && !line.starts_with("*** in database")) faults.emplace_back(line);
        // Removes the line and its newline; on the last line end + 1 would pass the size, so it is
        // clamped.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// Queries counting rows that are wrong, each with what one and several of them are.
struct CountedFault {
    std::string sql;
    const char* one;
    const char* many;
};

// Version 3 also checks origins and counts timed and untimed rows together; older schemas have no
// origins table, so their three queries leave that check out.
std::vector<CountedFault> CountedFaults(int version) {
    const std::string frameBytes = " WHERE length(body) IS NOT " + std::to_string(kFrameLength);
    const char* const noFrame[] = {" reception of a frame the archive lacks",
                                   " receptions of a frame the archive lacks"};
    const char* const badTime[] = {" reception with a time outside the years 0000 to 9999",
                                   " receptions with a time outside the years 0000 to 9999"};
    const char* const badBytes[] = {" frame that is not 61 bytes", " frames that are not 61 bytes"};
    if (version >= 3) {
        return {
            {"SELECT (SELECT count(*) FROM reception_rows r WHERE NOT EXISTS (SELECT 1 FROM "
             "frame_rows f WHERE f.id = r.frame_id)) + (SELECT count(*) FROM untimed_rows u "
             "WHERE NOT EXISTS (SELECT 1 FROM frame_rows f WHERE f.id = u.frame_id))",
             noFrame[0], noFrame[1]},
            {"SELECT (SELECT count(*) FROM reception_rows r WHERE NOT EXISTS (SELECT 1 FROM "
             "origins o WHERE o.id = r.origin_id)) + (SELECT count(*) FROM untimed_rows u "
             "WHERE NOT EXISTS (SELECT 1 FROM origins o WHERE o.id = u.origin_id))",
             " reception of a station and source the archive lacks",
             " receptions of a station and source the archive lacks"},
            {"SELECT count(*) FROM reception_rows WHERE " + OutsideTimes("rx"), badTime[0],
             badTime[1]},
            {"SELECT count(*) FROM frame_rows" + frameBytes, badBytes[0], badBytes[1]},
        };
    }
    return {
        {"SELECT count(*) FROM receptions r WHERE NOT EXISTS (SELECT 1 FROM frames f WHERE "
         "f.id = r.frame_id)",
         noFrame[0], noFrame[1]},
        {"SELECT count(*) FROM receptions WHERE " + OutsideTimes("rx"), badTime[0], badTime[1]},
        {"SELECT count(*) FROM frames" + frameBytes, badBytes[0], badBytes[1]},
    };
}

}  // namespace

ArchiveCheck CheckArchive(ArchiveFile& file) {
    ArchiveCheck check;
    SqliteDatabase& db = file.db();
    SqliteStatement integrity;
    const bool prepared =
        integrity.prepare(db, "PRAGMA integrity_check(" + std::to_string(kIntegrityLines) + ")");
    // A failed prepare skips the loop and is reported below as a fault.
    while (prepared && integrity.step()) {
        // A sound database gives the single row "ok"; any other row is split into faults.
        if (integrity.text(0) != "ok") AddLines(check.faults, integrity.text(0));
    }
    // A check cut short (SQLite met a page it cannot read) is a fault too.
    if (!prepared || integrity.failed()) check.faults.push_back(db.error());
    if (!check.faults.empty()) return check;  // counting rows of damaged pages says little
    for (const CountedFault& fault : CountedFaults(file.version())) {
        const auto count = db.integer(fault.sql);
        // An empty result means the query itself failed; its SQLite error becomes the fault.
        if (!count) {
            check.faults.push_back(db.error());
        } else if (*count > 0) {
            check.faults.push_back(
                CountedText(static_cast<std::uint64_t>(*count), fault.one, fault.many));
        }
    }
    const bool current = file.version() >= 3;
    const auto frames =
        db.integer(current ? "SELECT count(*) FROM frame_rows" : "SELECT count(*) FROM frames");
    const auto receptions =
        db.integer(current ? "SELECT (SELECT count(*) FROM reception_rows) + (SELECT count(*) FROM "
                             "untimed_rows)"
                           : "SELECT count(*) FROM receptions");
    // The totals stay 0 when either count fails, and a fault is then always present to explain
    // them.
    if (!frames || !receptions) {
        check.faults.push_back(db.error());
    } else {
        check.frames = *frames;
        check.receptions = *receptions;
    }
    return check;
}

}  // namespace orsel
