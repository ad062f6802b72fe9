#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/telemetry_record.h"

namespace orsel {

// What the window shows for one channel: caption, value text and unit (UTF-8).
struct ChannelTexts {
    std::string caption;
    std::string value;
    std::string unit;
};
using ReportTexts = std::array<ChannelTexts, kChannelCount>;

// The report's first line: 55 characters naming the program and its makers.
inline constexpr std::string_view kTlmTitle =
    "ORSEL Telemetry Decoder -- by ORSEL ground segment team";
static_assert(kTlmTitle.size() == 55);
inline constexpr std::string_view kTlmColumnSeparator = " |  ";

// The one-record report, ready to be written: the title, a rule of 55 "=", an empty line and
// twelve lines of two channels each (caption 20, value 8, unit 4 columns, filled up with
// spaces and never cut). Lines end in CR LF; the text is ISO-8859-1, so "µ" is the byte
// 0xB5 and "°" 0xB0.
[[nodiscard]] std::string BuildTlmReport(const ReportTexts& texts);

// UTF-8 to ISO-8859-1, one byte per character; a character outside it, or a byte that is
// not valid UTF-8, becomes "?".
[[nodiscard]] std::string ToLatin1(std::string_view utf8);

}  // namespace orsel
