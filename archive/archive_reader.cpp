#include "archive/archive_reader.h"

#include <cstdint>

#include "archive/archive_writer.h"
#include "core/frame_decoder.h"

namespace orsel {

namespace {

// Each query gives body, rx, rx_text and station, in the order of the records. A frame's
// first reception is the earliest archived one at its rx_first, found by the index on rx; a
// frame without a time has its one reception.
constexpr const char* kFramesTimed =
    "SELECT f.body, f.rx_first, r.rx_text, r.station FROM frames f JOIN receptions r ON "
    "r.rowid = (SELECT rowid FROM receptions WHERE rx = f.rx_first AND frame_id = f.id "
    "ORDER BY rowid LIMIT 1) WHERE f.rx_first >= ?1 AND f.rx_first < ?2 "
    "ORDER BY f.rx_first, f.id";
constexpr const char* kFramesUntimed =
    "SELECT f.body, f.rx_first, r.rx_text, r.station FROM receptions r JOIN frames f ON "
    "f.id = r.frame_id WHERE r.rx IS NULL AND f.rx_first IS NULL ORDER BY f.id";
constexpr const char* kStationTimed =
    "SELECT f.body, r.rx, r.rx_text, r.station FROM receptions r JOIN frames f ON "
    "f.id = r.frame_id WHERE r.rx >= ?1 AND r.rx < ?2 AND r.station = ?3 ORDER BY r.rx, r.rowid";
constexpr const char* kStationUntimed =
    "SELECT f.body, r.rx, r.rx_text, r.station FROM receptions r JOIN frames f ON "
    "f.id = r.frame_id WHERE r.rx IS NULL AND r.station = ?3 ORDER BY r.rowid";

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
        if (!rows.prepare(file.db(), sql)) {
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
    // An archive of version 1, read as it is, has no stations table.
    const auto version = file.db().integer("PRAGMA user_version");
    const char* sql = version && *version >= 2
                          ? "SELECT name FROM stations ORDER BY name"
                          : "SELECT DISTINCT station FROM receptions ORDER BY station";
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
    if (!rows.prepare(from.db(),
                      "SELECT f.body, r.rx, r.rx_text, r.station, r.source, r.imported FROM "
                      "receptions r JOIN frames f ON f.id = r.frame_id "
                      "ORDER BY r.rx IS NULL, r.rx, r.rowid")) {
        return theirs();
    }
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
