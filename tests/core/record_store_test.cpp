#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/frame_decoder.h"
#include "core/reception_times.h"
#include "core/record_store.h"

namespace orsel {
namespace {

TEST(ReceptionTimes, EveryTextComesBackByteForByte) {
    const std::string texts[] = {
        "2022-02-04 13:45:12.345 UTC",  // the daily log's and the live client's form
        "2024-03-10 09:50:03",          // SatNOGS
        "2022-02-04 13:45:12 UTC",
        "2022-02-04 13:45:12.345",
        "0000-00-00 00:00:00.000 UTC",
        "9999-99-99 99:99:99.999 UTC",
        // near misses, kept as text
        "2022-02-04 13:45:12.34 UTC",
        "2022-02-04 13:45:12.3456 UTC",
        "2022-02-04T13:45:12.345 UTC",
        "2022-02-04 13:45:12.345 utc",
        "2022-02-04 13:45:12.345 UTC ",
        "2022-2-04 13:45:12",
        ".345 UTC",
        "",
        "x UTC y",
        std::string("2022-02-04 13:45:12\0UTC", 23),
        "\xB5\xFF text of other bytes",
    };
    ReceptionTimes times;
    std::vector<ReceptionTimes::Code> codes;
    for (const std::string& text : texts) codes.push_back(times.intern(text));
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(times.text(codes[i]), texts[i]);
}

// A time of the usual form is kept as its instant and the form's options: the text made
// again from them is the one given, in each form, over the whole range of four-digit years;
// the instant is the text's, and a text that names no date keeps having none.
TEST(ReceptionTimes, TimesOfEveryFormComeBackWithTheirInstant) {
    std::mt19937_64 random(19);
    const UtcMillis first = *ReceptionInstant("0000-01-01 00:00:00");
    const UtcMillis last = *ReceptionInstant("9999-12-31 23:59:59.999");
    std::vector<std::string> texts{
        "0000-01-01 00:00:00.000 UTC", "9999-12-31 23:59:59.999 UTC", "0000-02-29 12:00:00",
        "2024-02-29 23:59:59.999", "1970-01-01 00:00:00 UTC", "1969-12-31 23:59:59.999 UTC",
        // no date: kept as text
        "2022-13-01 00:00:00.000 UTC", "2023-02-29 10:00:00", "1900-02-29 10:00:00 UTC",
        "2022-02-04 24:00:00.000", "2022-02-04 13:60:00", "2022-02-00 13:00:00"};
    const char* const forms[] = {"", ".fff", " UTC", ".fff UTC"};
    for (int i = 0; i < 4000; ++i) {
        const auto ms =
            first + static_cast<UtcMillis>(random() % static_cast<std::uint64_t>(last - first + 1));
        std::string text = IsoMillisText(ms);  // yyyy-MM-ddTHH:nn:ss.fffZ
        text[10] = ' ';
        text.pop_back();
        const std::string_view form = forms[i % 4];
        if (form.find(".fff") == std::string_view::npos) text.resize(19);
        if (form.ends_with(" UTC")) text += " UTC";
        texts.push_back(text);
    }
    ReceptionTimes times;
    std::vector<ReceptionTimes::Code> codes;
    for (const std::string& text : texts) codes.push_back(times.intern(text));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(times.text(codes[i]), texts[i]);
        EXPECT_EQ(times.instant(codes[i]), ReceptionInstant(texts[i]));
    }
    EXPECT_FALSE(times.instant(codes[6]));
    EXPECT_EQ(times.instant(codes[5]), -1);
}

TEST(ReceptionTimes, RepeatedTextIsKeptOnce) {
    ReceptionTimes times;
    const auto a = times.intern("first");
    EXPECT_EQ(times.intern("first"), a);
    const auto b = times.intern("second");
    EXPECT_NE(b, a);
    EXPECT_EQ(times.text(a), "first");
    times.clear();
    EXPECT_EQ(times.text(times.intern("third")), "third");
}

// Every record read back equals what decoding its frame gives, in each way of reading.
TEST(RecordStore, RecordsReadBackAsDecoded) {
    std::mt19937 random(7);
    const std::string rxTimes[] = {
        "2022-02-04 13:45:12.345 UTC", "2024-03-10 09:50:03", "", "free text", "free text",
        "2022-02-04 13:45:13.000 UTC"};
    TelemetryState state;
    std::vector<TelemetryRecord> expected;
    FrameBuffer buffer;
    for (int i = 0; i < 10'000; ++i) {
        // Some frames are shorter: they keep what the frame before left in the buffer.
        std::vector<std::uint8_t> frame(i % 97 == 0 ? 30 : kFrameLength);
        for (auto& b : frame) b = static_cast<std::uint8_t>(random());
        const auto rxTime =
            ReceptionTime::fromText(rxTimes[static_cast<std::size_t>(i) % std::size(rxTimes)]);
        ASSERT_EQ(DecodeFrame(state, frame, rxTime), DecodeResult::Stored);
        expected.emplace_back();
        DecodeInto(expected.back(), buffer, frame, rxTime.text);
    }
    const RecordStore& store = state.store;
    ASSERT_EQ(store.count(), 10'000);
    TelemetryRecord reused;
    for (int k = 1; k <= store.count(); ++k) {
        const TelemetryRecord& want = expected[static_cast<std::size_t>(k - 1)];
        ASSERT_EQ(store.at(k), want) << k;
        store.read(k, reused);
        ASSERT_EQ(reused, want) << k;
        ASSERT_EQ(store.records()[static_cast<std::size_t>(k - 1)], want);
        ASSERT_EQ(store.rxTime(k), want.rxTime);
        for (int j = 0; j < kChannelCount; ++j) {
            ASSERT_EQ(store.value(k, j), want.values[static_cast<std::size_t>(j)]);
        }
    }
    for (const int channel : {0, 1, 23}) {
        int next = 1;
        store.forEachValue(channel, [&](int k, double v) {
            ASSERT_EQ(k, next++);
            ASSERT_EQ(v, expected[static_cast<std::size_t>(k - 1)].values[channel]);
        });
        EXPECT_EQ(next, store.count() + 1);
    }
}

TEST(RecordStore, CapacityRules) {
    const std::vector<std::uint8_t> frame(kFrameLength, 1);
    struct Case {
        int asked;
        int capacity;
    };
    for (const Case c : {Case{1, 1}, Case{3, 3}, Case{0, 1}, Case{-5, 1},
                         Case{RecordStore::kMaxCapacity, RecordStore::kMaxCapacity},
                         Case{RecordStore::kMaxCapacity + 1, RecordStore::kMaxCapacity}}) {
        EXPECT_EQ(RecordStore(c.asked).capacity(), c.capacity) << c.asked;
    }
    EXPECT_EQ(RecordStore().capacity(), 10'000);

    TelemetryState state;
    state.store.setCapacity(3);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DecodeFrame(state, frame, {}), DecodeResult::Stored);
    EXPECT_TRUE(state.store.full());
    EXPECT_EQ(DecodeFrame(state, frame, {}), DecodeResult::StoreFull);
    EXPECT_EQ(state.store.count(), 3);
    state.store.setCapacity(2);
    EXPECT_EQ(state.store.count(), 2);
    EXPECT_FALSE(state.store.contains(3));
    state.store.setCapacity(10);
    EXPECT_EQ(state.store.count(), 2);
    EXPECT_EQ(DecodeFrame(state, frame, {}), DecodeResult::Stored);
    EXPECT_EQ(state.store.count(), 3);
}

// A store beyond the old fixed size and beyond a 16-bit count, across many blocks.
TEST(RecordStore, GrowsFarBeyondTenThousand) {
    TelemetryState state;
    state.store.setCapacity(RecordStore::kMaxCapacity);
    std::vector<std::uint8_t> frame(kFrameLength, 0);
    for (int i = 0; i < 100'000; ++i) {
        frame[15] = static_cast<std::uint8_t>(i);
        frame[16] = static_cast<std::uint8_t>(i >> 8);
        ASSERT_EQ(DecodeFrame(state, frame, {}), DecodeResult::Stored);
    }
    EXPECT_EQ(state.store.count(), 100'000);
    EXPECT_EQ(state.store.value(40'000, 1), static_cast<std::int16_t>(39'999));
    EXPECT_EQ(state.store.at(100'000).values[1], static_cast<std::int16_t>(99'999));
    state.store.reset();
    EXPECT_TRUE(state.store.empty());
    EXPECT_EQ(state.store.capacity(), RecordStore::kMaxCapacity);
}

// The change notice: a reset is said at once and raises the generation; appended records
// are said once per batch, each record once; a listener that ends its subscription (or
// another's) while being told is safe.
TEST(RecordStore, AnnouncesResetsAndAppendedBatches) {
    TelemetryState state;
    std::vector<StoreChange> heard;
    auto subscription = state.store.listen([&](const StoreChange& c) { heard.push_back(c); });
    const std::vector<std::uint8_t> frame(kFrameLength, 1);
    const std::uint64_t first = state.store.generation();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DecodeFrame(state, frame, {}), DecodeResult::Stored);
    EXPECT_TRUE(heard.empty());  // nothing before the batch is complete
    EXPECT_EQ(state.store.unannounced(), 3);
    state.store.announceAppended(StoreChange::Origin::File);
    state.store.announceAppended(StoreChange::Origin::File);  // nothing new: nothing said
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0].kind, StoreChange::Kind::Appended);
    EXPECT_EQ(heard[0].generation, first);
    EXPECT_EQ(heard[0].first, 1);
    EXPECT_EQ(heard[0].count, 3);

