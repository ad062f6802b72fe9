#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "core/record_store.h"
#include "limits/episodes.h"

namespace orsel {

// Readable failures: an episode as "channel level first-last start end min max".
void PrintTo(const Episode& e, std::ostream* out) {
    *out << e.channel << ' ' << LevelName(e.level) << ' ' << e.firstRecord << '-' << e.lastRecord
         << ' ' << (e.start ? IsoMillisText(*e.start) : "-") << ' '
         << (e.end ? IsoMillisText(*e.end) : "-") << ' ' << e.min << ' ' << e.max;
}

namespace {

constexpr int kA = 2;  // two limited channels: OBC Bus Voltage
constexpr int kB = 4;  // and EPS Bus Voltage

// Limits 10 / 20 / 30 / 40 on both channels; persistence as given.
LimitSet TwoChannels(int persistenceA, int persistenceB) {
    LimitSet set;
    for (int c : {kA, kB}) {
        auto& l = set.channels[c];
        l.redLow = 10;
        l.yellowLow = 20;
        l.yellowHigh = 30;
        l.redHigh = 40;
    }
    set.channels[kA].persistence = persistenceA;
    set.channels[kB].persistence = persistenceB;
    return set;
}

FieldBytes FieldsOf(const std::array<double, kChannelCount>& values) {
    FieldBytes f{};
    for (int c = 1; c < kChannelCount; ++c) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(values[c]));
        f[ChannelFieldIndex(c)] = static_cast<std::uint8_t>(v & 0xFF);
        f[ChannelFieldIndex(c) + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return f;
}

struct Series {
    std::vector<double> a, b;
};

constexpr double kNoLimit = ChannelLimits::kNone;

std::string RxText(int k) {
    return "2022-02-04 13:45:" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".000 UTC";
}

// The records' values: channel A and B from the series, every other channel 25.
std::vector<std::array<double, kChannelCount>> Records(const Series& s) {
    std::vector<std::array<double, kChannelCount>> out(s.a.size());
    for (std::size_t i = 0; i < s.a.size(); ++i) {
        out[i].fill(25);
        out[i][kA] = s.a[i];
        out[i][kB] = s.b[i];
    }
    return out;
}

// Episodes found record by record, over a store, and half each way (a load, then live
// frames; live frames, then the rest from the store): all must agree.
std::vector<Episode> Judge(const LimitSet& limits, const Series& s) {
    const auto records = Records(s);
    const int half = static_cast<int>(records.size()) / 2;
    EpisodeFinder finder(limits), loadThenLive(limits), liveThenLoad(limits), streamed(limits);
    std::vector<Episode> written;   // streamed's episodes, written and dropped as they settle
    EpisodeFinder chunked(limits);  // the report's way: two records a chunk
    RecordColumns chunk(2);
    RecordStore store;
    for (int k = 1; k <= static_cast<int>(records.size()); ++k) {
        const auto& values = records[static_cast<std::size_t>(k - 1)];
        auto instant = [&] { return ReceptionInstant(RxText(k)); };
        (void)finder.add(k, values, instant);
        EXPECT_TRUE(store.append(FieldsOf(values), ReceptionTime::fromText(RxText(k))));
        if (k <= half) (void)liveThenLoad.add(k, values, instant);
        if (k == half) loadThenLive.addStore(store);
        if (k > half) (void)loadThenLive.add(k, values, instant);
        (void)streamed.add(k, values, instant);
        chunk.append(k, FieldsOf(values), instant());
        if (chunk.full() || k == static_cast<int>(records.size())) {
            chunked.addColumns(chunk);
            chunk.clear();
            EXPECT_EQ(chunked.settled(), chunked.episodes().size());
        }
        const auto settled = static_cast<std::ptrdiff_t>(streamed.settled());
        written.insert(written.end(), streamed.episodes().begin(),
                       streamed.episodes().begin() + settled);
        streamed.dropSettled(static_cast<std::size_t>(settled));
    }
    written.insert(written.end(), streamed.episodes().begin(), streamed.episodes().end());
    EXPECT_EQ(written, finder.episodes());
    EXPECT_EQ(streamed.anyRed(), finder.anyRed());
    chunked.finish();
    EXPECT_EQ(chunked.episodes(), finder.episodes());
    liveThenLoad.addStore(store, half + 1);
    EXPECT_EQ(FindEpisodes(store, limits), finder.episodes());
    EXPECT_EQ(loadThenLive.episodes(), finder.episodes());
    EXPECT_EQ(liveThenLoad.episodes(), finder.episodes());
    return finder.episodes();
}

// "channel level first-last min max" of each episode.
std::vector<std::string> Brief(const std::vector<Episode>& episodes) {
    std::vector<std::string> out;
    for (const Episode& e : episodes) {
        out.push_back(std::to_string(e.channel) + " " + std::string(LevelName(e.level)) + " " +
                      std::to_string(e.firstRecord) + "-" + std::to_string(e.lastRecord) + " " +
                      std::to_string(static_cast<int>(e.min)) + " " +
                      std::to_string(static_cast<int>(e.max)));
    }
    return out;
}

TEST(Episodes, PersistenceLevelsAndListOrder) {
    struct Case {
        const char* what;
        int persistenceA, persistenceB;
        Series series;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"all normal", 1, 1, {{25, 20, 30}, {25, 25, 25}}, {}},
        {"one yellow record", 1, 1, {{25, 31, 25}, {25, 25, 25}}, {"2 yellow 2-2 31 31"}},
        {"a run turns red", 1, 1, {{35, 45, 35, 25}, {25, 25, 25, 25}}, {"2 red 1-3 35 45"}},
        {"below and above in one run", 1, 1, {{15, 35}, {25, 25}}, {"2 yellow 1-2 15 35"}},
        {"a run ends at the last record", 1, 1, {{25, 5}, {25, 25}}, {"2 red 2-2 5 5"}},
        {"shorter than persistence", 3, 1, {{45, 45, 25, 45, 45}, {25, 25, 25, 25, 25}}, {}},
        {"exactly persistence", 3, 1, {{45, 35, 35, 25}, {25, 25, 25, 25}}, {"2 red 1-3 35 45"}},
        {"two runs",
         1,
         1,
         {{35, 25, 15}, {25, 25, 25}},
         {"2 yellow 1-1 35 35", "2 yellow 3-3 15 15"}},
        {"same first record: channel order",
         1,
         1,
         {{35}, {45}},
         {"2 yellow 1-1 35 35", "4 red 1-1 45 45"}},
        // B's run starts first but is found late (persistence 3): it is still listed first.
        {"by first record",
         1,
         3,
         {{25, 35, 25}, {35, 35, 35}},
         {"4 yellow 1-3 35 35", "2 yellow 2-2 35 35"}},
        // B's episode is found after five of A's and goes after the first only.
        {"found after many",
         1,
         10,
         {{35, 25, 35, 25, 35, 25, 35, 25, 35, 25}, std::vector<double>(10, 35)},
         {"2 yellow 1-1 35 35", "4 yellow 1-10 35 35", "2 yellow 3-3 35 35", "2 yellow 5-5 35 35",
          "2 yellow 7-7 35 35", "2 yellow 9-9 35 35"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Brief(Judge(TwoChannels(c.persistenceA, c.persistenceB), c.series)), c.expected)
            << c.what;
    }
}

TEST(Episodes, TimesAreThoseOfFirstAndLastRecord) {
    const auto episodes = Judge(TwoChannels(1, 1), {{25, 35, 45, 25}, {25, 25, 25, 25}});
    ASSERT_EQ(episodes.size(), 1u);
    EXPECT_EQ(IsoMillisText(*episodes[0].start), "2022-02-04T13:45:02.000Z");
    EXPECT_EQ(IsoMillisText(*episodes[0].end), "2022-02-04T13:45:03.000Z");
    EXPECT_EQ(episodes[0].records(), 2);
}

TEST(Episodes, LiveRecordSaysWhenARedEpisodeStarts) {
    EpisodeFinder finder(TwoChannels(2, 1));
    std::vector<std::uint32_t> red;
    std::vector<bool> changed;
    for (const auto& values : Records({{45, 45, 45, 25, 35, 45}, {25, 25, 25, 25, 25, 25}})) {
        const RecordJudged j = finder.add(static_cast<int>(red.size()) + 1, values,
                                          [] { return std::optional<UtcMillis>(); });
        red.push_back(j.redStarted);
        changed.push_back(j.listChanged);
    }
    // Red once the run is persistence long; again when a yellow episode turns red.
    EXPECT_EQ(red, (std::vector<std::uint32_t>{0, 1u << kA, 0, 0, 0, 1u << kA}));
    EXPECT_EQ(changed, (std::vector<bool>{false, true, true, false, false, true}));
    EXPECT_TRUE(finder.anyRed());
    ASSERT_EQ(finder.episodes().size(), 2u);
    EXPECT_FALSE(finder.episodes()[0].start);  // no readable reception time
}

TEST(Episodes, InstantAskedOnlyForRecordsOutsideLimits) {
    EpisodeFinder finder(TwoChannels(1, 1));
    int asked = 0;
    auto values = Records({{25}, {25}})[0];
    (void)finder.add(1, values, [&] { return ++asked, std::optional<UtcMillis>(); });
    EXPECT_EQ(asked, 0);
    values[kA] = 35;
    values[kB] = 45;
    (void)finder.add(2, values, [&] { return ++asked, std::optional<UtcMillis>(5); });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(finder.episodes()[1].start, 5);
}

TEST(Episodes, TemperatureTenthsAndNoLimits) {
    LimitSet set;
    set.channels[0].redHigh = 2.5;
    RecordStore store;
    FieldBytes f{};
    for (const std::uint8_t tenths :
         {std::uint8_t{25}, std::uint8_t{26}, std::uint8_t{0xFF}}) {  // 2.5, 2.6, -0.1
        f[kTemperatureFieldIndex] = tenths;
        ASSERT_TRUE(store.append(f, ReceptionTime::fromText("no time")));
    }
    const auto episodes = FindEpisodes(store, set);
    ASSERT_EQ(episodes.size(), 1u);
    EXPECT_EQ(episodes[0].firstRecord, 2);
    EXPECT_DOUBLE_EQ(episodes[0].max, 2.6);
    EXPECT_FALSE(episodes[0].start);
    EXPECT_TRUE(FindEpisodes(store, LimitSet{}).empty());
}

// Every channel limited, the limits between raw numbers (and the temperature's tenths),
// persistence from 1 to a run longer than a store block; values that wander, jump and stay
// out for thousands of records: judged column by column over the store (at once and in
// pieces between live records) and chunk by chunk, the list equals the one of records
// judged one by one.
TEST(Episodes, ColumnsAcrossBlocksAgreeWithRecordByRecord) {
    LimitSet limits;
    for (int c = 1; c < kChannelCount; ++c) {
        auto& l = limits.channels[static_cast<std::size_t>(c)];
        l.redLow = -2000.5;
        l.yellowLow = c % 4 == 0 ? -kNoLimit : -1000;
        l.yellowHigh = 999.5;
        l.redHigh = c % 5 == 0 ? kNoLimit : 2000;
        l.persistence = c == 7 ? 3000 : 1 + c % 4;
    }
    limits.channels[0] = {-3.0, -2.05, 2.45, 3.0, 2};
    constexpr int kCount = 3 * 4096 + 700;
    std::vector<FieldBytes> frames(kCount + 1);
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int k = 1; k <= kCount; ++k) {
        FieldBytes& f = frames[static_cast<std::size_t>(k)];
        f[kTemperatureFieldIndex] = static_cast<std::uint8_t>(static_cast<int>(next() >> 24) % 80);
        for (int c = 1; c < kChannelCount; ++c) {
            int raw = static_cast<int>(next() >> 20) - 2048;              // jumps about
            if (c % 3 == 0) raw = (k * (c + 3)) % 5000 - 2500;            // wanders
            if (c == 7 || (c == 11 && k > 4000 && k < 9000)) raw = 1500;  // stays out
            if (c == 13) raw = k % 2 ? 2000 : 2001;  // at the limit and just beyond
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(raw));
            f[ChannelFieldIndex(c)] = static_cast<std::uint8_t>(v & 0xFF);
            f[ChannelFieldIndex(c) + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    // One store judged record by record and at once; another judged as it grows.
    RecordStore store(kCount), growing(kCount);
    EpisodeFinder one(limits), pieces(limits), chunked(limits);
    TelemetryRecord record;
    int judged = 0;
    for (int k = 1; k <= kCount; ++k) {
        const auto rxTime = ReceptionTime::fromText(RxText(k % 60));
        const FieldBytes& f = frames[static_cast<std::size_t>(k)];
        ASSERT_TRUE(store.append(f, rxTime));
        ASSERT_TRUE(growing.append(f, rxTime));
        store.read(k, record);
        (void)one.add(k, record.values, [&] { return store.rxInstant(k); });
        if (k > 10 && k <= 20) {  // live records after a load
            (void)pieces.add(k, record.values, [&] { return growing.rxInstant(k); });
            judged = k;
        } else if (k == 10 || k == 4100 || k == 9000) {
            pieces.addStore(growing, judged + 1);
            judged = k;
        }
    }
    pieces.addStore(growing, judged + 1);
    ASSERT_GT(one.episodes().size(), 1000u);
    EXPECT_EQ(FindEpisodes(store, limits), one.episodes());
    EXPECT_EQ(pieces.episodes(), one.episodes());

    std::vector<Episode> written;
    RecordColumns chunk(1000);
    for (int k = 1; k <= kCount; ++k) {
        chunk.append(k, frames[static_cast<std::size_t>(k)], store.rxInstant(k));
        if (!chunk.full() && k < kCount) continue;
        chunked.addColumns(chunk);
        chunk.clear();
        const auto& list = chunked.episodes();
        written.insert(written.end(), list.begin(), list.end());
        chunked.dropSettled(list.size());
    }
    chunked.finish();
    written.insert(written.end(), chunked.episodes().begin(), chunked.episodes().end());
    EXPECT_EQ(written, one.episodes());
    EXPECT_EQ(chunked.anyRed(), one.anyRed());
}

}  // namespace
}  // namespace orsel
