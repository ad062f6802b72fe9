#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_record.h"

namespace orsel {

enum class Level : std::uint8_t { Normal, Yellow, Red };

[[nodiscard]] std::string_view LevelName(Level level);  // "normal", "yellow", "red"

// One channel's limits. An absent low limit is -infinity, an absent high one +infinity, so
// judging needs no test of presence.
struct ChannelLimits {
    static constexpr double kNone = std::numeric_limits<double>::infinity();
    double redLow = -kNone;
    double yellowLow = -kNone;
    double yellowHigh = kNone;
    double redHigh = kNone;
    int persistence = 1;

    // A value equal to a limit is within it.
    [[nodiscard]] Level levelOf(double value) const {
        if (value < redLow || value > redHigh) return Level::Red;
        if (value < yellowLow || value > yellowHigh) return Level::Yellow;
        return Level::Normal;
    }
    [[nodiscard]] bool any() const {
        return std::isfinite(redLow) || std::isfinite(yellowLow) || std::isfinite(yellowHigh) ||
               std::isfinite(redHigh);
    }
    bool operator==(const ChannelLimits&) const = default;
};

// The limits of all 24 channels, by channel index.
struct LimitSet {
    std::array<ChannelLimits, kChannelCount> channels{};
    [[nodiscard]] bool empty() const;
    bool operator==(const LimitSet&) const = default;
};

// A limit as a chart draws it: a dashed line at `value` in the colour of `level`.
struct LimitLine {
    double value;
    Level level;
};
// The lines of a channel's present limits, red low, yellow low, yellow high, red high.
[[nodiscard]] std::vector<LimitLine> LimitLinesOf(const ChannelLimits& limits);

struct LimitsResult {
    LimitSet limits;
    std::string error;  // "NAME:LINE: reason"; empty when the text was understood
    [[nodiscard]] bool ok() const { return error.empty(); }
};

// Parses a limits file's text: one [section] per channel named by its caption, keys
// red_low, yellow_low, yellow_high, red_high (numbers, "." as decimal point) and persistence
// (a whole number >= 1); "#" or ";" starts a comment line; LF or CR LF line ends. `name`
// is the file's name in error texts. On an error the limits are empty.
[[nodiscard]] LimitsResult ParseLimits(std::string_view text, std::string_view name);

// Reads and parses a limits file; a file that cannot be read is an error too.
[[nodiscard]] LimitsResult ReadLimitsFile(const std::filesystem::path& path);

}  // namespace orsel
