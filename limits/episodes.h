#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/reception_time.h"
#include "core/record_store.h"
#include "core/telemetry_record.h"
#include "limits/limits_file.h"

namespace orsel {

// A run of consecutive records (store order) whose values of one channel are all yellow or
// red, at least the channel's persistence long. Red when any of its records is red.
struct Episode {
    int channel = 0;
    Level level = Level::Yellow;
    int firstRecord = 0;
    int lastRecord = 0;
    std::optional<UtcMillis> start;  // reception instants of the first and last record
    std::optional<UtcMillis> end;
    double min = 0;
    double max = 0;

    [[nodiscard]] int records() const { return lastRecord - firstRecord + 1; }
    bool operator==(const Episode&) const = default;
};

// Episodes listed by first record, then by channel order.
[[nodiscard]] inline bool ListedBefore(const Episode& a, const Episode& b) {
    return a.firstRecord != b.firstRecord ? a.firstRecord < b.firstRecord : a.channel < b.channel;
}

// What judging one record changed.
struct RecordJudged {
    bool listChanged = false;  // an episode began or grew
    // Channels (bit c) whose episode became red with this record: it began red or turned red.
    std::uint32_t redStarted = 0;
};

// Records gathered column by column to be judged a chunk at a time (orsel-decode's report):
// each record's number, reception instant and the raw numbers of its channels (channels 1
// to 23 as stored, the temperature in tenths).
class RecordColumns {
  public:
    static constexpr int kMaxRows = RecordStore::kColumnLength;
    explicit RecordColumns(int capacity = kMaxRows);

    void append(int number, FieldSpan fields, std::optional<UtcMillis> instant);
    [[nodiscard]] int size() const { return m_size; }
    [[nodiscard]] bool full() const { return m_size == m_capacity; }
    void clear() { m_size = 0; }

    [[nodiscard]] std::span<const std::int16_t> column(int channel) const {
        return {m_raw.data() + static_cast<std::size_t>(channel * m_capacity),
                static_cast<std::size_t>(m_size)};
    }
    [[nodiscard]] int number(int row) const { return m_numbers[static_cast<std::size_t>(row)]; }
    [[nodiscard]] std::optional<UtcMillis> instant(int row) const {
        return m_instants[static_cast<std::size_t>(row)];
    }

  private:
    int m_capacity;
    int m_size = 0;
    std::vector<std::int16_t> m_raw;  // channel c's column from c * m_capacity
    std::vector<int> m_numbers;
    std::vector<std::optional<UtcMillis>> m_instants;
};

// Finds episodes in store order: record by record (the live path), or column by column
// over the store (a load) or over chunks of records (orsel-decode's report).
class EpisodeFinder {
  public:
    explicit EpisodeFinder(const LimitSet& limits);

    // Judges record k (rising by one from 1, or from where the store began); `instantOf()`
    // gives its reception instant and is asked at most once, only when a value is outside
    // its limits.
    template <typename InstantOf>
    RecordJudged add(int k, const std::array<double, kChannelCount>& values, InstantOf&& instantOf);

    // Judges records `from` to count() of the store column by column; the list is as if
    // they were added one by one.
    void addStore(const RecordStore& store, int from = 1);
    // Judges the records of a chunk, which follow those judged before. Until finish(), the
    // list holds only the episodes that are final (settled()).
    void addColumns(const RecordColumns& columns);
    // Ends every open run after the chunks judged so far: the records that follow are not
    // the next ones (a time range left records out), and a record left out ends a run as a
    // value within the limits does. An episode thus holds lastRecord - firstRecord + 1
    // records.
    void breakRuns();
    // Lists every episode, those still open included (after addColumns).
    void finish();
    // Forgets every record and episode (the store was emptied).
    void reset();
    // How many episodes at the front of the list are final: ended, and no episode found
    // later can go before them (a long report writes them and drops them as it goes).
    [[nodiscard]] std::size_t settled() const;
    // Forgets the first `count` episodes, at most settled() of them; anyRed() still counts them.
    void dropSettled(std::size_t count);

