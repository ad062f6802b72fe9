#include "ui/chart_controller.h"

#include "core/channel_catalogue.h"

namespace orsel {

namespace {
// Each channel with its caption and unit from the catalogue.
std::vector<ChartSeries> Series(std::span<const int> channels) {
    std::vector<ChartSeries> series;
    for (const int channel : channels) {
        const ChannelInfo& info = kChannels[static_cast<std::size_t>(channel)];
        series.push_back({channel, QString::fromUtf8(info.caption), QString::fromUtf8(info.unit)});
    }
    return series;
}
}  // namespace

bool ChartController::chooseChart(int index, bool group, ChartKind singleKind, ChartStart start) {
    if (!group) return plotChannel(index, singleKind, start);
    if (const auto members = GroupOf(index)) return plotGroup(members->members(), start);
    // A channel without a group is charted alone, so the chart always matches its caption.
    return plotChannel(index, singleKind, start);
}

bool ChartController::plotChannel(int channel, ChartKind kind, ChartStart start) {
    if (!IsChannel(channel) || m_store.empty()) return false;
    const int channels[] = {channel};
    m_chart.draw(m_store, Series(channels), kind, start);
    return true;
}

bool ChartController::plotGroup(std::span<const int> channels, ChartStart start) {
    if (m_store.empty()) return false;
    m_chart.draw(m_store, Series(channels), m_chart.kind(), start);
    return true;
}

}  // namespace orsel
