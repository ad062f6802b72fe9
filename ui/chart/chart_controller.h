#pragma once

#include <optional>
#include <span>

#include "core/record_store.h"
#include "ui/chart/channel_chart.h"

namespace orsel {

// Which chart a channel choice draws: the channel alone, or its group (a channel without a
// group alone then too). Each call says whether it drew (an empty store draws nothing).
class ChartController {
  public:
    ChartController(ChannelChart& chart, const RecordStore& store)
        : m_chart(chart), m_store(store) {}

    // `range` is the stretch of records in view; none for all of them.
    bool chooseChart(int index, bool group, ChartKind kind, std::optional<KeyRange> range);

  private:
    bool plot(std::span<const int> channels, ChartKind kind, std::optional<KeyRange> range);

    ChannelChart& m_chart;
    const RecordStore& m_store;
};

}  // namespace orsel
