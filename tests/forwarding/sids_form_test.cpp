// The body of one post and the texts it is made of.
#include <gtest/gtest.h>

#include "forwarding/sids_form.h"

namespace orsel {
namespace {

// One station position and the texts SidsFormBody is expected to write for it: the magnitude with
// no trailing zeros, followed by N or S for latitude and E or W for longitude.
struct FormCase {
    double latitude;
    double longitude;
    const char* latitudeText;
    const char* longitudeText;
};

class FormBodyTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormBodyTest, FieldsInOrderWithHemisphereLetters) {
    const FormCase c = GetParam();
    const SidsStation station{"https://db.example.org/api/telemetry/", 51074, "DL1abc/p",
                              c.latitude, c.longitude};
    // 2024-03-10 09:53:03.045 UTC
    const SharedFrame frame{1710064383045, {0x00, 0x4F, 0xC0, 0xDB, 0xff, 0x0a}};
    // The body keeps this field order. The slash in the source becomes %2F and each colon in the
    // timestamp becomes %3A. The payload is written as two uppercase hex digits per byte, so 0xff
    // gives FF and 0x0a gives 0A.
    EXPECT_EQ(SidsFormBody(station, frame, "0.3"),
              std::string("noradID=51074&source=DL1abc%2Fp&timestamp=2024-03-10T09%3A53%3A03.045Z"
                          "&frame=004FC0DBFF0A&locator=longLat&longitude=") +
                  c.longitudeText + "&latitude=" + c.latitudeText + "&version=0.3");
}

// A negative value takes S or W and loses its sign. 180 takes E. A zero of either sign gives N or
// E, so the sign bit of -0.0 does not choose W.
INSTANTIATE_TEST_SUITE_P(Coordinates, FormBodyTest,
                         ::testing::Values(FormCase{48.2, 16.4, "48.2N", "16.4E"},
                                           FormCase{-33.8688, -151.2093, "33.8688S", "151.2093W"},
                                           FormCase{48.2, -16.4, "48.2N", "16.4W"},
                                           FormCase{-0.5, 180, "0.5S", "180E"},
                                           FormCase{0, -0.0, "0N", "0E"}));

TEST(SidsTimestampTest, MillisecondsAndDateEdges) {
    // The millisecond part is always three digits: 0 gives .000 and 7 gives .007.
    EXPECT_EQ(SidsTimestamp(0), "1970-01-01T00:00:00.000Z");
    // This value and the next are one day and 8 ms apart, yet their dates are two days apart, so
    // the conversion must count the leap day.
    EXPECT_EQ(SidsTimestamp(951782399999), "2000-02-28T23:59:59.999Z");
    EXPECT_EQ(SidsTimestamp(951868800007), "2000-03-01T00:00:00.007Z");
}

// The text is read as UTC and turned into milliseconds since 1970, and the payload is copied into
// the returned frame.
TEST(MakeSharedFrameTest, AFrameIsSharedAtTheInstantOfItsReceptionTime) {
    const std::uint8_t payload[] = {1, 2, 3};
    const auto shared =
        MakeSharedFrame(payload, ReceptionTime::fromText("2024-03-10 09:53:03.045 UTC"));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->rxMillis, 1710064383045);
    EXPECT_EQ(shared->payload, std::vector<std::uint8_t>({1, 2, 3}));
    // Frames before a log's first timestamp record, or stamped with no readable time.
    for (const char* text : {"", "2023-02-29 00:00:00", "2024-03-10T09:53:03"})
        EXPECT_FALSE(MakeSharedFrame(payload, ReceptionTime::fromText(text))) << text;
}

// An empty result means no fault. The bounds 90 and -180 are accepted, so both ranges are
// inclusive, while 90.5 and -180.01 are refused.
TEST(StationProblemTest, NamesTheFirstFault) {
    const SidsStation good{"http://127.0.0.1:8080/x", 1, "N0CALL", 90, -180};
    EXPECT_EQ(StationProblem(good), "");
    EXPECT_EQ(UrlHost(good.url), "127.0.0.1");
    // UrlHost keeps the letter case of the host.
    EXPECT_EQ(UrlHost("https://Db.Example.org/api"), "Db.Example.org");
    // A scheme other than http or https, no scheme at all, and an empty URL are each refused.
    for (const char* url : {"ftp://example.org/", "file:///etc/passwd", "example.org", ""}) {
        SidsStation s = good;
        s.url = url;
        EXPECT_NE(StationProblem(s), "") << url;
    }
    SidsStation s = good;
    s.latitude = 90.5;
    EXPECT_NE(StationProblem(s).find("latitude"), std::string::npos);
    s = good;
    s.longitude = -180.01;
    EXPECT_NE(StationProblem(s).find("longitude"), std::string::npos);
    s = good;
    s.source.clear();
    EXPECT_NE(StationProblem(s).find("callsign"), std::string::npos);
    s = good;
    s.noradId = 0;
    EXPECT_NE(StationProblem(s).find("NORAD"), std::string::npos);
}

}  // namespace
}  // namespace orsel

namespace orsel {
namespace {

// Key names match without regard to case while values keep theirs, and spaces around '=' and CRLF
// line ends are ignored.
TEST(StationFromConfTest, AllFiveKeysWithCaseKeptOrNamedFault) {
    std::string error;
    const std::string keys =
        "SIDS_URL = https://Db.Example.org/Api/\r\nsids_norad_id=51074\r\n"
        "SIDS_SOURCE = DL1abc\r\nSIDS_LATITUDE = 48.2\r\n";
    EXPECT_FALSE(StationFromConf(ParseConfIni("TCP_PORT = 8100\r\n"), error));
    // With no SIDS key the result is empty and so is the error, which tells a station not asked
    // for apart from a faulty one.
    EXPECT_EQ(error, "");  // sharing not asked for

    const auto station = StationFromConf(ParseConfIni(keys + "SIDS_LONGITUDE = -16.4\r\n"), error);
    ASSERT_TRUE(station) << error;
    EXPECT_EQ(station->url, "https://Db.Example.org/Api/");
    EXPECT_EQ(station->source, "DL1abc");
    EXPECT_EQ(station->noradId, 51074u);
    EXPECT_EQ(station->longitude, -16.4);

    // With one of the five keys missing, the error names that key.
    EXPECT_FALSE(StationFromConf(ParseConfIni(keys), error));
    EXPECT_EQ(error, "conf.ini lacks SIDS_LONGITUDE");
    // A comma as decimal sign is not a number; the error quotes the value and states the accepted
    // range.
    EXPECT_FALSE(StationFromConf(ParseConfIni(keys + "SIDS_LONGITUDE = 16,4\r\n"), error));
    EXPECT_EQ(error, "conf.ini: SIDS_LONGITUDE: \"16,4\" is not a number from -180 to 180");
}

}  // namespace
}  // namespace orsel
