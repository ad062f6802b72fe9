/*
 * Tests ParseLimits and ReadLimitsFile, which turn an INI-style text of [channel] sections and
 * limit keys into a LimitSet or an error of the form "file:line: reason". It also tests the level
 * and limit-line queries of ChannelLimits. The error cases also check that a failed parse hands
 * back no limits at all. The last test reads the example file shipped with the sources and checks
 * that uncommenting its section lines gives one valid section per channel.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "limits/limits_file.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

constexpr int kObcBus = 2;  // "OBC Bus Voltage"

TEST(LimitsFile, ReadsSectionsKeysCommentsAndBothLineEnds) {
    // Covers a byte-order mark, CRLF and LF endings, '#' and ';' comments, spaces around keys and
    // values, and an exponent: 3.5e3 is read as 3500.
    const std::string text =
        "\xEF\xBB\xBF# station limits\r\n"
        "; another comment\n"
        "\n"
        "[OBC Bus Voltage]\r\n"
        "red_low = 3100\r\n"
        "  yellow_low=3150.5  \n"
        "yellow_high = 3450\n"
        "red_high = 3.5e3\n"
        "persistence = 2\n"
        "[Temperature]\n"
        "red_high = -1.5\n"
        "[Gyro Z Axis]\n";
    const LimitsResult r = ParseLimits(text, "limits.ini");
    ASSERT_TRUE(r.ok()) << r.error;
    const ChannelLimits& obc = r.limits.channels[kObcBus];
    EXPECT_EQ(obc.redLow, 3100);
    EXPECT_EQ(obc.yellowLow, 3150.5);
    EXPECT_EQ(obc.yellowHigh, 3450);
    EXPECT_EQ(obc.redHigh, 3500);
    EXPECT_EQ(obc.persistence, 2);
    // Temperature is channel 0; an unset limit stays non-finite and an unset persistence is 1.
    const ChannelLimits& temperature = r.limits.channels[0];
    EXPECT_EQ(temperature.redHigh, -1.5);
    EXPECT_FALSE(std::isfinite(temperature.redLow));
    EXPECT_EQ(temperature.persistence, 1);
    // The empty [Gyro Z Axis] section at the end is accepted, and index 23 is checked as having no
    // limits.
    EXPECT_FALSE(r.limits.channels[23].any());  // an empty section limits nothing
    EXPECT_FALSE(r.limits.empty());
}

TEST(LimitsFile, EmptyOrCommentedTextLimitsNothing) {
    // No text, blank lines only, or section and key lines behind '#' all parse without error and
    // limit nothing.
    for (const char* text : {"", "\n\n", "# [OBC Bus Voltage]\n# red_low = 1\n"}) {
        const LimitsResult r = ParseLimits(text, "x");
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.limits.empty());
    }
}

TEST(LimitsFile, BadLinesNameFileAndLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Channel names match case by case, numbers reject a comma, a blank, nan and inf, and the last
    // text has no final newline yet its third line is still counted.
    const std::vector<Case> cases = {
        {"[OBC Bus voltage]\n", "l.ini:1: unknown channel \"OBC Bus voltage\""},
        {"[Temperature]\nred_lo = 1\n", "l.ini:2: unknown key \"red_lo\""},
        {"red_low = 1\n", "l.ini:1: a key before the first [channel]"},
        {"[Temperature]\r\nred_low = 3,5\r\n", "l.ini:2: red_low \"3,5\" is not a number"},
        {"[Temperature]\nred_low =\n", "l.ini:2: red_low \"\" is not a number"},
        {"[Temperature]\nred_low = nan\n", "l.ini:2: red_low \"nan\" is not a number"},
        {"[Temperature]\nred_low = inf\n", "l.ini:2: red_low \"inf\" is not a number"},
        {"[Temperature]\nred_low = 1 2\n", "l.ini:2: red_low \"1 2\" is not a number"},
        {"[Temperature]\npersistence = 0\n",
         "l.ini:2: persistence \"0\" is not a whole number >= 1"},
        {"[Temperature]\npersistence = 1.5\n",
         "l.ini:2: persistence \"1.5\" is not a whole number >= 1"},
        {"[Temperature]\nred_low = 1\nred_low = 2\n", "l.ini:3: red_low given twice"},
        {"[Temperature]\n[Temperature]\n", "l.ini:2: channel \"Temperature\" given twice"},
        {"[Temperature\n", "l.ini:1: a section line ends in \"]\""},
        {"[Temperature]\njust words\n", "l.ini:2: not \"key = value\""},
        // out of order: the later line of the pair is named
        {"[Temperature]\nred_low = 5\nyellow_low = 4\n", "l.ini:3: yellow_low is below red_low"},
        {"[Temperature]\nyellow_high = 4\nred_low = 5\n[Acc X Axis]\n",
         "l.ini:3: yellow_high is below red_low"},
        {"[Temperature]\nred_high = 1\nyellow_low = 2\n", "l.ini:3: red_high is below yellow_low"},
        {"[Gyro Z Axis]\nyellow_low = 2\nyellow_high = 1",
         "l.ini:3: yellow_high is below yellow_low"},
    };
    for (const Case& c : cases) {
        const LimitsResult r = ParseLimits(c.text, "l.ini");
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_TRUE(r.limits.empty()) << c.text;  // an error uses no limits at all
    }
}

TEST(LimitsFile, EqualLimitsAreInOrder) {
    // Equal neighbouring limits pass, so the order check is not strict.
    const LimitsResult r =
        ParseLimits("[Temperature]\nred_low=1\nyellow_low=1\nyellow_high=1\nred_high=1\n", "x");
    EXPECT_TRUE(r.ok()) << r.error;
}

TEST(LimitsFile, LevelsAtAndAroundEveryLimit) {
    ChannelLimits l;
    l.redLow = 10;
    l.yellowLow = 20;
    l.yellowHigh = 30;
    l.redHigh = 40;
    // A limit value itself belongs to the milder side: 10 is yellow, not red, 20 and 30 are
    // normal, and 40 is yellow; the level steps up only past a limit.
    const std::vector<std::pair<double, Level>> cases = {
        {-1e9, Level::Red},  {9.99, Level::Red},  {10, Level::Yellow}, {19.99, Level::Yellow},
        {20, Level::Normal}, {25, Level::Normal}, {30, Level::Normal}, {30.01, Level::Yellow},
        {40, Level::Yellow}, {40.01, Level::Red}, {1e9, Level::Red},
    };
    for (const auto& [value, level] : cases) EXPECT_EQ(l.levelOf(value), level) << value;

    // With only red_high set there is no low side, and a value above it goes straight to red; with
    // only yellow_low set nothing can turn red.
    ChannelLimits onlyRedHigh;
    onlyRedHigh.redHigh = 0;
    EXPECT_EQ(onlyRedHigh.levelOf(-1e9), Level::Normal);
    EXPECT_EQ(onlyRedHigh.levelOf(0), Level::Normal);
    EXPECT_EQ(onlyRedHigh.levelOf(0.1), Level::Red);
    ChannelLimits onlyYellowLow;
    onlyYellowLow.yellowLow = 0;
    EXPECT_EQ(onlyYellowLow.levelOf(-0.1), Level::Yellow);
    EXPECT_EQ(onlyYellowLow.levelOf(1e9), Level::Normal);
}

TEST(LimitsFile, LinesOfPresentLimits) {
    ChannelLimits l;
    l.yellowLow = 20;
    l.redHigh = 40;
    // Only set limits become lines, in ascending order, each carrying the level of its own limit.
    const auto lines = LimitLinesOf(l);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value, 20);
    EXPECT_EQ(lines[0].level, Level::Yellow);
    EXPECT_EQ(lines[1].value, 40);
    EXPECT_EQ(lines[1].level, Level::Red);
    EXPECT_TRUE(LimitLinesOf(ChannelLimits{}).empty());
}

TEST(LimitsFile, ReadsAFileAndSaysWhenItCannot) {
    testing::TempDir dir;
    const auto path = dir.path() / "limits.ini";
    // The error starts with the full path and the line number inside the file.
    std::ofstream(path) << "[Temperature]\nred_high = x\n";
    EXPECT_EQ(ReadLimitsFile(path).error, path.string() + ":2: red_high \"x\" is not a number");
    EXPECT_EQ(ReadLimitsFile(dir.path() / "none.ini").error,
              (dir.path() / "none.ini").string() + ": cannot be read");
    // A folder or a device is an error naming it and the reason, never an exception.
    EXPECT_EQ(ReadLimitsFile(dir.path()).error,
              dir.path().string() + ": cannot be read: Is a directory");
    EXPECT_EQ(ReadLimitsFile("/dev/null").error, "/dev/null: cannot be read: not a regular file");
}

TEST(LimitsFile, ShippedExampleLimitsNothingAndNamesEveryChannel) {
    // Read in binary so any CR bytes reach the parser unchanged.
    std::ifstream in(ORSEL_SOURCE_DIR "/data/limits.example.ini", std::ios::binary);
    ASSERT_TRUE(in);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const LimitsResult r = ParseLimits(text, "example");
    ASSERT_TRUE(r.ok()) << r.error;
    // Every section in the example is commented out, so it sets no limits.
    EXPECT_TRUE(r.limits.empty());
    // Uncommenting every section line gives a valid file of all channels.
    std::string uncommented;
    int sections = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Only lines starting "# [" lose their first two characters; key lines stay commented, so
        // each channel's section is present but empty.
        if (line.starts_with("# [")) {
            line = line.substr(2);
            ++sections;
        }
        uncommented += line + "\n";
        at = end + 1;
    }
    const LimitsResult all = ParseLimits(uncommented, "example");
    EXPECT_TRUE(all.ok()) << all.error;
    // One commented section per channel is expected.
    EXPECT_EQ(sections, kChannelCount);
    for (const auto& c : all.limits.channels) EXPECT_FALSE(c.any());
}

}  // namespace
}  // namespace orsel
