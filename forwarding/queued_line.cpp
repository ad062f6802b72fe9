/*
 * Converts a decoded telemetry record into the QueuedRecord kept in the queue (the raw field bytes
 * plus number, source and reception time), and turns a queued record back into an output line by
 * decoding those bytes again.
 */
#include "forwarding/queued_line.h"

#include "core/frame_decoder.h"

namespace orsel {

QueuedRecord QueueRecord(FieldSpan fields, const TelemetryRecord& record,
                         const RecordPlace& place) {
    return {place.number, std::string(place.source), record.rxTime,
            std::vector<std::uint8_t>(fields.begin(), fields.end())};
}

bool AppendQueuedLine(std::string& out, const QueuedRecord& queued, LineKind kind,
                      InfluxTimestamps& stamps) {
    // Bytes of any other length are not decoded; nothing is appended.
    if (queued.fields.size() != kFieldByteCount) return false;
    // One record per thread is reused rather than built on each call; the decode and the reception
    // time fill it before the line is written.
    thread_local TelemetryRecord record;
    DecodeFields(record, FieldSpan(queued.fields.data(), kFieldByteCount));
    record.rxTime = queued.rxTime;
    return AppendRecordLine(out, record, {queued.number, queued.source}, {kind, {}}, stamps) ==
           LineOutcome::Written;
}

}  // namespace orsel
