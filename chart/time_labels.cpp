#include "chart/time_labels.h"

#include <algorithm>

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

std::string_view DayOf(std::string_view rxTime) {
    return rxTime.substr(0, std::min(rxTime.find(' '), rxTime.size()));
}

std::vector<AxisLabel> TimeLabels(const RecordStore& store, RecordSpan visible, int automaticStep) {
    visible.first = std::max(visible.first, 1);
    visible.last = std::min(visible.last, store.count());
    std::vector<AxisLabel> labels;
    if (visible.empty()) return labels;
    int step = LabelStep(visible.count());
    if (step == 0) step = std::max(1, automaticStep);
    const int first = visible.first + (step - (visible.first - 1) % step) % step;

    std::vector<std::string> days;
    for (int k = first; k <= visible.last; k += step) {
        const std::string rxTime = store.rxTime(k);
        labels.push_back({k, std::string(TimeOfDay(rxTime))});
        days.emplace_back(DayOf(rxTime));
    }
    if (labels.empty()) return labels;
    // Dates only where the records in view lie on more than one day.
    const std::string firstDay(DayOf(store.rxTime(visible.first)));
    const bool manyDays = firstDay != DayOf(store.rxTime(visible.last)) ||
                          std::any_of(days.begin(), days.end(),
                                      [&](const std::string& day) { return day != firstDay; });
    if (!manyDays) return labels;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i == 0 || days[i] != days[i - 1]) labels[i].text.insert(0, days[i] + ' ');
    }
    return labels;
}

}  // namespace orsel
