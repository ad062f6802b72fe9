#include "core/channel_catalogue.h"

namespace orsel {

std::optional<ChannelGroup> GroupOf(int channel) {
    if (!IsChannel(channel)) return std::nullopt;
    const int group = kChannels[static_cast<std::size_t>(channel)].group;
    if (group < 0) return std::nullopt;
    return kChannelGroups[static_cast<std::size_t>(group)];
}

}  // namespace orsel
