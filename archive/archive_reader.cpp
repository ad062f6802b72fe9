#include "archive/archive_reader.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "archive/archive_writer.h"
#include "core/frame_decoder.h"

namespace orsel {

namespace {

// Each query gives body, rx, rx_text and station, in the order of the records. A frame's
// first reception is the earliest archived one at its rx_first, found by the index on rx; a
// frame without a time has its one reception. Written for the tables of this version;
// ForVersion() makes them read an archive of version 1 or 2, read as it is.
constexpr const char* kFramesTimed =
    "SELECT f.body, f.rx_first, r.rx_text, o.station FROM frame_rows f JOIN reception_rows r "
    "ON r.rowid = (SELECT rowid FROM reception_rows WHERE rx = f.rx_first AND frame_id = f.id "
    "ORDER BY rowid LIMIT 1) JOIN origins o ON o.id = r.origin_id WHERE f.rx_first >= ?1 AND "
    "f.rx_first < ?2 ORDER BY f.rx_first, f.id";
constexpr const char* kFramesUntimed =
    "SELECT f.body, f.rx_first, r.rx_text, o.station FROM reception_rows r JOIN origins o ON "
    "o.id = r.origin_id JOIN frame_rows f ON f.id = r.frame_id WHERE r.rx IS NULL AND "
    "f.rx_first IS NULL ORDER BY f.id";
constexpr const char* kStationTimed =
    "SELECT f.body, r.rx, r.rx_text, o.station FROM reception_rows r JOIN origins o ON "
    "o.id = r.origin_id JOIN frame_rows f ON f.id = r.frame_id WHERE r.rx >= ?1 AND "
    "r.rx < ?2 AND o.station = ?3 ORDER BY r.rx, r.rowid";
constexpr const char* kStationUntimed =
    "SELECT f.body, r.rx, r.rx_text, o.station FROM reception_rows r JOIN origins o ON "
    "o.id = r.origin_id JOIN frame_rows f ON f.id = r.frame_id WHERE r.rx IS NULL AND "
    "o.station = ?3 ORDER BY r.rowid";
constexpr const char* kAllReceptions =
    "SELECT f.body, r.rx, r.rx_text, o.station, o.source, o.imported + r.imported_after FROM "
    "reception_rows r JOIN origins o ON o.id = r.origin_id JOIN frame_rows f ON "
    "f.id = r.frame_id ORDER BY r.rx IS NULL, r.rx, r.rowid";

// A query of this version's tables for the archive's own: version 1 and 2 kept frames and
// receptions as tables, each reception with its station, source and time of import.
std::string ForVersion(std::string sql, int version) {
    if (version >= 3) return sql;
    static const std::pair<std::string_view, std::string_view> kLegacy[] = {
        {" JOIN origins o ON o.id = r.origin_id", ""},
        {"o.imported + r.imported_after", "r.imported"},
        {"o.station", "r.station"},
        {"o.source", "r.source"},
        {"frame_rows", "frames"},
        {"reception_rows", "receptions"},
    };
    for (const auto& [now, then] : kLegacy) {
        for (auto at = sql.find(now); at != std::string::npos; at = sql.find(now, at)) {
            sql.replace(at, now.size(), then);
            at += then.size();
        }
    }
    return sql;
}

// The reception time of a row: the source's own text where the archive kept one.
void RowRxTime(const SqliteStatement& row, ReceptionTime& rxTime) {
    if (row.isNull(1)) {
        rxTime.instant.reset();
    } else {
        rxTime.instant = row.integer(1);
    }
    if (!row.isNull(2)) {
        rxTime.text.assign(row.text(2));
    } else if (rxTime.instant) {
        rxTime.text = ArchiveRxText(*rxTime.instant);
    } else {
        rxTime.text.clear();
    }
}

}  // namespace

ReadResult ReadArchive(ArchiveFile& file, const ArchiveQuery& query, LoadObserver& observer,
                       const std::function<void(std::string_view)>& station) {
    observer.fileStarted();
    const bool limited = query.from || query.to;
    std::string lastStation;
    bool first = true;
    ReceptionTime rxTime;
    ReadResult result;
    static constexpr const char* kFrames[] = {kFramesTimed, kFramesUntimed};
    static constexpr const char* kStation[] = {kStationTimed, kStationUntimed};
    for (const char* sql : query.station ? kStation : kFrames) {
        if (limited && (sql == kFramesUntimed || sql == kStationUntimed)) break;
        SqliteStatement rows;
        if (!rows.prepare(file.db(), ForVersion(sql, file.version()))) {
            result = {false, file.db().error(), {}};
            break;
        }
        rows.bind(1, query.from.value_or(INT64_MIN));
        rows.bind(2, query.to.value_or(INT64_MAX));
        if (query.station) rows.bind(3, std::string_view(*query.station));
        while (rows.step()) {
            const auto body = rows.blob(0);
            if (body.size() != kFrameLength) continue;  // no frame of this program's
            if (station && (first || rows.text(3) != lastStation)) {
                lastStation.assign(rows.text(3));
                first = false;
                station(lastStation);
            }
            RowRxTime(rows, rxTime);
            observer.telemetryFrame(body, rxTime);
        }
        if (rows.failed()) {
            result = {false, file.db().error(), {}};
            break;
        }
    }
    observer.fileFinished();
    return result;
}

std::vector<std::string> ArchiveStations(ArchiveFile& file, std::string& error) {
    std::vector<std::string> stations;
    // Version 2 listed them in a table of their own, version 1 only on each reception.
    const char* sql = file.version() >= 3   ? "SELECT DISTINCT station FROM origins ORDER BY 1"
                      : file.version() == 2 ? "SELECT name FROM stations ORDER BY name"
                                            : "SELECT DISTINCT station FROM receptions ORDER BY 1";
    SqliteStatement rows;
    if (!rows.prepare(file.db(), sql)) {
        error = file.db().error();
        return stations;
    }
    while (rows.step()) stations.emplace_back(rows.text(0));
    if (rows.failed()) error = file.db().error();
    return stations;
}

MergeOutcome MergeArchive(ArchiveFile& from, ArchiveWriter& into, std::int64_t batch) {
    MergeOutcome outcome;
    const auto theirs = [&] {
        into.rollback();
        return MergeOutcome{false, true, outcome.skipped,
                            from.path().string() + ": " + from.db().error()};
    };
    const auto ours = [&] {
        into.rollback();
        return MergeOutcome{false, false, outcome.skipped, into.error()};
    };
    SqliteStatement rows;
    if (!rows.prepare(from.db(), ForVersion(kAllReceptions, from.version()))) return theirs();
    ReceptionTime rxTime;
    while (rows.step()) {
        const auto body = rows.blob(0);
        if (body.size() != kFrameLength) {
            ++outcome.skipped;
            continue;
        }
        RowRxTime(rows, rxTime);
        const ArchiveReception reception{body, rxTime, rows.text(3), rows.text(4), rows.integer(5)};
        if (!into.addInBatches(reception, batch)) return ours();
    }
    if (rows.failed()) return theirs();
    if (!into.commit()) return ours();
    return outcome;
}

}  // namespace orsel
