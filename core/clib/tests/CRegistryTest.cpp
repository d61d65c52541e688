/*
 * Checks the profile store behind CRegistry: a key is split into company and product, the two name
 * an ini file in the home folder, and values written through one object are read back through
 * another. SetRegistryKey comes first in each test, because the file name depends on it. The file
 * cache and the home folder are process-wide, so tests that touch files hold a ClibTempHome and
 * drop the cache by calling WritePrivateProfileString with null names.
 */
#include "clib/CRegistry.h"

#include "clib/CGlobalDirInitilizer.h"
#include "clib/CProfileAccess.h"

#include "ClibTempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

// The first segment is the company and the remaining ones are joined with '-' as the product; both
// slash styles separate. An empty segment gets its "Unknown" name, so "/X" has no company but
// still has product X.
TEST(CRegistry, KeySplitting) {
  struct {
    const char* key;
    const char* company;
    const char* product;
  } cases[] = {
      {"Acme/Trade/Client", "Acme", "Trade-Client"}, {"Acme\\Trade/Client", "Acme", "Trade-Client"},
      {"Acme", "Acme", "Unknown Product"},           {"/X", "Unknown Company", "X"},
      {"", "Unknown Company", "Unknown Product"},
  };
  for (const auto& c : cases) {
    CRegistry reg;
    reg.SetRegistryKey(c.key);
    EXPECT_STREQ(reg.m_strRegistryKey, c.key);
    EXPECT_STREQ(reg.m_strCompany, c.company) << c.key;
    EXPECT_STREQ(reg.m_strProduct, c.product) << c.key;
  }
}

TEST(CRegistry, FileNames) {
  ClibTempHome home;
  // Only names are composed here and nothing is written, so /h/ need not exist.
  clibSetHomeDir("/h/");
  CRegistry lm(TRUE);
  lm.SetRegistryKey("Acme/Trade");
  EXPECT_STREQ(lm.GetProfileFileName(), "/h/Acme-Trade.lm.ini");
  CRegistry cu(FALSE);
  cu.SetRegistryKey("Acme/Trade");
  EXPECT_STREQ(cu.GetProfileFileName(), "/h/Acme-Trade.cu.ini");
}

