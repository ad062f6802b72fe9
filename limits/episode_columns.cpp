// Judging column by column: a load's store block by block, or the report's chunks. Each
// channel's limits become bounds on its raw number once, so a value's level is four integer
// compares over a whole column; runs of outside values are then walked. Ended episodes wait
// per channel and are listed, in order, as soon as no open run can go before them.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/large_pages.h"
#include "limits/episodes.h"

namespace orsel {

namespace {

constexpr int kRawLowest = std::numeric_limits<std::int16_t>::min();
constexpr int kRawHighest = std::numeric_limits<std::int16_t>::max();

// The value of a channel's raw number, as the store and the decoder give it (rising with it).
double ValueOf(int channel, int raw) {
    return channel == 0 ? raw / 10.0 : static_cast<double>(raw);
}

// The smallest raw number r with `below(r)` false, `below` true for the numbers below it
// and false from it on (the value rises with the raw number); kRawHighest + 1 when none.
template <typename Below>
int FirstNotBelow(int low, int high, Below&& below) {
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (below(mid)) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

// The first row at or after `i` whose level is not normal, or n.
int NextOutside(const std::uint8_t* levels, int i, int n) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, levels + i, sizeof word);
            if (word != 0) return i + std::countr_zero(word) / 8;
        }
    }
    while (i < n && levels[i] == 0) ++i;
    return i;
}

}  // namespace

RecordColumns::RecordColumns(int capacity)
    : m_capacity(std::clamp(capacity, 1, kMaxRows)),
      m_raw(static_cast<std::size_t>(m_capacity * kChannelCount)),
      m_numbers(static_cast<std::size_t>(m_capacity)),
      m_instants(static_cast<std::size_t>(m_capacity)) {}

void RecordColumns::append(int number, FieldSpan fields, std::optional<UtcMillis> instant) {
    const auto row = static_cast<std::size_t>(m_size++);
    const auto rows = static_cast<std::size_t>(m_capacity);
    m_raw[row] = static_cast<std::int8_t>(fields[kTemperatureFieldIndex]);
    for (int c = 1; c < kChannelCount; ++c) {
        const std::size_t low = ChannelFieldIndex(c);
        m_raw[static_cast<std::size_t>(c) * rows + row] = Int16Field(fields[low], fields[low + 1]);
    }
    m_numbers[row] = number;
    m_instants[row] = instant;
}

EpisodeFinder::EpisodeFinder(const LimitSet& limits)
    : m_limits(limits), m_levels(static_cast<std::size_t>(RecordStore::kColumnLength)) {
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelLimits& l = m_limits.channels[static_cast<std::size_t>(c)];
        if (!l.any()) continue;
        m_limited[static_cast<std::size_t>(m_limitedCount++)] = c;
        // raw < below(L) exactly when value < L; raw > above(H) exactly when value > H.
        const auto below = [&](double limit) {
            return FirstNotBelow(kRawLowest, kRawHighest + 1,
                                 [&](int raw) { return ValueOf(c, raw) < limit; });
        };
        const auto above = [&](double limit) {
            return FirstNotBelow(kRawLowest, kRawHighest + 1,
                                 [&](int raw) { return !(ValueOf(c, raw) > limit); }) -
                   1;
        };
        m_raw[static_cast<std::size_t>(c)] = {below(l.redLow), below(l.yellowLow),
                                              above(l.yellowHigh), above(l.redHigh)};
    }
}

struct EpisodeFinder::StoreRows {
    int first;
    [[nodiscard]] int number(int row) const { return first + row; }
    // Read when the episode is listed, for episodes only.
    [[nodiscard]] static std::optional<UtcMillis> instant(int) { return std::nullopt; }
};

struct EpisodeFinder::ChunkRows {
    const RecordColumns& columns;
    [[nodiscard]] int number(int row) const { return columns.number(row); }
    [[nodiscard]] std::optional<UtcMillis> instant(int row) const { return columns.instant(row); }
};

// Open episodes and those that may yet be passed by an episode of an open run leave the
// list for the channels' pending lists, where column judging keeps them.
void EpisodeFinder::beginColumns() {
    if (m_columns) return;
    m_columns = true;
    const auto tail = m_episodes.begin() + static_cast<std::ptrdiff_t>(settled());
    for (auto e = tail; e != m_episodes.end(); ++e) {
        m_pending[static_cast<std::size_t>(e->channel)].push_back(*e);
    }
    m_episodes.erase(tail, m_episodes.end());
    for (int c = 0; c < kChannelCount; ++c) {
        Run& run = m_runs[static_cast<std::size_t>(c)];
        if (run.episode < 0) continue;
        m_pending[static_cast<std::size_t>(c)].pop_back();  // the run's own, its channel's last
        run.episode = -1;
    }
}

