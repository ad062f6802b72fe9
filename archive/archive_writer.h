#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/archive_file.h"
#include "core/frame_buffer.h"
#include "core/reception_time.h"
#include "core/telemetry_record.h"

namespace orsel {

// One reception of a frame, as a source gave it.
struct ArchiveReception {
    std::span<const std::uint8_t> body;  // the 61 bytes
    const ReceptionTime& rxTime;
    std::string_view station;
    std::string_view source;  // the file name, or "live HOST:PORT"
    UtcMillis imported = 0;   // when it reached the archive
};

// What a run added: frames new to the archive, receptions new to it (each new frame has
// one), and receptions it held already.
struct ArchiveCounts {
    std::int64_t newFrames = 0;
    std::int64_t newReceptions = 0;
    std::int64_t alreadyArchived = 0;
    ArchiveCounts& operator+=(const ArchiveCounts& other);
};
// "N new frames, M new receptions, K already archived": the end line of an import and of a
// capture, in the form scripts read.
[[nodiscard]] std::string ArchiveCountsText(const ArchiveCounts& counts);

// Adds receptions to an archive in transactions, each frame once: a reception whose bytes
// equal those of an archived frame with a reception within the pass gap of it is that frame
// (one transmission heard twice) and adds a reception only; the same bytes further apart in
// time are a new frame. A reception without a reception time gets a frame of its own. A
// reception the archive holds already (same frame, time and station; for one without a time,
// the same bytes, station and source as often as before) adds nothing, so a run repeated,
// or repeated after it was killed, archives each reception once.
class ArchiveWriter {
  public:
    ArchiveWriter(ArchiveFile& file, std::int64_t passGapMillis);

    // Begins a transaction, waiting for another writer; `busy` is called once if it waits
    // longer than the busy timeout, and the wait goes on (up to a few minutes).
    [[nodiscard]] bool begin(const std::function<void()>& busy = {});
    [[nodiscard]] bool add(const ArchiveReception& reception);
    // add() within transactions of `batch` receptions: begins one when none is open and
    // commits it when full (the caller commits the last one).
    [[nodiscard]] bool addInBatches(const ArchiveReception& reception, std::int64_t batch,
                                    const std::function<void()>& busy = {});
    // Makes the transaction's receptions permanent; only then do they count.
    [[nodiscard]] bool commit();
    void rollback();
    [[nodiscard]] bool inTransaction() const { return m_open; }
    // Receptions added since begin().
    [[nodiscard]] std::int64_t pending() const { return m_pendingCount; }

    [[nodiscard]] const ArchiveCounts& counts() const { return m_counts; }
    [[nodiscard]] const std::string& error() const { return m_error; }

  private:
    [[nodiscard]] bool prepare();
    [[nodiscard]] bool fail();
    // An archived frame a reception joins, and the span of its receptions' times.
    struct Match {
        std::int64_t id = 0;
        UtcMillis rxFirst = 0;
        UtcMillis rxLast = 0;
    };
    [[nodiscard]] bool matchingFrame(const ArchiveReception& r, UtcMillis rx,
                                     std::optional<Match>& match);
    [[nodiscard]] bool timedArchived(const ArchiveReception& r, UtcMillis rx, bool& archived);
    [[nodiscard]] bool untimedArchived(const ArchiveReception& r, bool& archived);
    [[nodiscard]] bool insertFrame(const ArchiveReception& r, std::int64_t& id);
    [[nodiscard]] bool insertReception(const ArchiveReception& r, std::int64_t frameId);
    // The origin of a reception's station and source: the one this writer made or met first
    // (its time of import the first reception's), else a new one.
    struct Origin {
        std::int64_t id = 0;
        UtcMillis imported = 0;
    };
    [[nodiscard]] bool origin(const ArchiveReception& r, Origin& origin);

    ArchiveFile& m_file;
    std::int64_t m_passGap;
    bool m_prepared = false;
    bool m_open = false;
    SqliteStatement m_match, m_exists, m_untimed, m_insertFrame, m_insertReception, m_insertUntimed,
        m_widen, m_noteOrigin, m_findOrigin;
    TelemetryRecord m_record;
    FrameBuffer m_buffer;
    // Receptions without a time met so far, by bytes, station and source.
    std::map<std::string, std::int64_t> m_untimedSeen;
    // Origins by station and source (joined by a zero byte).
    std::map<std::string, Origin> m_origins;
    ArchiveCounts m_counts, m_pending;
    std::int64_t m_pendingCount = 0;
    std::string m_error;
};

}  // namespace orsel
