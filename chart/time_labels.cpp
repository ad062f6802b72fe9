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
    if (rest > 25 || (rest == 25 && whole % 2 == 1)) return whole + 1;
    return whole;
}

std::string_view TimeOfDay(std::string_view rxTime) {
    if (rxTime.size() <= 11) return {};
    return rxTime.substr(11, 8);
}

std::vector<AxisLabel> TimeLabels(const RecordStore& store, RecordSpan visible, int automaticStep) {
    visible.first = std::max(visible.first, 1);
    visible.last = std::min(visible.last, store.count());
    std::vector<AxisLabel> labels;
    if (visible.empty()) return labels;
    int step = LabelStep(visible.count());
    if (step == 0) step = std::max(1, automaticStep);
    const int first = visible.first + (step - (visible.first - 1) % step) % step;

    std::optional<std::int64_t> lastDay;  // UTC day of the last label that had an instant
    for (int k = first; k <= visible.last; k += step) {
        const std::optional<UtcMillis> instant = store.rxInstant(k);
        if (!instant) {
            labels.push_back({k, std::string(TimeOfDay(store.rxTime(k)))});
            continue;
        }
        const CivilTime t = CivilFromMillis(*instant);
        const std::int64_t day = DaysFromCivil(t.year, t.month, t.day);
        char text[32];
        if (day != lastDay) {
            std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month,
                          t.day, t.hour, t.minute, t.second);
        } else {
            std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
        }
        lastDay = day;
        labels.push_back({k, text});
    }
    return labels;
}

}  // namespace orsel
