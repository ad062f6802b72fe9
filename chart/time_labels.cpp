/*
 * Builds time-axis label text for the two chart kinds: TimeLabels labels records at a stride from
 * LabelStep, and TimeTicks labels round instants at a step picked from kSteps. Both format through
 * TimeLabelText and add the date only on the first label and where the UTC day changes, comparing
 * each label's day number with that of the previous dated label.
 */
#include "chart/time_labels.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace orsel {

int LabelStep(int records) {
    if (records <= 100) return 0;
    // Round half to even: records / 50 is an exact half only when records % 50 == 25.
    const int whole = records / 50;
    const int rest = records % 50;
    // Examples: 126 gives 3; 125 (whole 2, even) gives 2; 175 (whole 3, odd) gives 4.
    if (rest > 25 || (rest == 25 && whole % 2 == 1)) return whole + 1;
    return whole;
}

std::string_view TimeOfDay(std::string_view rxTime) {
    // substr shortens the result when fewer than 19 characters exist.
    if (rxTime.size() <= 11) return {};
    return rxTime.substr(11, 8);
}

namespace {
std::int64_t DayNumber(UtcMillis instant) {
    const CivilTime t = CivilFromMillis(instant);
    return DaysFromCivil(t.year, t.month, t.day);
}

constexpr UtcMillis kSecond = 1000;
constexpr UtcMillis kMinute = 60 * kSecond;
constexpr UtcMillis kHour = 60 * kMinute;
constexpr UtcMillis kDay = 24 * kHour;
constexpr UtcMillis kSteps[] = {
    100,          200,          500,       kSecond,     2 * kSecond, 5 * kSecond,  10 * kSecond,
    15 * kSecond, 30 * kSecond, kMinute,   2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute,
    30 * kMinute, kHour,        2 * kHour, 3 * kHour,   6 * kHour,   12 * kHour,   kDay,
    2 * kDay,     7 * kDay,     14 * kDay, 28 * kDay,   56 * kDay,   112 * kDay,   364 * kDay};

// The first multiple of `step` at or after `t` (floor division for times before 1970).
UtcMillis RoundUp(UtcMillis t, UtcMillis step) {
    // Example: t -1500, step 1000: -1000 is lowered to -2000, then raised to -1000.
    const UtcMillis down = t / step * step - (t % step < 0 ? step : 0);
    return down == t ? t : down + step;
}
}  // namespace

std::string TimeLabelText(UtcMillis instant, bool withSeconds, bool withDate, bool withMillis) {
    const CivilTime t = CivilFromMillis(instant);
    char text[40];
    int n = 0;
    if (withDate) n = std::snprintf(text, sizeof text, "%04d-%02u-%02u ", t.year, t.month, t.day);
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%02u:%02u", t.hour,
                       t.minute);
    if (withSeconds || withMillis)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ":%02u", t.second);
    if (withMillis)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%03u", t.millis);
    return text;
}

std::vector<TimeTick> TimeTicks(UtcMillis from, UtcMillis to, int maxTicks) {
    std::vector<TimeTick> ticks;
    if (to < from || maxTicks < 1) return ticks;
    UtcMillis step = kSteps[std::size(kSteps) - 1];
    for (const UtcMillis s : kSteps) {
        // Smallest step first; example: one hour span, maxTicks 10: 5 minutes gives 13 ticks, 10
        // minutes gives 7, so 10 minutes wins.
        if ((to - from) / s + 1 <= maxTicks) {
            step = s;
            break;
        }
    }
    std::optional<std::int64_t> lastDay;
    for (UtcMillis at = RoundUp(from, step); at <= to; at += step) {
        const std::int64_t day = DayNumber(at);
        // Ticks a day or more apart are midnights: the date alone says which, and is short
        // enough for the neighbours not to overlap.
        std::string text = TimeLabelText(at, step < kMinute, day != lastDay, step < kSecond);
        // Keeps only the ten characters of the date.
        if (step >= kDay) text.resize(10);
        ticks.push_back({at, std::move(text)});
        lastDay = day;
    }
    return ticks;
}

std::vector<AxisLabel> TimeLabels(const RecordStore& store, RecordSpan visible, int automaticStep) {
    visible.first = std::max(visible.first, 1);
    visible.last = std::min(visible.last, store.count());
    std::vector<AxisLabel> labels;
    if (visible.empty()) return labels;
    int step = LabelStep(visible.count());
    if (step == 0) step = std::max(1, automaticStep);
    // Aligns to 1 plus a multiple of step; example: first 8, step 5: 7 % 5 = 2, (5 - 2) % 5 = 3,
    // so 11.
    const int first = visible.first + (step - (visible.first - 1) % step) % step;

    std::optional<std::int64_t> lastDay;  // UTC day of the last label that had an instant
    for (int k = first; k <= visible.last; k += step) {
        const std::optional<UtcMillis> instant = store.rxInstant(k);
        if (!instant) {
            // lastDay stays unchanged, so the next timed label compares with the last timed one.
            labels.push_back({k, std::string(TimeOfDay(store.rxTime(k)))});
            continue;
        }
        const std::int64_t day = DayNumber(*instant);
        labels.push_back({k, TimeLabelText(*instant, true, day != lastDay)});
        lastDay = day;
    }
    return labels;
}

}  // namespace orsel
