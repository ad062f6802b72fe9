/*
 * Checks the arithmetic that maps a chart's key axis onto 1-based records, where record n sits at
 * key n and a range is a pair of doubles. FullRange pads half a record on each side,
 * VisibleRecords and RecordAt turn keys back into records, and ZoomAround, PanBy and Clamped move
 * or refit a range so that it stays inside the records and no narrower than kMinVisibleRecords.
 */
#include "chart/record_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orsel {
namespace {

TEST(RecordRangeTest, FullRangeHoldsEveryRecordWithHalfARecordEachSide) {
    EXPECT_EQ(FullRange(150), (KeyRange{0.5, 150.5}));
    EXPECT_EQ(FullRange(1), (KeyRange{0.5, 1.5}));
    // Zero records still give the one-record axis, so even an empty store has a non-empty range.
    EXPECT_EQ(FullRange(0), (KeyRange{0.5, 1.5}));
    EXPECT_TRUE(ShowsAll(FullRange(150), 150));
    // An upper end of 150.0 drops half of record 150's margin, and that is enough to count as not
    // showing all.
    EXPECT_FALSE(ShowsAll({0.5, 150.0}, 150));
}

TEST(RecordRangeTest, VisibleRecordsAreThoseWhoseKeysLieInside) {
    EXPECT_EQ(VisibleRecords(FullRange(150), 150), (RecordSpan{1, 150}));
    // Only whole keys count, so 10.2..20.9 holds keys 11 to 20; the next line shows that both ends
    // are inclusive.
    EXPECT_EQ(VisibleRecords({10.2, 20.9}, 150), (RecordSpan{11, 20}));
    EXPECT_EQ(VisibleRecords({10.0, 20.0}, 150), (RecordSpan{10, 20}));
    EXPECT_EQ(VisibleRecords({-5, 500}, 150), (RecordSpan{1, 150}));
    EXPECT_TRUE(VisibleRecords({10.2, 10.8}, 150).empty());
    EXPECT_TRUE(VisibleRecords(FullRange(0), 0).empty());
}

TEST(RecordRangeTest, RecordAtTakesTheNearestRecordWithinHalfARecord) {
    EXPECT_EQ(RecordAt(75.0, 150), 75);
    EXPECT_EQ(RecordAt(75.49, 150), 75);
    EXPECT_EQ(RecordAt(75.51, 150), 76);
    EXPECT_EQ(RecordAt(0.6, 150), 1);
    EXPECT_EQ(RecordAt(150.4, 150), 150);
    // Both 0.4 and 150.6 lie more than half a record outside the first and last records.
    EXPECT_EQ(RecordAt(0.4, 150), std::nullopt);
    EXPECT_EQ(RecordAt(150.6, 150), std::nullopt);
    EXPECT_EQ(RecordAt(1.0, 0), std::nullopt);
    EXPECT_EQ(RecordAt(std::nan(""), 150), std::nullopt);
    EXPECT_EQ(RecordAt(1e300, 150), std::nullopt);
}

TEST(RecordRangeTest, ZoomKeepsTheAnchorInPlace) {
    const KeyRange full = FullRange(1000);
    // The full range is 0.5..1000.5, so 250.5 sits at (250.5 - 0.5) / 1000 = 0.25 of it; halving
    // the width to 500 keeps that fraction, which gives 125.5..625.5.
    const KeyRange in = ZoomAround(full, 250.5, 0.5, 1000);
    EXPECT_DOUBLE_EQ(in.size(), 500.0);
    // The anchor was a quarter across the axis and still is.
    EXPECT_DOUBLE_EQ((250.5 - in.lower) / in.size(), (250.5 - full.lower) / full.size());
    // Zooming back out by the inverse factor returns to all records.
    EXPECT_EQ(ZoomAround(in, 250.5, 2.0, 1000), full);
}

TEST(RecordRangeTest, ZoomStopsAtAllRecordsAndAtTheFewestRecords) {
    // Zooming out by 4 would need a width of 4000, so the range stops at all 1000 records.
    EXPECT_EQ(ZoomAround(FullRange(1000), 10, 4.0, 1000), FullRange(1000));
    const KeyRange deep = ZoomAround(FullRange(1000), 500, 1e-9, 1000);
    EXPECT_DOUBLE_EQ(deep.size(), kMinVisibleRecords);
    EXPECT_LE(deep.lower, 500);
    EXPECT_GE(deep.upper, 500);
    // Fewer records than the fewest shown: all of them.
    EXPECT_EQ(ZoomAround(FullRange(3), 2, 0.1, 3), FullRange(3));
    // A zoom out near an end stays inside the records.
    EXPECT_EQ(ZoomAround({0.5, 100.5}, 100.5, 1.5, 1000), (KeyRange{0.5, 150.5}));
    // Nonsense factors change nothing.
    EXPECT_EQ(ZoomAround({10.5, 60.5}, 20, std::nan(""), 1000), (KeyRange{10.5, 60.5}));
    EXPECT_EQ(ZoomAround({10.5, 60.5}, 20, -1, 1000), (KeyRange{10.5, 60.5}));
}

TEST(RecordRangeTest, PanMovesTheRangeAndStopsAtTheEnds) {
    EXPECT_EQ(PanBy({10.5, 60.5}, 5, 1000), (KeyRange{15.5, 65.5}));
    // Each pan keeps the width of 50 and stops with an end on 0.5 or 1000.5.
    EXPECT_EQ(PanBy({10.5, 60.5}, -100, 1000), (KeyRange{0.5, 50.5}));
    EXPECT_EQ(PanBy({10.5, 60.5}, 5000, 1000), (KeyRange{950.5, 1000.5}));
    EXPECT_EQ(PanBy(FullRange(1000), 7, 1000), FullRange(1000));
    EXPECT_EQ(PanBy({10.5, 60.5}, std::numeric_limits<double>::infinity(), 1000),
              (KeyRange{10.5, 60.5}));
}

TEST(RecordRangeTest, ClampedFitsARangeLeftFromMoreRecords) {
    // A live chart zoomed into records that a smaller store no longer holds.
    EXPECT_EQ(Clamped({500.5, 600.5}, 200), (KeyRange{100.5, 200.5}));
    EXPECT_EQ(Clamped({0.5, 5000.5}, 200), FullRange(200));
}

}  // namespace
}  // namespace orsel
