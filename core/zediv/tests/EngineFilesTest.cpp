/*
 * Checks the files an engine keeps in its home folder: the install.id pair and one key file per
 * configured cluster. Tests compare file text and permission bits after each call, using a
 * temporary folder of their own. The identifier tests mostly call the loader directly, while the
 * key tests drive a created but never started engine through its ClusterPKIKey option.
 */
#include "testsupport/TempDir.h"
#include "zediv/CDUZodava.h"
#include "zediv/InstallationIds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using qor::zediv::CDUZodava;
using qor::zediv::InstallationIds;

// Does not follow a symbolic link. The struct starts zeroed, so a missing file gives mode 0 and
// fails a check for 0600.
unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// A missing file reads as an empty string, just like an empty one, so tests check for non-empty
// text before trusting that two reads match.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(InstallationIds, MadeOnceWithMode0600AndKept) {
  platform::test::TempDir dir("install-id");
  const InstallationIds first = InstallationIds::LoadOrCreate(dir.path().string());
  EXPECT_EQ(first.first.size(), 32u);
  EXPECT_NE(first.first, first.second);
  EXPECT_EQ(ModeOf(dir / "install.id"), 0600u);
  const InstallationIds again = InstallationIds::LoadOrCreate(dir.path().string());
  EXPECT_EQ(again.first, first.first);
  EXPECT_EQ(again.second, first.second);
  EXPECT_NE(InstallationIds::LoadOrCreate((dir / "missing").string()).first, first.first);  // folder gone: run-only ids
}

TEST(InstallationIds, MalformedFilesAreReplaced) {
  const std::string good(32, 'a');
  struct Case {
    std::string text;
    bool bValid;
  };
  // The closing line break is optional and upper-case hex is accepted. Each line needs exactly 32
  // hex digits: 31 fail, and so do 31 plus a g, though the length is right.
  const Case cases[] = {{good + "\n" + std::string(32, 'B') + "\n", true},
                        {good + "\n" + std::string(32, 'b'), true},
                        {good + "\n", false},
                        {good + "\n" + std::string(31, 'b') + "\n", false},
                        {good + "\n" + std::string(31, 'b') + "g\n", false},
                        {"", false},
                        {std::string(300, 'a'), false}};
  for (const Case& c : cases) {
    InstallationIds ids;
    EXPECT_EQ(InstallationIds::Parse(c.text, &ids), c.bValid) << c.text;
  }
  platform::test::TempDir dir("install-id");
  // The temporary stream closes at the end of this statement, so the bad text is on disk before
  // the load.
  std::ofstream(dir / "install.id") << "not an id\n";
  const InstallationIds ids = InstallationIds::LoadOrCreate(dir.path().string());
  EXPECT_EQ(ids.first.size(), 32u);
  EXPECT_EQ(Read(dir / "install.id"), ids.first + "\n" + ids.second + "\n");
  EXPECT_EQ(ModeOf(dir / "install.id"), 0600u);
}

TEST(InstallationIds, TheEngineReportsThemAndTheSecondIsItsProviderText) {
  platform::test::TempDir dir("engine-home");
  const std::string home = dir.path().string() + "/";
  qor::zediv::Engine* pEngine = CDUZodava::CreateInstance("", 0, home.c_str(), "");
  // Both sides use the same home, so the values match only if whichever runs first stores the pair
  // and the other reads it back.
  const InstallationIds ids = InstallationIds::LoadOrCreate(home);
  EXPECT_EQ(pEngine->GetEngine()->GetMachineInfo().strInstallId1, ids.first);
  EXPECT_STREQ(pEngine->GetEngine()->GetProviderText(), ids.second.c_str());
  pEngine->Release();
}

class ClusterKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string config = "<DUZodava><TCAPI Enable=\"NO\"/><ClusterGroup><Cluster ID=\"300\"/>"
                               "<Cluster ID=\"301\"/></ClusterGroup></DUZodava>";
    // No separator at the end of the home: the files still go inside it.
    m_pEngine = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), m_dir.path().c_str(), "");
  }
  void TearDown() override { m_pEngine->Release(); }

  // TearDown runs before members are destroyed, so the engine is released while its home folder
  // still exists.
  platform::test::TempDir m_dir{"cluster-keys"};
  qor::zediv::Engine* m_pEngine = nullptr;
};

TEST_F(ClusterKeysTest, EveryClusterGetsTheSamePairWithMode0600) {
  ASSERT_EQ(m_pEngine->Set("ClusterPKIKey", 3, 2, 0), 0);
  const std::string key300 = Read(m_dir / "300");
  EXPECT_FALSE(key300.empty());
  EXPECT_EQ(Read(m_dir / "301"), key300);
  for (const char* name : {"300", "301"}) EXPECT_EQ(ModeOf(m_dir / name), 0600u) << name;
  EXPECT_FALSE(fs::exists(m_dir / "ClusterPKIKey"));  // the pair's own file is gone again
  EXPECT_FALSE(fs::exists(m_dir.path().string() + "300"));  // never beside the home folder

  // With "all" 0 present files stay; with "all" 1 a new pair replaces them.
  ASSERT_EQ(m_pEngine->Set("ClusterPKIKey", 3, 2, 0), 0);
  EXPECT_EQ(Read(m_dir / "300"), key300);
  // With only 301 missing, a new pair is made for it alone, so the two clusters now hold different
  // keys.
  fs::remove(m_dir / "301");
  ASSERT_EQ(m_pEngine->Set("ClusterPKIKey", 3, 2, 0), 0);
  EXPECT_EQ(Read(m_dir / "300"), key300);
  EXPECT_FALSE(Read(m_dir / "301").empty());
  EXPECT_NE(Read(m_dir / "301"), key300);
  ASSERT_EQ(m_pEngine->Set("ClusterPKIKey", 3, 2, 1), 0);
  EXPECT_NE(Read(m_dir / "300"), key300);
}

TEST_F(ClusterKeysTest, AKeyFileLeftAtThePairPathIsNotReused) {
  ASSERT_EQ(m_pEngine->Set("ClusterPKIKey", 3, 2, 0), 0);
  const std::string earlier = Read(m_dir / "300");
  // A valid pair someone left (or planted) where the new pair is made.
  fs::copy_file(m_dir / "300", m_dir / "ClusterPKIKey");
  // Both cluster files must go, since a file still present would be kept and the comparison with
  // the earlier key would prove nothing.
  fs::remove(m_dir / "300");
  fs::remove(m_dir / "301");
  ASSERT_EQ(m_pEngine->Set("ClusterPKIKey", 3, 2, 0), 0);
  EXPECT_FALSE(Read(m_dir / "300").empty());
  EXPECT_NE(Read(m_dir / "300"), earlier);
}

}  // namespace
