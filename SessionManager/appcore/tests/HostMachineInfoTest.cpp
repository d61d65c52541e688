/*
 * Checks how the machine information text is put together: the host's facts go to a builder
 * function, and the address then replaces each placeholder in the text it returns.
 */
#include "appcore/HostMachineInfo.h"

#include "foundation/PropertyList.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(HostMachineInfoTest, BuilderGetsTheHostsFactsAndTheAddressIsFilledIn) {
  platform::test::TempDir home("machinfo");
  const std::string homePath = home.path().string() + "/";
  MachineInfoRequest seen;
  const MachineInfoBuilder builder = [&](const MachineInfoRequest& request) {
    // Keeps a copy of the request, since the reference is only sure to be valid during the call.
    // The text below holds the placeholder twice to show that both are replaced.
    seen = request;
    return "MAC;" + request.brokerShortName + ";***wwipreplaceflag****;v" + request.version + ";***wwipreplaceflag****";
  };
  // No settings file: no broker short name.
  EXPECT_EQ(BuildHostMachineInfo(homePath, "13800000000", 3, "10.1.2.3", builder),
            "MAC;;10.1.2.3;v" + BundleShortVersion() + ";10.1.2.3");
  EXPECT_EQ(seen.phone, "13800000000");
  EXPECT_EQ(seen.nFlags, 3);
  EXPECT_EQ(seen.deviceID, "");
  EXPECT_EQ(seen.nSession, 0);
  EXPECT_EQ(seen.buildDate.size(), 8u);
  EXPECT_FALSE(BundleShortVersion().empty());

  // The short name is read anew on each call, so a settings file written now shows in the next
  // result.
  std::filesystem::create_directories(home.path() / "user");
  platform::PlistValue::Dict settings;
  settings["QSJC"] = "HTZQ";
  std::error_code error;
  ASSERT_TRUE(platform::PropertyList::writeFile(home.path() / "user/customsetting.plist",
                                                platform::PlistValue(settings), platform::PlistFormat::Xml, error));
  // An empty address still removes the placeholders, leaving two semicolons together.
  EXPECT_EQ(BuildHostMachineInfo(homePath, "", 7, "", builder), "MAC;HTZQ;;v" + BundleShortVersion() + ";");
  EXPECT_EQ(BuildHostMachineInfo(homePath, "", 7, "", nullptr), "");
}

}  // namespace
