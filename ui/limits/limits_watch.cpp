#include "ui/limits/limits_watch.h"

#include "core/record_store.h"

namespace orsel {

void LimitsWatch::setLimits(const LimitSet& limits, const RecordStore& store) {
    m_finder = EpisodeFinder(limits);
    reset();
    judgeNew(store, false);
    emit limitsChanged();
}

void LimitsWatch::reset() {
    m_finder.reset();
    m_judged = 0;
    m_seen.clear();
    emit episodesChanged();
}

void LimitsWatch::judgeNew(const RecordStore& store, bool live) {
    const int count = store.count();
    if (count <= m_judged) return;
    if (limits().empty()) {
        m_judged = count;
        return;
    }
    if (!live) {
        m_finder.addStore(store, m_judged + 1);
        m_judged = count;
        emit episodesChanged();
        return;
    }
    bool changed = false;
    TelemetryRecord record;
    for (int k = m_judged + 1; k <= count; ++k) {
        store.read(k, record);
        const RecordJudged judged =
            m_finder.add(k, record.values, [&] { return store.rxInstant(k); });
        changed = changed || judged.listChanged;
        for (int c = 0; c < kChannelCount; ++c) {
            if ((judged.redStarted & (1u << c)) == 0) continue;
            const auto instant = store.rxInstant(k);
            emit redEpisode(c, redValue(c, record.values[static_cast<std::size_t>(c)]),
                            instant ? QString::fromStdString(IsoMillisText(*instant)) : QString());
        }
    }
    m_judged = count;
    if (changed) emit episodesChanged();
}

// The red value of a channel's episode that just turned red: this record's when it is red,
// else (a red record earlier in a run that has just become long enough) its red extreme.
double LimitsWatch::redValue(int channel, double value) const {
    if (levelOf(channel, value) == Level::Red) return value;
    const auto& list = episodes();
    for (auto e = list.rbegin(); e != list.rend(); ++e) {
        if (e->channel != channel) continue;
        return levelOf(channel, e->min) == Level::Red ? e->min : e->max;
    }
    return value;
}

void LimitsWatch::acknowledgeAll() {
    for (const Episode& e : episodes()) m_seen.insert({e.channel, e.firstRecord});
    emit episodesChanged();
}

}  // namespace orsel
