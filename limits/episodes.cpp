#include "limits/episodes.h"

#include <algorithm>

#include "core/record_store.h"

namespace orsel {

EpisodeFinder::EpisodeFinder(const LimitSet& limits) : m_limits(limits) {
    for (int c = 0; c < kChannelCount; ++c) {
        if (m_limits.channels[static_cast<std::size_t>(c)].any()) {
            m_limited[static_cast<std::size_t>(m_limitedCount++)] = c;
        }
    }
}

bool EpisodeFinder::anyRed() const {
    return std::any_of(m_episodes.begin(), m_episodes.end(),
                       [](const Episode& e) { return e.level == Level::Red; });
}

void EpisodeFinder::step(int channel, int k, double value, Level level,
                         std::optional<UtcMillis> instant, RecordJudged& judged) {
    Run& run = m_runs[static_cast<std::size_t>(channel)];
    if (level == Level::Normal) {
        run = Run{};
        return;
    }
    if (run.length == 0) {
        run = Run{k, 0, level, value, value, instant, -1};
    }
    ++run.length;
    run.min = std::min(run.min, value);
    run.max = std::max(run.max, value);
    const bool wasRed = run.level == Level::Red;
    run.level = std::max(run.level, level);
    if (run.episode >= 0) {
        Episode& e = m_episodes[static_cast<std::size_t>(run.episode)];
        e.lastRecord = k;
        e.end = instant;
        e.min = run.min;
        e.max = run.max;
        e.level = run.level;
        judged.listChanged = true;
        if (!wasRed && run.level == Level::Red) judged.redStarted |= 1u << channel;
        return;
    }
    if (run.length < m_limits.channels[static_cast<std::size_t>(channel)].persistence) return;
    insert({channel, run.level, run.first, k, run.start, instant, run.min, run.max}, channel);
    judged.listChanged = true;
    if (run.level == Level::Red) judged.redStarted |= 1u << channel;
}

// Keeps the list in its order; an episode found late (a long persistence) goes before those
// of later first records.
void EpisodeFinder::insert(Episode episode, int channel) {
    const auto at = std::upper_bound(m_episodes.begin(), m_episodes.end(), episode, ListedBefore);
    const int index = static_cast<int>(at - m_episodes.begin());
    m_episodes.insert(at, episode);
    for (Run& r : m_runs) {
        if (r.episode >= index) ++r.episode;
    }
    m_runs[static_cast<std::size_t>(channel)].episode = index;
}

std::vector<Episode> FindEpisodes(const RecordStore& store, const LimitSet& limits) {
    std::vector<Episode> all;
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelLimits& l = limits.channels[static_cast<std::size_t>(c)];
        if (!l.any()) continue;
        Episode run{c, Level::Normal, 0, 0, {}, {}, 0, 0};
        auto close = [&] {
            if (run.firstRecord > 0 && run.records() >= l.persistence) all.push_back(run);
            run.firstRecord = 0;
        };
        store.forEachValue(c, [&](int k, double value) {
            const Level level = l.levelOf(value);
            if (level == Level::Normal) {
                if (run.firstRecord > 0) close();
                return;
            }
            if (run.firstRecord == 0) {
                run.firstRecord = k;
                run.level = level;
                run.min = run.max = value;
            }
            run.lastRecord = k;
            run.level = std::max(run.level, level);
            run.min = std::min(run.min, value);
            run.max = std::max(run.max, value);
        });
        close();
    }
    std::stable_sort(all.begin(), all.end(), ListedBefore);
    for (Episode& e : all) {
        e.start = store.rxInstant(e.firstRecord);
        e.end = store.rxInstant(e.lastRecord);
    }
    return all;
}

}  // namespace orsel
