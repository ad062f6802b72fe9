/*
 * Tests ParseTypedTime, the reader for times a user types or copies from the program's output. A
 * table of accepted and refused spellings drives the first test. The second checks that the
 * program's own ISO and reception texts read back to their instant. Expected instants come from
 * ReceptionInstant, so the two readers must agree on every accepted form.
 */
#include "core/typed_time.h"

#include <gtest/gtest.h>

namespace orsel {
namespace {

// Every form a time is shown in reads back: the reception time, the ISO times of Trends, JSON
// lines and the hover text, and the short forms a user types.
TEST(ParseTypedTime, FormsOfATime) {
    // Accepted cases are offsets from this instant. A time without seconds gives base - 10,000 ms,
    // and a date alone gives midnight.
    const UtcMillis base = *ReceptionInstant("2022-02-04 13:45:10");
    const struct {
        const char* text;
        std::optional<UtcMillis> instant;
    } cases[] = {
        {"2022-02-04T13:45:10Z", base},
        {"2022-02-04T13:45:10", base},
        {"2022-02-04 13:45:10", base},
        {"2022-02-04t13:45:10z", base},
        {"2022-02-04 13:45:10 UTC", base},
        {"  2022-02-04 13:45:10   UTC ", base},
        {"2022-02-04T13:45:10.123Z", base + 123},
        {"2022-02-04 13:45:10.123 UTC", base + 123},
        {"2022-02-04 13:45:10.1", base + 100},
        {"2022-02-04 13:45:10.25", base + 250},
        {"2022-02-04T13:45:10.123456789Z", base + 123},  // finer than milliseconds: dropped
        {"2022-02-04 13:45", base - 10'000},
        {"2022-02-04 13:45 UTC", base - 10'000},
        {"2022-02-04T13:45Z", base - 10'000},
        {"2022-02-04", *ReceptionInstant("2022-02-04 00:00:00")},
        {"2022-02-04 UTC", *ReceptionInstant("2022-02-04 00:00:00")},
        {"2024-02-29", *ReceptionInstant("2024-02-29 00:00:00")},
        {"2024-02-29 12:00", *ReceptionInstant("2024-02-29 12:00:00")},
        {"2023-02-29", std::nullopt},
        {"2023-02-29 12:00", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2022-02-04 24:00", std::nullopt},
        {"2022-02-04 13:60:00", std::nullopt},
        {"2022-02-04 13:45:60", std::nullopt},
        {"2022-2-4", std::nullopt},
        {"2022-02-04 13", std::nullopt},
        {"2022-02-04 13:45:10.", std::nullopt},
        {"2022-02-04 13:45:10.1234567890", std::nullopt},
        {"2022-02-04 13:45.5", std::nullopt},
        {"2022-02-04T13:45:10Z UTC", std::nullopt},
        {"2022-02-04 13:45UTC", std::nullopt},
        {"2022-02-04X13:45", std::nullopt},
        {"", std::nullopt},
        {"Z", std::nullopt},
        {" UTC", std::nullopt},
        {"yesterday", std::nullopt},
    };
    // Per the table, the separator may be 'T', 't' or a space, and a 'Z' or " UTC" suffix and
    // surrounding spaces are allowed. More than three fraction digits are dropped, but ten or more
    // are refused, as is an empty fraction. Both suffixes at once, or "UTC" without a space, are
    // refused.
    for (const auto& c : cases) EXPECT_EQ(ParseTypedTime(c.text), c.instant) << c.text;
    // One absolute value is pinned, so an error shared with ReceptionInstant cannot pass
    // unnoticed.
    EXPECT_EQ(ParseTypedTime("2022-02-04 13:45"), 1643982300000);
}

// What the program writes reads back to the same instant.
TEST(ParseTypedTime, ShownTimesReadBack) {
    const UtcMillis t = *ReceptionInstant("2024-03-10 13:45:07.250");
    EXPECT_EQ(ParseTypedTime(IsoMillisText(t)), t);
    // IsoSecondsText drops the 250 ms, so reading it back gives t - 250.
    EXPECT_EQ(ParseTypedTime(IsoSecondsText(t)), t - 250);
    EXPECT_EQ(ParseTypedTime("2024-03-10 13:45:07.250 UTC"), t);
}

}  // namespace
}  // namespace orsel