    // A reload as large as (or larger than) the last: the generation says it is new.
    state.store.reset();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(DecodeFrame(state, frame, {}), DecodeResult::Stored);
    state.store.announceAppended(StoreChange::Origin::Live);
    ASSERT_EQ(heard.size(), 3U);
    EXPECT_EQ(heard[1].kind, StoreChange::Kind::Reset);
    EXPECT_GT(heard[1].generation, first);
    EXPECT_EQ(heard[2].generation, heard[1].generation);
    EXPECT_EQ(heard[2].first, 1);
    EXPECT_EQ(heard[2].count, 4);
    EXPECT_EQ(heard[2].origin, StoreChange::Origin::Live);

    // Dropped by a smaller capacity: a reset, then the records left.
    state.store.setCapacity(2);
    ASSERT_EQ(heard.size(), 5U);
    EXPECT_EQ(heard[3].kind, StoreChange::Kind::Reset);
    EXPECT_EQ(heard[4].count, 2);

    RecordStore::Subscription other;
    auto self = state.store.listen([&](const StoreChange&) {
        other.cancel();
        heard.clear();
    });
    other = state.store.listen([&](const StoreChange&) { ADD_FAILURE() << "cancelled"; });
    subscription.cancel();
    state.store.reset();
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace orsel
