/*
 * Checks how CMLangMngr finds texts by number in one section of an INI-style resource file, and
 * its static helpers for language ids, code pages and text conversion. Static calls given a null
 * manager use the current one, which is shared state, so CurrentManager sets it and clears it
 * again at scope end. A lookup goes from the cache to the file and stores what it finds in a
 * buffer of fixed size. The files lie in a TempDir, except in the test of the default path, which
 * writes beside the executable.
 */
#include "docs/CMLangMngr.h"

#include "clib/ClibCompat.h"

#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// 20090 stands in both sections, so a lookup that ignored the section would return the wrong text.
const char kTexts[] = "[zediv]\n"
                      "20090=proxy failed\n"
                      "20091=second text\n"
                      "[tcapi]\n"
                      "20090=other section\n";

// Makes the manager current for the test and leaves none current afterwards.
struct CurrentManager {
  CMLangMngr mngr;
  explicit CurrentManager(LPCSTR name, int size = 4096) { CMLangMngr::SetCurrent(&mngr, nullptr, name, size); }
  // Runs before mngr is destroyed, so the current pointer is cleared while the object still
  // exists.
  ~CurrentManager() { CMLangMngr::SetCurrent(nullptr, nullptr, nullptr, 0); }
};

TEST(CMLangMngr, TextsComeFromTheManagersSectionAndAreCached) {
  platform::test::TempDir dir;
  std::string path = dir.write("zediv.res", kTexts);
  CurrentManager current("zediv");
  CMLangMngr::SetResourceFile(nullptr, path.c_str());
  EXPECT_STREQ(CMLangMngr::GetString(nullptr, 20090), "proxy failed");
  LPCSTR first = CMLangMngr::GetString(nullptr, 20091);
  EXPECT_STREQ(first, "second text");
  // Compares addresses, not text: the second call must return the cached copy.
  EXPECT_EQ(CMLangMngr::GetString(nullptr, 20091), first);

  // A missing id reads as "" and stays so, even once the file has it, until the cache
  // is cleared.
  EXPECT_STREQ(CMLangMngr::GetString(nullptr, 20092), "");
  dir.write("zediv.res", std::string(kTexts) + "[zediv]\n20092=late\n");
  EXPECT_STREQ(CMLangMngr::GetString(nullptr, 20092), "");
  // (A second file: the INI reader notices a rewrite only by its modification time.)
  std::string later = dir.write("later.res", "[zediv]\n20092=late\n");
  // Setting a file clears the cache, including the remembered miss for 20092.
  CMLangMngr::SetResourceFile(nullptr, later.c_str());
  EXPECT_STREQ(CMLangMngr::GetString(nullptr, 20092), "late");

  char buf[8];
  CMLangMngr::SetResourceFile(nullptr, path.c_str());
  // Eight bytes hold seven characters and the terminator.
  EXPECT_STREQ(CMLangMngr::GetStringTo(nullptr, 20090, buf, sizeof(buf)), "proxy f");
  CMLangMngr other;
  other.Init(nullptr, "tcapi", 0);
  other.SetFile(path.c_str());
  EXPECT_STREQ(CMLangMngr::GetString(&other, 20090), "");  // a buffer of size 0 holds nothing
  // LoadStringTo fills the caller's buffer, so it works even though the manager's own buffer has
  // size 0.
  EXPECT_STREQ(other.LoadStringTo(20090, buf, sizeof(buf)), "other s");
}

TEST(CMLangMngr, TheBufferBoundsWhatIsRead) {
  platform::test::TempDir dir;
  std::string path = dir.write("t.res", kTexts);
  CMLangMngr m;
  // The texts share these 10 bytes. Nine characters of the first text and its terminator use them
  // up, so the next id finds no room.
  m.Init(nullptr, "zediv", 10);
  m.SetFile(path.c_str());
  EXPECT_STREQ(m.LoadString(20090), "proxy fai");  // cut by the room left
  EXPECT_STREQ(m.LoadString(20091), "");  // fewer than 2 bytes free
  EXPECT_STREQ(m.LoadString(20090), "proxy fai");  // still cached
}

