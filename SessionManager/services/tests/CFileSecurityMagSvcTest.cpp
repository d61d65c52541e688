/*
 * Reads files by name through the "FileSecurityMagSvc" data service, from a zip package mounted
 * under "skin" and from plain files below a temporary home folder. The fixture writes the
 * configuration and the files, then registers the services, and Get() turns the three kinds of
 * GetFile result into one string. The tests cover the spelling of names, names that climb with
 * "..", the size answer for a small buffer, and a service built without a package list.
 */
#include "services/CFileSecurityMagSvc.h"

#include "services/UtilityServices.h"
#include "services/tests/ServicesFixture.h"

#include "docs/tests/ZipBuilder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace servicetest;

class FileSecurityMagSvcTest : public ServiceTest {
 protected:
  FileSecurityMagSvcTest() {
    core_.SetSystem(R"({"Public": {"ZipPackageList": "/skin", "FileSecurityList": "", "PkgSignPubKeyName": ""}})");
    ZipBuilder zip;
    // The package lies in the skin folder, so its entry "dark/a.xml" is asked for as
    // "skin/dark/a.xml".
    zip.entries.emplace_back("dark/a.xml", "<from the package/>", 8);
    Write("skin/skin.zip", zip.Build());
    Write("web/page.html", "<html>plain</html>");
    Write("web/big.js", std::string(300, 'j'));
    // Registration comes last, so the package and its configuration are in place whenever the
    // service gets built.
    RegisterUtilityServices(&core_);
  }

  std::string Home() { return core_.GetHomePath(); }

  void Write(const std::string& rel, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(Home()) / rel;
    std::filesystem::create_directories(path.parent_path());
    cfgtest::WriteFile(path.string(), bytes);
  }

  CFileSecurityMagSvc& Service() {
    return *static_cast<CFileSecurityMagSvc*>(core_.GetDataService(nullptr, "FileSecurityMagSvc"));
  }

  // The bytes placed, or "<n>" for a result that placed none.
  std::string Get(const std::string& name, int nSize = 256) {
    std::vector<char> buffer(static_cast<size_t>(nSize) + 1, '\0');
    const int n = Service().GetOpt("GetFile", name.c_str(), buffer.data(), nSize);
    // A negative result means not found. One above nSize is the size needed, with nothing placed:
    // 300 bytes asked for with room for 100 give "<300>".
    if (n < 0 || n > nSize) return "<" + std::to_string(n) + ">";
    return std::string(buffer.data(), static_cast<size_t>(n));
  }
};

TEST_F(FileSecurityMagSvcTest, ReadsFromPackagesAndPlainFiles) {
  struct Case {
    std::string name;
    std::string expect;
  };
  // A leading slash, the full path under home, "./" and backslashes all lead to the same file. A
  // folder and the empty name count as not found.
  const std::vector<Case> cases = {
      {"skin/dark/a.xml", "<from the package/>"},
      {"/skin/dark/a.xml", "<from the package/>"},
      {Home() + "skin/dark/a.xml", "<from the package/>"},
      {"web/page.html", "<html>plain</html>"},
      {"web/./page.html", "<html>plain</html>"},
      {"web\\page.html", "<html>plain</html>"},
      {"web/missing.html", "<-1>"},
      {"skin/dark/none.xml", "<-1>"},
      {"web", "<-1>"},
      {"", "<-1>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.name), c.expect) << c.name;
}

TEST_F(FileSecurityMagSvcTest, NamesClimbingOutOfHomeAreRefused) {
  Write("web/inner/x.txt", "inner");
  // A file beside home, which a climbing name would reach.
  const std::filesystem::path outside = std::filesystem::path(Home()).parent_path().parent_path() / "secret.txt";
  // Home() ends in a separator, so the first parent_path() above just strips it and the second
  // reaches the folder over home.
  cfgtest::WriteFile(outside.string(), "outside");
  // "web/inner/../x.txt" and "web/.." would stay within home, but a ".." part is enough for
  // refusal wherever it leads.
  for (const std::string& name : std::vector<std::string>{"../secret.txt", "web/../../secret.txt", "web/inner/../x.txt",
                                                          "..\\secret.txt", "web/..", Home() + "../secret.txt"}) {
    EXPECT_EQ(Get(name), "<-1>") << name;
  }
  EXPECT_EQ(Get("web/inner/x.txt"), "inner");
  EXPECT_EQ(Get("web/..x"), "<-1>");  // a name that merely starts with dots is an ordinary missing file
}

TEST_F(FileSecurityMagSvcTest, SizeProbeThenWholeFile) {
  EXPECT_EQ(Get("web/big.js", 100), "<300>");
  EXPECT_EQ(Get("web/big.js", 301), std::string(300, 'j'));
  // The package entry holds 19 bytes, so package files answer the size in the same way as plain
  // ones.
  EXPECT_EQ(Get("skin/dark/a.xml", 4), "<19>");
  EXPECT_EQ(Get("skin/dark/a.xml", 20), "<from the package/>");
}

TEST_F(FileSecurityMagSvcTest, OtherKeysAndExecuteDoNothing) {
  char buffer[8] = {};
  EXPECT_EQ(Service().GetOpt("Other", "web/page.html", buffer, 8), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(Service().Execute(0, nullptr, 0), 0);
}

TEST_F(FileSecurityMagSvcTest, WithoutSystemConfigurationOnlyPlainFilesAreFound) {
  core_.SetSystem("");
  // Built directly, because the registered service belongs to the configuration set in the
  // fixture. Without a package list "skin/dark/a.xml" is looked for as a plain file, and there is
  // none.
  CFileSecurityMagSvc svc(&core_);
  std::vector<char> buffer(64, '\0');
  EXPECT_EQ(svc.GetFile("web/page.html", buffer.data(), 64), 18);
  EXPECT_EQ(std::string(buffer.data(), 18), "<html>plain</html>");
  EXPECT_EQ(svc.GetFile("skin/dark/a.xml", buffer.data(), 64), -1);
}

TEST(FileSecurityMagSvcNames, ConfinedNames) {
  EXPECT_TRUE(CFileSecurityMagSvc::IsConfinedName("a/b.txt"));
  // Only a whole part equal to ".." counts, after splitting at both kinds of slash; "..b" is an
  // ordinary name.
  EXPECT_TRUE(CFileSecurityMagSvc::IsConfinedName("a/..b/c"));
  EXPECT_FALSE(CFileSecurityMagSvc::IsConfinedName(".."));
  EXPECT_FALSE(CFileSecurityMagSvc::IsConfinedName("a/../b"));
  EXPECT_FALSE(CFileSecurityMagSvc::IsConfinedName("a\\..\\b"));
  EXPECT_FALSE(CFileSecurityMagSvc::IsConfinedName("a/.."));
}

}  // namespace
