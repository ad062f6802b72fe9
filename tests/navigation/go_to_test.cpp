/*
 * Tests GoTo, which maps a typed entry to a record of a RecordStore by record number or by
 * reception time, reporting Found with the record, NoSuchRecord, NoRecordAtTime or NotUnderstood.
 * Each store is built by decoding the same frame once per listed time.
 */
#include "navigation/go_to.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/frame_decoder.h"

namespace orsel {
namespace {

// A store whose records have these reception times, in this order.
RecordStore StoreWithTimes(const std::vector<std::string>& times) {
    // Every time decodes the same zero-filled frame, so records differ only in reception time and
    // record n carries times[n-1].
    TelemetryState state;
    const std::vector<std::uint8_t> frame(kFrameLength, 0);
    for (const std::string& time : times) {
        EXPECT_EQ(DecodeFrame(state, frame, ReceptionTime::fromText(time)), DecodeResult::Stored);
    }
    return std::move(state.store);
}

// The record number is expected to be 0 whenever the outcome is not Found.
struct Case {
    const char* entry;
    GoToOutcome outcome;
    int record;
};

void ExpectGoTo(const RecordStore& store, std::span<const Case> cases) {
    for (const Case& c : cases) {
        // Labels each failure with the entry that caused it.
        SCOPED_TRACE(c.entry);
        const GoToResult r = GoTo(store, c.entry);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.record, c.record);
    }
}

TEST(GoTo, RecordNumbers) {
    const RecordStore store = StoreWithTimes({"", "", ""});
    // Spaces around the number, a leading '#' and leading zeros are accepted. An entry too long
    // for any integer still counts as a number, so it gives NoSuchRecord rather than
    // NotUnderstood. Signs, fractions, an empty entry and a bare '#' are not numbers.
    const Case cases[] = {
        {"1", GoToOutcome::Found, 1},
        {" 3 ", GoToOutcome::Found, 3},
        {"#2", GoToOutcome::Found, 2},
        {"003", GoToOutcome::Found, 3},
        {"0", GoToOutcome::NoSuchRecord, 0},
        {"4", GoToOutcome::NoSuchRecord, 0},
        {"99999999999999999999999", GoToOutcome::NoSuchRecord, 0},
        {"-1", GoToOutcome::NotUnderstood, 0},
        {"+1", GoToOutcome::NotUnderstood, 0},
        {"1.5", GoToOutcome::NotUnderstood, 0},
        {"", GoToOutcome::NotUnderstood, 0},
        {"#", GoToOutcome::NotUnderstood, 0},
        {"abc", GoToOutcome::NotUnderstood, 0},
    };
    ExpectGoTo(store, cases);
    // An empty store has no record 1.
    EXPECT_EQ(GoTo(RecordStore(), "1").outcome, GoToOutcome::NoSuchRecord);
}

TEST(GoTo, FirstRecordAtOrAfterTheTime) {
    // Records 1 and 5 have no readable time, so no time search can find them.
    const RecordStore store = StoreWithTimes({
        "",                             // 1: no time yet
        "2022-02-04 13:44:59.999 UTC",  // 2
        "2022-02-04 13:45:00.000 UTC",  // 3
        "2022-02-04 13:45:07.500 UTC",  // 4
        "not a time",                   // 5
        "2022-02-05 00:00:01",          // 6: SatNOGS form
        "2022-02-04 13:46:00.000 UTC",  // 7: earlier than 6, later in the store
    });
    // The search keeps store order, not nearest time. For 13:45:08, records 2–4 are earlier and 5
    // has no time, so 6 is found before 7. A bare date means its midnight. Seconds compare to the
    // millisecond: 07.500 gives 4, 07.501 gives 6. Fields need two digits and valid ranges. A 'T'
    // separator and a trailing 'Z' are accepted, but a 'Z' after a space is not.
    const Case cases[] = {
        {"2022-02-04 13:45", GoToOutcome::Found, 3},
        {"2022-02-04 13:45:00", GoToOutcome::Found, 3},
        {"2022-02-04 13:45:01", GoToOutcome::Found, 4},
        {"2022-02-04 13:45:07", GoToOutcome::Found, 4},  // 13:45:07.500 is after 13:45:07
        {"2022-02-04 13:45:08", GoToOutcome::Found, 6},
        {"  2022-02-04 13:45:08 UTC ", GoToOutcome::Found, 6},
        {"2022-02-04", GoToOutcome::Found, 2},
        {"2000-01-01 00:00", GoToOutcome::Found, 2},
        {"2022-02-05 00:00:02", GoToOutcome::NoRecordAtTime, 0},
        {"2022-02-30 10:00", GoToOutcome::NotUnderstood, 0},
        {"2022-13-01 10:00", GoToOutcome::NotUnderstood, 0},
        {"2022-02-04 24:00", GoToOutcome::NotUnderstood, 0},
        {"2022-02-04 13:60", GoToOutcome::NotUnderstood, 0},
        {"2022-02-04 13:45:60", GoToOutcome::NotUnderstood, 0},
        {"2022-02-04T13:45", GoToOutcome::Found, 3},  // as the Trends and JSON lines show it
        {"2022-02-04T13:45:07.250Z", GoToOutcome::Found, 4},
        {"2022-02-04T13:45:07.500Z", GoToOutcome::Found, 4},
        {"2022-02-04 13:45:07.501 UTC", GoToOutcome::Found, 6},
        {"2022-2-4 13:45", GoToOutcome::NotUnderstood, 0},
        {"2022-02-04 13", GoToOutcome::NotUnderstood, 0},
        {"2022-02-04 13:45:00.000", GoToOutcome::Found, 3},
        {"2022-02-04 13:45 Z", GoToOutcome::NotUnderstood, 0},
    };
    ExpectGoTo(store, cases);
}

}  // namespace
}  // namespace orsel