TEST(CRegistry, ValuesOfEveryTypePersist) {
  ClibTempHome home;
  {
    CRegistry reg(FALSE);
    reg.SetRegistryKey("Acme/Trade");
    EXPECT_TRUE(reg.WriteProfileString("Net", "Host", "srv"));
    EXPECT_TRUE(reg.WriteProfileInt("Net", "Port", -8080));
    TClibArray<TClibStr> list;
    list.SetAtGrow(0, "a");
    list.SetAtGrow(1, "b c");
    // The empty last element matters: ';' stands between elements, so a, "b c" and "" are stored
    // as "a;b c;", and the trailing ';' must read back as a third, empty element.
    list.SetAtGrow(2, "");
    EXPECT_TRUE(reg.WriteProfileStringArray("Net", "List", list));
    const BYTE bytes[2] = {0x0A, 0xFF};
    EXPECT_TRUE(reg.WriteProfileBinary("Keys", "PKI", bytes, 2));
    std::string file = static_cast<LPCSTR>(reg.GetProfileFileName());
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // key material is readable by its owner only
    ASSERT_EQ(stat(clibGetHomeDir(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("PKI=0AFF\r\n"), std::string::npos);
    EXPECT_NE(text.find("List=a;b c;\r\n"), std::string::npos);
    WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str());  // drop the cache
  }
  // A new object after the cache was dropped, so these values must come from the file and not from
  // memory.
  CRegistry reg(FALSE);
  reg.SetRegistryKey("Acme/Trade");
  EXPECT_STREQ(reg.GetProfileString("Net", "Host", "x"), "srv");
  EXPECT_STREQ(reg.GetProfileString("Net", "Missing", ""), "");
  EXPECT_STREQ(reg.GetProfileString("Net", "Missing", "dflt"), "dflt");
  EXPECT_EQ(static_cast<int>(reg.GetProfileInt("Net", "Port", 0)), -8080);
  TClibArray<TClibStr> list;
  EXPECT_TRUE(reg.GetProfileStringArray("Net", "List", list));
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_STREQ(list[1], "b c");
  EXPECT_STREQ(list[2], "");

  BYTE two[2] = {}, three[3] = {}, dflt[3] = {7, 8, 9};
  EXPECT_TRUE(reg.GetProfileBinary("Keys", "PKI", two, 2, nullptr));
  EXPECT_EQ(two[0], 0x0A);
  EXPECT_EQ(two[1], 0xFF);
  // This overload wants the exact size. Two bytes are stored, so asking for three fails and copies
  // the default; with a null default the buffer is zeroed, which shows because it still held 7, 8,
  // 9.
  EXPECT_FALSE(reg.GetProfileBinary("Keys", "PKI", three, 3, dflt));
  EXPECT_EQ(three[2], 9);
  EXPECT_FALSE(reg.GetProfileBinary("Keys", "none", three, 3, nullptr));
  EXPECT_EQ(three[0], 0);
  BYTE room[8];
  // The overload without a default returns the byte count and accepts spare room, but too small a
  // buffer yields 0 rather than a partial copy.
  EXPECT_EQ(reg.GetProfileBinary("Keys", "PKI", room, 8u), 2u);
  EXPECT_EQ(reg.GetProfileBinary("Keys", "PKI", room, 1u), 0u);

  // Three hex digits cannot form whole bytes, so "abc" must fail, while lower-case digits are as
  // good as upper-case ones.
  reg.WriteProfileString("Keys", "Odd", "abc");
  reg.WriteProfileString("Keys", "Lower", "0aff");
  TClibArray<BYTE> arr;
  EXPECT_FALSE(reg.GetProfileBinary("Keys", "Odd", arr));
  EXPECT_FALSE(reg.GetProfileBinary("Keys", "Empty", arr));
  EXPECT_TRUE(reg.GetProfileBinary("Keys", "Lower", arr));
  ASSERT_EQ(arr.GetSize(), 2);
  EXPECT_EQ(arr[1], 0xFF);
  WritePrivateProfileString(nullptr, nullptr, nullptr, reg.GetProfileFileName());
}

// The runtime library keeps its folders process-wide: once a test's home has gone, a later
// write must land where the folders named before that home, never re-create the removed one.
TEST(CRegistry, WritesAfterATemporaryHomeHasGoneDoNotMakeItAgain) {
  // The outer home makes the folder that is fallen back to a temporary one as well.
  ClibTempHome outer;
  const std::string outerHome = clibGetHomeDir();
  std::filesystem::path inner;
  std::string innerFile;
  {
    ClibTempHome home;
    inner = home.dir();
    CRegistry reg(FALSE);
    // An empty key gives the same file name under both homes, so only the folder tells the two
    // files apart.
    reg.SetRegistryKey("");
    ASSERT_TRUE(reg.WriteProfileString("S", "k", "inner"));
    innerFile = static_cast<LPCSTR>(reg.GetProfileFileName());
  }
  EXPECT_EQ(std::string(clibGetHomeDir()), outerHome);
  for (const auto& slot : CProfileAccess::Instance().MRUProfile) EXPECT_NE(slot->path, innerFile);
  CRegistry reg(FALSE);
  reg.SetRegistryKey("");
  ASSERT_TRUE(reg.WriteProfileString("S", "k", "outer"));
  // Forces pending writes out before the check; a cache entry left over for the inner file would
  // show up here by bringing its folder back.
  CProfileAccess::Instance().FlushAll();
  EXPECT_FALSE(std::filesystem::exists(inner));
  EXPECT_EQ(std::string(static_cast<LPCSTR>(reg.GetProfileFileName())),
            outerHome + "Unknown Company-Unknown Product.cu.ini");
  EXPECT_EQ(reg.GetProfileString("S", "k", ""), TClibStr("outer"));
  WritePrivateProfileString(nullptr, nullptr, nullptr, reg.GetProfileFileName());
}
