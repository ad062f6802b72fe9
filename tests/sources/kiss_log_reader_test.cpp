/*
 * Tests ReadKissLog, which reads a KISS log from a file path or a MemoryInput, reports frames,
 * instants, console lines and events to a LoadObserver, and returns a ReadResult with counts. It
 * also moves the caller's ReceptionTime on as it meets timestamp records. Hex, Cat and Text
 * assemble raw bytes, and DataFrame and TextStamp wrap a payload or a time text between FENDs
 * without escaping, so each case states the log byte for byte. Read runs the reader over memory
 * and returns observer, final reception time and result together, and most tests then check
 * console lines, frames, counts and LoadSummaryText. The time passed in is what frames get until
 * the first timestamp record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/byte_text.h"
#include "core/frame_decoder.h"
#include "sources/file_readers.h"
#include "sources/kiss_framing.h"
#include "tests/support/recording_observer.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

using testing::RecordingObserver;

// Folder of the .kss fixtures read by path; the build supplies it through the ORSEL_TEST_DATA
// macro.
const std::filesystem::path kData = ORSEL_TEST_DATA;

// Reads the text two digits at a time, high digit first; a trailing odd digit is dropped by the i
// + 1 bound, so "0907" gives {0x09, 0x07} and "090" gives {0x09}.
Bytes Hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(
            static_cast<std::uint8_t>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1])));
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Text(std::string_view s) {
    return {s.begin(), s.end()};
}

// A 61-byte frame whose bytes are all `fill`, escaped as a data frame with command `cmd`.
Bytes DataFrame(std::uint8_t cmd, std::size_t payloadLength, std::uint8_t fill = 0x11) {
    // FEND, command, payload and FEND are pushed as they are with no escaping, so a fill of FEND
    // or FESC would change the framing; the default 0x11 is neither.
    Bytes f{kFend, cmd};
    for (std::size_t i = 0; i < payloadLength; ++i) f.push_back(fill);
    f.push_back(kFend);
    return f;
}

// Hex text of the bytes as AppendHexText writes it, used for expected console lines and as a label
// on failing cases.
std::string HexText(const Bytes& bytes) {
    std::string out;
    AppendHexText(out, bytes);
    return out;
}

Bytes TextStamp(std::string_view text) {
    // A timestamp record with a text time, unescaped: FEND, kTimestampCommand, the text's bytes,
    // FEND.
    return Cat({{kFend, kTimestampCommand}, Text(text), {kFend}});
}

// Keeps the observer, the reception time the reader left and the result side by side, so a test
// can check all three after one call.
struct Outcome {
    RecordingObserver observer;
    ReceptionTime rxTime;
    ReadResult result;
};

// The reception time starts as the given text, as if it came from the file before; console false
// lets the observer drop console lines, which later tests use to show that results do not depend
// on them.
Outcome Read(const Bytes& bytes, std::string rxTime = "before", bool console = true) {
    // The result starts empty and is filled only after ReadKissLog returns.
    Outcome o{RecordingObserver(console), ReceptionTime::fromText(rxTime), {}};
    // input wraps bytes, which the caller keeps alive for the whole call.
    MemoryInput input(bytes);
    o.result = ReadKissLog(input, o.rxTime, o.observer);
    return o;
}

// Boundary cases: an empty input gives a FEND count of -1, while a text without FEND gives 0,
// yields no frames and leaves the incoming time untouched.
TEST(ReadKissLog, FendCountAndClosingStepsForEmptyAndFramelessFiles) {
    const Outcome empty = Read({});
    EXPECT_EQ(empty.observer.console, std::vector<std::string>{"kiss frames: -1"});
    EXPECT_EQ(empty.observer.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_TRUE(empty.result.ok);

    const Outcome noFend = Read(Text("no frame delimiters here"));
    EXPECT_EQ(noFend.observer.console, std::vector<std::string>{"kiss frames: 0"});
    EXPECT_TRUE(noFend.observer.frames.empty());
    EXPECT_EQ(noFend.rxTime.text, "before");
}

// A fixture with three chunks, each a timestamp record and a 61-byte telemetry frame, gives four
// console lines: the FEND count, then one per frame.
TEST(ReadKissLog, DailyLogOfTheLiveClient) {
    RecordingObserver observer;
    ReceptionTime rxTime;
    const ReadResult r = ReadKissLog(kData / "daily_text.kss", rxTime, observer);
    ASSERT_TRUE(r.ok) << r.error;
    // Three chunks of one frame each: four FENDs per chunk.
    ASSERT_EQ(observer.console.size(), 4u);
    EXPECT_EQ(observer.console[0], "kiss frames: 12");
    EXPECT_EQ(observer.console[1].substr(0, 33), "2022-02-04 13:45:12.345 UTC | 004");
    // Time text of 27 characters, the " | " separator, and 61 payload bytes as 122 hex digits.
    EXPECT_EQ(observer.console[1].size(), 27 + 3 + 122u);
    ASSERT_EQ(observer.frames.size(), 3u);
    EXPECT_EQ(observer.frames[0].rxTime, "2022-02-04 13:45:12.345 UTC");
    EXPECT_EQ(observer.frames[2].rxTime, "2022-02-04 13:47:12.999 UTC");
    EXPECT_EQ(rxTime.text, "2022-02-04 13:47:12.999 UTC");
    // The instant is read where the timestamp record is met, and travels with the frame.
    EXPECT_EQ(observer.instants[2], ReceptionInstant("2022-02-04 13:47:12.999"));

    // The escaped 0xC0 in byte 15 is in place, and the values decode.
    EXPECT_EQ(observer.frames[0].bytes[14], 0xC0);
    // Decodes the second frame's payload to show that what the reader hands on decodes into a
    // telemetry record.
    TelemetryRecord record;
    FrameBuffer buffer;
    // The frame's rxTime goes with it into the decoder.
    DecodeInto(record, buffer, observer.frames[1].bytes, observer.frames[1].rxTime);
    EXPECT_EQ(record.obcTime, "2022/02/04 13:05:09");
    EXPECT_DOUBLE_EQ(record.values[0], -2.5);
    EXPECT_DOUBLE_EQ(record.values[2], 3300);
}

TEST(ReadKissLog, LogWithNumericTimestamps) {
    RecordingObserver observer;
    // A time carried from an earlier file must be replaced by the numeric records in this fixture.
    ReceptionTime rxTime = ReceptionTime::fromText("from the previous file");
    ASSERT_TRUE(ReadKissLog(kData / "numeric.kss", rxTime, observer).ok);
    const std::vector<std::string> times = {"2022-02-04 13:45:12.345 UTC",
                                            "2022-02-04 13:45:40.295 UTC",
                                            "2022-02-04 13:45:12.000 UTC"};
    ASSERT_EQ(observer.frames.size(), 3u);  // the short frame and the cut-off one are not
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(observer.frames[i].rxTime, times[i]);
    // One line for the FEND count plus one line for each of the four data frames, whatever their
    // length.
    EXPECT_EQ(observer.console.size(), 1u + 4u);  // FEND count, four data frames
    EXPECT_EQ(observer.console[3], "2022-02-04 13:45:40.295 UTC | 010203");
    EXPECT_EQ(rxTime.text, times[2]);
}

TEST(ReadKissLog, FramesAndTheirLengths) {
    // Two FENDs per DataFrame and two for the command-only frame make 12; dropping the last byte
    // leaves 11, as console[0] checks.
    const Bytes log = Cat({DataFrame(0x00, 61),
                           DataFrame(0x10, 61, 0x22),
                           DataFrame(0x00, 60),
                           DataFrame(0x00, 62),
                           {kFend, 0x00, kFend},
                           DataFrame(0x00, 61)});
    Bytes cutOff = log;
    cutOff.pop_back();  // the last frame never gets its closing FEND
    // An empty incoming time and no timestamp record, so every listed frame has an empty time.
    const Outcome o = Read(cutOff, "");
    EXPECT_EQ(o.observer.console[0], "kiss frames: 11");
    // Five frames are listed: two of 61 bytes, those of 60 and 62 bytes, and the command byte
    // alone; the cut-off sixth is not.
    ASSERT_EQ(o.observer.console.size(), 1u + 5u);
    EXPECT_EQ(o.observer.console[5], " | ");  // only a command byte; empty time
    // Only the two 61-byte frames reach the observer, whether their command is 0x00 or 0x10.
    ASSERT_EQ(o.observer.frames.size(), 2u);
    EXPECT_EQ(o.observer.frames[1].bytes, Bytes(61, 0x22));
    EXPECT_EQ(o.result.counts.records, 2u);
    EXPECT_EQ(o.result.counts.otherFrames, 3u);  // 60 and 62 bytes, a command byte alone
    EXPECT_EQ(LoadSummaryText("a.kss", o.result.counts),
              "a.kss: 2 records; 3 KISS frames of another length than 61 bytes");
}

// A log of which more than half the bytes lie in no KISS frame is said to be so: a picture or
// a text opened as a log, whatever records its stray FENDs made up.
TEST(ReadKissLog, AFileMostlyOfNoFrameIsSaid) {
    // A fixed signature followed by seeded random bytes; the fixed seed keeps the stray FENDs, and
    // so the counts in the expected text, the same on every run.
    Bytes picture = Hex("89504E470D0A1A0A");  // a PNG's signature, then noise
    std::mt19937 noise(7);
    for (int i = 0; i < 4000; ++i) picture.push_back(static_cast<std::uint8_t>(noise()));
    // 30 bytes of timestamp record and 64 of data frame: 94 bytes in all.
    const Bytes oneFrame = Cat({TextStamp("2022-02-04 13:05:00.000 UTC"), DataFrame(0x00, 61)});
    const struct {
        const char* name;
        Bytes log;
        const char* said;  // the summary; nothing when all is decoded
    } cases[] = {
        {"picture", Cat({picture, DataFrame(0x00, 61), picture}),
         "f: is it a KISS log? 98% of its bytes are in no KISS frame; 1 record; 19 KISS frames of "
         "another length than 61 bytes; 15 KISS frames with a broken escape, refused"},
        {"text", Text("no frame delimiters here"),
         "f: is it a KISS log? 100% of its bytes are in no KISS frame; 0 records"},
        {"frames", oneFrame, nullptr},
        // Data frames of another length are frames all the same, said as such.
        {"other lengths", Cat({oneFrame, DataFrame(0x00, 200), DataFrame(0x10, 20)}),
         "f: 1 record; 2 KISS frames of another length than 61 bytes"},
        // Half of the bytes before the first FEND is not yet most of them.
        {"half", Cat({Bytes(oneFrame.size(), 0x20), oneFrame}), nullptr},
        {"over half", Cat({Bytes(oneFrame.size() + 4, 0x20), oneFrame}),
         "f: is it a KISS log? 51% of its bytes are in no KISS frame; 1 record"},
    };
    for (const auto& c : cases) {
        // Console lines are not kept here; only the counts matter to the summary.
        const Outcome o = Read(c.log, "", false);
        const auto summary = LoadSummaryText("f", o.result.counts);
        // A missing expected text means LoadSummaryText must return no value; the message then
        // prints the text it did return.
        if (!c.said) {
            EXPECT_FALSE(summary) << c.name << ": " << *summary;
            continue;
        }
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(*summary, c.said) << c.name;
    }
}

// The first payload byte comes from the FESC TFEND pair and the last from FESC TFESC, so the 66
// raw bytes give a 61-byte payload.
TEST(ReadKissLog, EscapedPayloadIsDecodedWithItsFend) {
    // FEND, command, FESC TFEND, 59 bytes, FESC TFESC, FEND.
    Bytes f(66, 0x01);
    f[0] = kFend;
    f[1] = 0x00;
    f[2] = kFesc;
    f[3] = kTfend;
    f[63] = kFesc;
    f[64] = kTfesc;
    f[65] = kFend;
    const Outcome o = Read(f);
    ASSERT_EQ(o.observer.frames.size(), 1u);
    EXPECT_EQ(o.observer.frames[0].bytes.front(), 0xC0);
    EXPECT_EQ(o.observer.frames[0].bytes.back(), 0xDB);
}

TEST(ReadKissLog, TimestampRecordsThatAreReadAndThoseThatCannotBe) {
    // Every case follows its record with one valid frame and checks the time that frame receives.
    const Bytes frame = DataFrame(0x00, 61);
    // The record without FENDs; an empty text: it cannot be read.
    const std::pair<Bytes, const char*> cases[] = {
        {Cat({{0x09}, Text("2022-02-04 13:45:12.345 UTC")}), "2022-02-04 13:45:12.345 UTC"},
        {Cat({{0x09}, Text("2022-02-04 13:45:12 UTC")}), "2022-02-04 13:45:12 UTC"},
        {Cat({{0x09}, Text("2022-02-04T13:45:12.345 UTC")}), "2022-02-04 13:45:12.345 UTC"},
        {Cat({{0x09}, Text("2022-02-04 13:45:12.3 UTC, station 2")}),
         "2022-02-04 13:45:12.3 UTC, station 2"},
        {Cat({{0x09}, Text("x UTC y")}), ""},
        {Cat({{0x09}, Text("2022-02-30 25:61:61 UTC")}), ""},
        {Cat({{0x09}, Text("2022-02-04 13:45:12.345")}), ""},  // no zone: not a guess
        {Cat({{0x09}, Text("utc")}), ""},
        {Cat({{0x09}, Text("garbage")}), ""},
        {Hex("090000017EC4FB5399"), "2022-02-04 13:45:12.345 UTC"},  // 8-byte count
        {Hex("0900000000000003E8"), "1970-01-01 00:00:01.000 UTC"},
        {Hex("090000E677D21FDBDDFF"), "9999-12-31 23:59:59.999 UTC"},  // 0xDB escaped
        {Hex("090000E677D21FDC00"), ""},  // a millisecond past the last date
        {Hex("09FFFFFFFFFFFFFFFF"), ""},
        {Hex("0900000000000003E800"), ""},  // 9 bytes
        {Hex("0900000000000003"), ""},      // 7 bytes
        {Hex("0907"), ""},
        {Hex("0901020304"), ""},
        {Hex("09"), ""},
        {Hex("0900000000DB000003"), ""},  // a broken escape in the count
        {Cat({{0x09}, Text("2022-02-04 13:45:12.345 UTC"), {kFesc}}), ""},
    };
    for (const auto& [record, text] : cases) {
        const std::string hex = HexText(record);
        // Each record is wrapped in FENDs and followed by the data frame; the incoming time is set
        // so that a frame wrongly keeping it would show.
        const Outcome o = Read(Cat({{kFend}, record, {kFend}, frame}), "2022-02-03 23:59:59 UTC");
        ASSERT_EQ(o.observer.frames.size(), 1u) << hex;
        // Never the time before, never a guess: a record that cannot be read leaves none.
        EXPECT_EQ(o.observer.frames[0].rxTime, text) << hex;
        // An empty expected text means no instant is attached and the record counts as unreadable;
        // any other text means one instant and no count.
        EXPECT_EQ(o.observer.instants[0].has_value(), *text != '\0') << hex;
        EXPECT_EQ(o.result.counts.unreadableTimes, *text == '\0' ? 1u : 0u) << hex;
        if (*text == '\0') {
            // With console on, an unreadable record adds its own line before the frame's line, and
            // that frame's line starts with an empty time.
            EXPECT_TRUE(o.observer.console[1].starts_with("timestamp record that cannot be read: "))
                << o.observer.console[1];
            EXPECT_EQ(o.observer.console[2], " | " + HexText(Bytes(61, 0x11)));
        }
    }
}

TEST(ReadKissLog, AfterARecordThatCannotBeReadFramesHaveNoTimeUntilTheNextReadableOne) {
    // Readable text time, one frame, then a "garbage" record and an empty record, each followed by
    // frames, then a readable time and a frame: both bad records count as unreadable.
    const Bytes log = Cat({TextStamp("2022-02-04 13:45:12 UTC"),
                           DataFrame(0x00, 61),
                           TextStamp("garbage"),
                           DataFrame(0x00, 61),
                           DataFrame(0x00, 61),
                           {kFend, kTimestampCommand, kFend},
                           DataFrame(0x00, 61),
                           TextStamp("2022-02-04 13:46:12 UTC"),
                           DataFrame(0x00, 61)});
    // Run with and without console lines to show that times and counts do not depend on them.
    for (const bool console : {true, false}) {
        const Outcome o = Read(log, "", console);
        ASSERT_EQ(o.observer.frames.size(), 5u);
        const char* times[] = {"2022-02-04 13:45:12 UTC", "", "", "", "2022-02-04 13:46:12 UTC"};
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(o.observer.frames[i].rxTime, times[i]);
        EXPECT_EQ(o.result.counts.unreadableTimes, 2u);
        EXPECT_EQ(LoadSummaryText("a.kss", o.result.counts),
                  "a.kss: 5 records; 2 reception times that cannot be read (their frames have no "
                  "time)");
    }
}

// Each broken frame stands between a readable timestamp record and a good 61-byte frame; only the
// good frame may come out.
TEST(ReadKissLog, AFrameWithABrokenEscapeIsRefusedNotMadeUp) {
    // 60 payload bytes and an escape byte just before the closing FEND: without the rule a
    // 61-byte frame whose last byte is 0xDB.
    const Bytes good = DataFrame(0x00, 61, 0x22);
    // Cases: FESC just before the closing FEND, FESC followed by a byte that is neither TFEND nor
    // TFESC, FESC followed by FESC, and a 70-byte frame ending in FESC.
    const Bytes cases[] = {
        Cat({{kFend, 0x00}, Bytes(60, 0x11), {kFesc, kFend}}),
        Cat({{kFend, 0x00}, Bytes(30, 0x11), {kFesc, 0x41}, Bytes(29, 0x11), {kFend}}),
        Cat({{kFend, 0x00}, Bytes(59, 0x11), {kFesc, kFesc, kTfend}, {kFend}}),
        Cat({{kFend, 0x00}, Bytes(70, 0x11), {kFesc, kFend}}),  // of another length too
    };
    for (const Bytes& broken : cases) {
        for (const bool console : {true, false}) {
            const Outcome o =
                Read(Cat({TextStamp("2022-02-04 13:45:12 UTC"), broken, good}), "", console);
            ASSERT_EQ(o.observer.frames.size(), 1u) << HexText(broken);
            EXPECT_EQ(o.observer.frames[0].bytes, Bytes(61, 0x22));
            EXPECT_EQ(o.result.counts.brokenEscapes, 1u);
            // A broken frame counts only as a broken escape, never also as a frame of another
            // length, even the 70-byte one.
            EXPECT_EQ(o.result.counts.otherFrames, 0u);
            EXPECT_EQ(LoadSummaryText("a.kss", o.result.counts),
                      "a.kss: 1 record; 1 KISS frame with a broken escape, refused");
            if (console) {
                // The FEND count, the refused frame's line with its note, and the good frame's
                // line.
                ASSERT_EQ(o.observer.console.size(), 3u);
                EXPECT_TRUE(o.observer.console[1].ends_with(" (a broken KISS escape: refused)"))
                    << o.observer.console[1];
            }
        }
    }
}

// The first frame, before any timestamp record, takes the incoming text; the second takes the
// record's time.
TEST(ReadKissLog, TimeCarriesOverAndConsoleCanBeSkipped) {
    const Outcome o =
        Read(Cat({DataFrame(0x00, 61), TextStamp("2022-02-04 13:45:12 UTC"), DataFrame(0x00, 61)}),
             "last time of the previous file", false);
    ASSERT_EQ(o.observer.frames.size(), 2u);
    EXPECT_EQ(o.observer.frames[0].rxTime, "last time of the previous file");
    EXPECT_EQ(o.observer.frames[1].rxTime, "2022-02-04 13:45:12 UTC");
    EXPECT_TRUE(o.observer.console.empty());
}

// Records whether each data frame's time is its own file's.
struct CarriedObserver final : LoadObserver {
    std::vector<bool> carried;
    void telemetryFrame(std::span<const std::uint8_t>, const ReceptionTime&) override {}
    void dataFrame(std::span<const std::uint8_t>, const ReceptionTime& rxTime) override {
        carried.push_back(rxTime.carried);
    }
};

// Run once with a time from an earlier file and once with none.
TEST(ReadKissLog, ATimeFromTheFileBeforeIsMarkedCarriedUntilTheFirstTimestampRecord) {
    const Bytes log =
        Cat({DataFrame(0x00, 61), TextStamp("2022-02-04 13:45:12 UTC"), DataFrame(0x00, 61)});
    for (const char* before : {"2022-02-03 23:59:59.000 UTC", ""}) {
        CarriedObserver observer;
        ReceptionTime rxTime = ReceptionTime::fromText(before);
        MemoryInput input(log);
        ASSERT_TRUE(ReadKissLog(input, rxTime, observer).ok);
        // Without a time before, the first frame has none at all (not carried).
        EXPECT_EQ(observer.carried, (std::vector<bool>{*before != '\0', false})) << before;
        // The time the reader leaves behind comes from this file, so it is not marked as carried.
        EXPECT_FALSE(rxTime.carried);
    }
}

TEST(ReadKissLog, HugePieceIsPassedOverAndTheNextFrameStillDecodes) {
    // 3 << 20 is 3 MiB of 'A' with no FEND.
    const Bytes junk(3u << 20, 0x41);  // no FEND for 3 MiB, in blocks of the reader's size
    // One long stretch runs from the first FEND to the data frame, the other from the trailing
    // FEND to the end: two skipped stretches around one good frame.
    const Bytes bytes = Cat({{kFend}, junk, DataFrame(0x00, 61), {kFend}, junk});
    for (const bool console : {true, false}) {
        const Outcome o = Read(bytes, "t", console);
        EXPECT_EQ(o.observer.frames.size(), 1u) << console;
        // The window as orsel-decode: the stretches are skipped, never listed, and said once.
        EXPECT_EQ(o.observer.console.size(), console ? 3u : 0u);  // count, frame, skipped
        if (console) {
            EXPECT_EQ(o.observer.console[2], "2 stretches of over 1 MiB without FEND skipped");
        }
        EXPECT_EQ(o.result.counts.skipped, 2u);
    }
}

// A missing path fails with the system error text, still runs the closing steps and keeps the
// incoming time.
TEST(ReadKissLog, UnreadableFileLoadsAsEmptyAndSaysWhy) {
    RecordingObserver observer;
    ReceptionTime rxTime = ReceptionTime::fromText("kept");
    const ReadResult r = ReadKissLog(kData / "no-such-file.kss", rxTime, observer);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "No such file or directory");
    EXPECT_EQ(observer.console, std::vector<std::string>{"kiss frames: -1"});
    EXPECT_EQ(observer.events.back(), "finished");
    EXPECT_EQ(rxTime.text, "kept");

    RecordingObserver folder;
    // A directory given as the log path also fails.
    EXPECT_FALSE(ReadKissLog(kData, rxTime, folder).ok);
}

TEST(ReadKissLog, LargeFileAcrossBlocksMatchesTheSameBytesInMemory) {
    testing::TempDir dir;
    Bytes log;
    // 12000 chunks of 94 bytes each, 1,128,000 bytes, so the file reader has to read in more than
    // one piece.
    for (int i = 0; i < 12000; ++i) {
        const Bytes chunk = Cat(
            {TextStamp("2022-02-04 13:45:12." + std::to_string(100 + i % 900) + " UTC"),
             DataFrame(static_cast<std::uint8_t>(i % 2), 61, static_cast<std::uint8_t>(i % 192))});
        log.insert(log.end(), chunk.begin(), chunk.end());
    }
    const auto path = dir.path() / "big.kss";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
    RecordingObserver fromFile;
    ReceptionTime rxTime;
    ASSERT_TRUE(ReadKissLog(path, rxTime, fromFile).ok);
    const Outcome fromMemory = Read(log, "");
    EXPECT_EQ(fromFile.frames.size(), 12000u);
    // Frames and console lines read from the file must match those read from the same bytes in
    // memory, one by one.
    EXPECT_EQ(fromFile.frames, fromMemory.observer.frames);
    EXPECT_EQ(fromFile.console, fromMemory.observer.console);
}

}  // namespace
}  // namespace orsel
