#include "archive/archive_check.h"

#include <algorithm>
#include <string_view>

#include "core/byte_text.h"
#include "core/frame_decoder.h"

namespace orsel {

namespace {

// The integrity check's lines given at most (the first of a damaged file say enough).
constexpr int kIntegrityLines = 10;

std::string OutsideTimes(const char* column) {
    return std::string(column) + " < " + std::to_string(kFirstReceptionInstant) + " OR " + column +
           " > " + std::to_string(kLastReceptionInstant);
}

// The lines of an integrity check's row (its first names the database), each a fault.
void AddLines(std::vector<std::string>& faults, std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        if (!line.empty() && !line.starts_with("*** in database")) faults.emplace_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// Queries counting rows that are wrong, each with what they are.
std::vector<std::pair<std::string, std::string>> CountedFaults(int version) {
    const std::string frameBytes = " WHERE length(body) IS NOT " + std::to_string(kFrameLength);
    if (version >= 3) {
        return {
            {"SELECT (SELECT count(*) FROM reception_rows r WHERE NOT EXISTS (SELECT 1 FROM "
             "frame_rows f WHERE f.id = r.frame_id)) + (SELECT count(*) FROM untimed_rows u "
             "WHERE NOT EXISTS (SELECT 1 FROM frame_rows f WHERE f.id = u.frame_id))",
             "receptions of a frame the archive lacks"},
            {"SELECT (SELECT count(*) FROM reception_rows r WHERE NOT EXISTS (SELECT 1 FROM "
             "origins o WHERE o.id = r.origin_id)) + (SELECT count(*) FROM untimed_rows u "
             "WHERE NOT EXISTS (SELECT 1 FROM origins o WHERE o.id = u.origin_id))",
             "receptions of a station and source the archive lacks"},
            {"SELECT count(*) FROM reception_rows WHERE " + OutsideTimes("rx"),
             "receptions with a time outside the years 0000 to 9999"},
            {"SELECT count(*) FROM frame_rows" + frameBytes, "frames that are not 61 bytes"},
        };
    }
    return {
        {"SELECT count(*) FROM receptions r WHERE NOT EXISTS (SELECT 1 FROM frames f WHERE "
         "f.id = r.frame_id)",
         "receptions of a frame the archive lacks"},
        {"SELECT count(*) FROM receptions WHERE " + OutsideTimes("rx"),
         "receptions with a time outside the years 0000 to 9999"},
        {"SELECT count(*) FROM frames" + frameBytes, "frames that are not 61 bytes"},
    };
}

}  // namespace

ArchiveCheck CheckArchive(ArchiveFile& file) {
    ArchiveCheck check;
    SqliteDatabase& db = file.db();
    SqliteStatement integrity;
    const bool prepared =
        integrity.prepare(db, "PRAGMA integrity_check(" + std::to_string(kIntegrityLines) + ")");
    while (prepared && integrity.step()) {
        if (integrity.text(0) != "ok") AddLines(check.faults, integrity.text(0));
    }
    // A check cut short (SQLite met a page it cannot read) is a fault too.
    if (!prepared || integrity.failed()) check.faults.push_back(db.error());
    if (!check.faults.empty()) return check;  // counting rows of damaged pages says little
    for (const auto& [sql, what] : CountedFaults(file.version())) {
        const auto count = db.integer(sql);
        if (!count) {
            check.faults.push_back(db.error());
        } else if (*count > 0) {
            check.faults.push_back(GroupedNumber(static_cast<std::uint64_t>(*count)) + " " + what);
        }
    }
    const bool current = file.version() >= 3;
    const auto frames =
        db.integer(current ? "SELECT count(*) FROM frame_rows" : "SELECT count(*) FROM frames");
    const auto receptions =
        db.integer(current ? "SELECT (SELECT count(*) FROM reception_rows) + (SELECT count(*) FROM "
                             "untimed_rows)"
                           : "SELECT count(*) FROM receptions");
    if (!frames || !receptions) {
        check.faults.push_back(db.error());
    } else {
        check.frames = *frames;
        check.receptions = *receptions;
    }
    return check;
}

}  // namespace orsel
