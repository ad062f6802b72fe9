/*
 * Tests how output paths follow the last opened file. CsvOutputPath and TlmOutputPath swap in .csv
 * or .tlm, and append "_decoded" when the result would name the input itself. An empty last path
 * is set to the default name. ScreenshotPath joins a folder prefix to the input's stem plus .bmp,
 * and PngPathOf turns .bmp into .png. FileNameOf and ReplaceExtension are checked as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "export/output_names.h"

namespace orsel {
namespace {

struct NameCase {
    std::string lastOpened;
    std::string csv;
    std::string tlm;
};

TEST(OutputNames, CsvAndTlmFollowTheLastOpenedFile) {
    // Only the last dot in the file name starts an extension; dots in folder names do not count,
    // and a name without one just gets the new extension.
    const NameCase cases[] = {
        {"logs/pass1.kss", "logs/pass1.csv", "logs/pass1.tlm"},
        {"logs/pass.old.kss", "logs/pass.old.csv", "logs/pass.old.tlm"},
        {"my.data/pass1.kss", "my.data/pass1.csv", "my.data/pass1.tlm"},
        {"logs/pass1", "logs/pass1.csv", "logs/pass1.tlm"},
        {"/home/op/sat data/2022-02-04_orsel.kss", "/home/op/sat data/2022-02-04_orsel.csv",
         "/home/op/sat data/2022-02-04_orsel.tlm"},
        // The export of an opened CSV file never replaces it.
        {"/sat/pass1.csv", "/sat/pass1_decoded.csv", "/sat/pass1.tlm"},
        {"/sat/report.tlm", "/sat/report.csv", "/sat/report_decoded.tlm"},
    };
    for (const auto& c : cases) {
        // Copied because the functions take the path by reference and may set it; a path that is
        // already set must come back unchanged.
        std::string last = c.lastOpened;
        EXPECT_EQ(CsvOutputPath(last), c.csv) << c.lastOpened;
        EXPECT_EQ(TlmOutputPath(last), c.tlm) << c.lastOpened;
        EXPECT_EQ(last, c.lastOpened) << "a set path stays";
    }
}

TEST(OutputNames, NothingOpenedSetsTheDefaultName) {
    std::string last;
    EXPECT_EQ(CsvOutputPath(last), "orsel.csv");
    EXPECT_EQ(last, "orsel.csv");
    // The default name is the export's own file: it is written again, and the report and the
    // screenshot take their names from it.
    EXPECT_EQ(CsvOutputPath(last), "orsel.csv");
    EXPECT_EQ(TlmOutputPath(last), "orsel.tlm");
    // The default name gives "orsel.bmp", while an empty last path gives "orsel_screenshot.bmp",
    // per the next test.
    EXPECT_EQ(ScreenshotPath("/shots/", last), "/shots/orsel.bmp");

    std::string fresh;
    // Starting with the report sets "orsel.tlm", and the CSV name then follows from it.
    EXPECT_EQ(TlmOutputPath(fresh), "orsel.tlm");
    EXPECT_EQ(fresh, "orsel.tlm");
    EXPECT_EQ(TlmOutputPath(fresh), "orsel.tlm");
    EXPECT_EQ(CsvOutputPath(fresh), "orsel.csv");
}

TEST(OutputNames, AnotherSpellingOfTheInputIsStillTheInput) {
    // Real files and a symlink are made so that path spellings resolve on disk.
    const auto dir = std::filesystem::temp_directory_path() / "orsel_names_test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pass1.csv") << "x";
    std::filesystem::create_symlink(dir / "pass1.csv", dir / "link.csv");
    std::string last = (dir / "link.csv").string();
    // link.csv itself is the input: its own name is taken.
    EXPECT_EQ(CsvOutputPath(last), (dir / "link_decoded.csv").string());
    // The "." spelling still names the input, so the suffix is added, and the "." stays in the
    // result.
    last = (dir / "." / "pass1.csv").string();
    EXPECT_EQ(CsvOutputPath(last), (dir / "." / "pass1_decoded.csv").string());
    std::filesystem::remove_all(dir);
}

TEST(OutputNames, ScreenshotPaths) {
    struct Case {
        std::string folder, lastOpened, bitmap;
    };
    const Case cases[] = {
        {"/shots/", "", "/shots/orsel_screenshot.bmp"},
        {"/opt/decoder/", "/opt/decoder/2022-02-04_orsel.kss", "/opt/decoder/2022-02-04_orsel.bmp"},
        {"/shots/", "/sat/pass1.csv", "/shots/pass1.bmp"},
        {"/shots/", "orsel.csv", "/shots/orsel.bmp"},
        {"/shots/", "/sat/frames", "/shots/frames.bmp"},
        {"/my.shots/", "/sat/pass.old.kss", "/my.shots/pass.old.bmp"},
        // The folder is a prefix: without a final "/" the name is glued to it.
        {"/data/SHOTS", "/sat/pass1.kss", "/data/SHOTSpass1.bmp"},
        {"/home/op/my shots/", "/sat/pass 1.kss", "/home/op/my shots/pass 1.bmp"},
        // A bitmap that was opened is not written over.
        {"/sat/", "/sat/frames.bmp", "/sat/frames_decoded.bmp"},
    };
    // Per the table, the folder is used as given and the last opened file's stem is kept, dots
    // included.
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenshotPath(c.folder, c.lastOpened), c.bitmap) << c.lastOpened;
    }
    // Only the final ".bmp" changes; dots in the folder name stay.
    EXPECT_EQ(PngPathOf("/shots/orsel_screenshot.bmp"), "/shots/orsel_screenshot.png");
    EXPECT_EQ(PngPathOf("/my.shots/pass.old.bmp"), "/my.shots/pass.old.png");
}

TEST(OutputNames, FileNameAndExtension) {
    EXPECT_EQ(FileNameOf("a/b/c.kss"), "c.kss");
    EXPECT_EQ(FileNameOf("c.kss"), "c.kss");
    // A path ending in '/' has an empty file name.
    EXPECT_EQ(FileNameOf("a/"), "");
    EXPECT_EQ(ReplaceExtension("a.b/c", "csv"), "a.b/c.csv");
    // ".hidden" counts as all extension, so the stem is empty and the result is "a/.csv".
    EXPECT_EQ(ReplaceExtension("a/.hidden", "csv"), "a/.csv");
    EXPECT_EQ(ReplaceExtension("c.", "csv"), "c.csv");
}

}  // namespace
}  // namespace orsel
