#include "chart/time_labels.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/reference_texts.h"

namespace orsel {
namespace {

// Records received `secondsApart` seconds apart from `start` seconds after midnight of
// 2022-02-04 (UTC), in the daily logs' reception time format.
RecordStore Received(int count, long start, long secondsApart) {
    RecordStore store;
    for (int i = 0; i < count; ++i) {
        const long t = start + i * secondsApart;
        const long day = 4 + t / 86400;
        char text[64];
        std::snprintf(text, sizeof text, "2022-02-%02ld %02ld:%02ld:%02ld.123 UTC", day,
                      t / 3600 % 24, t / 60 % 60, t % 60);
        (void)store.append(FieldBytes{}, ReceptionTime::fromText(text));
    }
    return store;
}

std::vector<int> Records(const std::vector<AxisLabel>& labels) {
    std::vector<int> records;
    for (const AxisLabel& label : labels) records.push_back(label.record);
    return records;
}

TEST(TimeLabelsTest, LabelStepRule) {
    const std::pair<int, int> cases[] = {{100, 0}, {101, 2},     {125, 2},
                                         {150, 3}, {175, 4},     {224, 4},
                                         {226, 5}, {10000, 200}, {1000000, 20000}};
    for (const auto& [records, step] : cases) EXPECT_EQ(LabelStep(records), step) << records;
}

TEST(TimeLabelsTest, PartsOfAReceptionTime) {
    EXPECT_EQ(TimeOfDay("2022-02-04 13:05:09.123 UTC"), "13:05:09");
    EXPECT_EQ(TimeOfDay("2022-02-04 13:0"), "13:0");
    EXPECT_EQ(TimeOfDay(""), "");
    EXPECT_EQ(testing::DayOf("2022-02-04 13:05:09.123 UTC"), "2022-02-04");
    EXPECT_EQ(testing::DayOf("2022-02-04"), "2022-02-04");
    EXPECT_EQ(testing::DayOf(""), "");
}

TEST(TimeLabelsTest, AllRecordsAreLabelledByTheEveryKRule) {
    const RecordStore store = Received(250, 13 * 3600, 1);
    const auto labels = TimeLabels(store, {1, 250}, 7);
    ASSERT_EQ(labels.size(), 50u);  // every 5th record
    EXPECT_EQ(labels[0], (AxisLabel{1, "2022-02-04 13:00:00"}));
    EXPECT_EQ(labels[1], (AxisLabel{6, "13:00:05"}));
    EXPECT_EQ(labels.back().record, 246);
    // At most 100 records the chart's own step applies.
    EXPECT_EQ(Records(TimeLabels(store, {1, 100}, 25)), (std::vector<int>{1, 26, 51, 76}));
}

TEST(TimeLabelsTest, AZoomedRangeGetsTheRuleOfItsOwnCount) {
    const RecordStore store = Received(10000, 0, 1);
    // 150 visible records: every 3rd, on the records 1 + 3m so that a pan keeps them.
    const auto labels = TimeLabels(store, {1001, 1150}, 1);
    EXPECT_EQ(labels.front().record, 1003);
    EXPECT_EQ(labels.back().record, 1150);
    EXPECT_EQ(labels.size(), 50u);
    const auto panned = TimeLabels(store, {1002, 1151}, 1);
    EXPECT_EQ(panned.front().record, 1003);
    EXPECT_EQ(panned[1], labels[1]);
    // A narrow view labels what fits.
    EXPECT_EQ(Records(TimeLabels(store, {40, 44}, 1)), (std::vector<int>{40, 41, 42, 43, 44}));
    EXPECT_EQ(Records(TimeLabels(store, {40, 44}, 2)), (std::vector<int>{41, 43}));
}

TEST(TimeLabelsTest, ADateAtEachChangeOfDay) {
    // One record an hour for three days, from 2022-02-04 10:00.
    const RecordStore store = Received(72, 10 * 3600, 3600);
    const auto labels = TimeLabels(store, {1, 72}, 6);
    std::vector<std::string> dated;
    for (const AxisLabel& label : labels) {
        if (label.text.size() > 8) dated.push_back(std::to_string(label.record) + " " + label.text);
    }
    // The first label, then the first label of each following day.
    EXPECT_EQ(dated,
              (std::vector<std::string>{"1 2022-02-04 10:00:00", "19 2022-02-05 04:00:00",
                                        "43 2022-02-06 04:00:00", "67 2022-02-07 04:00:00"}));
    EXPECT_EQ(labels[1].text, "16:00:00");
}

TEST(TimeLabelsTest, EveryViewDatesItsFirstLabel) {
    const RecordStore store = Received(72, 10 * 3600, 3600);
    // Records 16..30 lie on 2022-02-05 only: the first label alone carries the date.
    const auto oneDay = TimeLabels(store, {16, 30}, 1);
    EXPECT_EQ(oneDay.front(), (AxisLabel{16, "2022-02-05 01:00:00"}));
    for (std::size_t i = 1; i < oneDay.size(); ++i) EXPECT_EQ(oneDay[i].text.size(), 8u);
    // A day change between the labels still dates the first label after it.
    const auto labels = TimeLabels(store, {13, 16}, 3);
    EXPECT_EQ(labels,
              (std::vector<AxisLabel>{{13, "2022-02-04 22:00:00"}, {16, "2022-02-05 01:00:00"}}));
}

TEST(TimeLabelsTest, RangesBeyondTheStoreAreCut) {
    const RecordStore store = Received(10, 0, 1);
    EXPECT_EQ(Records(TimeLabels(store, {-3, 40}, 5)), (std::vector<int>{1, 6}));
    EXPECT_TRUE(TimeLabels(store, {11, 20}, 1).empty());
    EXPECT_TRUE(TimeLabels(RecordStore{}, {1, 1}, 1).empty());
}

TEST(TimeLabelsTest, ShortOrEmptyReceptionTimes) {
    RecordStore store;
    (void)store.append(FieldBytes{}, {});
    (void)store.append(FieldBytes{}, ReceptionTime::fromText("garbage"));
    const auto labels = TimeLabels(store, {1, 2}, 1);
    // Times without an instant: no date, and no time of day in so short a text.
    EXPECT_EQ(labels, (std::vector<AxisLabel>{{1, ""}, {2, ""}}));
}

// The time axis rule both charts share: round times of the step, seconds whenever the
// step is under a minute, the date first and at each new UTC day.
TEST(TimeTicksTest, RoundTimesSecondsWhenTheStepIsShortDateOnNewDays) {
    const UtcMillis t0 = *ReceptionInstant("2024-03-11 09:42:07");
    const struct {
        UtcMillis from, to;
        int maxTicks;
        std::vector<std::string> texts;
    } cases[] = {
        // A 75-second view, 6 ticks at most: a 15 s step, seconds shown.
        {t0,
         t0 + 75'000,
         6,
         {"2024-03-11 09:42:15", "09:42:30", "09:42:45", "09:43:00", "09:43:15"}},
        // Two hours, 5 ticks at most: a 30 min step, no seconds.
        {t0, t0 + 2 * 3'600'000, 5, {"2024-03-11 10:00", "10:30", "11:00", "11:30"}},
        // Across midnight with a 6 h step: the date again on the new day.
        {t0, t0 + 24 * 3'600'000, 5, {"2024-03-11 12:00", "18:00", "2024-03-12 00:00", "06:00"}},
        // A week at a one-day step: the dates alone, each a midnight.
        {t0,
         t0 + 7 * 24 * 3'600'000,
         8,
         {"2024-03-12", "2024-03-13", "2024-03-14", "2024-03-15", "2024-03-16", "2024-03-17",
          "2024-03-18"}},
        // A season of 116 days, 6 ticks at most: four weeks apart, not a week.
        {t0,
         t0 + 116LL * 24 * 3'600'000,
         6,
         {"2024-03-14", "2024-04-11", "2024-05-09", "2024-06-06", "2024-07-04"}},
        // Under a second: milliseconds.
        {t0, t0 + 250, 3, {"2024-03-11 09:42:07.000", "09:42:07.100", "09:42:07.200"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        for (const TimeTick& t : TimeTicks(c.from, c.to, c.maxTicks)) {
            texts.push_back(t.text);
            EXPECT_GE(t.at, c.from);
            EXPECT_LE(t.at, c.to);
        }
        EXPECT_EQ(texts, c.texts) << c.to - c.from;
    }
    EXPECT_TRUE(TimeTicks(t0, t0 - 1, 5).empty());
}

}  // namespace
}  // namespace orsel
