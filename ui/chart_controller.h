#pragma once

#include <span>

#include "core/record_store.h"
#include "ui/channel_chart.h"

namespace orsel {

// Which chart a channel choice draws: the channel alone, or its group (a channel without a
// group alone then too). Each call says whether it drew (an empty store draws nothing).
class ChartController {
  public:
    ChartController(ChannelChart& chart, const RecordStore& store)
        : m_chart(chart), m_store(store) {}

    bool chooseChart(int index, bool group, ChartKind singleKind,
                     ChartStart start = ChartStart::AllRecords);
    bool plotChannel(int channel, ChartKind kind, ChartStart start = ChartStart::AllRecords);
    // A group chart keeps the kind of the last single chart.
    bool plotGroup(std::span<const int> channels, ChartStart start = ChartStart::AllRecords);

  private:
    ChannelChart& m_chart;
    const RecordStore& m_store;
};

}  // namespace orsel
