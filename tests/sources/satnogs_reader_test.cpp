/*
 * Tests the SatNOGS CSV reader on fixture files and on content built in memory, checking the
 * console listing, the decoded frames and their order, the counts in the result and the progress
 * events. Read runs ReadSatnogsCsv over bytes in memory through MemoryInput and a
 * RecordingObserver. HexOf and SplitAtLineEnds build inputs and expected pieces. ReadInMemory
 * restates the reading rules over the whole content at once, and a randomized test checks that the
 * reader, even with tiny buffer sizes, gives exactly what it gives. ReverseLines is checked the
 * same way against a forward split.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/byte_text.h"
#include "sources/file_readers.h"
#include "tests/support/recording_observer.h"
#include "tests/support/reference_texts.h"

namespace orsel {
namespace {

using testing::RecordingObserver;
namespace fs = std::filesystem;

// The fixture folder, given by the build as ORSEL_TEST_DATA.
const fs::path kData = ORSEL_TEST_DATA;

// Everything one read leaves behind, so a test can look at the observer, the reception time and
// the result counts together.
struct Outcome {
    RecordingObserver observer;
    ReceptionTime rxTime;
    ReadResult result;
};

Outcome Read(std::string_view content, bool console = true, LineReadSizes sizes = {}) {
    // The reception time starts as "before", so a test that finds it empty afterwards shows the
    // reader cleared it rather than never touching it.
    Outcome o{RecordingObserver(console), ReceptionTime::fromText("before"), {}};
    MemoryInput input(
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    o.result = ReadSatnogsCsv(input, o.rxTime, o.observer, sizes);
    return o;
}

// Hex text of `bytes` consecutive byte values starting at fill, wrapping at 256 through the cast;
// HexOf(0x10, 61) gives the 122 digits of 0x10 through 0x4C, one frame's worth.
std::string HexOf(std::uint8_t fill, std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) AppendHexByte(out, static_cast<std::uint8_t>(fill + i));
    return out;
}

// The file whole, in binary, so its content can be compared before and after a read.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ReadSatnogsCsv, NetworkExportNewestFirstWithMoreFields) {
    for (const char* name : {"satnogs_newest_first.csv", "satnogs_lf.csv"}) {
        const fs::path path = kData / name;
        const std::string before = Slurp(path);
        const auto stamp = fs::last_write_time(path);
        RecordingObserver observer;
        ReceptionTime rxTime;
        ASSERT_TRUE(ReadSatnogsCsv(path, rxTime, observer).ok) << name;
        EXPECT_EQ(Slurp(path), before);  // never modified
        EXPECT_EQ(fs::last_write_time(path), stamp);

        // One line end fewer in the LF file: its last line has none.
        const std::string lines = name == std::string("satnogs_lf.csv") ? "4" : "5";
        // Two count lines, then one listed line for each of the four lines kept after the
        // consecutive duplicate is dropped.
        ASSERT_EQ(observer.console.size(), 2u + 4u) << name;
        EXPECT_EQ(observer.console[0], "records from SatNOGS: " + lines);
        EXPECT_EQ(observer.console[1], "after removing duplicates: 4");
        EXPECT_EQ(observer.console[3], "2024-03-10 09:51:03 | 010203");
        EXPECT_EQ(observer.console[5].substr(0, 25), "2024-03-10 09:53:03 | 004");
        // A listed line is the 19-character time, the 3-character " | " and the 122 hex digits:
        // 144 characters.
        EXPECT_EQ(observer.console[5].size(), 19 + 3 + 122u);
        // Oldest first in the store: the file's lines from the last to the first.
        ASSERT_EQ(observer.frames.size(), 3u);
        EXPECT_EQ(observer.frames[0].rxTime, "2024-03-10 09:50:03");
        EXPECT_EQ(observer.frames[1].rxTime, "2024-03-10 09:52:03");
        EXPECT_EQ(observer.frames[2].rxTime, "2024-03-10 09:53:03");
        EXPECT_EQ(observer.frames[0].bytes[14], 0xC0);
        EXPECT_EQ(rxTime.text, "");  // an export's times are not carried to the next file
        EXPECT_EQ(observer.events.front(), "started");
        EXPECT_EQ(observer.events.back(), "finished");
    }
}

TEST(ReadSatnogsCsv, HeaderLineIsListedNotDecoded) {
    RecordingObserver observer;
    ReceptionTime rxTime;
    ASSERT_TRUE(ReadSatnogsCsv(kData / "satnogs_header_only.csv", rxTime, observer).ok);
    // The listing splits at fixed positions, not at the first '|': the first 19 characters are the
    // time whatever they hold, the 20th is dropped as the separator, and the rest up to the next
    // '|' is listed as the frame.
    EXPECT_EQ(observer.console,
              (std::vector<std::string>{"records from SatNOGS: 1", "after removing duplicates: 1",
                                        "timestamp|frame|obs | rver"}));
    EXPECT_TRUE(observer.frames.empty());
}

TEST(ReadSatnogsCsv, LinesOfAHeaderAndThreeFrames) {
    const std::string a = "2022-02-04 13:00:01|" + HexOf(0x10, 61);
    const std::string b = "2022-02-04 13:00:02|" + HexOf(0x20, 61);
    const std::string c = "2022-02-04 13:00:03|" + HexOf(0x30, 61);
    const Outcome o = Read("H\r\n" + a + "\r\n" + b + "\r\n" + c + "\r\n");
    // The console's first count is of line ends (four here), while result.counts.records counts
    // only the three lines decoded as frames.
    EXPECT_EQ(o.observer.console[0], "records from SatNOGS: 4");
    EXPECT_EQ(o.observer.console[1], "after removing duplicates: 4");
    EXPECT_EQ(o.observer.console.back(), "H | ");
    ASSERT_EQ(o.observer.frames.size(), 3u);
    // Frames come out from the last line to the first, so c is stored first and a last.
    EXPECT_EQ(o.observer.frames[0].rxTime, "2022-02-04 13:00:03");
    EXPECT_EQ(o.observer.frames[0].bytes.front(), 0x30);
    EXPECT_EQ(o.observer.frames[2].bytes.front(), 0x10);
    EXPECT_EQ(o.rxTime.text, "");
    EXPECT_EQ(o.result.counts.records, 3u);
    EXPECT_EQ(o.result.counts.notFrames, 1u);  // the header
}

TEST(ReadSatnogsCsv, CountsForEmptyAndOneLineFiles) {
    // Empty content is the one case with -1 for both counts, since it has no line at all.
    const Outcome empty = Read("");
    EXPECT_EQ(empty.observer.console, (std::vector<std::string>{"records from SatNOGS: -1",
                                                                "after removing duplicates: -1"}));
    EXPECT_EQ(empty.observer.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(empty.rxTime.text, "");

    const std::string line = "2022-02-04 13:00:01|" + HexOf(0, 61);
    const Outcome one = Read(line);
    // No line end gives 0 records, yet the unterminated line is still kept and decoded.
    EXPECT_EQ(one.observer.console[0], "records from SatNOGS: 0");
    EXPECT_EQ(one.observer.console[1], "after removing duplicates: 1");
    EXPECT_EQ(one.observer.frames.size(), 1u);  // a last line without line end is read

    const Outcome blankLines = Read("\r\n\r\n");
    // Two line ends give three empty pieces; they collapse to one as duplicates, and a trailing
    // empty piece is not a line, which leaves 0.
    EXPECT_EQ(blankLines.observer.console[1], "after removing duplicates: 0");
}

TEST(ReadSatnogsCsv, EachLineEndsAtLfCrLfOrCrAndAByteOrderMarkIsSkipped) {
    const std::string a = "2022-02-04 13:00:01|" + HexOf(0x10, 61);
    const std::string b = "2022-02-04 13:00:02|" + HexOf(0x20, 61);
    const std::string c = "2022-02-04 13:00:03|" + HexOf(0x30, 61);
    const struct {
        std::string content;
        int lineEnds;
    } cases[] = {
        {a + "\n" + b + "\r\n" + c + "\r\n", 3},  // an LF export and a CR LF export joined
        {a + "\r" + b + "\r" + c + "\r", 3},      // CR alone
        {a + "\r\n" + b + "\n" + c, 2},
        {a + "\r" + b + "\n" + c + "\r\n", 3},
        {"\xEF\xBB\xBF" + a + "\r\n" + b + "\r\n" + c + "\r\n", 3},
        {"\xEF\xBB\xBF" + a + "\n" + b + "\n" + c, 2},
        // Two exports with their marks joined with `cat`.
        {"\xEF\xBB\xBF" + a + "\r\n\xEF\xBB\xBF" + b + "\r\n" + c + "\r\n", 3},
        {"\xEF\xBB\xBF" + a + "\n\xEF\xBB\xBF" + b + "\n\xEF\xBB\xBF" + c + "\n", 3},
    };
    for (const auto& k : cases) {
        // Each case is read with the default sizes and with two tiny ones, so line ends, CR LF
        // pairs and byte order marks fall across buffer boundaries.
        for (const LineReadSizes sizes : {LineReadSizes{}, LineReadSizes{3, 5}}) {
            const Outcome o = Read(k.content, true, sizes);
            EXPECT_EQ(o.observer.console[0], "records from SatNOGS: " + std::to_string(k.lineEnds));
            ASSERT_EQ(o.observer.frames.size(), 3u) << k.content;
            EXPECT_EQ(o.observer.frames[0].rxTime, "2022-02-04 13:00:03");
            EXPECT_EQ(o.observer.frames[2].bytes.front(), 0x10);  // the first line, BOM gone
            EXPECT_EQ(o.observer.frames[1].rxTime, "2022-02-04 13:00:02");
            // Lines are listed from the last to the first, so the second listed line is b; it must
            // match even where a byte order mark preceded b.
            EXPECT_EQ(o.observer.console[3], "2022-02-04 13:00:02 | " + HexOf(0x20, 61));
            EXPECT_EQ(o.result.counts.notFrames, 0u);
            EXPECT_EQ(o.result.counts.unreadableTimes, 0u);
        }
    }
}

TEST(ReadSatnogsCsv, ConsecutiveDuplicatesOnly) {
    const std::string a = "2022-02-04 13:00:01|" + HexOf(0x10, 61) + "\r\n";
    const std::string b = "2022-02-04 13:00:02|" + HexOf(0x20, 61) + "\r\n";
    // Only adjacent repeats go: a a a keeps one, a b a keeps three, and a a b b a keeps a b a.
    EXPECT_EQ(Read(a + a + a).observer.frames.size(), 1u);
    EXPECT_EQ(Read(a + b + a).observer.frames.size(), 3u);
    EXPECT_EQ(Read(a + a + b + b + a).observer.console[1], "after removing duplicates: 3");
}

TEST(ReadSatnogsCsv, FrameLengthAndTheTimeText) {
    const std::string time = "2022-02-04 13:00:01";
    struct Case {
        std::string hex;
        bool decoded;
    };
    const std::string good = HexOf(0x21, 61);  // starts "21"
    const Case cases[] = {
        {good, true},
        {HexOf(0, 60), false},
        {HexOf(0, 62), false},
        {good.substr(0, 121), false},    // cut short by a digit
        {"G1" + good.substr(2), false},  // not a hex digit: no frame, never 0x01
        {good.substr(0, 120) + "2 ", false},
        {good + "|", true},
        {good + "||station", true},
        {HexOf(0, 60) + "|AB", false},
    };
    for (const auto& c : cases) {
        // A comma as the separator still works, since the 20th character is skipped whatever it
        // is.
        const Outcome o = Read(time + "," + c.hex + "\r\n");
        EXPECT_EQ(o.observer.frames.size(), c.decoded ? 1u : 0u) << c.hex;
        EXPECT_EQ(o.result.counts.notFrames, c.decoded ? 0u : 1u) << c.hex;
        // Each line is listed with its hex cut at the first '|', whether or not it decoded.
        EXPECT_EQ(o.observer.console[2], time + " | " + c.hex.substr(0, c.hex.find('|')));
    }
    // A short line: all of it is the time, nothing is the frame.
    EXPECT_EQ(Read("short\r\n").observer.console[2], "short | ");
    // A line of megabytes is listed cut, never whole.
    const Outcome longLine = Read(time + "|" + std::string(3 << 20, 'A') + "\r\n");
    EXPECT_EQ(longLine.observer.console[2].substr(0, 25), time + " | AAA");
    EXPECT_LT(longLine.observer.console[2].size(), 5000u);
    EXPECT_EQ(longLine.result.counts.notFrames, 1u);
}

TEST(ReadSatnogsCsv, TimesThatCannotBeReadLeaveTheFrameWithoutOneAndAreCounted) {
    const std::string hex = HexOf(0x21, 61);
    const std::pair<std::string, const char*> cases[] = {
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        {"2024-03-10T09:53:03", "2024-03-10 09:53:03"},  // the ISO form: unambiguous
        {"2024-02-30 25:61:61", ""},
        {"2023-02-29 12:00:00", ""},
        {"2024-03-10 24:00:00", ""},
        {"2024/03/10 09:53:03", ""},
        {"10.03.2024 09:53:03", ""},
        {"2024-03-10t09:53:03", ""},
        {"                   ", ""},
    };
    for (const auto& [time, text] : cases) {
        const Outcome o = Read(time + "|" + hex + "\r\n");
        // A frame with an unreadable time is still stored, with empty time text and no instant.
        ASSERT_EQ(o.observer.frames.size(), 1u) << time;
        EXPECT_EQ(o.observer.frames[0].rxTime, text) << time;
        EXPECT_EQ(o.observer.instants[0].has_value(), *text != '\0') << time;
        EXPECT_EQ(o.result.counts.unreadableTimes, *text == '\0' ? 1u : 0u) << time;
        // The listing keeps the time exactly as written, even when it was normalized or refused.
        EXPECT_EQ(o.observer.console[2], time + " | " + hex);  // listed as the file has it
    }
    // Counted for lines that are frames only: a header line is no frame, said as such.
    const Outcome o = Read("timestamp|frame\r\n2024-02-30 25:61:61|" + hex + "\r\n");
    EXPECT_EQ(LoadSummaryText("x.csv", o.result.counts),
              "x.csv: 1 record; 1 line that is no frame; 1 reception time that cannot be read "
              "(its frames have no time)");
}

TEST(ReadSatnogsCsv, ProgressEveryHundredLines) {
    std::string content;
    // Each line is a time and a short number, so none decodes; they only drive the line count.
    for (int i = 0; i < 250; ++i) content += "2022-02-04 13:00:01|" + std::to_string(i) + "\r\n";
    const Outcome o = Read(content);
    std::vector<std::string> progress;
    for (std::size_t i = 0; i < o.observer.events.size(); ++i) {
        if (o.observer.events[i].starts_with("progress")) progress.push_back(o.observer.events[i]);
    }
    // For 250 lines exactly two progress events are expected, the one carrying 200 first.
    EXPECT_EQ(progress, (std::vector<std::string>{"progress 200", "progress 100"}));
}

TEST(SatnogsFrameBytes, ExactlyOneHundredTwentyTwoHexDigits) {
    std::vector<std::uint8_t> bytes;
    const std::string upper = HexOf(0xA0, 61);
    ASSERT_TRUE(SatnogsFrameBytes(upper, bytes));
    EXPECT_EQ(bytes.front(), 0xA0);
    // HexOf(0xA0, 61) ends at 0xA0 + 60 = 0xDC.
    EXPECT_EQ(bytes.back(), 0xDC);
    std::string lower = upper;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::vector<std::uint8_t> same;
    ASSERT_TRUE(SatnogsFrameBytes(lower, same));
    EXPECT_EQ(same, bytes);
    for (const char bad : {'G', ' ', 'x', '\0', '-', '\xC0'}) {
        // A bad character is tried at the first digit, the second digit of the first byte and the
        // last digit.
        for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{121}}) {
            std::string text = upper;
            text[at] = bad;
            EXPECT_FALSE(SatnogsFrameBytes(text, bytes)) << at;
        }
    }
    EXPECT_FALSE(SatnogsFrameBytes(upper.substr(0, 120), bytes));
    // A "0x" prefix keeps the length at 122 but is not all hex digits, so it is refused.
    EXPECT_FALSE(SatnogsFrameBytes("0x" + upper.substr(2), bytes));
}

TEST(RemoveConsecutiveDuplicates, KeepsEachRunOnceWithProgress) {
    RecordingObserver observer;
    const std::vector<std::string_view> lines = {"a", "a", "b", "a", "a", "A", ""};
    // The comparison is exact: "a" and "A" both stay, and an empty line is kept like any other.
    EXPECT_EQ(testing::RemoveConsecutiveDuplicates(lines, &observer),
              (std::vector<std::string_view>{"a", "b", "a", "A", ""}));
    EXPECT_EQ(observer.events.back(), "progress 6");
}

TEST(SortForLoading, NameOrderWithoutRegardToCase) {
    const std::vector<fs::path> sorted =
        SortForLoading({"/d/c.kss", "/d/b.kss", "/d/A.kss", "/d/a.kss", "/D/z.kss", "/d/B"});
    EXPECT_EQ(sorted, (std::vector<fs::path>{"/d/A.kss", "/d/a.kss", "/d/B", "/d/b.kss", "/d/c.kss",
                                             "/D/z.kss"}));
}

// The pieces of a text between line ends: LF, CR LF or CR.
std::vector<std::string_view> SplitAtLineEnds(std::string_view text) {
    // There is always one piece more than line ends, the last possibly empty: "a\r\nb\r" gives
    // "a", "b" and "".
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        pieces.push_back(text.substr(from, i - from));
        // CR followed by LF is one line end, so the LF is stepped over rather than opening an
        // empty piece.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        from = i + 1;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

// The reading rules on the whole content in memory, as the straightforward form of them.
struct Reference {
    std::vector<std::string> console;
    std::vector<RecordingObserver::Frame> frames;
};

Reference ReadInMemory(const std::string& content) {
    Reference ref;
    if (content.empty()) {
        ref.console = {"records from SatNOGS: -1", "after removing duplicates: -1"};
        return ref;
    }
    const std::vector<std::string_view> lines = SplitAtLineEnds(content);
    std::vector<std::string_view> kept = testing::RemoveConsecutiveDuplicates(lines);
    // A final line end leaves an empty last piece, which is not a line; it is dropped only after
    // duplicates are removed, and kept cannot be empty here since non-empty content gives at least
    // one piece.
    if (kept.back().empty()) kept.pop_back();
    ref.console = {"records from SatNOGS: " + std::to_string(lines.size() - 1),
                   "after removing duplicates: " + std::to_string(kept.size())};
    // Walking from the end lists and stores lines from the last to the first, as the reader does.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        // A line shorter than 19 characters becomes the time whole and leaves no hex.
        const std::string time(it->substr(0, 19));
        std::string_view hex = it->size() > 20 ? it->substr(20) : std::string_view{};
        hex = hex.substr(0, hex.find('|'));
        ref.console.push_back(time + " | " + std::string(hex));
        std::vector<std::uint8_t> frame;
        // Only exactly 122 digits, all hex, make a frame.
        bool allHex = hex.size() == 122;
        for (std::size_t i = 0; allHex && i < hex.size(); i += 2) {
            allHex = std::isxdigit(static_cast<unsigned char>(hex[i])) &&
                     std::isxdigit(static_cast<unsigned char>(hex[i + 1]));
            frame.push_back(
                static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        }
        ReceptionTime read;
        (void)ReadSourceTime(time, read);
        if (allHex) ref.frames.push_back({frame, read.text});
    }
    return ref;
}

TEST(ReadSatnogsCsv, MatchesTheInMemoryRulesOnRandomInputWithTinyBuffers) {
    std::mt19937 rng(11);
    const std::string pieces[] = {
        "\r\n",          "\n", "\r", "|", "2022-02-04 13:00:0",  HexOf(0, 61),
        HexOf(0x80, 30), "A",  "0x", "",  "12345678901234567890"};
    std::size_t decoded = 0;
    for (int round = 0; round < 10000; ++round) {
        std::string content;
        // Up to eleven pieces per round, mixing line ends, separators, part times, whole and half
        // frames and junk.
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) content += pieces[rng() % std::size(pieces)];
        // One round in three doubles the content, making repeated lines for the duplicate removal.
        if (rng() % 3 == 0) content += content;  // repeated lines
        // Both sizes start at 2 and can be far smaller than a line, so lines and frames cross
        // buffer boundaries.
        const LineReadSizes sizes{2 + rng() % 200, 2 + rng() % 64};
        const Outcome o = Read(content, true, sizes);
        const Reference ref = ReadInMemory(content);
        ASSERT_TRUE(o.result.ok);
        ASSERT_EQ(o.observer.console, ref.console) << round;
        ASSERT_EQ(o.observer.frames, ref.frames) << round;
        // Without console listing the same frames must come out.
        const Outcome quiet = Read(content, false, sizes);
        ASSERT_EQ(quiet.observer.frames, ref.frames) << round;
        decoded += ref.frames.size();
    }
    EXPECT_GT(decoded, 100u);  // the inputs do reach the decoding path
}

TEST(ReverseLines, SplitsLikeAForwardSplitInAnyBlockSize) {
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
        std::string content;
        const int n = static_cast<int>(rng() % 40);
        // Contents of 'a', 'b', CR and LF up to 40 long, so CR LF pairs and lone CRs fall on block
        // edges.
        for (int i = 0; i < n; ++i) content.push_back("ab\r\n"[rng() % 4]);
        const std::vector<std::string_view> pieces = SplitAtLineEnds(content);
        const std::vector<std::string> expected(pieces.begin(), pieces.end());

        MemoryInput input(
            std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
        ReverseLines lines(input, {2 + rng() % 8, 2 + rng() % 8});
        std::vector<std::string> got;
        LineRef line;
        while (lines.next(line)) {
            // offset and length locate each line in the content; when held, the line's own bytes
            // must match that span.
            got.push_back(content.substr(line.offset, line.length));
            if (line.held) {
                ASSERT_EQ(line.bytes, got.back());
            }
        }
        // The lines arrive last first, so reversing them must give the forward split.
        std::reverse(got.begin(), got.end());
        ASSERT_EQ(got, expected) << round;
    }
}

}  // namespace
}  // namespace orsel
