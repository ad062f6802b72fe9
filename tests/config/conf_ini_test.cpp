/*
 * Checks ParseConfIni line by line, then the helpers built on its result and ReadConfIni on files.
 * A key matches case-insensitively after leading spaces only. Its value is trimmed and uppercased,
 * except for path and command values. The last line of a key wins, even when that line is invalid.
 * Lines must end in CR LF or a lone CR; text with LF-only line ends yields defaults and sets
 * lfLineEnds. Invalid numbers leave the default and keep the offending text, which ConfIniFaults
 * turns into messages.
 */
#include "config/conf_ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orsel {
namespace {

TEST(ConfIni, TableOfLines) {
    // An empty optional means the key was not read, so the default applies.
    struct Case {
        const char* text;
        std::optional<std::string> imagePath;
        std::optional<std::string> server;
        std::optional<bool> screenshot;
    };
    // What the rows show: the value is split at the first '=' ("a=b"); a '#' is a comment only as
    // the first character; a line with no key or no '=' is skipped; nothing is cut at an inline
    // '#'; yes/no compare case-insensitively and an empty value is false.
    const Case cases[] = {
        {" Image_Path = /data/Shots/ \r\n", "/data/Shots/", {}, {}},
        {"# TCP_SERVER = x\r\n", {}, {}, {}},
        {" # TCP_SERVER = x\r\n", {}, {}, {}},  // key "# TCP_SERVER": no key of ours
        {"SCREENSHOT = yes\r\n", {}, {}, true},
        {"SCREENSHOT = NO\r\n", {}, {}, false},
        {"SCREENSHOT =\r\n", {}, {}, false},
        {"\tSCREENSHOT=YES\r\n", {}, {}, {}},  // a tab is no space: the key does not match
        {"TCP_SERVER = a=b\r\n", {}, "A=B", {}},
        {"= YES\r\n", {}, {}, {}},
        {"TCP_SERVER = x # y\r\n", {}, "X # Y", {}},
        {"IMAGE_PATH=/a/\r\nIMAGE_PATH=/b/\r\n", "/b/", {}, {}},
        {"IMAGE_PATH=/a/\rSCREENSHOT=no", "/a/", {}, false},  // lone CR, no final line end
        {"IMAGE_PATH=/a/\nSCREENSHOT=no\n", {}, {}, {}},      // LF only: defaults
        {"just words\r\n\r\n", {}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Tags every failure below with the input text, since the loop gives no other clue which
        // row failed.
        SCOPED_TRACE(c.text);
        const ConfIni conf = ParseConfIni(c.text);
        EXPECT_EQ(conf.imagePath, c.imagePath);
        EXPECT_EQ(conf.tcpServer, c.server);
        EXPECT_EQ(conf.screenshot, c.screenshot);
    }
}

// serverText shows "[SERVER:PORT]" from the keys read, leaving a side empty when its key is
// missing, and is empty when neither key appears.
TEST(ConfIni, ServerTextShowsWhatWasReadSoFar) {
    EXPECT_EQ(ParseConfIni("TCP_PORT = 8001\r\n").serverText, "[:8001]");
    EXPECT_EQ(ParseConfIni("TCP_SERVER = host\r\n").serverText, "[HOST:]");
    const ConfIni both = ParseConfIni("TCP_PORT = 8001\r\nTCP_SERVER = localhost\r\n");
    EXPECT_EQ(both.serverText, "[LOCALHOST:8001]");
    EXPECT_EQ(both.tcpPort, 8001);
    EXPECT_EQ(both.tcpServer, "LOCALHOST");
    EXPECT_EQ(ParseConfIni("# only a comment\r\n\r\n").serverText, "");
}

// A port must be a whole number from 1 to 65535. Each rejected text leaves tcpPort empty and sets
// badPort, and a later valid line clears badPort again.
TEST(ConfIni, PortThatIsNoNumberKeepsTheDefault) {
    for (const char* port : {"abc", "80x", "-1", "0", "65536", ""}) {
        SCOPED_TRACE(port);
        const ConfIni conf = ParseConfIni(std::string("TCP_PORT = ") + port + "\r\n");
        EXPECT_FALSE(conf.tcpPort);
        EXPECT_TRUE(conf.badPort);
    }
    const ConfIni later = ParseConfIni("TCP_PORT = x\r\nTCP_PORT = 65535\r\n");
    EXPECT_EQ(later.tcpPort, 65535);
    EXPECT_FALSE(later.badPort);
}

// StoreCapacity gives 10,000 unless MAX_RECORDS is digits only with a value from 1 to 10,000,000;
// leading zeros are allowed. Rejected text is kept uppercased in badMaxRecords, even when empty. A
// sign, an exponent, inner spaces and overflow are all refused.
TEST(ConfIni, MaxRecordsFromOneToTenMillion) {
    struct Case {
        const char* text;
        int capacity;
        std::optional<std::string> bad;
    };
    const Case cases[] = {
        {"", 10'000, {}},
        {"MAX_RECORDS = 1000000\r\n", 1'000'000, {}},
        {" max_records=1\r\n", 1, {}},
        {"MAX_RECORDS = 10000000\r\n", 10'000'000, {}},
        {"MAX_RECORDS = 007\r\n", 7, {}},
        {"MAX_RECORDS = 10000001\r\n", 10'000, "10000001"},
        {"MAX_RECORDS = 0\r\n", 10'000, "0"},
        {"MAX_RECORDS = -5\r\n", 10'000, "-5"},
        {"MAX_RECORDS = +5\r\n", 10'000, "+5"},
        {"MAX_RECORDS = 1e6\r\n", 10'000, "1E6"},
        {"MAX_RECORDS = 1 000\r\n", 10'000, "1 000"},
        {"MAX_RECORDS = 99999999999999999999\r\n", 10'000, "99999999999999999999"},
        {"MAX_RECORDS =\r\n", 10'000, ""},
        {"MAX_RECORDS = x\r\nMAX_RECORDS = 500\r\n", 500, {}},  // the last line wins
        {"MAX_RECORDS = 500\r\nMAX_RECORDS = x\r\n", 10'000, "X"},
        {"MAX_RECORDS = 500\n", 10'000, {}},  // LF only: defaults, as for every key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ConfIni conf = ParseConfIni(c.text);
        EXPECT_EQ(StoreCapacity(conf), c.capacity);
        EXPECT_EQ(conf.badMaxRecords, c.bad);
    }
    // lfLineEnds is what tells LF-only defaults apart from a file with no such key.
    EXPECT_TRUE(ParseConfIni("MAX_RECORDS = 500\n").lfLineEnds);
    EXPECT_FALSE(ParseConfIni("MAX_RECORDS = 500\r\n").lfLineEnds);
}

// The limits_file key also matches in lower case. SILENCE_MINUTES must be a whole number; -1 and
// 10081 are out of range. A rejected value leaves 0 and is kept uppercased in badSilenceMinutes.
TEST(ConfIni, LimitsAndAlarmSettings) {
    const ConfIni conf = ParseConfIni(
        "limits_file = Station/Limits.ini\r\nALARM_COMMAND = /usr/local/bin/Page Me\r\n"
        "SILENCE_MINUTES = 15\r\n");
    EXPECT_EQ(conf.limitsFile, "Station/Limits.ini");  // case kept: it is a path
    EXPECT_EQ(conf.alarmCommand, "/usr/local/bin/Page Me");
    EXPECT_EQ(conf.silenceMinutes, 15);
    EXPECT_FALSE(conf.badSilenceMinutes);
    for (const char* bad : {"-1", "10081", "x", "1.5"}) {
        const ConfIni b = ParseConfIni(std::string("SILENCE_MINUTES = ") + bad + "\r\n");
        EXPECT_EQ(b.silenceMinutes, 0) << bad;
        EXPECT_EQ(b.badSilenceMinutes, std::string(bad == std::string("x") ? "X" : bad));
    }

    // A relative LIMITS_FILE resolves against the folder of conf.ini and an absolute one is kept.
    // Without the key, limits.ini beside conf.ini is used and named is false.
    const auto named = LimitsFileOf(conf, "/home/op/.config/orsel/conf.ini");
    EXPECT_EQ(named.path, "/home/op/.config/orsel/Station/Limits.ini");
    EXPECT_TRUE(named.named);
    EXPECT_EQ(LimitsFileOf(ParseConfIni("LIMITS_FILE = /etc/l.ini\r\n"), "/x/conf.ini").path,
              "/etc/l.ini");
    const auto fallback = LimitsFileOf(ConfIni{}, "/x/conf.ini");
    EXPECT_EQ(fallback.path, "/x/limits.ini");
    EXPECT_FALSE(fallback.named);
}

// ARCHIVE_FILE resolves against the data folder passed in, and defaults to archive.sqlite there.
// StationName keeps the SIDS_SOURCE case and falls back to "local" when the value is empty.
TEST(ConfIni, ArchiveFileAndStation) {
    const ConfIni conf =
        ParseConfIni("ARCHIVE_FILE = Season/Archive.sqlite\r\nSIDS_SOURCE = DL0abc\r\n");
    const auto named = ArchiveFileOf(conf, "/data");
    EXPECT_EQ(named.path, "/data/Season/Archive.sqlite");  // the path keeps its case
    EXPECT_TRUE(named.named);
    EXPECT_EQ(ArchiveFileOf(ParseConfIni("ARCHIVE_FILE = /srv/a.sqlite\r\n"), "/data").path,
              "/srv/a.sqlite");
    const auto fallback = ArchiveFileOf(ConfIni{}, "/data");
    EXPECT_EQ(fallback.path, "/data/archive.sqlite");
    EXPECT_FALSE(fallback.named);
    EXPECT_EQ(StationName(conf), "DL0abc");
    EXPECT_EQ(StationName(ParseConfIni("SIDS_SOURCE =\r\n")), "local");
}

// PASS_GAP accepts whole seconds from 0 to 316224000. Anything else, including a later invalid
// line after a valid one, leaves the gap unset.
TEST(ConfIni, PassGapInWholeSeconds) {
    const struct {
        const char* text;
        std::optional<int> gap;
    } cases[] = {
        {"", {}},
        {"PASS_GAP = 900\r\n", 900},
        {"pass_gap=0\r\n", 0},
        {"PASS_GAP = 316224000\r\n", 316'224'000},
        {"PASS_GAP = 316224001\r\n", {}},
        {"PASS_GAP = -1\r\n", {}},
        {"PASS_GAP = 1.5\r\n", {}},
        {"PASS_GAP = 60\r\nPASS_GAP = x\r\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseConfIni(c.text).passGapSeconds, c.gap) << c.text;
}

// Fault messages come out in a fixed order, TCP_PORT before PASS_GAP, although the lines appear
// the other way round. A later valid line clears a fault. LF-only text gives one line-end message
// instead of per-key faults.
TEST(ConfIni, FaultsAreSaidInOnePlaceForTheWindowAndTheCommandLine) {
    EXPECT_TRUE(ConfIniFaults(ParseConfIni("TCP_PORT = 8100\r\nPASS_GAP = 60\r\n")).empty());
    EXPECT_EQ(ConfIniFaults(ParseConfIni("PASS_GAP = -5\r\nTCP_PORT = X\r\n")),
              (std::vector<std::string>{
                  "TCP_PORT X is not a port number",
                  "PASS_GAP -5 is not a number of seconds from 0 to 316224000; passes keep the "
                  "default gap"}));
    EXPECT_EQ(ConfIniFaults(ParseConfIni("PASS_GAP = x\r\nPASS_GAP = 5\r\n")).size(), 0u);
    EXPECT_EQ(ConfIniFaults(ParseConfIni("PASS_GAP = 5\nTCP_PORT = X\n")),
              (std::vector<std::string>{
                  "not read, its lines end in LF alone (save it with CR LF line ends)"}));
    // A conf.ini that cannot be read (a folder, an I/O error) is a fault the command line says.
    const auto unread = ConfIniFaults(ReadConfIni("/proc/self/mem"));
    ASSERT_EQ(unread.size(), 1u);
    // rfind with position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(unread[0].rfind("not read: ", 0), 0u) << unread[0];
}

// A missing file gives defaults. The temporary file uses CR LF, and its value comes back
// uppercased.
TEST(ConfIni, MissingFileGivesDefaults) {
    const ConfIni conf = ReadConfIni("/nonexistent/folder/conf.ini");
    EXPECT_FALSE(conf.imagePath || conf.tcpServer || conf.tcpPort || conf.screenshot);
    const auto path = std::filesystem::temp_directory_path() / "orsel_conf_ini_test.ini";
    std::ofstream(path, std::ios::binary) << "TCP_SERVER = sat.example\r\n";
    EXPECT_EQ(ReadConfIni(path).tcpServer, "SAT.EXAMPLE");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace orsel
