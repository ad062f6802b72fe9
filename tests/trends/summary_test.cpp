#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "trends/channel_summary.h"
#include "trends/range_export.h"
#include "trends/trend_data.h"

namespace orsel {
namespace {

// The reference: a direct scan of the values.
RunningStats Scan(const std::vector<std::int16_t>& raw, double scale, std::size_t b, std::size_t e,
                  const Timeline& timeline) {
    RunningStats s;
    for (std::size_t i = b; i < e; ++i) s.add(raw[i] * scale, timeline.time(i));
    return s;
}

TEST(ChannelSummary, EveryRangeAtEveryZoomLevelMatchesAScan) {
    std::mt19937 random(19);
    // Values in runs, with rare spikes, and long runs of equal values (ties of extremes).
    std::vector<std::int16_t> raw;
    Timeline timeline;
    ChannelSummary summary(0.1);
    std::uniform_int_distribution<int> value(-300, 300), spike(0, 999);
    const std::size_t n = 16 * 16 * 16 * 5 + 7;  // beyond three full levels, not a multiple
    for (std::size_t i = 0; i < n; ++i) {
        const int s = spike(random);
        const auto v = static_cast<std::int16_t>(s == 0         ? -32768
                                                 : s == 1       ? 32767
                                                 : i % 700 < 40 ? 5
                                                                : value(random));
        raw.push_back(v);
        timeline.append(static_cast<int>(i + 1), 1'000'000 + static_cast<UtcMillis>(i) * 250);
        summary.append(v);
    }
    // The same points appended in runs of uneven sizes (as the store's columns are read) make
    // the same pyramid.
    ChannelSummary runs(0.1);
    for (std::size_t at = 0, size = 1; at < n; at += size, size = size * 7 % 5003 + 1)
        runs.append(std::span(raw).subspan(at, std::min(size, n - at)));
    ASSERT_EQ(runs.size(), n);
    // Ranges of every size class: a point, within a node, a node, across nodes of each level.
    std::vector<std::size_t> widths{1, 2, 15, 16, 17, 255, 256, 257, 4095, 4096, 4097, n};
    for (const std::size_t width : widths) {
        for (int trial = 0; trial < 40; ++trial) {
            const std::size_t b = std::uniform_int_distribution<std::size_t>(0, n - width)(random);
            const std::size_t e = b + width;
            const RunningStats want = Scan(raw, 0.1, b, e, timeline);
            const RunningStats got = summary.stats(b, e, timeline);
            SCOPED_TRACE(std::to_string(b) + ".." + std::to_string(e));
            ASSERT_EQ(got.n, want.n);
            EXPECT_DOUBLE_EQ(got.min, want.min);
            EXPECT_DOUBLE_EQ(got.max, want.max);
            EXPECT_EQ(got.minAt, want.minAt);
            EXPECT_EQ(got.maxAt, want.maxAt);
            EXPECT_NEAR(got.mean(), want.mean(), 1e-9);
            EXPECT_NEAR(got.deviation(), want.deviation(), 1e-6);
            const ChannelSummary::Band band = summary.band(b, e);
            EXPECT_EQ(band.n, want.n);
            EXPECT_DOUBLE_EQ(band.min, want.min);
            EXPECT_DOUBLE_EQ(band.max, want.max);
            const RunningStats fromRuns = runs.stats(b, e, timeline);
            EXPECT_EQ(fromRuns.n, want.n);
            EXPECT_EQ(fromRuns.minAt, want.minAt);
            EXPECT_EQ(fromRuns.maxAt, want.maxAt);
            EXPECT_EQ(fromRuns.sum, got.sum);
            EXPECT_EQ(fromRuns.sumSquares, got.sumSquares);
        }
    }
    EXPECT_EQ(summary.band(5, 5).n, 0);
    EXPECT_EQ(summary.band(n - 3, n + 100).n, 3);  // the end is brought to the points there are
    // Memory: the values and their pyramid (vectors grown by doubling), far below 24 bytes.
    EXPECT_LT(summary.memory(), n * 8);
}

TEST(ChannelSummary, OneSpikeShowsInEveryColumnWidth) {
    ChannelSummary summary;
    const std::size_t n = 100'003;
    for (std::size_t i = 0; i < n; ++i) summary.append(i == 77'777 ? 9000 : 100);
    for (std::size_t columns : {1, 3, 640, 1199, 4000}) {
        double highest = 0;
        for (std::size_t c = 0; c < columns; ++c)
            highest = std::max(highest, summary.band(c * n / columns, (c + 1) * n / columns).max);
        EXPECT_EQ(highest, 9000) << columns;
    }
}

// Appends `count` records whose reception times are given by `rx(k)`.
template <typename Rx>
void Fill(RecordStore& store, int count, Rx rx) {
    FieldBytes fields{};
    for (int k = 1; k <= count; ++k) {
        fields[kTemperatureFieldIndex] = static_cast<std::uint8_t>(k % 50);
        fields[ChannelFieldIndex(2)] = static_cast<std::uint8_t>(k * 7);
        fields[ChannelFieldIndex(2) + 1] = static_cast<std::uint8_t>(k % 13);
        ASSERT_TRUE(store.append(fields, ReceptionTime::fromText(rx(k))));
    }
}

TEST(TrendData, GrowsWithTheStoreAndLeavesOutUntimedRecords) {
    RecordStore store(1000);
    const auto rx = [](int k) {
        return k % 10 == 0 ? std::string("bad time")
                           : "2022-02-04 13:" + std::to_string(10 + k / 60) + ":" +
                                 std::to_string(10 + k % 60 / 2) + ".000 UTC";
    };
    Fill(store, 300, rx);
    TrendData data(store);
    EXPECT_EQ(data.update(), TrendData::Update::Rebuilt);
    EXPECT_EQ(data.timeline().size(), 270u);
    EXPECT_EQ(data.timeline().untimed(), 30);
    const ChannelSummary& obc = data.summary(2);
    // Live records arriving after the summary was made join it.
    FieldBytes fields{};
    for (int k = 301; k <= 600; ++k)
        ASSERT_TRUE(store.append(fields, ReceptionTime::fromText(rx(k))));
    EXPECT_EQ(data.update(), TrendData::Update::Appended);
    EXPECT_EQ(data.update(), TrendData::Update::None);
    ASSERT_EQ(obc.size(), 540u);
    for (std::size_t i = 0; i < obc.size(); ++i)
        ASSERT_EQ(obc.value(i), store.value(data.timeline().record(i), 2)) << i;
    EXPECT_DOUBLE_EQ(data.summary(0).value(0), store.value(1, 0));
    // A reloaded store starts the trends again, a smaller one and a larger one alike.
    for (const int records : {5, 900}) {
        store.reset();
        Fill(store, records, [](int k) {
            return "2024-03-11 09:" + std::to_string(10 + k / 60) + ":" +
                   std::to_string(10 + k % 60 / 2) + ".000 UTC";
        });
        EXPECT_EQ(data.update(), TrendData::Update::Rebuilt);
        EXPECT_EQ(data.timeline().size(), static_cast<std::size_t>(records));
        EXPECT_EQ(data.summary(2).size(), static_cast<std::size_t>(records));
        EXPECT_EQ(IsoMillisText(data.timeline().earliest()).substr(0, 10), "2024-03-11");
    }
}

// Two logs loaded out of time order, and a live record that goes back in time: the points
// are in time order (ties by record number), a range holds exactly the records whose
// instants lie in it, and the summaries follow the new order.
TEST(TrendData, RecordsArePlacedByTimeWhateverTheirOrder) {
    RecordStore store(1000);
    // Records 1-300: a later pass; 301-600: an earlier one (two files, the later first).
    Fill(store, 600, [](int k) {
        const int s = k <= 300 ? 3600 + k : k - 300;
        return "2024-03-10 " + std::string(s / 3600 < 10 ? "0" : "") + std::to_string(s / 3600) +
               ":" + (s / 60 % 60 < 10 ? "0" : "") + std::to_string(s / 60 % 60) + ":" +
               (s % 60 < 10 ? "0" : "") + std::to_string(s % 60) + ".000 UTC";
    });
    TrendData data(store);
    (void)data.update();
    const Timeline& t = data.timeline();
    ASSERT_EQ(t.size(), 600u);
    for (std::size_t i = 1; i < t.size(); ++i) ASSERT_LE(t.time(i - 1), t.time(i)) << i;
    EXPECT_EQ(t.record(0), 301);
    const UtcMillis day = *store.rxInstant(301) - 1000;
    const auto [b, e] = t.span(day, day + 301'000);  // the earlier pass, whole
    EXPECT_EQ(e - b, 300u);
    for (std::size_t i = b; i < e; ++i) EXPECT_GT(t.record(i), 300);
    const ChannelSummary& obc = data.summary(2);
    for (std::size_t i = 0; i < t.size(); ++i)
        ASSERT_EQ(obc.value(i), store.value(t.record(i), 2)) << i;

    // A live record stamped like record 301: placed after it (ties by record number).
    FieldBytes fields{};
    ASSERT_TRUE(store.append(fields, ReceptionTime::fromText(store.rxTime(301))));
    EXPECT_EQ(data.update(), TrendData::Update::Rebuilt);
    EXPECT_EQ(t.record(0), 301);
    EXPECT_EQ(t.record(1), 601);
    EXPECT_EQ(data.summary(2).value(1), store.value(601, 2));
    const std::vector<int> channels{2};
    const std::string csv = RangeCsv(store, t, 0, 2, channels, '.');
    EXPECT_NE(csv.find(";301;"), std::string::npos);
    EXPECT_LT(csv.find(";301;"), csv.find(";601;"));
}

TEST(Timeline, SpanOfATimeRangeEvenWhenTimesStepBack) {
    Timeline t;
    const std::vector<UtcMillis> times{100, 200, 300, 250, 400, 500, 500, 900};
    for (std::size_t i = 0; i < times.size(); ++i) t.append(static_cast<int>(i + 1), times[i]);
    t.append(99, std::nullopt);
    EXPECT_FALSE(t.sorted());
    t.sort();
    // 100 200 250 300 400 500 500 900; record 4 (250) before record 3 (300).
    EXPECT_EQ(t.record(2), 4);
    EXPECT_EQ(t.record(3), 3);
    const struct {
        UtcMillis from, to;
        std::size_t begin, end;
    } cases[] = {
        {0, 1000, 0, 8},  {100, 100, 0, 1}, {150, 450, 1, 5},  {260, 300, 3, 4},
        {500, 500, 5, 7}, {501, 899, 7, 7}, {901, 2000, 8, 8}, {0, 99, 0, 0},
    };
    for (const auto& c : cases) {
        const auto [b, e] = t.span(c.from, c.to);
        EXPECT_EQ(b, c.begin) << c.from << ".." << c.to;
        EXPECT_EQ(e, c.end) << c.from << ".." << c.to;
    }
    EXPECT_EQ(t.untimed(), 1);
    EXPECT_EQ(t.nearest(0), 0u);
    EXPECT_EQ(t.nearest(690), 6u);
    EXPECT_EQ(t.nearest(710), 7u);
    EXPECT_EQ(t.nearest(5000), 7u);
}

TEST(RangeCsv, ColumnsValuesAsStoredAndTheLocaleSeparator) {
    RecordStore store(100);
    Fill(store, 4, [](int k) {
        return k == 2 ? std::string("unreadable")
                      : "2022-02-04 13:45:1" + std::to_string(k) + ".123 UTC";
    });
    TrendData data(store);
    data.update();
    const std::vector<int> channels{0, 2};
    const std::string csv = RangeCsv(store, data.timeline(), 1, 3, channels, ',');
    EXPECT_EQ(csv,
              "time_utc;record;Temperature (C);OBC Bus Voltage (mV);\r\n"
              "2022-02-04T13:45:13.123Z;3;" +
                  std::string("0,3;") + std::to_string(static_cast<int>(store.value(3, 2))) +
                  ";\r\n"
                  "2022-02-04T13:45:14.123Z;4;0,4;" +
                  std::to_string(static_cast<int>(store.value(4, 2))) + ";\r\n");
    EXPECT_EQ(RangeCsv(store, data.timeline(), 3, 3, channels, '.'),
              "time_utc;record;Temperature (C);OBC Bus Voltage (mV);\r\n");
}

}  // namespace
}  // namespace orsel
