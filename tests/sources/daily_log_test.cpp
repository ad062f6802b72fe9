/*
 * Tests AppendDailyLog, which appends a timestamp record and then the given bytes, unchanged, to a
 * file named after the UTC date of the reception time, and reports its path, success and error
 * text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sources/daily_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

using testing::FakeClock;
using testing::TempDir;
using testing::UtcInstant;

// Reads the whole file as bytes. Binary mode keeps every byte as stored.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DailyLog, AppendsTimestampRecordAndBytesToTheFileOfTheUtcDay) {
    TempDir dir;
    FakeClock clock;
    // Local time is already the next day; the file follows the UTC date.
    clock.instant = UtcInstant(2022, 2, 4, 23, 59, 59, 345);
    // This local offset pushes local time past midnight while UTC is still on 2022-02-04.
    clock.offset = 120;
    const std::string frame = "\xC0\x00\x41\xDB\xDC\xC0";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());

    const DailyLogResult first = AppendDailyLog(dir.path(), bytes, ReceptionTimeNow(clock));
    ASSERT_TRUE(first.ok()) << first.error;
    EXPECT_EQ(first.path, dir.path() / "2022-02-04_orsel.kss");
    // The clock has not moved, so this is the same reception time the append used.
    const ReceptionTime firstTime = ReceptionTimeNow(clock);
    EXPECT_EQ(firstTime.text, "2022-02-04 23:59:59.345 UTC");
    // Parsing the text back yields the same instant, so text and instant agree.
    EXPECT_EQ(firstTime.instant, ReceptionInstant(firstTime.text));

    // FEND, 0x09, the 27-character time text and FEND make 2 + 27 + 1 = 30 bytes.
    const std::string record = std::string("\xC0\x09") + "2022-02-04 23:59:59.345 UTC" + "\xC0";
    EXPECT_EQ(record.size(), 30u);
    EXPECT_EQ(TimestampRecord(firstTime.text), record);
    EXPECT_EQ(Slurp(first.path), record + frame);

    // The same day again: appended after what is there.
    const DailyLogResult second = AppendDailyLog(dir.path(), bytes, ReceptionTimeNow(clock));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(Slurp(first.path), record + frame + record + frame);

    // The first frame after midnight UTC opens the next day's file.
    clock.instant = UtcInstant(2022, 2, 5, 0, 0, 0, 1);
    const DailyLogResult third = AppendDailyLog(dir.path(), bytes, ReceptionTimeNow(clock));
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third.path, dir.path() / "2022-02-05_orsel.kss");
    // The new file holds one 30-byte record plus the 6-byte frame, 36 bytes.
    EXPECT_EQ(Slurp(third.path).size(), 30u + frame.size());
}

TEST(DailyLog, NeverShortensAnExistingFile) {
    TempDir dir;
    FakeClock clock;
    clock.instant = UtcInstant(2022, 2, 4, 13, 45, 12, 345);
    const auto path = dir.path() / "2022-02-04_orsel.kss";
    { std::ofstream(path, std::ios::binary) << "other bytes"; }
    const DailyLogResult r = AppendDailyLog(dir.path(), {}, ReceptionTimeNow(clock));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(Slurp(path), "other bytes" + TimestampRecord(ReceptionTimeNow(clock).text));
}

TEST(DailyLog, AFailureIsReportedWithTheLogPath) {
    TempDir dir;
    FakeClock clock;
    clock.instant = UtcInstant(2022, 2, 4, 13, 45, 12, 345);
    const auto missing = dir.path() / "no" / "such" / "folder";
    const std::uint8_t byte = 0x41;
    // The folder is not created. The path it would have used is still reported.
    const DailyLogResult r = AppendDailyLog(missing, std::span(&byte, 1), ReceptionTimeNow(clock));
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.path, missing / "2022-02-04_orsel.kss");
    EXPECT_FALSE(std::filesystem::exists(r.path));
}

TEST(DailyLog, WriteErrorsAreNotSuccess) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The day's log is a link to a device that is always full.
    TempDir dir;
    // The file opens, but every write fails with ENOSPC.
    std::filesystem::create_symlink("/dev/full", dir.path() / "2022-02-04_orsel.kss");
    const std::uint8_t byte = 0x41;
    const DailyLogResult r = AppendDailyLog(dir.path(), std::span(&byte, 1),
                                            ReceptionTime::fromText("2022-02-04 13:45:12.345 UTC"));
    EXPECT_FALSE(r.ok());
    // The error text is the system message for the failed write.
    EXPECT_EQ(r.error, std::strerror(ENOSPC));
}

}  // namespace
}  // namespace orsel
