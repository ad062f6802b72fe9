#include <gtest/gtest.h>

#include "config/app_paths.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

TEST(AppPaths, WritableProgramFolderKeepsEverything) {
    testing::TempDir dir;
    const AppPaths paths = ResolveAppPaths(dir.path(), {"/home/op", "", ""});
    EXPECT_TRUE(paths.portable);
    EXPECT_EQ(paths.confFile, dir.path() / "conf.ini");
    EXPECT_EQ(paths.dataFolder, dir.path());
}

TEST(AppPaths, SystemProgramFolderUsesXdgFoldersEvenWhenWritable) {
    // Tests run as root, who can write /usr/bin: an installed copy must still not log there.
    const AppPaths paths = ResolveAppPaths("/usr/bin", {"/home/op", "", ""});
    EXPECT_FALSE(paths.portable);
    EXPECT_EQ(paths.confFile, "/home/op/.config/orsel/conf.ini");
    EXPECT_EQ(paths.dataFolder, "/home/op/.local/share/orsel");

    const AppPaths xdg = ResolveAppPaths("/usr/bin", {"/home/op", "/etc/xdg-op", "relative/data"});
    EXPECT_EQ(xdg.confFile, "/etc/xdg-op/orsel/conf.ini");
    EXPECT_EQ(xdg.dataFolder, "/home/op/.local/share/orsel");  // relative values are ignored
}

}  // namespace
}  // namespace orsel
