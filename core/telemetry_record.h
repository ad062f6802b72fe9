#pragma once

#include <array>
#include <string>

namespace orsel {

inline constexpr int kChannelCount = 24;

// One decoded frame: 24 channel values, the reception time and the satellite's clock.
struct TelemetryRecord {
    std::array<double, kChannelCount> values{};
    std::string rxTime;   // reception time text, as the frame source set it
    std::string obcTime;  // on-board time, e.g. "2022/02/04 13:05:09"

    bool operator==(const TelemetryRecord&) const = default;
};

}  // namespace orsel
