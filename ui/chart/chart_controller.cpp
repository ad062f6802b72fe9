#include "ui/chart/chart_controller.h"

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

ChartController::ChartController(ChannelChart& chart, const RecordStore& store)
    : m_chart(chart), m_store(store) {
    m_storeChanges = store.listen([this](const StoreChange& change) {
        if (change.kind == StoreChange::Kind::Reset) m_chart.clear();
    });
}

bool ChartController::chooseChart(int index, bool group, ChartKind kind,
                                  std::optional<KeyRange> range) {
    if (!IsChannel(index)) return false;
    if (group) {
        if (const auto members = GroupOf(index)) return plot(members->members(), kind, range);
    }
    // A channel without a group is charted alone, so the chart always matches its caption.
    const int channels[] = {index};
    return plot(channels, kind, range);
}

bool ChartController::plot(std::span<const int> channels, ChartKind kind,
                           std::optional<KeyRange> range) {
    if (m_store.empty()) return false;
    m_chart.draw(m_store, Series(channels), kind, range);
    return true;
}

}  // namespace orsel
