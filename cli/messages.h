#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "export/record_lines.h"

namespace orsel::cli {

// A file name (or other outside text) as it goes into a one-line message: control characters
// and "\" are written as C escapes ("\n", "\t", "\x1B", "\\"), so every message stays one
// line whatever the name holds.
[[nodiscard]] std::string PrintableName(std::string_view text);

// "orsel-decode: <text>" and a line end, on standard error unless `to` says otherwise.
void Say(const std::string& text, std::FILE* to = stderr);

// How many records the InfluxDB lines left out, for want of a reception time and for a time
// outside what InfluxDB holds (a line each); nothing when none were.
void SayLeftOut(const LeftOutRecords& leftOut, std::FILE* to = stderr);

}  // namespace orsel::cli
