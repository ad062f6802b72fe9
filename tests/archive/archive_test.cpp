// The archive as a library: each frame once, merging, reading back, refusing what is no
// archive of this program.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_check.h"
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

using testing::ArchiveFrame;
using testing::kT0;
namespace fs = std::filesystem;

// Every ArchiveWriter here gets this gap. The cases at 599'000 and 600'001 sit either side of it,
// and the case at exactly -600'000 shows that a distance equal to the gap still counts as within
// it.
constexpr std::int64_t kGap = 600'000;  // PASS_GAP 600 s

// One reception handed to Add: seed picks the frame bytes through ArchiveFrame, an empty at means
// the reception has no time, and station and source default to "A" and "a.kss".
struct Reception {
    int seed;
    std::optional<UtcMillis> at;
    std::string station = "A";
    std::string source = "a.kss";
};

// Writes all receptions in one begin/commit with a fresh writer, so the returned counts cover this
// batch only. Every reception gets the import time kT0. It uses EXPECT rather than ASSERT because
// gtest's ASSERT macros only work in functions returning void.
ArchiveCounts Add(ArchiveFile& file, const std::vector<Reception>& receptions) {
    ArchiveWriter writer(file, kGap);
    EXPECT_TRUE(writer.begin()) << writer.error();
    for (const Reception& r : receptions) {
        const auto body = ArchiveFrame(r.seed);
        ReceptionTime rx;
        // A reception without a time keeps a default-constructed ReceptionTime; one with a time
        // gets the archive's own text for that instant.
        if (r.at) rx = {ArchiveRxText(*r.at), r.at};
        EXPECT_TRUE(writer.add({body, rx, r.station, r.source, kT0})) << writer.error();
    }
    EXPECT_TRUE(writer.commit()) << writer.error();
    return writer.counts();
}

// A query that yields no integer comes back as -1, so it shows in the failure message rather than
// stopping the test.
std::int64_t Count(ArchiveFile& file, const std::string& sql) {
    return file.db().integer(sql).value_or(-1);
}

// Records as the observer gets them: the reception time text and the first byte that varies.
class Collect final : public LoadObserver {
  public:
    // Each record becomes its time text, "#" and the decimal value of byte 0. An untimed record
    // therefore starts with "#", which the crafted-archive test counts.
    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rx) override {
        got.push_back(rx.text + "#" + std::to_string(frame[0]));
    }
    std::vector<std::string> got;
};

// Every test gets its own temporary directory and an archive opened for writing; if the open
// fails, SetUp's ASSERT stops the test before its body runs.
class Archive : public ::testing::Test {
  protected:
    testing::TempDir dir;
    fs::path path = dir.path() / "archive.sqlite";
    ArchiveFile file;
    void SetUp() override { ASSERT_TRUE(file.open(path, ArchiveAccess::Write)) << file.error(); }
};

