/*
 * Checks the channel catalogue, DecodeFrame and the RecordStore it fills. DecodeFrame loads the
 * frame into the state's buffer, decodes one TelemetryRecord into the store, and reports Stored or
 * StoreFull. Records are read back by 1-based index through at() and find().
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/channel_catalogue.h"
#include "core/frame_decoder.h"
#include "tests/support/field_readers.h"

namespace orsel {
namespace {

// Builds a zero frame of kFrameLength bytes and sets the given 1-based positions.
std::vector<std::uint8_t> Frame(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    std::vector<std::uint8_t> frame(kFrameLength, 0);
    for (auto [p, b] : bytes) frame[static_cast<std::size_t>(p - 1)] = b;
    return frame;
}

// Channel j from 1 on sits at position 2j + 14, so channel 1 is at 16 and channel 23 at 60.
// Channels 1..14 alternate mA for odd j and mV for even j. GroupOf is empty for ungrouped
// channels.
TEST(Catalogue, TextsAndPositions) {
    EXPECT_EQ(kChannels[0].caption, "Temperature");
    EXPECT_EQ(kChannels[0].unit, "C");
    EXPECT_EQ(kChannels[1].caption, "Current EPS -> OBC");
    EXPECT_EQ(kChannels[15].unit, "\xC2\xB5T");
    EXPECT_EQ(kChannels[23].unit, "\xC2\xB0/s");
    for (int j = 1; j < kChannelCount; ++j) {
        EXPECT_EQ(kChannels[static_cast<std::size_t>(j)].position, 2 * j + 14);
        EXPECT_EQ(kChannels[static_cast<std::size_t>(j)].unit,
                  j <= 14 ? (j % 2 ? "mA" : "mV") : kChannels[static_cast<std::size_t>(j)].unit);
    }
    EXPECT_FALSE(GroupOf(0));
    EXPECT_FALSE(GroupOf(7));
    EXPECT_EQ(GroupOf(3)->members()[0], 1);
    EXPECT_EQ(GroupOf(20)->members().size(), 3u);
    EXPECT_EQ(GroupOf(22)->members()[0], 21);
}

// The on-board time comes from positions 8..13, with the year byte added to 2000. Fields are
// printed without range checks, so month 100 prints as is and year byte 255 gives 2255.
TEST(DecodeFrame, OnBoardTimeAndValues) {
    struct Case {
        std::array<std::uint8_t, 6> time;
        const char* expected;
    };
    const Case cases[] = {
        {{22, 2, 4, 13, 5, 9}, "2022/02/04 13:05:09"},
        {{0, 0, 0, 0, 0, 0}, "2000/00/00 00:00:00"},
        {{22, 100, 4, 13, 5, 9}, "2022/100/04 13:05:09"},
        {{255, 12, 31, 23, 59, 59}, "2255/12/31 23:59:59"},
    };
    for (const auto& c : cases) {
        TelemetryState state;
        auto frame = Frame({});
        for (int i = 0; i < 6; ++i)
            frame[static_cast<std::size_t>(7 + i)] = c.time[static_cast<std::size_t>(i)];
        ASSERT_EQ(DecodeFrame(state, frame, {}), DecodeResult::Stored);
        EXPECT_EQ(state.store.at(1).obcTime, c.expected);
    }

    // Temperature is the signed byte at position 14 in tenths: 0xE7 is -25, giving -2.5.
    const std::pair<std::uint8_t, double> temperatures[] = {
        {0xE7, -2.5}, {0x00, 0.0}, {0x80, -12.8}, {0x7F, 12.7}, {0xFF, -0.1}};
    for (auto [byte, expected] : temperatures) {
        TelemetryState state;
        ASSERT_EQ(DecodeFrame(state, Frame({{14, byte}}), {}), DecodeResult::Stored);
        EXPECT_DOUBLE_EQ(state.store.at(1).values[0], expected);
    }

    // Little-endian 16-bit pairs: 10 27 is 10000, FF 7F is 32767, FF FF is -1, and 00 80 at
    // positions 60/61 is -32768 for channel 23.
    TelemetryState state;
    ASSERT_EQ(DecodeFrame(state,
                          Frame({{16, 0x10},
                                 {17, 0x27},
                                 {18, 0xFF},
                                 {19, 0x7F},
                                 {20, 0xFF},
                                 {21, 0xFF},
                                 {60, 0x00},
                                 {61, 0x80}}),
                          {}),
              DecodeResult::Stored);
    const auto& r = state.store.at(1);
    EXPECT_EQ(r.values[1], 10000);
    EXPECT_EQ(r.values[2], 32767);
    EXPECT_EQ(r.values[3], -1);
    EXPECT_EQ(r.values[23], -32768);
}

TEST(DecodeFrame, MatchesTheGenericFieldReaders) {
    // Each channel as the catalogue describes it, read with the generic readers.
    for (int seed : {11, 200}) {
        // The bytes are i*37 + seed taken mod 256, so every position holds a different pattern for
        // the readers to agree on.
        std::vector<std::uint8_t> frame(kFrameLength);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint8_t>(i * 37 + static_cast<std::size_t>(seed));
        TelemetryState state;
        ASSERT_EQ(DecodeFrame(state, frame, {}), DecodeResult::Stored);
        for (std::size_t j = 0; j < kChannels.size(); ++j) {
            const ChannelInfo& c = kChannels[j];
            const double expected = c.encoding == Encoding::SignedByteTenths
                                        ? *ReadSignedByte(state.buffer, c.position) / 10.0
                                        : *ReadInt16LE(state.buffer, c.position);
            EXPECT_EQ(state.store.at(1).values[j], expected) << c.caption;
        }
    }
}

// Bytes at positions 1 and 15 do not change the record. The first callback receives the new record
// count, and the second receives the text from positions 2..7.
TEST(DecodeFrame, IgnoresBytes1And15AndNotifies) {
    TelemetryState state;
    const auto rxTime = ReceptionTime::fromText("2022-02-04 13:45:12.345 UTC");
    int notifiedCount = 0;
    std::string text;
    DecodeNotifications notify{[&](int c) { notifiedCount = c; },
                               [&](std::string_view t) { text = t; }};
    auto frame = Frame({{2, 'O'}, {3, 'R'}, {4, 'S'}, {5, 'E'}, {6, 'L'}, {7, '1'}});
    ASSERT_EQ(DecodeFrame(state, frame, rxTime, notify), DecodeResult::Stored);
    frame[0] = 0x55;
    frame[14] = 0xAA;
    ASSERT_EQ(DecodeFrame(state, frame, rxTime, notify), DecodeResult::Stored);
    EXPECT_EQ(notifiedCount, 2);
    EXPECT_EQ(text, "ORSEL1");
    EXPECT_EQ(state.store.at(1), state.store.at(2));
    EXPECT_EQ(state.store.at(2).rxTime, "2022-02-04 13:45:12.345 UTC");
}

// Once the store holds kDefaultCapacity records, DecodeFrame refuses with StoreFull, stores
// nothing and skips the count notification. reset() then empties the store.
TEST(RecordStore, FullStoreRefusesAndResetEmpties) {
    TelemetryState state;
    const auto frame = Frame({});
    for (int i = 0; i < RecordStore::kDefaultCapacity; ++i) {
        ASSERT_EQ(DecodeFrame(state, frame, {}), DecodeResult::Stored);
    }
    int notified = 0;
    EXPECT_EQ(DecodeFrame(state, frame, {}, {[&](int) { ++notified; }, {}}),
              DecodeResult::StoreFull);
    EXPECT_EQ(state.store.count(), RecordStore::kDefaultCapacity);
    EXPECT_EQ(notified, 0);
    state.store.reset();
    EXPECT_EQ(state.store.count(), 0);
    EXPECT_FALSE(state.store.find(1));
    EXPECT_TRUE(state.store.records().empty());
}

// After reset, the reloaded slot must equal a record freshly decoded with DecodeInto, so no longer
// rxTime text or earlier values survive from the first load. The month byte 2 at position 9 gives
// "2000/02/00 00:00:00".
TEST(RecordStore, ReloadWritesTheOldSlotsWhole) {
    TelemetryState state;
    const auto first = ReceptionTime::fromText("first load, a long reception time text");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DecodeFrame(state, Frame({{8, 22}, {14, 0x80}, {16, 0xFF}, {17, 0x7F}}), first),
                  DecodeResult::Stored);
    }
    state.store.reset();
    ASSERT_EQ(DecodeFrame(state, Frame({{9, 2}}), ReceptionTime::fromText("t")),
              DecodeResult::Stored);
    TelemetryRecord fresh;
    FrameBuffer buffer;
    DecodeInto(fresh, buffer, Frame({{9, 2}}), "t");
    ASSERT_EQ(state.store.records().size(), 1u);
    EXPECT_EQ(state.store.at(1), fresh);
    EXPECT_EQ(state.store.at(1).obcTime, "2000/02/00 00:00:00");
    EXPECT_FALSE(state.store.find(2));
}

}  // namespace
}  // namespace orsel
