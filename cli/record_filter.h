#pragma once

#include "core/reception_time.h"
#include "core/telemetry_record.h"
#include "trends/time_bounds.h"

namespace orsel::cli {

// The one check every decoded record passes before it reaches any output of orsel-decode:
// its reception time lies in --from/--to (every record does when neither is given).
class RecordFilter {
  public:
    explicit RecordFilter(const TimeRange& range) : m_range(range) {}

    [[nodiscard]] bool keeps(const TelemetryRecord& record) const {
        return !m_range.limited() || m_range.contains(ReceptionInstant(record.rxTime));
    }
    // The same for a record not decoded, by its reception time.
    [[nodiscard]] bool keeps(const ReceptionTime& rxTime) const {
        return !m_range.limited() || m_range.contains(rxTime.instant);
    }

  private:
    TimeRange m_range;
};

}  // namespace orsel::cli
