/*
 * SplitByReader sends paths whose extension is ".csv", in any letter case, to satnogsExports and
 * all others to kissLogs. Each list is sorted by byte order of the path.
 */
#include "sources/file_selection.h"

#include <gtest/gtest.h>

namespace orsel {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(FileSelection, SplitsByExtensionAndSortsEachByName) {
    const ReaderSelection s =
        SplitByReader({"/d/pass.CSV", "/d/b.kss", "/d/A.kss", "/d/log", "/d/x.csv", "/d/c.Kss",
                       "/d/csv", "/d/y.csv.kss", "/d/.csv", "/d/z.csvx"});
    // ".csv" alone is a name with no extension, so it stays a KISS log.
    EXPECT_EQ(s.kissLogs, (Paths{"/d/.csv", "/d/A.kss", "/d/b.kss", "/d/c.Kss", "/d/csv", "/d/log",
                                 "/d/y.csv.kss", "/d/z.csvx"}));
    EXPECT_EQ(s.satnogsExports, (Paths{"/d/pass.CSV", "/d/x.csv"}));
    EXPECT_FALSE(s.empty());
    EXPECT_TRUE(SplitByReader({}).empty());
}

}  // namespace
}  // namespace orsel
