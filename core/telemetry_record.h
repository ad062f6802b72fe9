#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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

// A record's fields as they lie in its frame: positions 8 (on-board year) to 61 (the last
// channel's high byte). Decoding them again gives the record's values and on-board time.
inline constexpr int kFirstFieldPosition = 8;
inline constexpr int kLastFieldPosition = 61;
inline constexpr std::size_t kFieldByteCount = kLastFieldPosition - kFirstFieldPosition + 1;
using FieldBytes = std::array<std::uint8_t, kFieldByteCount>;
using FieldSpan = std::span<const std::uint8_t, kFieldByteCount>;

}  // namespace orsel
