#pragma once

#include <span>
#include <string>

#include "core/record_store.h"
#include "trends/timeline.h"

namespace orsel {

// The CSV of points [begin, end) of the timeline: "time_utc;record;" then "Caption (unit);"
// for each of `channels`, CR LF; one line per point: its reception time
// ("2022-02-04T13:45:10.123Z"), its record number and the values as stored (the
// temperature with one decimal, the other channels whole numbers), each followed by ";".
[[nodiscard]] std::string RangeCsv(const RecordStore& store, const Timeline& timeline,
                                   std::size_t begin, std::size_t end,
                                   std::span<const int> channels, char decimalSeparator);

// A channel's value as stored: one decimal for the temperature, none for the others.
void AppendStoredValue(std::string& out, int channel, double value, char decimalSeparator);

}  // namespace orsel
