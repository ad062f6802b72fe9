/*
 * Derives lookup keys and group charts from the constant channel catalogue.
 */
#include "core/channel_catalogue.h"

namespace orsel {

std::string ChannelKey(std::string_view caption) {
    std::string key;
    bool gap = false;
    for (const char c : caption) {
        // Only ASCII letters and digits are kept. Any other byte, including each byte of a UTF-8
        // character, only marks a gap. A gap becomes one "_" before the next kept character, so it
        // never appears at the start or end.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            if (gap && !key.empty()) key += '_';
            key += lower;
            gap = false;
        } else {
            gap = true;
        }
    }
    return key;
}

const std::array<std::string, kChannelCount>& ChannelKeys() {
    // Built once, on the first call, from the captions in catalogue order.
    static const std::array<std::string, kChannelCount> keys = [] {
        std::array<std::string, kChannelCount> k;
        for (std::size_t j = 0; j < k.size(); ++j) k[j] = ChannelKey(kChannels[j].caption);
        return k;
    }();
    return keys;
}

std::optional<ChannelGroup> GroupOf(int channel) {
    if (!IsChannel(channel)) return std::nullopt;
    const int group = kChannels[static_cast<std::size_t>(channel)].group;
    if (group < 0) return std::nullopt;
    return kChannelGroups[static_cast<std::size_t>(group)];
}

}  // namespace orsel
