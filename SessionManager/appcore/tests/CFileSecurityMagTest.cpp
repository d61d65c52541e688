/*
 * Reads files through CFileSecurityMag from zip packages and from protected folders, both below a
 * home directory, and compares the bytes with what was stored. A package is looked for from the
 * file's own folder upwards, and the DecryptRule in a manifest decides which names are deciphered.
 * Paths are reduced to a canonical form before the folder check, so a path that leaves home is
 * refused. Each test lays out its files first and then builds the reader over them.
 */
#include "appcore/CFileSecurityMag.h"

#include "appcore/LocalCfgKeySettings.h"
#include "testdoubles/CfgTestSupport.h"
#include "crypto/CBlowfishContext.h"
#include "docs/tests/ZipBuilder.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Enciphers only whole blocks of 8 bytes and leaves the rest as it is. For 20 bytes, 20 / 8 * 8
// gives 16, so the last 4 stay readable. The text is taken by value and changed in place.
std::string Enciphered(std::string plain, const std::string& key = LocalCfgKeySettings::DefaultKey()) {
  CBlowfishContext blowfish(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  blowfish.EncryptBuffer(reinterpret_cast<unsigned char*>(plain.data()), static_cast<int>(plain.size() / 8 * 8));
  return plain;
}

class CFileSecurityMagTest : public ::testing::Test {
 protected:
  // The key settings are static and outlive a test, so each one starts from the defaults that
  // Enciphered also uses.
  void SetUp() override { LocalCfgKeySettings::Reset(); }

  std::string Home() const { return dir_.path().string(); }

  // Creates the parent folders as well, so a test can name a nested file without preparing the
  // tree.
  void Write(const std::string& rel, const std::string& bytes) const {
    const fs::path path = dir_.path() / rel;
    fs::create_directories(path.parent_path());
    cfgtest::WriteFile(path.string(), bytes);
  }

  void Zip(const std::string& rel, const std::vector<std::pair<std::string, std::string>>& entries) const {
    ZipBuilder zip;
    for (const auto& [name, data] : entries) zip.entries.emplace_back(name, data, 8);
    Write(rel, zip.Build());
  }

  // What a read gives: the bytes placed, or "<n>" for another result.
  static std::string Read(CFileSecurityMag& mag, const std::string& path, int size = 256) {
    std::vector<BYTE> buffer(static_cast<size_t>(size));
    const int n = mag.ReadFile(path.c_str(), buffer.data(), size);
    // Results outside 0 to size are turned into text before the buffer is used, because ReadFile
    // may return the full size of a file that did not fit. Building a string of that length would
    // run past the buffer. A result of 0 gives an empty string.
    if (n < 0 || n > size) return "<" + std::to_string(n) + ">";
    return std::string(buffer.begin(), buffer.begin() + n);
  }

  platform::test::TempDir dir_{"filesec"};
};

TEST_F(CFileSecurityMagTest, PackagesAreSearchedFromTheFilesFolderUp) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> zips;
    std::vector<std::pair<std::string, std::string>> files;
    std::string expect;
  };
  // A package bears the name of its folder, and its entries are relative to that folder. For
  // skin/dark/a.xml the candidates are a.xml in skin/dark/dark.zip, dark/a.xml in skin/skin.zip,
  // and skin/dark/a.xml in the home folder's .zip. The nearest one wins, as "own" before "up"
  // shows. A loadsetting.json beside a package can name another one in the same folder.
  const Case cases[] = {
      {"own folder",
       {{"skin/dark/dark.zip", {{"a.xml", "own"}}}, {"skin/skin.zip", {{"dark/a.xml", "up"}}}},
       {},
       "own"},
      {"parent folder", {{"skin/skin.zip", {{"dark/a.xml", "up"}}}}, {}, "up"},
      {"home folder", {{".zip", {{"skin/dark/a.xml", "home"}}}}, {}, "home"},
      {"loadsetting redirect",
       {{"skin/skin.zip", {{"dark/a.xml", "old"}}}, {"skin/v2.zip", {{"dark/a.xml", "new"}}}},
       {{"skin/loadsetting.json", R"({"CurUseName": "v2.zip"})"}},
       "new"},
      {"redirect out of the folder is not taken",
       {{"skin/skin.zip", {{"dark/a.xml", "kept"}}}},
       {{"skin/loadsetting.json", R"({"CurUseName": "../other.zip"})"}},
       "kept"},
      {"no package", {}, {}, "<-1>"},
      {"entry missing", {{"skin/skin.zip", {{"dark/b.xml", "x"}}}}, {}, "<-1>"},
      {"damaged package", {}, {{"skin/skin.zip", "PK not a zip"}}, "<-1>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for every case, since a package left from an earlier one could answer
    // in place of "<-1>".
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    for (const auto& [rel, entries] : c.zips) Zip(rel, entries);
    for (const auto& [rel, bytes] : c.files) Write(rel, bytes);
    CFileSecurityMag mag(Home().c_str(), "", "/skin");
    EXPECT_EQ(Read(mag, Home() + "/skin/dark/a.xml"), c.expect);
  }
}

