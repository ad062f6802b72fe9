/*
 * Keeps an EpisodeFinder in step with a RecordStore, counting records judged (m_judged, which
 * includes live records the store did not keep) apart from records the store holds (m_kept). Store
 * notices go to reset or judgeNew. Loaded records are judged in one batch and announced as a
 * rebuilt list, while live records go one by one through judgeLive, which emits redEpisode per
 * channel turned red and collects the insert positions sent with episodesGrew. setLimits rebuilds
 * the finder and judges the whole store again.
 */
#include "ui/limits/limits_watch.h"

#include <algorithm>

namespace orsel {

void LimitsWatch::watch(const RecordStore& store) {
    // A Reset notice forgets everything; any other notice judges what was appended, and only a
    // notice of Live origin announces reds.
    m_storeChanges = store.listen([this, &store](const StoreChange& change) {
        if (change.kind == StoreChange::Kind::Reset) {
            reset();
        } else {
            judgeNew(store, change.origin == StoreChange::Origin::Live);
        }
    });
}

void LimitsWatch::setLimits(const LimitSet& limits, const RecordStore& store) {
    // reset must come before judgeNew, which starts from m_judged + 1; judging as not live
    // announces no red for records already loaded.
    m_finder = EpisodeFinder(limits);
    reset();
    judgeNew(store, false);
    emit limitsChanged();
}

void LimitsWatch::reset() {
    m_finder.reset();
    m_judged = 0;
    m_kept = 0;
    m_seen.clear();
    emit episodesChanged();
}

void LimitsWatch::judgeNew(const RecordStore& store, bool live) {
    const int count = store.count();
    if (count <= m_kept) return;
    // Records judged while not kept are behind: the store was made smaller and grew again.
    if (m_judged > m_kept) return reset(), judgeNew(store, live);
    // Counters still advance, so limits set later judge from record 1 through setLimits.
    if (limits().empty()) {
        m_judged = m_kept = count;
        return;
    }
    if (!live) {
        (void)m_finder.takeInserted();
        m_finder.addStore(store, m_judged + 1);
        m_judged = m_kept = count;
        emit episodesChanged();
        return;
    }
    bool changed = false;
    TelemetryRecord record;
    for (int k = m_judged + 1; k <= count; ++k) {
        store.read(k, record);
        // The call comes before || so every record is judged even after changed is true.
        changed = judgeLive(k, record.values, store.rxInstant(k)) || changed;
    }
    m_judged = m_kept = count;
    if (changed) emit episodesGrew(m_finder.takeInserted());
}

void LimitsWatch::judgeNotKept(const TelemetryRecord& record, std::optional<UtcMillis> instant) {
    // The record takes the number after the last judged; m_kept stays, so kept() is false for it.
    if (judgeLive(++m_judged, record.values, instant)) emit episodesGrew(m_finder.takeInserted());
}

bool LimitsWatch::judgeLive(int k, const std::array<double, kChannelCount>& values,
                            std::optional<UtcMillis> instant) {
    if (limits().empty()) return false;
    const RecordJudged judged = m_finder.add(k, values, [&] { return instant; });
    for (int c = 0; c < kChannelCount; ++c) {
        // redStarted holds one bit per channel: bit c for channel c.
        if ((judged.redStarted & (1u << c)) == 0) continue;
        emit redEpisode(c, redValue(c, values[static_cast<std::size_t>(c)]),
                        instant ? QString::fromStdString(IsoMillisText(*instant)) : QString());
    }
    return judged.listChanged;
}

// The red value of a channel's episode that just turned red: this record's when it is red,
// else (a red record earlier in a run that has just become long enough) its red extreme.
double LimitsWatch::redValue(int channel, double value) const {
    if (levelOf(channel, value) == Level::Red) return value;
    const auto& list = episodes();
    for (auto e = list.rbegin(); e != list.rend(); ++e) {
        if (e->channel != channel) continue;
        // The channel's newest episode is the one that just turned red.
        return levelOf(channel, e->min) == Level::Red ? e->min : e->max;
    }
    return value;
}

void LimitsWatch::acknowledgeAll() {
    for (const Episode& e : episodes()) m_seen.insert({e.channel, e.firstRecord});
    emit acknowledged();
    // An empty list makes views repaint their rows, so bold goes without a reset.
    if (!episodes().empty()) emit episodesGrew({});
}

}  // namespace orsel