TEST(CMLangMngr, TheDefaultFileIsTheExecutablesPathWithRes) {
  char exe[MAX_PATH];
  DWORD n = GetModuleFileName(nullptr, exe, sizeof(exe));
  ASSERT_GT(n, 0u);
  // A result as long as the buffer would mean a path that was cut.
  ASSERT_LT(n, sizeof(exe) - 4);
  // The suffix is added to the full path and replaces no extension.
  std::string res = std::string(exe, n) + ".res";
  {
    FILE* fp = std::fopen(res.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fputs(kTexts, fp);
    std::fclose(fp);
  }
  // No resource file is set here, so the lookup has to fall back on the default path.
  CurrentManager current("zediv");
  EXPECT_STREQ(CMLangMngr::GetString(nullptr, 20090), "proxy failed");
  // This file is outside a TempDir and would otherwise stay behind for later runs.
  std::remove(res.c_str());
}

TEST(CMLangMngr, CurrentManagerAndItsAbsence) {
  // Holds only if earlier tests have left no manager current.
  EXPECT_EQ(CMLangMngr::GetCurrent(), nullptr);
  EXPECT_STREQ(CMLangMngr::GetString(nullptr, 1), "");
  char buf[4] = "abc";
  // The old content "abc" must be overwritten with an empty string, not left standing.
  EXPECT_STREQ(CMLangMngr::GetStringTo(nullptr, 1, buf, sizeof(buf)), "");
  EXPECT_EQ(CMLangMngr::GetCurrentModule(nullptr), nullptr);
  {
    CurrentManager current("");
    EXPECT_STREQ(current.mngr.GetName(), "noname");
    int module = 0;
    CMLangMngr::SetModule(nullptr, &module);
    EXPECT_EQ(CMLangMngr::GetCurrentModule(nullptr), &module);
    CMLangMngr::SetModule(nullptr, nullptr);
    EXPECT_EQ(CMLangMngr::GetCurrentModule(nullptr), nullptr);
  }
  EXPECT_EQ(CMLangMngr::GetCurrent(), nullptr);
}

TEST(CMLangMngr, LanguageNamesAndCodePages) {
  // Three ids have a short name and the rest are printed as numbers. Code page and normal id
  // follow the language family: 3076 goes with 1028, 2057 with 1033, and 1041 falls to 2052. For
  // 0x10404 the low word 0x0404 = 1028 decides, yet its name is printed as a number.
  struct Case {
    int id;
    const char* name;
    int codePage;
    int normal;
  } cases[] = {{2052, "chs", 936, 2052},    {1028, "cht", 950, 1028},   {1033, "enu", 1252, 1033},
               {3076, "3076", 950, 1028},   {2057, "2057", 1252, 1033}, {1041, "1041", 936, 2052},
               {0x10404, "1028", 950, 1028}};
  for (const Case& c : cases) {
    char buf[16];
    EXPECT_STREQ(CMLangMngr::GetLangName(c.id, buf, sizeof(buf)), c.name) << c.id;
    EXPECT_EQ(CMLangMngr::GetCodePage(c.id), c.codePage) << c.id;
    EXPECT_EQ(CMLangMngr::NormalizeLangId(c.id), c.normal) << c.id;
  }
  char two[2];
  EXPECT_STREQ(CMLangMngr::GetLangName(1028, two, sizeof(two)), "c");
}

TEST(CMLangMngr, ConvertText) {
  // The two bytes after a are the GBK form of U+4E2D, so code page 1200 gives 2D 4E and 1201 gives
  // 4E 2D.
  const std::string gbk = "a\xD6\xD0";
  struct Case {
    int langFrom, cpFrom, langTo, cpTo;
    std::string in;
    BOOL ok;
    BOOL changed;
    std::string out;
  } cases[] = {
      {0, 936, 0, 936, gbk, TRUE, FALSE, ""},
      {0, 0, 0, 54936, gbk, TRUE, FALSE, ""},
      {0, 936, 0, 65001, gbk, TRUE, TRUE, "a中"},
      {0, 65001, 0, 936, "a中", TRUE, TRUE, gbk},
      {0, 936, 1, 950, gbk, TRUE, TRUE, gbk},
      {1, 950, 0, 65001, gbk, TRUE, TRUE, "a中"},
      {0, 936, 0, 1200, gbk, TRUE, TRUE, std::string("a\0\x2D\x4E", 4)},
      {0, 936, 0, 1201, gbk, TRUE, TRUE, std::string("\0a\x4E\x2D", 4)},
      {0, 65001, 0, 1201, "a中", TRUE, TRUE, std::string("\0a\x4E\x2D", 4)},
      {3, 65001, 3, 1200, "a中", TRUE, TRUE, std::string("a\0\x2D\x4E", 4)},
      {0, 936, 3, 65001, gbk, TRUE, TRUE, "a中"},
      {0, 936, 0, 65000, gbk, FALSE, TRUE, ""},
      {2052, 1200, 0, 936, std::string("a\0", 2), FALSE, TRUE, std::string("a\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cpFrom) + " to " + std::to_string(c.cpTo));
    TClibArray<BYTE> out;
    // Neither TRUE nor FALSE, so a call that fails to set the flag is noticed.
    BOOL changed = 2;
    BOOL ok =
        CMLangMngr::ConvertText(c.langFrom, c.cpFrom, c.langTo, c.cpTo, reinterpret_cast<const BYTE*>(c.in.data()),
                                static_cast<int>(c.in.size()), &changed, out);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(changed, c.changed);
    // Output is compared only after a successful conversion. With changed FALSE the input already
    // serves as the result.
    if (c.ok && c.changed) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), static_cast<size_t>(out.GetSize())), c.out);
    }
  }
}

}  // namespace
