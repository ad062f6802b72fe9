#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/telemetry_record.h"

namespace orsel {

enum class Encoding { SignedByteTenths, Int16LE };

// One telemetry channel. Texts are UTF-8 ("µ" is U+00B5, "°" is U+00B0).
struct ChannelInfo {
    std::string_view caption;
    std::string_view unit;
    int position;  // 1-based frame position of the (low) byte
    Encoding encoding;
    int group;  // index into kChannelGroups, or -1 for channels charted alone
};

// Channels charted together when a group chart is asked for, in series order.
struct ChannelGroup {
    std::array<int, 3> channels;
    int size;
    [[nodiscard]] std::span<const int> members() const {
        return std::span<const int>(channels.data(), static_cast<std::size_t>(size));
    }
};

inline constexpr std::array<ChannelGroup, 5> kChannelGroups{{
    {{1, 3, 0}, 2},
    {{2, 4, 0}, 2},
    {{15, 16, 17}, 3},
    {{18, 19, 20}, 3},
    {{21, 22, 23}, 3},
}};

// clang-format off
inline constexpr std::array<ChannelInfo, kChannelCount> kChannels{{
    {"Temperature",           "C",    14, Encoding::SignedByteTenths, -1},
    {"Current EPS -> OBC",    "mA",   16, Encoding::Int16LE, 0},
    {"OBC Bus Voltage",       "mV",   18, Encoding::Int16LE, 1},
    {"EPS Current",           "mA",   20, Encoding::Int16LE, 0},
    {"EPS Bus Voltage",       "mV",   22, Encoding::Int16LE, 1},
    {"Solar Curr Base",       "mA",   24, Encoding::Int16LE, -1},
    {"Solar Volt Base",       "mV",   26, Encoding::Int16LE, -1},
    {"Solar Curr Top",        "mA",   28, Encoding::Int16LE, -1},
    {"Solar Volt Top",        "mV",   30, Encoding::Int16LE, -1},
    {"Solar Curr behind Ant", "mA",   32, Encoding::Int16LE, -1},
    {"Solar Volt behind Ant", "mV",   34, Encoding::Int16LE, -1},
    {"Solar Curr Right Side", "mA",   36, Encoding::Int16LE, -1},
    {"Solar Volt Right Side", "mV",   38, Encoding::Int16LE, -1},
    {"Solar Curr Left Side",  "mA",   40, Encoding::Int16LE, -1},
    {"Solar Volt Left Side",  "mV",   42, Encoding::Int16LE, -1},
    {"Magn X Axis",           "\u00B5T",  44, Encoding::Int16LE, 2},
    {"Magn Y Axis",           "\u00B5T",  46, Encoding::Int16LE, 2},
    {"Magn Z Axis",           "\u00B5T",  48, Encoding::Int16LE, 2},
    {"Acc X Axis",            "g",    50, Encoding::Int16LE, 3},
    {"Acc Y Axis",            "g",    52, Encoding::Int16LE, 3},
    {"Acc Z Axis",            "g",    54, Encoding::Int16LE, 3},
    {"Gyro X Axis",           "\u00B0/s", 56, Encoding::Int16LE, 4},
    {"Gyro Y Axis",           "\u00B0/s", 58, Encoding::Int16LE, 4},
    {"Gyro Z Axis",           "\u00B0/s", 60, Encoding::Int16LE, 4},
}};
// clang-format on

[[nodiscard]] constexpr bool IsChannel(int index) {
    return index >= 0 && index < kChannelCount;
}

// A caption's machine name, the same in every output that names channels by key: lower
// case, each run of characters other than a-z and 0-9 one "_", none at either end
// ("Current EPS -> OBC" gives "current_eps_obc").
[[nodiscard]] std::string ChannelKey(std::string_view caption);
// The key of every channel, in catalogue order.
[[nodiscard]] const std::array<std::string, kChannelCount>& ChannelKeys();

// The group chart of a channel, or nothing for channels without one.
[[nodiscard]] std::optional<ChannelGroup> GroupOf(int channel);

}  // namespace orsel
