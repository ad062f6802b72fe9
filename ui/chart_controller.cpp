#include "ui/chart_controller.h"

#include "core/channel_catalogue.h"
#include "ui/platform.h"

namespace orsel {

namespace {
QStringList SeriesNames(std::span<const int> channels) {
    QStringList names;
    for (const int channel : channels)
        names << QString::fromUtf8(kChannels[static_cast<std::size_t>(channel)].caption);
    return names;
}
}  // namespace

bool ChartController::chooseChart(int index, bool groupRequested, ChartKind singleKind) {
    if (!groupRequested && !m_input.shiftHeld() && !m_input.rightButtonHeld())
        return plotChannel(index, singleKind);
    if (const auto group = GroupOf(index)) return plotGroup(group->members());
    // A channel without a group is charted alone, so the chart always matches its caption.
    return plotChannel(index, singleKind);
}

bool ChartController::plotChannel(int channel, ChartKind kind) {
    if (!IsChannel(channel) || m_store.empty()) return false;
    const int channels[] = {channel};
    m_chart.draw(m_store, channels, SeriesNames(channels), kind);
    return true;
}

bool ChartController::plotGroup(std::span<const int> channels) {
    if (m_store.empty()) return false;
    m_chart.draw(m_store, channels, SeriesNames(channels), m_chart.kind());
    return true;
}

}  // namespace orsel
