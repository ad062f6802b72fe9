#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/record_range.h"
#include "core/record_store.h"

namespace orsel {

// Records between two axis labels: 0 (the chart chooses) up to 100 records, otherwise
// records / 50 rounded to the nearest integer, an exact half going to the even one.
[[nodiscard]] int LabelStep(int records);

// Characters 12 to 19 of a reception time: its time of day ("13:05:09"), or less.
[[nodiscard]] std::string_view TimeOfDay(std::string_view rxTime);

// The one rule of the time labels of both charts: the time of day, with seconds when
// `withSeconds` (and milliseconds when `withMillis`), preceded by the date ("2024-03-11
// 09:42:30") when `withDate`, all in UTC.
[[nodiscard]] std::string TimeLabelText(UtcMillis instant, bool withSeconds, bool withDate,
                                        bool withMillis = false);

// A tick of a time axis: its instant and its label.
struct TimeTick {
    UtcMillis at = 0;
    std::string text;
    bool operator==(const TimeTick&) const = default;
};
// Ticks at round times of one step (100 ms up to 364 days, the smallest that gives at most
// `maxTicks` ticks in [from, to]), labelled by TimeLabelText: seconds whenever the step is
// under a minute, the date on the first label and on each label of a new UTC day; at steps of
// a day or more, the date alone.
[[nodiscard]] std::vector<TimeTick> TimeTicks(UtcMillis from, UtcMillis to, int maxTicks);

struct AxisLabel {
    int record = 0;
    std::string text;
    bool operator==(const AxisLabel&) const = default;
};

// Time labels for the visible records, one every k records by LabelStep of their number
// (`automaticStep` where the rule leaves the choice to the chart). Labels sit on records
// 1, 1 + k, 1 + 2k ... so that a pan keeps each on its record. The first label and every
// label on a new UTC day carry the date, so any view says which day it shows. Times come
// from the records' instants; a record whose time has no instant is labelled with characters
// 12 to 19 of its text and no date. Only the labelled records are read.
[[nodiscard]] std::vector<AxisLabel> TimeLabels(const RecordStore& store, RecordSpan visible,
                                                int automaticStep);

}  // namespace orsel
