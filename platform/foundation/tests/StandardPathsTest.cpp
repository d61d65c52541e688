#include "foundation/StandardPaths.h"

#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform;
using platform::test::TempHome;

TEST(StandardPaths, DefaultsUnderHome) {
    TempHome home;
    EXPECT_EQ(StandardPaths::applicationSupport(), home.path() / ".local/share");
    EXPECT_EQ(StandardPaths::caches(), home.path() / ".cache");
    EXPECT_EQ(StandardPaths::configuration(), home.path() / ".config");
    // Without user folders the documents go to the data folder, not to a ~/Documents that
    // nothing else on the desktop made.
    EXPECT_EQ(StandardPaths::documents(), home.path() / ".local/share");
}

// NOLINTBEGIN(concurrency-mt-unsafe): each test's one thread changes the variables; TempHome puts them back
TEST(StandardPaths, XdgVariablesOverride) {
    TempHome home;
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home.path() / "docs").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "cfg").c_str(), 1);
    EXPECT_EQ(StandardPaths::configuration(), home.path() / "cfg");
    EXPECT_EQ(StandardPaths::applicationSupport(), home.path() / "data");
    EXPECT_EQ(StandardPaths::caches(), home.path() / "cache");
    EXPECT_EQ(StandardPaths::documents(), home.path() / "docs");

    // Relative values are not valid XDG settings and are ignored.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("XDG_CACHE_HOME", "", 1);
    EXPECT_EQ(StandardPaths::applicationSupport(), home.path() / ".local/share");
    EXPECT_EQ(StandardPaths::caches(), home.path() / ".cache");
}

TEST(StandardPaths, DocumentsFromUserDirsFile) {
    TempHome home;
    auto config = home.path() / "cfg";
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
        std::ofstream f(config / "user-dirs.dirs");
        f << "# written by xdg-user-dirs-update\n"
          << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
          << "XDG_DOCUMENTS_DIR=\"$HOME/\xe6\x96\x87\xe6\xa1\xa3\"\n";
    }
    EXPECT_EQ(StandardPaths::documents(), home.path() / "\xe6\x96\x87\xe6\xa1\xa3");
    {
        std::ofstream f(config / "user-dirs.dirs");
        f << "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n";
    }
    EXPECT_EQ(StandardPaths::documents(), std::filesystem::path("/srv/shared docs"));
}
// NOLINTEND(concurrency-mt-unsafe)
