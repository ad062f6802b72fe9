/*
 * Handles the record-by-record side of episode finding. step() grows each channel's run and, once
 * the run reaches the channel's persistence, lists its episode through insert(). insert() keeps
 * the list ordered by first record, then channel, and stores the episode's index in the run. Later
 * records update that episode in place through the index, so insert() and dropSettled() must shift
 * every run's index as the list moves. settled() and dropSettled() let a caller write out and
 * forget the front of the list.
 */
#include "limits/episodes.h"

#include <algorithm>
#include <limits>

#include "core/record_store.h"

namespace orsel {

namespace {

bool IsRed(const Episode& e) {
    return e.level == Level::Red;
}

}  // namespace

// A red episode may have been dropped, may still be listed, or may wait in a channel's pending
// list during column judging.
bool EpisodeFinder::anyRed() const {
    return m_droppedRed || std::any_of(m_episodes.begin(), m_episodes.end(), IsRed) ||
           std::any_of(m_pending.begin(), m_pending.end(), [](const auto& list) {
               return std::any_of(list.begin(), list.end(), IsRed);
           });
}

void EpisodeFinder::step(int channel, int k, double value, Level level,
                         std::optional<UtcMillis> instant, RecordJudged& judged) {
    Run& run = m_runs[static_cast<std::size_t>(channel)];
    // A value within the limits ends the run; any episode already listed for it keeps its last
    // values.
    if (level == Level::Normal) {
        run = Run{};
        return;
    }
    if (run.length == 0) {
        run = Run{k, k, 0, level, value, value, instant, instant, -1};
    }
    ++run.length;
    run.last = k;
    run.end = instant;
    run.min = std::min(run.min, value);
    run.max = std::max(run.max, value);
    // Taken before the level rises, so redStarted marks only the record that turns a listed
    // episode red.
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
    // With persistence 3, records 5, 6 and 7 outside the limits list one episode at record 7;
    // shorter runs are never listed.
    if (run.length < m_limits.channels[static_cast<std::size_t>(channel)].persistence) return;
    insert({channel, run.level, run.first, k, run.start, instant, run.min, run.max}, channel);
    judged.listChanged = true;
    if (run.level == Level::Red) judged.redStarted |= 1u << channel;
}

// Keeps the list in its order; an episode found late (a long persistence) goes before those
// of later first records.
void EpisodeFinder::insert(const Episode& episode, int channel) {
    // Its place is at or near the end: looked for from there, a few steps, then by halves.
    auto at = m_episodes.end();
    // Walks back past at most eight episodes that sort later, then binary-searches the rest of the
    // list.
    for (int steps = 0; at != m_episodes.begin() && ListedBefore(episode, *(at - 1)); --at) {
        if (++steps == 8) {
            at = std::upper_bound(m_episodes.begin(), at, episode, ListedBefore);
            break;
        }
    }
    const int index = static_cast<int>(at - m_episodes.begin());
    const bool last = at == m_episodes.end();
    m_episodes.insert(at, episode);
    // An episode put before the end pushes every later one up by one, so runs pointing at or after
    // it are shifted.
    if (!last) {
        for (Run& r : m_runs) {
            if (r.episode >= index) ++r.episode;
        }
    }
    m_runs[static_cast<std::size_t>(channel)].episode = index;
    if (!m_columns) m_inserted.push_back(index);
}

void EpisodeFinder::reset() {
    m_runs = {};
    m_episodes.clear();
    m_inserted.clear();
    m_droppedRed = false;
    m_columns = false;
    for (auto& list : m_pending) list.clear();
    m_pendingHead = {};
}

int EpisodeFinder::firstOpen() const {
    int first = std::numeric_limits<int>::max();
    for (const Run& run : m_runs) {
        if (run.length > 0) first = std::min(first, run.first);
    }
    return first;
}

// Episodes begun before every open run's first record: a run still open may yet become an
// episode or grow one, and goes after them.
std::size_t EpisodeFinder::settled() const {
    const int bound = firstOpen();
    const auto end = std::partition_point(m_episodes.begin(), m_episodes.end(),
                                          [&](const Episode& e) { return e.firstRecord < bound; });
    return static_cast<std::size_t>(end - m_episodes.begin());
}

void EpisodeFinder::dropSettled(std::size_t count) {
    // Clamped to settled(), so no episode that an open run may still grow or precede is dropped.
    count = std::min(count, settled());
    const auto end = m_episodes.begin() + static_cast<std::ptrdiff_t>(count);
    m_droppedRed = m_droppedRed || std::any_of(m_episodes.begin(), end, IsRed);
    m_episodes.erase(m_episodes.begin(), end);
    for (Run& run : m_runs) {
        if (run.episode >= 0) run.episode -= static_cast<int>(count);
    }
}

// addStore ends by listing every episode, open runs included, so the returned list is complete.
std::vector<Episode> FindEpisodes(const RecordStore& store, const LimitSet& limits) {
    EpisodeFinder finder(limits);
    finder.addStore(store);
    return finder.episodes();
}

}  // namespace orsel
