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
    // The chart forgets its records whenever the store is reset (a new load, whatever it
    // then holds).
    ChartController(ChannelChart& chart, const RecordStore& store);

    // `range` is the stretch of records in view; none for all of them.
    bool chooseChart(int index, bool group, ChartKind kind, std::optional<KeyRange> range);

  private:
    bool plot(std::span<const int> channels, ChartKind kind, std::optional<KeyRange> range);

    ChannelChart& m_chart;
    const RecordStore& m_store;
    RecordStore::Subscription m_storeChanges;
};

}  // namespace orsel