template <typename Rows>
void EpisodeFinder::judgeColumn(int channel, std::span<const std::int16_t> raw, const Rows& rows) {
    const auto cu = static_cast<std::size_t>(channel);
    const RawLimits bounds = m_raw[cu];
    const int n = static_cast<int>(raw.size());
    std::uint8_t* levels = m_levels.data();
    for (int i = 0; i < n; ++i) {
        const int v = raw[static_cast<std::size_t>(i)];
        const bool red = (v < bounds.redBelow) | (v > bounds.redAbove);
        const bool outside = red | (v < bounds.yellowBelow) | (v > bounds.yellowAbove);
        levels[i] = static_cast<std::uint8_t>(outside + red);  // Level's numbers
    }
    Run& run = m_runs[cu];
    for (int i = 0;;) {
        if (run.length == 0) {
            i = NextOutside(levels, i, n);
            if (i == n) return;
            run.first = rows.number(i);
            run.start = rows.instant(i);
            run.min = std::numeric_limits<double>::infinity();
            run.max = -run.min;
        }
        int low = kRawHighest, high = kRawLowest;
        std::uint8_t level = 0;
        const int begin = i;
        for (; i < n && levels[i] != 0; ++i) {
            const int v = raw[static_cast<std::size_t>(i)];
            low = std::min(low, v);
            high = std::max(high, v);
            level = std::max(level, levels[i]);
        }
        if (i > begin) {
            run.length += i - begin;
            run.min = std::min(run.min, ValueOf(channel, low));
            run.max = std::max(run.max, ValueOf(channel, high));
            run.level = std::max(run.level, static_cast<Level>(level));
            run.last = rows.number(i - 1);
            run.end = rows.instant(i - 1);
        }
        if (i == n) return;
        endRun(channel);  // row i is within the limits
        ++i;
    }
}

void EpisodeFinder::endRun(int channel) {
    const auto cu = static_cast<std::size_t>(channel);
    Run& run = m_runs[cu];
    if (run.length >= m_limits.channels[cu].persistence) {
        m_pending[cu].push_back(
            {channel, run.level, run.first, run.last, run.start, run.end, run.min, run.max});
    }
    run = Run{};
}

// Lists the pending episodes that begin before every open run (all of them when `all`),
// by first record, then channel: a counting sort by first record, channels taken in order.
void EpisodeFinder::listSettled(bool all) {
    const int bound = all ? std::numeric_limits<int>::max() : firstOpen();
    std::array<std::size_t, kChannelCount> ends{};
    std::size_t total = 0;
    int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
    for (std::size_t c = 0; c < ends.size(); ++c) {
        const auto& list = m_pending[c];
        const auto begin = list.begin() + static_cast<std::ptrdiff_t>(m_pendingHead[c]);
        const auto end = std::partition_point(
            begin, list.end(), [&](const Episode& e) { return e.firstRecord < bound; });
        ends[c] = static_cast<std::size_t>(end - list.begin());
        if (end == begin) continue;
        total += static_cast<std::size_t>(end - begin);
        low = std::min(low, begin->firstRecord);
        high = std::max(high, (end - 1)->firstRecord);
    }
    if (total == 0) return;
    // Sorted in a buffer of their own, then appended: the list is written once.
    std::vector<Episode>& sorted = m_sortBuffer;
    sorted.resize(total);
    const auto span = static_cast<std::size_t>(high - low) + 1;
    const bool counting = span <= 4 * total + 4096;
    if (counting) {
        m_slots.assign(span + 1, 0);
        for (std::size_t c = 0; c < ends.size(); ++c) {
            for (std::size_t i = m_pendingHead[c]; i < ends[c]; ++i) {
                ++m_slots[static_cast<std::size_t>(m_pending[c][i].firstRecord - low) + 1];
            }
        }
        for (std::size_t s = 1; s <= span; ++s) m_slots[s] += m_slots[s - 1];
    }
    std::size_t next = 0;
    for (std::size_t c = 0; c < ends.size(); ++c) {
        auto& list = m_pending[c];
        for (std::size_t i = m_pendingHead[c]; i < ends[c]; ++i) {
            const Episode& e = list[i];
            const std::size_t at =
                counting ? static_cast<std::size_t>(
                               m_slots[static_cast<std::size_t>(e.firstRecord - low)]++)
                         : next++;
            sorted[at] = e;
        }
        m_pendingHead[c] = ends[c];
        if (m_pendingHead[c] == list.size()) {
            list.clear();
            m_pendingHead[c] = 0;
        } else if (m_pendingHead[c] > list.size() / 2) {
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(m_pendingHead[c]));
            m_pendingHead[c] = 0;
        }
    }
    if (!counting) std::sort(sorted.begin(), sorted.end(), ListedBefore);
    if (m_store != nullptr) {
        // A load's reception instants: read for the episodes' first and last records only.
        for (Episode& e : sorted) {
            if (e.firstRecord >= m_from) e.start = m_store->rxInstant(e.firstRecord);
            if (e.lastRecord >= m_from) e.end = m_store->rxInstant(e.lastRecord);
        }
    }
    m_episodes.insert(m_episodes.end(), sorted.begin(), sorted.end());
}