// Each case writes two batches and checks the totals after both, plus the second batch's counts in
// the order newFrames, newReceptions, alreadyArchived. For example, "beyond the gap" lands 1 ms
// past the 600 s gap, so it makes a second frame: 2 frames, counts {1, 1, 0}.
TEST_F(Archive, EachFrameOnceByTheRulesOfBytesTimeAndStation) {
    struct Case {
        const char* what;
        std::vector<Reception> first, second;
        std::int64_t frames, receptions;
        ArchiveCounts secondCounts;
    };
    // In "no time, the same file again", the two untimed copies already stored match two of the
    // three new ones, and only the third is added: 3 frames, {1, 1, 2}. In the "joined" case, kT0
    // and kT0 + 1'000'000 are 1000 s apart and make two frames; the reception at +500'000 lies
    // within the gap of both, yet the repeated batch still finds all 3 receptions archived.
    const Case cases[] = {
        {"another station within the gap", {{1, kT0}}, {{1, kT0 + 2'000, "B"}}, 1, 2, {0, 1, 0}},
        {"the same station within the gap", {{1, kT0}}, {{1, kT0 + 599'000}}, 1, 2, {0, 1, 0}},
        {"beyond the gap: sent again", {{1, kT0}}, {{1, kT0 + 600'001, "B"}}, 2, 2, {1, 1, 0}},
        {"before, within the gap", {{1, kT0}}, {{1, kT0 - 600'000, "B"}}, 1, 2, {0, 1, 0}},
        {"other bytes, same time", {{1, kT0}}, {{2, kT0, "B"}}, 2, 2, {1, 1, 0}},
        {"the same reception again",
         {{1, kT0}, {2, kT0 + 1}},
         {{2, kT0 + 1}, {1, kT0}},
         2,
         2,
         {0, 0, 2}},
        {"no time: never merged", {{1, std::nullopt}}, {{1, std::nullopt, "B"}}, 2, 2, {1, 1, 0}},
        {"no time, the same file again",
         {{1, std::nullopt}, {1, std::nullopt}},
         {{1, std::nullopt}, {1, std::nullopt}, {1, std::nullopt}},
         3,
         3,
         {1, 1, 2}},
        {"the same again, when a later reception joined two frames' times",
         {{1, kT0}, {1, kT0 + 1'000'000, "B"}, {1, kT0 + 500'000, "C"}},
         {{1, kT0}, {1, kT0 + 1'000'000, "B"}, {1, kT0 + 500'000, "C"}},
         2,
         3,
         {0, 0, 3}},
        {"no time and timed", {{1, kT0}}, {{1, std::nullopt}}, 2, 2, {1, 1, 0}},
    };
    // frames and receptions are views, so each case empties the tables under them; origins are
    // left as they are.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(file.db().exec(
            "DELETE FROM reception_rows; DELETE FROM untimed_rows; DELETE FROM frame_rows"));
        (void)Add(file, c.first);
        const ArchiveCounts second = Add(file, c.second);
        EXPECT_EQ(Count(file, "SELECT count(*) FROM frames"), c.frames);
        EXPECT_EQ(Count(file, "SELECT count(*) FROM receptions"), c.receptions);
        EXPECT_EQ(second.newFrames, c.secondCounts.newFrames);
        EXPECT_EQ(second.newReceptions, c.secondCounts.newReceptions);
        EXPECT_EQ(second.alreadyArchived, c.secondCounts.alreadyArchived);
    }
}

// The reception at kT0 is added second, yet rx_first is kT0: it holds the earliest reception time,
// not the first one written.
TEST_F(Archive, FirstReceptionAndChannelColumns) {
    (void)Add(file, {{7, kT0 + 5'000}, {7, kT0, "B"}});
    EXPECT_EQ(Count(file, "SELECT rx_first FROM frames"), kT0);
    // The columns hold the values as JSON lines gives them: tenths as REAL, others whole.
    const auto body = ArchiveFrame(7);
    // typeof tells REAL from INTEGER, so a temperature stored as a whole number would fail even if
    // its value were equal; 61 is the length of the stored frame body.
    EXPECT_EQ(Count(file,
                    "SELECT typeof(temperature) = 'real' AND typeof(obc_bus_voltage) = "
                    "'integer' AND length(body) = 61 AND temperature = " +
                        std::to_string(TemperatureValue(body[13])) + " FROM frames"),
              1);
    std::string error;
    EXPECT_EQ(ArchiveStations(file, error), (std::vector<std::string>{"A", "B"}));
}

// Frame 2 comes first because it is ordered by its earliest reception at kT0, frame 3 comes once
// although two stations heard it, and the untimed frame 1 comes last.
TEST_F(Archive, ReadsInReceptionTimeOrderUntimedLast) {
    // Frame 3 is heard by two stations at the same instant: it still comes once.
    (void)Add(file, {{3, kT0 + 2'000},
                     {3, kT0 + 2'000, "B"},
                     {1, std::nullopt},
                     {2, kT0},
                     {2, kT0 + 1'000, "B"},
                     {4, kT0 + 3'000, "B"}});
    // A fresh Collect for each query keeps the results of one read apart from the next.
    const auto read = [&](ArchiveQuery query) {
        Collect c;
        EXPECT_TRUE(ReadArchive(file, query, c).ok);
        return c.got;
    };
    const auto b = [](int seed) { return "#" + std::to_string(ArchiveFrame(seed)[0]); };
    // This is the text ArchiveRxText gives for kT0, the time every timed reception here is offset
    // from.
    const std::string t0 = "2022-02-04 13:45:10.000 UTC";
    EXPECT_EQ(read({}), (std::vector<std::string>{t0 + b(2), "2022-02-04 13:45:12.000 UTC" + b(3),
                                                  "2022-02-04 13:45:13.000 UTC" + b(4), b(1)}));
    // Filtered to station B, frame 2 is dated by B's reception at kT0 + 1'000, and the untimed
    // frame, heard by A, drops out.
    EXPECT_EQ(read({std::nullopt, std::nullopt, "B"}),
              (std::vector<std::string>{"2022-02-04 13:45:11.000 UTC" + b(2),
                                        "2022-02-04 13:45:12.000 UTC" + b(3),
                                        "2022-02-04 13:45:13.000 UTC" + b(4)}));
    // Without a station filter, frame 2 is dated kT0, which lies before the first bound, and frame
    // 4, heard at exactly the second bound, is left out; only frame 3 remains.
    EXPECT_EQ(read({kT0 + 1, kT0 + 3'000, std::nullopt}),
              (std::vector<std::string>{"2022-02-04 13:45:12.000 UTC" + b(3)}));
}

// Two receptions of the same bytes: one time text without fraction or zone and one that cannot be
// read as a time.
TEST_F(Archive, KeepsTheSourcesOwnTimeText) {
    ArchiveWriter writer(file, kGap);
    ASSERT_TRUE(writer.begin());
    const auto body = ArchiveFrame(1);
    const ReceptionTime satnogs = ReceptionTime::fromText("2022-02-04 13:45:10");
    const ReceptionTime unreadable = ReceptionTime::fromText("garbled");
    ASSERT_TRUE(writer.add({body, satnogs, "A", "s.csv", kT0}));
    ASSERT_TRUE(writer.add({body, unreadable, "A", "s.csv", kT0}));
    ASSERT_TRUE(writer.commit());
    Collect c;
    ASSERT_TRUE(ReadArchive(file, {}, c).ok);
    const std::string b = "#" + std::to_string(body[0]);
    // Each text comes back as the source gave it, not rewritten into ArchiveRxText's form; the
    // unreadable one sorts last, like an untimed reception.
    EXPECT_EQ(c.got, (std::vector<std::string>{"2022-02-04 13:45:10" + b, "garbled" + b}));
}

// The other archive's frame 1 at kT0 + 500 lies within the gap of this archive's frame 1 at kT0,
// so it only adds a reception. Frames 3 and 4 are new, so the first round gives {2, 3, 0} and 4
// frames in all.
TEST_F(Archive, MergesAnotherArchiveStationsAndAll) {
    (void)Add(file, {{1, kT0}, {2, kT0 + 1'000}});
    ArchiveFile other;
    ASSERT_TRUE(other.open(dir.path() / "other.sqlite", ArchiveAccess::Write));
    (void)Add(other, {{1, kT0 + 500, "B", "b.kss"},
                      {3, kT0 + 2'000, "B", "b.kss"},
                      {4, std::nullopt, "B", "b.kss"}});
    // A second round with a new writer finds all 3 receptions already archived, so merging the
    // same archive twice adds nothing.
    for (int round = 0; round < 2; ++round) {
        ArchiveWriter writer(file, kGap);
        const MergeOutcome merged = MergeArchive(other, writer, 2);
        ASSERT_TRUE(merged.ok) << merged.error;
        EXPECT_EQ(merged.skipped, 0);
        const ArchiveCounts expected = round == 0 ? ArchiveCounts{2, 3, 0} : ArchiveCounts{0, 0, 3};
        EXPECT_EQ(writer.counts().newFrames, expected.newFrames);
        EXPECT_EQ(writer.counts().newReceptions, expected.newReceptions);
        EXPECT_EQ(writer.counts().alreadyArchived, expected.alreadyArchived);
    }
    EXPECT_EQ(Count(file, "SELECT count(*) FROM frames"), 4);
    // The merged receptions keep the other archive's station, source and import time rather than
    // taking new ones.
    EXPECT_EQ(Count(file,
                    "SELECT count(*) FROM receptions WHERE station = 'B' AND source = "
                    "'b.kss' AND imported = " +
                        std::to_string(kT0)),
              3);
}

// Turns an archive of this version into one of an older version, as those versions wrote it:
// version 2 kept frames and receptions as tables (the temperature REAL, the station and
// source on each reception) and a stations table; version 1 kept the on-board time as text,
// no rx_last nor stations, and a unique index over the receptions.
void MakeOlder(ArchiveFile& file, int version) {
    // The views' contents are first copied into plain tables, and those tables take the view names
    // once the views and the tables under them are dropped; the stations table is filled from
    // origins before origins goes.
    ASSERT_TRUE(file.db().exec(
        "CREATE TABLE frames2 AS SELECT * FROM frames;"
        "CREATE TABLE receptions2 AS SELECT * FROM receptions;"
        "CREATE TABLE stations (name TEXT PRIMARY KEY) WITHOUT ROWID;"
        "INSERT INTO stations SELECT DISTINCT station FROM origins;"
        "DROP VIEW frames; DROP VIEW receptions;"
        "DROP TABLE reception_rows; DROP TABLE untimed_rows; DROP TABLE frame_rows;"
        "DROP TABLE origins;"
        "ALTER TABLE frames2 RENAME TO frames; ALTER TABLE receptions2 RENAME TO receptions;"
        "PRAGMA user_version = 2"))
        << file.db().error();
    if (version == 2) return;
    // Version 1: obc_time is copied through a new TEXT column so that it is declared as text, and
    // the columns version 1 did not have are dropped.
    ASSERT_TRUE(file.db().exec(
        "ALTER TABLE frames ADD COLUMN obc_text TEXT; UPDATE frames SET obc_text = obc_time;"
        "ALTER TABLE frames DROP COLUMN obc_time; ALTER TABLE frames DROP COLUMN obc_seconds;"
        "ALTER TABLE frames DROP COLUMN rx_last;"
        "ALTER TABLE frames RENAME COLUMN obc_text TO obc_time;"
        "CREATE UNIQUE INDEX receptions_once ON receptions(frame_id, rx, station);"
        "DROP TABLE stations;"
        "PRAGMA user_version = 1"))
        << file.db().error();
}

// An archive of schema version 1 or 2 is read as it is, and upgraded without losing a row or
// changing a value when it is opened to write; matching then goes on from its receptions'
// times, and users' queries on frames and receptions give what they gave.
TEST(ArchiveUpgrade, UpgradesArchivesOfVersions1And2WhenOpenedToWrite) {
    // Bytes 7 to 12 carry the on-board time, which the upgraded archive is later expected to hold
    // as '2022-02-04T13:06:37Z'.
    auto dated = ArchiveFrame(5);
    const std::uint8_t obc[] = {22, 2, 4, 13, 6, 37};  // 2022/02/04 13:06:37
    std::copy(std::begin(obc), std::end(obc), dated.begin() + 7);
    const auto records = [](ArchiveFile& f) {
        Collect c;
        EXPECT_TRUE(ReadArchive(f, {}, c).ok);
        return c.got;
    };
    // What users read: every column of both views, in a fixed order.
    const char* const kUsersView =
        "SELECT group_concat(line, '|') FROM (SELECT quote(f.id) || quote(hex(f.body)) || "
        "quote(f.rx_first) || quote(f.obc_time) || quote(f.temperature) || "
        "quote(f.obc_bus_voltage) || quote(f.gyro_z_axis) || quote(r.rx) || "
        "quote(r.station) || quote(r.source) || quote(r.imported) || quote(r.rx_text) AS line "
        "FROM frames f JOIN receptions r ON r.frame_id = f.id ORDER BY f.id, r.rx, r.station)";
    // Each version gets its own directory and file: it is written with the current schema, its
    // reads are recorded, it is turned older, then read as it is, and finally opened to write.
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        testing::TempDir dir;
        const fs::path path = dir.path() / "archive.sqlite";
        std::vector<std::string> expected;
        std::string usersView;
        {
            ArchiveFile file;
            ASSERT_TRUE(file.open(path, ArchiveAccess::Write)) << file.error();
            ArchiveWriter writer(file, kGap);
            ASSERT_TRUE(writer.begin());
            // t0 and t1 are 400 s apart, within the gap, so both belong to one frame, with
            // rx_first kT0 and rx_last kT0 + 400'000.
            const ReceptionTime t0{ArchiveRxText(kT0), kT0},
                t1{ArchiveRxText(kT0 + 400'000), kT0 + 400'000};
            ASSERT_TRUE(writer.add({dated, t0, "A", "a.kss", kT0}));
            ASSERT_TRUE(writer.add({dated, t1, "B", "b.kss", kT0 + 7}));
            // An unreadable time makes this an untimed reception, and so a frame of its own. With
            // seeds 1 and 2 that gives 5 receptions and 4 records: the dated frame, frame 1 and
            // two untimed frames.
            ASSERT_TRUE(writer.add({dated, ReceptionTime::fromText("garbled"), "B", "b.kss", kT0}));
            ASSERT_TRUE(writer.commit());
            (void)Add(file, {{1, kT0 + 1'000}, {2, std::nullopt}});
            expected = records(file);
            {
                SqliteStatement view;
                ASSERT_TRUE(view.prepare(file.db(), kUsersView));
                ASSERT_TRUE(view.step());
                usersView = view.text(0);
            }
            MakeOlder(file, version);
        }
        ASSERT_EQ(expected.size(), 4u);
        {
            ArchiveFile reading;
            ASSERT_TRUE(reading.open(path, ArchiveAccess::Read)) << reading.error();
            EXPECT_EQ(records(reading), expected);
            // Opening to read leaves the old version number, so reading does not upgrade the file.
            EXPECT_EQ(Count(reading, "PRAGMA user_version"), version);
            std::string error;
            EXPECT_EQ(ArchiveStations(reading, error), (std::vector<std::string>{"A", "B"}))
                << error;
        }
        ArchiveFile upgraded;
        ASSERT_TRUE(upgraded.open(path, ArchiveAccess::Write)) << upgraded.error();
        EXPECT_EQ(Count(upgraded, "PRAGMA user_version"), kArchiveSchemaVersion);
        EXPECT_EQ(records(upgraded), expected);
        SqliteStatement view;
        ASSERT_TRUE(view.prepare(upgraded.db(), kUsersView));
        ASSERT_TRUE(view.step());
        EXPECT_EQ(view.text(0), usersView);
        std::string error;
        EXPECT_EQ(ArchiveStations(upgraded, error), (std::vector<std::string>{"A", "B"})) << error;
        EXPECT_EQ(Count(upgraded, "SELECT count(*) FROM receptions"), 5);
        EXPECT_EQ(
            Count(upgraded,
                  "SELECT count(*) FROM frames WHERE obc_time = '2022-02-04T13:06:37Z' AND "
                  "rx_first = " +
                      std::to_string(kT0) + " AND rx_last = " + std::to_string(kT0 + 400'000)),
            1);
        // The upgrade removes version 1's unique index and version 2's stations table.
        EXPECT_EQ(Count(upgraded,
                        "SELECT count(*) FROM sqlite_schema WHERE name IN "
                        "('receptions_once', 'stations')"),
                  0);
        // Within the gap of the last reception only: the same frame, and held once.
        ArchiveWriter writer(upgraded, kGap);
        // kT0 + 900'000 is 900 s after the first reception but 500 s after rx_last, so it joins
        // the frame only because matching measures from the last reception.
        const ReceptionTime late{ArchiveRxText(kT0 + 900'000), kT0 + 900'000};
        // One writer runs two transactions, and its counts add up across them: the first adds the
        // reception, the second finds it already archived.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(writer.begin());
            ASSERT_TRUE(writer.add({dated, late, "C", "c.kss", kT0})) << writer.error();
            ASSERT_TRUE(writer.commit());
        }
        EXPECT_EQ(writer.counts().newFrames, 0);
        EXPECT_EQ(writer.counts().newReceptions, 1);
        EXPECT_EQ(writer.counts().alreadyArchived, 1);
        EXPECT_EQ(ArchiveStations(upgraded, error), (std::vector<std::string>{"A", "B", "C"}));
    }
}

// Files that are no archive of this program, each refused unchanged with its reason.
TEST(ArchiveRefusal, RefusesWhatIsNoArchiveAndLeavesItUnchanged) {
    testing::TempDir dir;
    const fs::path text = dir.path() / "notes.txt";
    // The text is long enough to be judged by its content rather than refused as too short.
    std::ofstream(text) << "these are notes, no database, and long enough to be read as one\n";
    const fs::path foreign = dir.path() / "foreign.sqlite";
    const fs::path newer = dir.path() / "newer.sqlite";
    {
        // A WAL-mode database with an ordinary table, so it is SQLite but has no archive schema.
        SqliteDatabase other;  // a database of another program
        ASSERT_TRUE(other.open(foreign.string(), false, true));
        ASSERT_TRUE(
            other.exec("PRAGMA journal_mode = WAL; CREATE TABLE t(x); "
                       "INSERT INTO t VALUES(1)"));
    }
    {
        ArchiveFile made;
        ASSERT_TRUE(made.open(newer, ArchiveAccess::Write));
        // The error below names version 3, so only the version number makes this file too new.
        ASSERT_TRUE(made.db().exec("PRAGMA user_version = 7"));
    }
    struct Case {
        fs::path path;
        const char* reason;
    };
    const Case cases[] = {
        {text, "file is not a database"},
        {foreign, "a SQLite database but no archive"},
        {newer, "an archive of schema version 7; this program knows version 3"},
        {dir.path(), "not a regular file"},
        {dir.path() / "missing.sqlite", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Contents are taken before the opens so that any change by a refused open shows; for a
        // directory or missing path there is nothing to compare.
        const std::string before = fs::is_regular_file(c.path) ? testing::Slurp(c.path) : "";
        for (const auto access : {ArchiveAccess::Read, ArchiveAccess::Write}) {
            // The missing path is tried only for reading.
            if (access == ArchiveAccess::Write && !fs::exists(c.path)) continue;
            ArchiveFile f;
            EXPECT_FALSE(f.open(c.path, access));
            EXPECT_NE(f.error().find(c.reason), std::string::npos) << f.error();
        }
        if (fs::is_regular_file(c.path)) {
            EXPECT_EQ(testing::Slurp(c.path), before);
            // Nothing beside it: a read-only SQLite connection would leave -wal and -shm.
            EXPECT_FALSE(fs::exists(c.path.string() + "-wal"));
            EXPECT_FALSE(fs::exists(c.path.string() + "-shm"));
        }
    }
}

// A crafted archive merged: receptions with a time no reception text can give, of a frame
// or an origin it lacks, are skipped and counted, the others merged; --check names each.
TEST_F(Archive, MergeSkipsAndCountsWhatACraftedArchiveHoldsAmiss) {
    ArchiveFile other;
    ASSERT_TRUE(other.open(dir.path() / "crafted.sqlite", ArchiveAccess::Write));
    (void)Add(other, {{1, kT0}});
    // Both extreme texts must parse, or the cases below would dereference an empty optional.
    ASSERT_TRUE(ReceptionInstant("0000-01-01 00:00:00"));
    ASSERT_TRUE(ReceptionInstant("9999-12-31 23:59:59.999"));
    struct Case {
        std::int64_t rx;
        bool merged;
    };
    const Case times[] = {
        {INT64_MIN, false},
        {kFirstReceptionInstant - 1, false},
        {*ReceptionInstant("0000-01-01 00:00:00"), true},
        {*ReceptionInstant("9999-12-31 23:59:59.999"), true},
        {kLastReceptionInstant + 1, false},
        {INT64_MAX, false},
    };
    for (const Case& c : times) {
        // Each insert copies the one original reception with only rx changed: the two extremes are
        // kept, and the other four are counted as bad times.
        ASSERT_TRUE(other.db().exec("INSERT INTO reception_rows SELECT " + std::to_string(c.rx) +
                                    ", origin_id, frame_id, 0, NULL FROM reception_rows LIMIT 1"))
            << other.db().error();
    }
    // A timed reception of the unknown frame 4242 at kT0 + 1, one of the unknown origin 4343 at
    // kT0 + 2, and an untimed row of frame 4242. The two rows of frame 4242 make noFrame 2.
    ASSERT_TRUE(other.db().exec(
        "INSERT INTO reception_rows SELECT rx + 1, origin_id, 4242, 0, NULL FROM reception_rows "
        "WHERE rx = " +
        std::to_string(kT0) +
        ";"
        "INSERT INTO reception_rows SELECT rx + 2, 4343, frame_id, 0, NULL FROM reception_rows "
        "WHERE rx = " +
        std::to_string(kT0) +
        ";"
        "INSERT INTO untimed_rows VALUES (4242, 1, 0, 'no time');"))
        << other.db().error();

    ArchiveWriter writer(file, kGap);
    const MergeOutcome merged = MergeArchive(other, writer, 100);
    ASSERT_TRUE(merged.ok) << merged.error;
    EXPECT_EQ(merged.badTime, 4);
    EXPECT_EQ(merged.noFrame, 2);
    EXPECT_EQ(merged.noOrigin, 1);
    EXPECT_EQ(merged.skipped, 0);
    // The 3 merged receptions are the original one and the two at the ends of the range. Being far
    // apart in time, they become 3 frames of the same bytes.
    EXPECT_EQ(writer.counts().newReceptions, 3);
    EXPECT_EQ(Count(file, "SELECT count(*) FROM receptions WHERE rx < " +
                              std::to_string(kFirstReceptionInstant) + " OR rx > " +
                              std::to_string(kLastReceptionInstant)),
              0);

    // Read as it is, such a time is none: the record has no readable reception time (the
    // largest number lies past the end of every range read and is not read at all).
    Collect read;
    ASSERT_TRUE(ReadArchive(other, {std::nullopt, std::nullopt, "A"}, read).ok);
    const auto untimed = std::count_if(read.got.begin(), read.got.end(),
                                       [](const std::string& r) { return r.starts_with("#"); });
    // The three untimed records are INT64_MIN, kFirstReceptionInstant - 1 and
    // kLastReceptionInstant + 1; the rows of frame 4242 and origin 4343 do not come back either.
    EXPECT_EQ(untimed, 3);

    const ArchiveCheck crafted = CheckArchive(other);
    EXPECT_EQ(crafted.faults, (std::vector<std::string>{
                                  "2 receptions of a frame the archive lacks",
                                  "1 reception of a station and source the archive lacks",
                                  "4 receptions with a time outside the years 0000 to 9999"}));
    const ArchiveCheck sound = CheckArchive(file);
    EXPECT_TRUE(sound.faults.empty());
    EXPECT_EQ(sound.frames, 3);
    EXPECT_EQ(sound.receptions, 3);
}

// What a file's first bytes say it is: --import merges a SQLite file, refuses a damaged one
// and reads anything else as a log.
TEST(ArchiveHeader, TellsSqliteDamagedAndOtherBytes) {
    testing::TempDir dir;
    ArchiveFile made;
    ASSERT_TRUE(made.open(dir.path() / "a.sqlite", ArchiveAccess::Write));
    // The first header-sized bytes of a freshly made archive.
    std::string head = testing::Slurp(dir.path() / "a.sqlite").substr(0, kSqliteHeaderSize);
    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    std::string noMagic = head;
    // Only the first 16 bytes are overwritten; the rest still looks like an archive, so the file
    // counts as damaged rather than as a log.
    noMagic.replace(0, 16, 16, 'X');
    std::string onlyId(kSqliteHeaderSize, '\0');
    // Offset 68 is the application id field of the SQLite header; with that field alone set and no
    // magic, the bytes still count as damaged.
    onlyId.replace(68, 4, "ORSL");
    const auto log = testing::KissLog({{1, kT0}, {2, kT0 + 1'000}});
    const std::string logText(log.begin(), log.end());
    struct Case {
        std::string bytes;
        SqliteHeader kind;
    };
    const Case cases[] = {
        {head, SqliteHeader::Sqlite},
        {head.substr(0, 16), SqliteHeader::Sqlite},
        {noMagic, SqliteHeader::Damaged},
        {onlyId, SqliteHeader::Damaged},
        {logText.substr(0, kSqliteHeaderSize), SqliteHeader::None},
        {head.substr(0, 15), SqliteHeader::None},
        {"", SqliteHeader::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(SqliteHeaderOf(bytes(c.bytes)), c.kind);
    }
}

}  // namespace
}  // namespace orsel
