/*
 * Tests the file writers WriteCsvExport and WriteTlmReport in a fresh temporary folder per test.
 * The written bytes must equal CsvHeader, CsvRecord and BuildTlmReport output. An existing report
 * is replaced, leaving no other file. Unwritable targets give a non-ok FileResult with an error
 * text and create nothing. The fixture makes and removes the folder; Read and Files inspect what
 * was left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/channel_catalogue.h"
#include "export/file_exports.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;

class FileExports : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name includes the test name, so tests do not share files, and it contains
        // spaces. remove_all first clears leftovers from an earlier run.
        m_dir = fs::temp_directory_path() /
                ("orsel export test " +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // Read in binary, so CRLF line ends compare byte for byte.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path m_dir;
};

// Channel 23 holds -32768 to check the last column's extreme. rxTime is set so tests can check
// whether it is written.
TelemetryRecord Record(double temperature, const std::string& obcTime) {
    TelemetryRecord record;
    record.values[0] = temperature;
    record.values[1] = 120;
    record.values[2] = 3300;
    record.values[23] = -32768;
    record.obcTime = obcTime;
    record.rxTime = "2022-02-04 13:05:10.000 UTC";
    return record;
}

// Each channel's caption and unit come from kChannels, with "1.00" as the middle text.
ReportTexts CatalogueTexts() {
    ReportTexts texts;
    for (std::size_t j = 0; j < texts.size(); ++j) {
        texts[j] = {std::string(kChannels[j].caption), "1.00", std::string(kChannels[j].unit)};
    }
    return texts;
}

TEST_F(FileExports, CsvWithDecimalComma) {
    const std::vector<TelemetryRecord> records{Record(2.3, "2022/02/04 13:05:09"),
                                               Record(-12.8, "2022/02/04 13:05:19")};
    const fs::path path = m_dir / "pass 1.csv";
    // Only the decimal separator is set; the other options keep their defaults, which leave out
    // the reception time, as the last check expects.
    ASSERT_TRUE(WriteCsvExport(path, records, {.decimalSeparator = ','}).ok());
    const std::string text = Read(path);
    EXPECT_EQ(text.rfind("obc_time;Temperature;Current EPS -> OBC;OBC Bus Voltage;", 0), 0u);
    EXPECT_NE(text.find("\r\n2022/02/04 13:05:09;2,30;120,00;3300,00;0,00;"), std::string::npos);
    EXPECT_NE(text.find("\r\n2022/02/04 13:05:19;-12,80;"), std::string::npos);
    EXPECT_NE(text.find(";-32768,00;\r\n"), std::string::npos);
    EXPECT_EQ(text.find("UTC"), std::string::npos) << "the reception time is not written";
}

TEST_F(FileExports, EmptyStoreGivesTheHeaderAlone) {
    const fs::path path = m_dir / "orsel.csv";
    ASSERT_TRUE(WriteCsvExport(path, {}, {}).ok());
    EXPECT_EQ(Read(path), CsvHeader());
}

TEST_F(FileExports, ManyRecordsAreWrittenWhole) {
    const std::vector<TelemetryRecord> records(10000, Record(1.0, "2022/02/04 13:05:09"));
    const fs::path path = m_dir / "big.csv";
    ASSERT_TRUE(WriteCsvExport(path, records, {}).ok());
    std::string expected = CsvHeader();
    for (const auto& record : records) expected += CsvRecord(record);
    // The file must equal the header plus every CsvRecord in order, with no line lost or repeated.
    EXPECT_EQ(Read(path), expected);
}

TEST_F(FileExports, TlmReportReplacesAnOldOne) {
    const fs::path path = m_dir / "pass 1.tlm";
    // The old file is longer than the report, so a partial overwrite would leave trailing 'x'
    // bytes.
    std::ofstream(path) << std::string(5000, 'x');
    ASSERT_TRUE(WriteTlmReport(path, CatalogueTexts()).ok());
    EXPECT_EQ(Read(path), BuildTlmReport(CatalogueTexts()));
    EXPECT_EQ(Files(), std::vector<std::string>{"pass 1.tlm"}) << "no temporary file is left";
}

TEST_F(FileExports, UnwritableTargetsFailWithAReason) {
    std::ofstream(m_dir / "plain file") << "x";
    // A folder that does not exist, a parent that is a plain file, and a target that is itself a
    // folder.
    const fs::path targets[] = {m_dir / "missing folder" / "pass1.csv",
                                m_dir / "plain file" / "pass1.csv", m_dir};
    for (const fs::path& target : targets) {
        const FileResult csv = WriteCsvExport(target, {}, {});
        EXPECT_FALSE(csv.ok()) << target;
        EXPECT_FALSE(csv.error.empty());
        EXPECT_FALSE(WriteTlmReport(target, CatalogueTexts()).ok()) << target;
    }
    // Only "plain file" remains.
    EXPECT_EQ(Files().size(), 1u) << "nothing was created";
}

}  // namespace
}  // namespace orsel
