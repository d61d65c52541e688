/*
 * Checks when a relation library may be loaded and what happens to events sent to it. Load takes a
 * file name, an on/off switch and a folder, and must refuse anything but a plain name that
 * resolves to a file inside that folder. Send then passes events on, or does nothing while no
 * library is loaded.
 */
#include "zediv/CTARelationModule.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using qor::zediv::CTARelationModule;

namespace {

const std::string kFolder = ZEDIV_TEST_MODULE_DIR;
const std::string kNotify = "libzediv_relation_notify.so";

TEST(CTARelationModule, OffUnlessTheProgramTurnsItOn) {
  CTARelationModule module;
  EXPECT_FALSE(module.Load(kNotify.c_str(), false, kFolder));
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_EQ(module.GetNotify(), nullptr);
}

TEST(CTARelationModule, LoadsAFileOfTheProgramFolderAndCallsIt) {
  CTARelationModule module;
  ASSERT_TRUE(module.Load(kNotify.c_str(), true, kFolder));
  int nEvents = 0;
  module.Send("ShutDown", nullptr, &nEvents);
  module.Send("CreateUser", nullptr, &nEvents);
  EXPECT_EQ(nEvents, 2);
}

TEST(CTARelationModule, RefusesNamesThatLeaveTheFolder) {
  platform::test::TempDir dir("relation");
  // The link and the dotted path below both lead to the real library, so a refusal comes from the
  // path rules and not from a file that could not be loaded.
  std::filesystem::create_symlink(kFolder + "/" + kNotify, dir / "linked.so");
  const std::string absolute = kFolder + "/" + kNotify;
  const struct {
    std::string name;
    std::string folder;
  } cases[] = {
      {absolute, kFolder},  // a path, however right
      {"../" + std::filesystem::path(kFolder).filename().string() + "/" + kNotify, kFolder},
      {"linked.so", dir.path().string()},  // a link out of the folder
      {"missing.so", kFolder},
      {kNotify, ""},  // no program folder known
      {"..", kFolder},
  };
  for (const auto& c : cases) {
    CTARelationModule module;
    EXPECT_FALSE(module.Load(c.name.c_str(), true, c.folder)) << c.name;
    EXPECT_FALSE(module.IsLoaded()) << c.name;
  }
}

TEST(CTARelationModule, ALibraryWithoutTheCallbackIsLeftOut) {
  CTARelationModule module;
  EXPECT_FALSE(module.Load("libzediv_relation_silent.so", true, kFolder));
  EXPECT_FALSE(module.IsLoaded());
  // Send must do nothing after a failed load, so the counter stays 0.
  int nEvents = 0;
  module.Send("ShutDown", nullptr, &nEvents);
  EXPECT_EQ(nEvents, 0);
}

TEST(CTARelationModule, TheProgramFolderHoldsTheTestProgram) {
  const std::string folder = CTARelationModule::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::exists(folder + "/corezediv_tests"));
}

}  // namespace
