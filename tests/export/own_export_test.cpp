/*
 * Checks how the program tells its own exports apart from other files, so that it replaces a file
 * without asking only when the program wrote it. BeginsLikeOwnExport judges the opening text of a
 * file against one export kind, the CSV header or the report title line. ReplacingNeedsConsent
 * applies that judgement to a real path on disk, including symbolic links, directories and empty
 * files. The fixture gives each test its own temporary folder, built from the test's name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "export/csv_writer.h"
#include "export/file_exports.h"
#include "export/own_export.h"
#include "export/tlm_report.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;

// A line in a foreign layout of timestamp, pipe, hex bytes, pipe and CR LF, so it never matches
// the program's CSV header.
const std::string kSatnogsLine =
    "2022-02-04 13:05:09|8A00AABBCCDDEEFF00112233445566778899AABBCCDDEEFF0011223344556677|\r\n";

TEST(OwnExport, RecognisesOnlyTheWholeHeaderOrTitleLine) {
    const std::string csv = CsvHeader() + "2022/02/04 13:05:09;2.30;";
    const std::string csvRx = CsvHeader({.withRxTime = true});
    // A report begins with the title, then CR LF, then 55 '=' characters; the title alone is not
    // enough (see the TlmReport cases below).
    const std::string title = std::string(kTlmTitle) + "\r\n" + std::string(55, '=');
    struct Case {
        std::string head;
        ExportKind kind;
        bool ours;
    };
    // Each header variant (plain, with a receive time, with a decimal comma) counts as ours. A
    // truncated header, another program's columns, empty text or the other kind's opening does
    // not.
    const Case cases[] = {
        {csv, ExportKind::Csv, true},
        {csvRx, ExportKind::Csv, true},
        {CsvHeader({.decimalSeparator = ','}), ExportKind::Csv, true},
        {kSatnogsLine, ExportKind::Csv, false},
        {"obc_time;Temperature;\r\n", ExportKind::Csv, false},  // someone else's columns
        {CsvHeader().substr(0, 40), ExportKind::Csv, false},    // cut short
        {"", ExportKind::Csv, false},
        {title, ExportKind::Csv, false},  // a report is not a CSV export
        {title, ExportKind::TlmReport, true},
        {std::string(kTlmTitle), ExportKind::TlmReport, false},
        {csv, ExportKind::TlmReport, false},
        {"notes\r\n", ExportKind::TlmReport, false},
    };
    for (const Case& c : cases) {
        // Only the first 60 characters are printed on failure, which keeps long headers readable.
        EXPECT_EQ(BeginsLikeOwnExport(c.head, c.kind), c.ours) << c.head.substr(0, 60);
    }
}

class OwnExportFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is named after the current test, so tests never share files.
        m_dir = fs::temp_directory_path() /
                ("orsel_own_export_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removed first so leftovers from an earlier aborted run cannot change what the test sees.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path file(const std::string& name, const std::string& content) {
        // Binary mode writes the content byte for byte, with no newline translation.
        std::ofstream(m_dir / name, std::ios::binary) << content;
        return m_dir / name;
    }
    fs::path m_dir;
};

TEST_F(OwnExportFiles, AsksOnlyBeforeReplacingWhatThisProgramDidNotWrite) {
    const TelemetryRecord record{};
    ASSERT_TRUE(WriteCsvExport(m_dir / "ours.csv", std::span(&record, 1), {}).ok());
    ASSERT_TRUE(WriteTlmReport(m_dir / "ours.tlm", ReportTexts{}).ok());
    // A link to our own CSV, a link whose target does not exist, and a directory named like a CSV.
    fs::create_symlink(m_dir / "ours.csv", m_dir / "link.csv");
    fs::create_symlink(m_dir / "gone.csv", m_dir / "dangling.csv");
    fs::create_directory(m_dir / "folder.csv");

    // No consent is needed for a missing file, for our own file of the same kind, or for a link
    // that resolves to one.
    EXPECT_FALSE(ReplacingNeedsConsent(m_dir / "missing.csv", ExportKind::Csv));
    EXPECT_FALSE(ReplacingNeedsConsent(m_dir / "ours.csv", ExportKind::Csv));
    EXPECT_FALSE(ReplacingNeedsConsent(m_dir / "link.csv", ExportKind::Csv));
    EXPECT_FALSE(ReplacingNeedsConsent(m_dir / "ours.tlm", ExportKind::TlmReport));

    EXPECT_TRUE(ReplacingNeedsConsent(file("D.csv", kSatnogsLine), ExportKind::Csv));
    EXPECT_TRUE(ReplacingNeedsConsent(file("empty.csv", ""), ExportKind::Csv));
    // Our own report still needs consent when it would be replaced by a CSV, because the check
    // depends on the kind.
    EXPECT_TRUE(ReplacingNeedsConsent(m_dir / "ours.tlm", ExportKind::Csv));
    EXPECT_TRUE(ReplacingNeedsConsent(file("notes.tlm", "my notes\n"), ExportKind::TlmReport));
    // A dangling link, a directory, an empty file and foreign content all count as not ours.
    EXPECT_TRUE(ReplacingNeedsConsent(m_dir / "dangling.csv", ExportKind::Csv));
    EXPECT_TRUE(ReplacingNeedsConsent(m_dir / "folder.csv", ExportKind::Csv));
}

}  // namespace
}  // namespace orsel
