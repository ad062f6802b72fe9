#pragma once

#include <span>

#include "core/record_store.h"
#include "ui/channel_chart.h"

namespace orsel {

class InputState;

// Which chart a channel choice draws: the channel alone, or its group with Shift or the
// right button held (a channel without a group alone then too). Each call says whether it
// drew (an empty store draws nothing).
class ChartController {
  public:
    ChartController(ChannelChart& chart, const RecordStore& store, const InputState& input)
        : m_chart(chart), m_store(store), m_input(input) {}

    // `groupRequested`: a right click on the channel button asks for the group.
    bool chooseChart(int index, bool groupRequested, ChartKind singleKind,
                     ChartStart start = ChartStart::AllRecords);
    bool plotChannel(int channel, ChartKind kind, ChartStart start = ChartStart::AllRecords);
    // A group chart keeps the kind of the last single chart.
    bool plotGroup(std::span<const int> channels, ChartStart start = ChartStart::AllRecords);

  private:
    ChannelChart& m_chart;
    const RecordStore& m_store;
    const InputState& m_input;
};

}  // namespace orsel
