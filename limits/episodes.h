#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/reception_time.h"
#include "core/telemetry_record.h"
#include "limits/limits_file.h"

namespace orsel {

class RecordStore;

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

// Finds episodes record by record, in store order: the live path, and orsel-decode's.
class EpisodeFinder {
  public:
    explicit EpisodeFinder(const LimitSet& limits);

    // Judges record k (rising by one from 1, or from where the store began); `instantOf()`
    // gives its reception instant and is asked at most once, only when a value is outside
    // its limits.
    template <typename InstantOf>
    RecordJudged add(int k, const std::array<double, kChannelCount>& values, InstantOf&& instantOf);

    // Judges records `from` to count() of the store channel by channel (a load's path: one
    // channel's values lie together); the list is as if they were added one by one.
    void addStore(const RecordStore& store, int from = 1);
    // Forgets every record and episode (the store was emptied).
    void reset();
    // How many episodes at the front of the list are final: ended, and no episode found
    // later can go before them (a long report writes them and drops them as it goes).
    [[nodiscard]] std::size_t settled() const;
    // Forgets the first `count` episodes, at most settled() of them; anyRed() still counts them.
    void dropSettled(std::size_t count);

    [[nodiscard]] const std::vector<Episode>& episodes() const { return m_episodes; }
    [[nodiscard]] const LimitSet& limits() const { return m_limits; }
    [[nodiscard]] bool anyRed() const;

  private:
    // The run of out-of-limit values a channel is in.
    struct Run {
        int first = 0;
        int length = 0;
        Level level = Level::Normal;
        double min = 0;
        double max = 0;
        std::optional<UtcMillis> start;
        int episode = -1;  // its index in m_episodes once it is long enough
    };
    void step(int channel, int k, double value, Level level, std::optional<UtcMillis> instant,
              RecordJudged& judged);
    void insert(Episode episode, int channel);
    void sortBatch();

    LimitSet m_limits;
    std::array<int, kChannelCount> m_limited{};  // the channels with limits
    int m_limitedCount = 0;
    std::array<Run, kChannelCount> m_runs{};
    std::vector<Episode> m_episodes;
    bool m_batch = false;       // addStore: episodes are appended and sorted at its end
    bool m_droppedRed = false;  // a dropped episode was red
};

template <typename InstantOf>
RecordJudged EpisodeFinder::add(int k, const std::array<double, kChannelCount>& values,
                                InstantOf&& instantOf) {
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
