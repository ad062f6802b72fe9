#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/telemetry_record.h"
#include "trends/passes.h"
#include "trends/running_stats.h"

namespace orsel {

// The passes of records (given in any order; PassSet's rule) and, per pass, the statistics
// of every channel.
class PassTable {
  public:
    explicit PassTable(UtcMillis gapMillis) : m_passes(gapMillis) {}

    void add(const TelemetryRecord& record, UtcMillis instant);
    [[nodiscard]] const std::vector<Pass>& passes() const { return m_passes.passes(); }
    [[nodiscard]] const std::array<RunningStats, kChannelCount>& stats(std::size_t pass) const {
        return m_stats[pass];
    }

    // "pass;start;end;records;" then "Caption min;Caption max;Caption mean;" per channel,
    // CR LF; one line per pass in time order: its number from 1, first and last reception time
    // ("2022-02-04T13:45:10.123Z"), record count, then the values with two decimals.
    [[nodiscard]] std::string csv(char decimalSeparator) const;

  private:
    PassSet m_passes;
    std::vector<std::array<RunningStats, kChannelCount>> m_stats;
};

}  // namespace orsel
