#pragma once

#include <string>

#include "export/record_lines.h"
#include "forwarding/record_queue.h"

namespace orsel {

// A queued record made from a decoded record (its field bytes, reception time, number and
// source).
[[nodiscard]] QueuedRecord QueueRecord(FieldSpan fields, const TelemetryRecord& record,
                                       const RecordPlace& place);

// Appends the queued record's line as orsel-decode --format writes it (influx or jsonl), its
// InfluxDB timestamp from `stamps`; false (nothing appended) when the format cannot write it.
[[nodiscard]] bool AppendQueuedLine(std::string& out, const QueuedRecord& queued, LineKind kind,
                                    InfluxTimestamps& stamps);

}  // namespace orsel
