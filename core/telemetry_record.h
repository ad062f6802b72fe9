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

// The temperature (channel 0): the signed byte at position 14, in tenths.
[[nodiscard]] inline double TemperatureValue(std::uint8_t byte) {
    return static_cast<std::int8_t>(byte) / 10.0;
}
// Channels 1 to 23: signed 16-bit little-endian, low byte at 2j + 14.
[[nodiscard]] inline std::int16_t Int16Field(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}
// Where channel j's low byte lies in the field bytes (j from 1 to 23), and the temperature.
[[nodiscard]] constexpr std::size_t ChannelFieldIndex(int channel) {
    return static_cast<std::size_t>(2 * channel + 14 - kFirstFieldPosition);
}
inline constexpr std::size_t kTemperatureFieldIndex = 14 - kFirstFieldPosition;

}  // namespace orsel
