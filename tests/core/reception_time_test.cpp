/*
 * Checks how reception-time text becomes UTC milliseconds and goes back to text. ReceptionInstant
 * accepts a fixed set of forms. ReadSourceTime also accepts the ISO 'T' form, which it stores with
 * a space. The ISO printers and the civil-time conversion round-trip. ReceptionTimes codes give
 * back the same text and instant as reading the text directly. Each test walks a table or a seeded
 * random range and compares the results, often against ReceptionInstant itself.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/reception_time.h"
#include "core/reception_times.h"

namespace orsel {
namespace {

// One to three fraction digits are scaled to milliseconds, so ".5" is 500 and ".05" is 50. Any
// digits after the third are ignored, and a bare dot reads as zero. Impossible days or hours, the
// 'T'...'Z' form and empty text all give nullopt.
TEST(ReceptionInstant, ReadsTheUsualFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<UtcMillis> instant;
    };
    const Case cases[] = {
        {"1970-01-01 00:00:00", 0},
        {"2022-02-04 13:45:12.345 UTC", 1643982312345},
        {"2022-02-04 13:45:12 UTC", 1643982312000},
        {"2024-02-29 23:59:59.999", 1709251199999},
        {"2022-02-04 13:45:12.34 UTC", 1643982312340},  // hundredths
        {"2022-02-04 12:00:00.5 UTC", 1643976000500},   // tenths
        {"2022-02-04 12:00:00.05", 1643976000050},
        {"2022-02-04 12:00:00.1234 UTC", 1643976000123},  // a fourth digit is not read
        {"2022-02-04 12:00:00. UTC", 1643976000000},
        {"1969-12-31 23:59:59.500", -500},
        {"2023-02-29 00:00:00", std::nullopt},  // no such day
        {"2022-13-01 00:00:00", std::nullopt},
        {"2022-02-04 24:00:00", std::nullopt},
        {"2022-02-04T13:45:12Z", std::nullopt},
        {"9999-99-99 99:99:99.999 UTC", std::nullopt},
        {"", std::nullopt},
    };
    // The text is streamed with each failure so the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(ReceptionInstant(c.text), c.instant) << c.text;
}

TEST(ReadSourceTime, TheSpaceOrTheIsoFormOfARealDateAndTime) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-10 09:53:03", "2024-03-10 09:53:03"},
        {"2024-03-10T09:53:03", "2024-03-10 09:53:03"},
        {"2022-02-04T13:45:12.345 UTC", "2022-02-04 13:45:12.345 UTC"},
        {"2022-02-04 13:45:12.345 UTC, station 2", "2022-02-04 13:45:12.345 UTC, station 2"},
        {"2024-02-30 25:61:61", nullptr},
        {"2024-03-10t09:53:03", nullptr},
        {"2024-03-10_09:53:03", nullptr},
        {"garbage UTC", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, kept] : cases) {
        // Every case starts from a carried time with an earlier instant. Success must overwrite
        // all three fields, and failure must leave a default ReceptionTime.
        ReceptionTime time{"2022-02-03 00:00:00 UTC", 1, true};  // a time before: replaced
        ASSERT_EQ(ReadSourceTime(text, time), kept != nullptr) << text;
        if (!kept) {
            EXPECT_EQ(time, ReceptionTime{}) << text;
            continue;
        }
        EXPECT_EQ(time.text, kept);
        // The stored instant must equal what ReceptionInstant reads from the stored text, so both
        // readers agree.
        EXPECT_EQ(time.instant, ReceptionInstant(kept));
        EXPECT_FALSE(time.carried);
    }
}

TEST(ReceptionInstant, IsoTextsAndCivilTimesRoundTrip) {
    EXPECT_EQ(IsoMillisText(1643982312345), "2022-02-04T13:45:12.345Z");
    EXPECT_EQ(IsoSecondsText(1643982312345), "2022-02-04T13:45:12Z");
    EXPECT_EQ(IsoMillisText(-500), "1969-12-31T23:59:59.500Z");
    // Years beyond four digits and before year 0 as printf writes them.
    EXPECT_EQ(IsoMillisText(253402300799999), "9999-12-31T23:59:59.999Z");
    // Year 10000 prints with five digits, and the year before year 0 prints as "-001", as printf's
    // width and sign give.
    EXPECT_EQ(IsoMillisText(253402300800000), "10000-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoMillisText(-62167219200001), "-001-12-31T23:59:59.999Z");
    // The fixed seed makes the 10,000 instants the same on every run. The range reaches before
    // 1970 and far past year 9999.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<UtcMillis> any(-5'000'000'000'000, 200'000'000'000'000);
    for (int i = 0; i < 10'000; ++i) {
        const UtcMillis ms = any(random);
        ASSERT_EQ(InstantOf(CivilFromMillis(ms)), ms);
    }
}

TEST(ReceptionInstant, PackedAndKeptCodesGiveTheTextsInstant) {
    ReceptionTimes times;
    for (const char* text : {"2022-02-04 13:45:12.345 UTC", "2022-02-04 13:45:12", "odd text",
                             "2023-02-29 00:00:00.000 UTC", "2022-02-04 13:45:12.345 later",
                             "2022-02-04 12:00:00.5 UTC", "2022-02-04 12:00:00.05"}) {
        // Each text gets a code, including ones with no date such as "odd text" or a nonexistent
        // day. The instant behind the code must match ReceptionInstant, nullopt included.
        const ReceptionTimes::Code code = times.intern(text);
        EXPECT_EQ(times.instant(code), ReceptionInstant(text)) << text;
        EXPECT_EQ(times.text(code), text);  // given back byte for byte
    }
}

}  // namespace
}  // namespace orsel
