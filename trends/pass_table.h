#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/telemetry_record.h"
#include "trends/passes.h"
#include "trends/running_stats.h"

namespace orsel {

// The passes of a sequence of records and, per pass, the statistics of every channel.
class PassTable {
  public:
    explicit PassTable(UtcMillis gapMillis) : m_splitter(gapMillis) {}

    void add(const TelemetryRecord& record, UtcMillis instant);
    [[nodiscard]] const std::vector<Pass>& passes() const { return m_splitter.passes(); }
    [[nodiscard]] const std::array<RunningStats, kChannelCount>& stats(std::size_t pass) const {
        return m_stats[pass];
    }

    // "pass;start;end;records;" then "Caption min;Caption max;Caption mean;" per channel,
    // CR LF; one line per pass: its number from 1, first and last reception time
    // ("2022-02-04T13:45:10.123Z"), record count, then the values with two decimals.
    [[nodiscard]] std::string csv(char decimalSeparator) const;

  private:
    PassSplitter m_splitter;
    std::int64_t m_count = 0;
    std::vector<std::array<RunningStats, kChannelCount>> m_stats;
};

}  // namespace orsel