TEST_F(CFileSecurityMagTest, DecryptRulesOfAPackage) {
  // 16 bytes make two full blocks, so no part of the stored form stays readable.
  const std::string plain = "sixteen bytes!!!";
  const std::string stored = Enciphered(plain);
  // If both forms were equal, the cases below could not tell a deciphered entry from an untouched
  // one.
  ASSERT_NE(stored, plain);
  Zip("res/res.zip",
      {{"manifest.json", R"({"Public": {"DecryptRule": "conf/*.xml, *.dat, data"}})"},
       {"conf/a.XML", stored},
       {"b.dat", stored},
       {"conf/a.txt", stored},
       {"x/a.xml", stored},
       {"database/t.bin", stored}});
  CFileSecurityMag mag(Home().c_str(), "", "/res");
  const std::pair<const char*, bool> cases[] = {
      {"conf/a.XML", true}, {"b.dat", true}, {"conf/a.txt", false}, {"x/a.xml", false}, {"database/t.bin", true},
  };
  for (const auto& [name, deciphered] : cases)
    EXPECT_EQ(Read(mag, Home() + "/res/" + name), deciphered ? plain : stored) << name;
  // A buffer smaller than the entry: its size, and the first bytes as stored.
  std::vector<BYTE> small(8);
  // One whole block would fit into the 8 bytes, and the rule does name b.dat, yet nothing is
  // deciphered when the entry as a whole does not fit.
  EXPECT_EQ(mag.ReadFile((Home() + "/res/b.dat").c_str(), small.data(), 8), 16);
  EXPECT_EQ(std::string(small.begin(), small.end()), stored.substr(0, 8));
}

TEST_F(CFileSecurityMagTest, ProtectedFoldersAreDecipheredInWholeBlocks) {
  const std::string plain = "twenty bytes of text";
  Write("conf/manifest.json", R"({"Public": {"DecryptRule": "*.dat"}})");
  Write("conf/f.dat", Enciphered(plain));
  Write("conf/f.txt", "as stored");
  CFileSecurityMag mag(Home().c_str(), "/conf", "");
  EXPECT_EQ(Read(mag, Home() + "/conf/f.dat"), plain);
  EXPECT_EQ(Enciphered(plain).substr(16), plain.substr(16));  // the last 4 bytes stay as stored
  EXPECT_EQ(Read(mag, Home() + "/conf/f.txt"), "as stored");
  // The file has 20 bytes and the buffer 10, so the full size comes back and Read shows it as
  // "<20>".
  EXPECT_EQ(Read(mag, Home() + "/conf/f.dat", 10), "<20>");
  // A missing file inside a protected folder reads as 0 bytes, while a path outside that folder
  // gives -1. Callers can tell the two apart.
  EXPECT_EQ(Read(mag, Home() + "/conf/missing.dat"), "");
  EXPECT_EQ(Read(mag, Home() + "/other/f.dat"), "<-1>");

  // The caller's key, when given, replaces the setting.
  Write("keyed/manifest.json", R"({"Public": {"DecryptRule": "*"}})");
  Write("keyed/k.bin", Enciphered("eight by", "another key"));
  CFileSecurityMag keyed;
  // "eight by" is exactly one block, so the whole text depends on the key passed here instead of
  // the default one.
  keyed.Init(Home().c_str(), "/keyed", "", "another key", "");
  EXPECT_EQ(Read(keyed, Home() + "/keyed/k.bin"), "eight by");
}

TEST_F(CFileSecurityMagTest, PathsAreCanonicalAndStayInsideHome) {
  Write("b/c.txt", "inside");
  Write("b/d/e.txt", "deeper");
  // The file really exists, right beside the home folder. The "<-1>" results for it therefore come
  // from the path check and not from a missing file.
  const std::string outside = (dir_.path().parent_path() / "filesec-outside.txt").string();
  cfgtest::WriteFile(outside, "outside");
  // Home is given with a trailing slash while the tested paths are built without one; the two
  // forms have to match.
  CFileSecurityMag mag((Home() + "/").c_str(), "/b", "");
  const std::string deep = Home() + "/" + std::string("a/") +
      "a/a/a/a/a/a/a/a/a/a/a/a/a/a/../../../../../../../../../../../../../../../b/c.txt";
  const struct {
    std::string path;
    std::string expect;
  } cases[] = {
      {Home() + "/a/../b/c.txt", "inside"},
      {Home() + "/b/./d/../c.txt", "inside"},
      {Home() + "\\b\\d\\e.txt", "deeper"},
      {Home() + "//b//c.txt#fragment", "inside"},
      {"file://" + Home() + "/b/c.txt", "inside"},
      {Home() + "/../" + fs::path(outside).filename().string(), "<-1>"},
      {Home() + "/b/../../" + fs::path(outside).filename().string(), "<-1>"},
      {outside, "<-1>"},
      {deep, "<-1>"},  // more components than a path may have
      {Home() + "/x/c.txt", "<-1>"},
  };
  // The first path goes through a folder a that was never created, so ".." has to be resolved in
  // the text and not by the file system. The last one stays inside home but lies outside the
  // protected /b, and so is refused.
  for (const auto& c : cases) EXPECT_EQ(Read(mag, c.path), c.expect) << c.path;
  // The file lies outside dir_, so the temporary folder does not take it along.
  fs::remove(outside);
}

TEST_F(CFileSecurityMagTest, NormalizePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\/b", "a/b"},     {"a\\\\b", "a/b"},           {"a\\b\\c", "a/b/c"},   {"/a/./b", "/a/b"}, {"/a//b", "/a/b"},
      {"/a/b#c/d", "/a/b"}, {"file:///srv/x", "/srv/x"}, {"x/./././y", "x/./y"}, {"", ""},
  };
  // Everything from "#" on is dropped, and backslashes and doubled separators become one slash.
  // "/./" is replaced in a single pass without looking at the result again, which is why x/./././y
  // ends as x/./y and not x/y.
  for (const auto& [in, out] : cases) EXPECT_EQ(CFileSecurityMag::NormalizePath(in), out) << in;
}

}  // namespace