    [[nodiscard]] const std::vector<Episode>& episodes() const { return m_episodes; }
    // The list positions add() put new episodes at since the last call, in the order they
    // were put there (each as the list stood then): a view inserts its rows alike.
    [[nodiscard]] std::vector<int> takeInserted() { return std::exchange(m_inserted, {}); }
    [[nodiscard]] const LimitSet& limits() const { return m_limits; }
    [[nodiscard]] bool anyRed() const;

  private:
    // The run of out-of-limit values a channel is in.
    struct Run {
        int first = 0;
        int last = 0;
        int length = 0;
        Level level = Level::Normal;
        double min = 0;
        double max = 0;
        std::optional<UtcMillis> start;  // reception instants of its first and last record
        std::optional<UtcMillis> end;
        int episode = -1;  // its index in m_episodes once it is long enough and listed
    };
    // A channel's limits as bounds on its raw number: below `redBelow` or above `redAbove`
    // is red, and so on; the same levels as ChannelLimits::levelOf gives the values.
    struct RawLimits {
        int redBelow = 0;
        int yellowBelow = 0;
        int yellowAbove = 0;
        int redAbove = 0;
    };
    // Where column rows come from: their record numbers and reception instants.
    struct StoreRows;
    struct ChunkRows;

    void step(int channel, int k, double value, Level level, std::optional<UtcMillis> instant,
              RecordJudged& judged);
    void insert(const Episode& episode, int channel);

    // The first record of the earliest run still open (INT_MAX when none is).
    [[nodiscard]] int firstOpen() const;
    void beginColumns();
    template <typename Rows>
    void judgeColumn(int channel, std::span<const std::int16_t> raw, const Rows& rows);
    void endRun(int channel);
    void listSettled(bool all);
    void listAll();

    LimitSet m_limits;
    std::array<int, kChannelCount> m_limited{};  // the channels with limits
    int m_limitedCount = 0;
    std::array<RawLimits, kChannelCount> m_raw{};
    std::array<Run, kChannelCount> m_runs{};
    std::vector<Episode> m_episodes;
    std::vector<int> m_inserted;  // by add(), for takeInserted()
    bool m_droppedRed = false;    // a dropped episode was red

    // Column judging: each channel's ended episodes not yet listed (from m_pendingHead on),
    // listed in order once no open run can go before them.
    bool m_columns = false;
    std::array<std::vector<Episode>, kChannelCount> m_pending;
    std::array<std::size_t, kChannelCount> m_pendingHead{};
    std::vector<int> m_slots;  // the counting sort's buckets
    std::vector<Episode> m_sortBuffer;
    std::vector<std::uint8_t> m_levels;    // one column's levels
    const RecordStore* m_store = nullptr;  // addStore's store: instants read when listed
    int m_from = 1;                        // and its first record
};

template <typename InstantOf>
RecordJudged EpisodeFinder::add(int k, const std::array<double, kChannelCount>& values,
                                InstantOf&& instantOf) {
    if (m_columns) listAll();
    RecordJudged judged;
    std::optional<std::optional<UtcMillis>> instant;  // asked once, when needed
    for (int i = 0; i < m_limitedCount; ++i) {
        const int c = m_limited[static_cast<std::size_t>(i)];
        const auto cu = static_cast<std::size_t>(c);
        const double value = values[cu];
        const Level level = m_limits.channels[cu].levelOf(value);
        if (level == Level::Normal && m_runs[cu].length == 0) continue;
        if (level != Level::Normal && !instant) instant = instantOf();
        step(c, k, value, level, instant.value_or(std::nullopt), judged);
    }
    return judged;
}

// The episodes of records 1 to count() of the store.
[[nodiscard]] std::vector<Episode> FindEpisodes(const RecordStore& store, const LimitSet& limits);

}  // namespace orsel
