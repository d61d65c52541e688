#include "foundation/ResourceLocator.h"

#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform;
using platform::test::TempHome;

TEST(ResourceLocator, FindsByNameAndTypeUnderOverride) {
    TempHome home;
    auto root = home.path() / "res";
    std::filesystem::create_directories(root / "images");
    std::ofstream(root / "eTrade.xml") << "<x/>";
    std::ofstream(root / "images" / "sortDown.png") << "png";
    std::ofstream(home.path() / "secret.txt") << "outside";

    ResourceLocator::setRoot(root);
    EXPECT_EQ(ResourceLocator::path("eTrade", "xml"), root / "eTrade.xml");
    EXPECT_EQ(ResourceLocator::path("eTrade.xml"), root / "eTrade.xml");
    EXPECT_EQ(ResourceLocator::path("sortDown", "png"), root / "images" / "sortDown.png");
    EXPECT_FALSE(ResourceLocator::path("missing", "xml"));
    for (const char* bad : {"../secret", "images/../../secret", "/etc/passwd", "..", "."})
        EXPECT_FALSE(ResourceLocator::path(bad, std::string(bad) == "../secret" ? "txt" : "")) << bad;

    ResourceLocator::setRoot({});
    // NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread sets the variable and takes it away
    ::setenv("ETRADE_RESOURCES", root.c_str(), 1);
    EXPECT_EQ(ResourceLocator::root(), root);
    ::unsetenv("ETRADE_RESOURCES");
    // NOLINTEND(concurrency-mt-unsafe)
    EXPECT_EQ(ResourceLocator::root(), std::filesystem::path(ETRADE_SOURCE_DIR) / "resources");
}