// Back to the list of every episode: the pending ones and those of open runs go in, and
// the runs take their episodes' places.
void EpisodeFinder::listAll() {
    if (!m_columns) return;
    for (int c = 0; c < kChannelCount; ++c) {
        const auto cu = static_cast<std::size_t>(c);
        Run& run = m_runs[cu];
        if (run.length == 0) continue;
        if (m_store != nullptr) {
            if (run.first >= m_from) run.start = m_store->rxInstant(run.first);
            if (run.last >= m_from) run.end = m_store->rxInstant(run.last);
        }
        if (run.length < m_limits.channels[cu].persistence) continue;
        m_pending[cu].push_back(
            {c, run.level, run.first, run.last, run.start, run.end, run.min, run.max});
    }
    listSettled(true);
    for (int c = 0; c < kChannelCount; ++c) {
        const auto cu = static_cast<std::size_t>(c);
        Run& run = m_runs[cu];
        if (run.length == 0 || run.length < m_limits.channels[cu].persistence) continue;
        const Episode key{c, Level::Normal, run.first, 0, {}, {}, 0, 0};
        const auto at = std::lower_bound(m_episodes.begin(), m_episodes.end(), key, ListedBefore);
        run.episode = static_cast<int>(at - m_episodes.begin());
    }
    m_columns = false;
}

void EpisodeFinder::addStore(const RecordStore& store, int from) {
    beginColumns();
    m_store = &store;
    m_from = from;
    RecordStore::ColumnScratch scratch;
    const std::size_t before = m_episodes.size();
    const int begin = std::max(from, 1);
    int blocks = 0;
    for (int k = begin; k <= store.count();) {
        int n = 0;
        for (int i = 0; i < m_limitedCount; ++i) {
            const int c = m_limited[static_cast<std::size_t>(i)];
            const auto column = store.column(k, c, scratch);
            judgeColumn(c, column, StoreRows{k});
            n = static_cast<int>(column.size());
        }
        if (m_limitedCount == 0) break;
        k += n;
        listSettled(false);
        // Room for the list as long as these records' share of it says: it is not copied
        // again and again as it grows (millions of episodes when values jump about).
        const std::size_t found = m_episodes.size() - before;
        const std::size_t perBlock = found / static_cast<std::size_t>(++blocks) + 1;
        if (m_episodes.capacity() - m_episodes.size() < 4 * perBlock) {
            const double share = static_cast<double>(store.count() - begin + 1) / (k - begin);
            const auto expected =
                before + static_cast<std::size_t>(static_cast<double>(found) * share * 1.05);
            m_episodes.reserve(std::max(expected, m_episodes.size() * 3 / 2) + 1024);
            AdviseLargePages(m_episodes.data(), m_episodes.capacity() * sizeof(Episode));
        }
    }
    listAll();
    m_store = nullptr;
}

void EpisodeFinder::addColumns(const RecordColumns& columns) {
    beginColumns();
    for (int i = 0; i < m_limitedCount; ++i) {
        const int c = m_limited[static_cast<std::size_t>(i)];
        judgeColumn(c, columns.column(c), ChunkRows{columns});
    }
    listSettled(false);
}

void EpisodeFinder::breakRuns() {
    beginColumns();
    for (int i = 0; i < m_limitedCount; ++i) {
        const int c = m_limited[static_cast<std::size_t>(i)];
        if (m_runs[static_cast<std::size_t>(c)].length > 0) endRun(c);
    }
    listSettled(false);
}

void EpisodeFinder::finish() {
    listAll();
}

}  // namespace orsel
