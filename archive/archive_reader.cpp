#include "archive/archive_reader.h"

#include <cstdint>

#include "archive/archive_writer.h"
#include "core/frame_decoder.h"

namespace orsel {

namespace {

// The queries that read an archive of one schema. Each gives body, rx, rx_text and station
// (a merge's also source, imported, and whether the reception's frame and origin are
// missing) in the order of the records: with a time, then without.
// A frame's first reception is one at its rx_first (of the first origin, in version 3; the
// first archived, before): framesTimed gives the frame's id too, and the reader takes its
// first row only (one look-up of the frame's time in the receptions, where picking the one
// in SQL took two). A frame without a time has its one reception.
struct Queries {
    const char* framesTimed;
    const char* framesUntimed;
    const char* stationTimed;
    const char* stationUntimed;
    const char* allTimed;
    const char* allUntimed;
};

constexpr Queries kQueries{
    "SELECT f.body, f.rx_first, r.rx_text, o.station, f.id AS id FROM frame_rows f CROSS JOIN "
    "reception_rows r ON r.rx = f.rx_first AND r.frame_id = f.id JOIN origins o ON "
    "o.id = r.origin_id WHERE f.rx_first >= ?1 AND f.rx_first < ?2 "
    "ORDER BY f.rx_first, f.id, r.origin_id",
    "SELECT f.body, f.rx_first, u.rx_text, o.station FROM untimed_rows u JOIN origins o ON "
    "o.id = u.origin_id JOIN frame_rows f ON f.id = u.frame_id WHERE f.rx_first IS NULL "
    "ORDER BY f.id",
    "SELECT f.body, r.rx, r.rx_text, o.station FROM reception_rows r JOIN origins o ON "
    "o.id = r.origin_id JOIN frame_rows f ON f.id = r.frame_id WHERE r.rx >= ?1 AND "
    "r.rx < ?2 AND o.station = ?3 ORDER BY r.rx, r.origin_id, r.frame_id",
    "SELECT f.body, NULL, u.rx_text, o.station FROM untimed_rows u JOIN origins o ON "
    "o.id = u.origin_id JOIN frame_rows f ON f.id = u.frame_id WHERE o.station = ?3 "
    "ORDER BY u.rowid",
    "SELECT f.body, r.rx, r.rx_text, o.station, o.source, o.imported + r.imported_after, "
    "f.id IS NULL, o.id IS NULL FROM reception_rows r LEFT JOIN origins o ON o.id = r.origin_id "
    "LEFT JOIN frame_rows f ON f.id = r.frame_id ORDER BY r.rx, r.origin_id, r.frame_id",
    "SELECT f.body, NULL, u.rx_text, o.station, o.source, o.imported + u.imported_after, "
    "f.id IS NULL, o.id IS NULL FROM untimed_rows u LEFT JOIN origins o ON o.id = u.origin_id "
    "LEFT JOIN frame_rows f ON f.id = u.frame_id ORDER BY u.rowid",
};

// Version 1 and 2 kept frames and receptions as tables, each reception with its station,
// source and time of import, in the order they were archived.
constexpr Queries kQueriesBefore3{
    "SELECT f.body, f.rx_first, r.rx_text, r.station, f.id AS id FROM frames f JOIN "
    "receptions r ON "
    "r.rowid = (SELECT rowid FROM receptions WHERE rx = f.rx_first AND frame_id = f.id "
    "ORDER BY rowid LIMIT 1) WHERE f.rx_first >= ?1 AND f.rx_first < ?2 "
    "ORDER BY f.rx_first, f.id",
    "SELECT f.body, f.rx_first, r.rx_text, r.station FROM receptions r JOIN frames f ON "
    "f.id = r.frame_id WHERE r.rx IS NULL AND f.rx_first IS NULL ORDER BY f.id",
    "SELECT f.body, r.rx, r.rx_text, r.station FROM receptions r JOIN frames f ON "
    "f.id = r.frame_id WHERE r.rx >= ?1 AND r.rx < ?2 AND r.station = ?3 "
    "ORDER BY r.rx, r.rowid",
    "SELECT f.body, r.rx, r.rx_text, r.station FROM receptions r JOIN frames f ON "
    "f.id = r.frame_id WHERE r.rx IS NULL AND r.station = ?3 ORDER BY r.rowid",
    "SELECT f.body, r.rx, r.rx_text, r.station, r.source, r.imported, f.id IS NULL, 0 FROM "
    "receptions r LEFT JOIN frames f ON f.id = r.frame_id WHERE r.rx IS NOT NULL "
    "ORDER BY r.rx, r.rowid",
    "SELECT f.body, r.rx, r.rx_text, r.station, r.source, r.imported, f.id IS NULL, 0 FROM "
    "receptions r LEFT JOIN frames f ON f.id = r.frame_id WHERE r.rx IS NULL ORDER BY r.rowid",
};

const Queries& QueriesOf(const ArchiveFile& file) {
    return file.version() >= 3 ? kQueries : kQueriesBefore3;
}

// The reception time of a row: the source's own text where the archive kept one. A time
// no reception time text can give (a crafted archive's) is none.
void RowRxTime(const SqliteStatement& row, ReceptionTime& rxTime) {
    if (row.isNull(1) || !IsReceptionInstant(row.integer(1))) {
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
    const Queries& queries = QueriesOf(file);
    const char* const timed = query.station ? queries.stationTimed : queries.framesTimed;
    const char* const untimed = query.station ? queries.stationUntimed : queries.framesUntimed;
    for (const char* sql : {timed, untimed}) {
        if (limited && sql == untimed) break;
        SqliteStatement rows;
        if (!rows.prepare(file.db(), sql)) {
            result = {false, file.db().error(), {}};
            break;
        }
        rows.bind(1, query.from.value_or(INT64_MIN));
        rows.bind(2, query.to.value_or(INT64_MAX));
        if (query.station) rows.bind(3, std::string_view(*query.station));
        const bool eachFrameOnce = sql == queries.framesTimed;
        std::int64_t lastFrame = 0;
        bool anyFrame = false;
        while (rows.step()) {
            if (eachFrameOnce) {
                if (anyFrame && rows.integer(4) == lastFrame) continue;
                lastFrame = rows.integer(4);
                anyFrame = true;
            }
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

std::optional<std::int64_t> ArchiveRecordsBefore(ArchiveFile& file, const ArchiveQuery& query,
                                                 std::string& error) {
    if (!query.from) return 0;
    const Queries& queries = QueriesOf(file);
    // The records ReadArchive gives (each frame once, or the station's receptions; bytes of
    // a frame only) before `from`.
    const std::string sql = std::string("SELECT count(") + (query.station ? "*" : "DISTINCT id") +
                            ") FROM (" +
                            (query.station ? queries.stationTimed : queries.framesTimed) +
                            ") WHERE length(body) = " + std::to_string(kFrameLength);
    SqliteStatement count;
    if (!count.prepare(file.db(), sql)) {
        error = file.db().error();
        return std::nullopt;
    }
    count.bind(1, std::int64_t{INT64_MIN});
    count.bind(2, *query.from);
    if (query.station) count.bind(3, std::string_view(*query.station));
    if (!count.step()) {
        error = file.db().error();
        return std::nullopt;
    }
    return count.integer(0);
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

std::optional<ArchiveTimes> ArchiveTimeSpan(ArchiveFile& file, std::string& error) {
    // Two look-ups of the index on rx_first, in every version of the schema.
    SqliteStatement row;
    if (!row.prepare(file.db(),
                     "SELECT (SELECT min(rx_first) FROM frames), "
                     "(SELECT max(rx_first) FROM frames)")) {
        error = file.db().error();
        return std::nullopt;
    }
    if (!row.step()) {
        if (row.failed()) error = file.db().error();
        return std::nullopt;
    }
    if (row.isNull(0) || row.isNull(1)) return std::nullopt;
    return ArchiveTimes{row.integer(0), row.integer(1)};
}

MergeOutcome MergeArchive(ArchiveFile& from, ArchiveWriter& into, std::int64_t batch) {
    MergeOutcome outcome;
    const auto theirs = [&] {
        into.rollback();
        MergeOutcome failed = outcome;
        failed.ok = false;
        failed.theirs = true;
        failed.error = from.path().string() + ": " + from.db().error();
        return failed;
    };
    const auto ours = [&] {
        into.rollback();
        MergeOutcome failed = outcome;
        failed.ok = false;
        failed.error = into.error();
        return failed;
    };
    ReceptionTime rxTime;
    for (const char* sql : {QueriesOf(from).allTimed, QueriesOf(from).allUntimed}) {
        SqliteStatement rows;
        if (!rows.prepare(from.db(), sql)) return theirs();
        while (rows.step()) {
            if (rows.integer(6) != 0) {
                ++outcome.noFrame;
                continue;
            }
            if (rows.integer(7) != 0) {
                ++outcome.noOrigin;
                continue;
            }
            const auto body = rows.blob(0);
            if (body.size() != kFrameLength) {
                ++outcome.skipped;
                continue;
            }
            if (!rows.isNull(1) && !IsReceptionInstant(rows.integer(1))) {
                ++outcome.badTime;
                continue;
            }
            RowRxTime(rows, rxTime);
            const ArchiveReception reception{body, rxTime, rows.text(3), rows.text(4),
                                             rows.integer(5)};
            if (!into.addInBatches(reception, batch)) return ours();
        }
        if (rows.failed()) return theirs();
    }
    if (!into.commit()) return ours();
    return outcome;
}

}  // namespace orsel
