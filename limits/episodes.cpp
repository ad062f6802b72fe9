#include "limits/episodes.h"

#include <algorithm>
#include <limits>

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
    return m_droppedRed || std::any_of(m_episodes.begin(), m_episodes.end(),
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
    if (m_batch) {
        m_runs[static_cast<std::size_t>(channel)].episode = static_cast<int>(m_episodes.size());
        m_episodes.push_back(episode);
        return;
    }
    // Its place is at or near the end: looked for from there, a few steps, then by halves.
    auto at = m_episodes.end();
    for (int steps = 0; at != m_episodes.begin() && ListedBefore(episode, *(at - 1)); --at) {
        if (++steps == 8) {
            at = std::upper_bound(m_episodes.begin(), at, episode, ListedBefore);
            break;
        }
    }
    const int index = static_cast<int>(at - m_episodes.begin());
    const bool last = at == m_episodes.end();
    m_episodes.insert(at, episode);
    if (!last) {
        for (Run& r : m_runs) {
            if (r.episode >= index) ++r.episode;
        }
    }
    m_runs[static_cast<std::size_t>(channel)].episode = index;
}

void EpisodeFinder::addStore(const RecordStore& store, int from) {
    m_batch = true;
    RecordJudged ignored;
    for (int i = 0; i < m_limitedCount; ++i) {
        const int c = m_limited[static_cast<std::size_t>(i)];
        const ChannelLimits& l = m_limits.channels[static_cast<std::size_t>(c)];
        const Run& run = m_runs[static_cast<std::size_t>(c)];
        store.forEachValue(c, [&](int k, double value) {
            if (k < from) return;
            const Level level = l.levelOf(value);
            if (level == Level::Normal && run.length == 0) return;
            step(c, k, value, level, std::nullopt, ignored);
        });
    }
    m_batch = false;
    sortBatch();
    // Times are read once per episode and open run, not once per record outside its limits.
    for (Episode& e : m_episodes) {
        if (e.lastRecord < from) continue;
        if (e.firstRecord >= from) e.start = store.rxInstant(e.firstRecord);
        e.end = store.rxInstant(e.lastRecord);
    }
    for (Run& run : m_runs) {
        if (run.length > 0 && run.first >= from) run.start = store.rxInstant(run.first);
    }
}

// After a batch the list is put in order and the runs find their episodes again.
void EpisodeFinder::sortBatch() {
    std::stable_sort(m_episodes.begin(), m_episodes.end(), ListedBefore);
    for (int c = 0; c < kChannelCount; ++c) {
        Run& run = m_runs[static_cast<std::size_t>(c)];
        if (run.episode < 0) continue;
        const Episode key{c, Level::Normal, run.first, 0, {}, {}, 0, 0};
        const auto at = std::lower_bound(m_episodes.begin(), m_episodes.end(), key, ListedBefore);
        run.episode = static_cast<int>(at - m_episodes.begin());
    }
}

void EpisodeFinder::reset() {
    m_runs = {};
    m_episodes.clear();
    m_droppedRed = false;
}

// Episodes begun before every open run's first record: a run still open may yet become an
// episode or grow one, and goes after them.
std::size_t EpisodeFinder::settled() const {
    int firstOpen = std::numeric_limits<int>::max();
    for (const Run& run : m_runs) {
        if (run.length > 0) firstOpen = std::min(firstOpen, run.first);
    }
    const auto end =
        std::partition_point(m_episodes.begin(), m_episodes.end(),
                             [&](const Episode& e) { return e.firstRecord < firstOpen; });
    return static_cast<std::size_t>(end - m_episodes.begin());
}

void EpisodeFinder::dropSettled(std::size_t count) {
    count = std::min(count, settled());
    const auto end = m_episodes.begin() + static_cast<std::ptrdiff_t>(count);
    m_droppedRed = m_droppedRed || std::any_of(m_episodes.begin(), end, [](const Episode& e) {
                       return e.level == Level::Red;
                   });
    m_episodes.erase(m_episodes.begin(), end);
    for (Run& run : m_runs) {
        if (run.episode >= 0) run.episode -= static_cast<int>(count);
    }
}

std::vector<Episode> FindEpisodes(const RecordStore& store, const LimitSet& limits) {
    EpisodeFinder finder(limits);
    finder.addStore(store);
    return finder.episodes();
}

}  // namespace orsel
