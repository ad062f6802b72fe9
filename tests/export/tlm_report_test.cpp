#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/channel_catalogue.h"
#include "export/tlm_report.h"

namespace orsel {
namespace {

// The catalogue's captions and units with the given value text for every channel.
ReportTexts Texts(const std::string& value) {
    ReportTexts texts;
    for (std::size_t j = 0; j < texts.size(); ++j) {
        texts[j] = {std::string(kChannels[j].caption), value, std::string(kChannels[j].unit)};
    }
    return texts;
}

std::vector<std::string> Lines(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(report.substr(start, end - start));
    }
    EXPECT_EQ(start, report.size()) << "every line ends in CR LF";
    return lines;
}

TEST(TlmReport, LayoutIsByteExact) {
    auto texts = Texts("1234.00");
    texts[0].value = "-12.80";
    const auto lines = Lines(BuildTlmReport(texts));
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], kTlmTitle);
    EXPECT_EQ(lines[0].size(), 55u);
    EXPECT_EQ(lines[1], std::string(55, '='));
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Temperature         -12.80  C    |  Current EPS -> OBC  1234.00 mA  ");
    const std::size_t lengths[] = {68, 68, 68, 68, 69, 70, 69, 68, 68, 68, 68, 68};
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(lines[3 + k].size(), lengths[k]) << "line " << 4 + k;
        EXPECT_EQ(lines[3 + k].back(), ' ');
    }
    EXPECT_EQ(lines[8], "Solar Volt behind Ant1234.00 mV   |  Solar Curr Right Side1234.00 mA  ");
    // Units in ISO-8859-1: µ is 0xB5, ° is 0xB0.
    EXPECT_EQ(lines[11],
              "Magn Y Axis         1234.00 \xB5T   |  Magn Z Axis         1234.00 \xB5T  ");
    EXPECT_EQ(lines[14],
              "Gyro Y Axis         1234.00 \xB0/s  |  Gyro Z Axis         1234.00 \xB0/s ");
}

TEST(TlmReport, EmptyAndLongValues) {
    auto texts = Texts("");
    texts[3].value = "123456789";  // nine characters: written whole, the rest moves right
    texts[4].value = "12,50";      // whatever the box shows, a comma included
    const auto lines = Lines(BuildTlmReport(texts));
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[3], "Temperature                 C    |  Current EPS -> OBC          mA  ");
    EXPECT_EQ(lines[4], "OBC Bus Voltage             mV   |  EPS Current         123456789mA  ");
    EXPECT_EQ(lines[5].substr(20, 12), "12,50   mV  ");
}

TEST(TlmReport, TextsOutsideLatin1) {
    EXPECT_EQ(ToLatin1("\xC2\xB5T \xC2\xB0/s \xC3\xA9"), "\xB5T \xB0/s \xE9");
    EXPECT_EQ(ToLatin1("\xE2\x82\xAC"), "?");  // the euro sign has no byte of its own
    EXPECT_EQ(ToLatin1("a\xFF"
                       "b\xC3"),
              "a?b?");                               // broken UTF-8
    EXPECT_EQ(ToLatin1("\xF0\x9F\x9B\xB0!"), "?!");  // a satellite
    auto texts = Texts("5");
    texts[1].value =
        "\xE2\x82\xAC"
        "5";
    // The replaced character still counts as one column.
    EXPECT_EQ(Lines(BuildTlmReport(texts))[3].size(), 68u);
}

}  // namespace
}  // namespace orsel
