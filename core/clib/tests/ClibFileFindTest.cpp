#include "clib/ClibFileFind.h"

#include "testsupport/FileText.h"
#include "ClibTempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::test::readFile;
using platform::test::writeFile;

std::set<std::string> Find(const std::string& search) {
  std::set<std::string> names;
  CLIB_FIND_DATA d;
  HANDLE h = clibFindFirst(search.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.insert(d.szName);
  while (clibFindNext(h, &d) == 0);
  EXPECT_EQ(clibFindNext(h, &d), -1);  // stays at the end
  clibFindClose(h);
  return names;
}

class ClibFileFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = home.path("w") + "/";
    mkdir(dir.c_str(), 0755);
    for (const char* name : {"a.txt", "a.TXT", "abc.txt", "ac.txt", "Makefile", "README"}) writeFile(dir + name, name);
    mkdir((dir + "sub").c_str(), 0755);
  }
  ClibTempHome home;
  std::string dir;
};

TEST(ClibFileName, WildcardAndDotRules) {
  struct {
    const char* name;
    const char* pattern;
    BOOL match;
  } cases[] = {
      {"a.txt", "*.txt", TRUE},
      {"a.TXT", "*.txt", FALSE},
      {"abc.txt", "a?c.txt", TRUE},
      {"ac.txt", "a?c.txt", FALSE},
      {"Makefile", "*", TRUE},
      {"Makefile", "*.*", TRUE},
      {".", "*.*", TRUE},
      {"..", "*.*", TRUE},
      {"README", "*.", TRUE},
      {"Makefile", "Makefile.", TRUE},
      {"Makefile", "Makefile*", TRUE},
      // Exact names are found even without a '.'.
      {"Makefile", "Makefile", TRUE},
      {"Makefile", "makefile", FALSE},
      {"abc", "a*c*", TRUE},
      {"abd", "a*c", FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(clibMatchFileName(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST_F(ClibFileFindTest, FindFirstNextAndClose) {
  EXPECT_EQ(Find(dir + "*.txt"), (std::set<std::string>{"a.txt", "abc.txt", "ac.txt"}));
  EXPECT_EQ(Find(dir + "a?c.txt"), (std::set<std::string>{"abc.txt"}));
  EXPECT_EQ(Find(dir + "Makefile"), (std::set<std::string>{"Makefile"}));
  std::set<std::string> all = Find(dir + "*.*");
  EXPECT_TRUE(all.count(".") && all.count("..") && all.count("sub") && all.count("README"));
  CLIB_FIND_DATA d;
  EXPECT_EQ(clibFindFirst("abc", &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(clibFindFirst(dir.c_str(), &d), INVALID_HANDLE_VALUE);  // empty pattern
  EXPECT_EQ(clibFindFirst((dir + "nope/*").c_str(), &d), INVALID_HANDLE_VALUE);
  HANDLE h = clibFindFirst((dir + "sub").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwAttributes, FILE_ATTRIBUTE_DIRECTORY);
  clibFindClose(h);
  h = clibFindFirst((dir + "abc.txt").c_str(), &d);
  EXPECT_EQ(d.nSize, 7);
  EXPECT_GT(d.nWriteTime, 0);
  clibFindClose(h);
  EXPECT_EQ(clibFindClose(INVALID_HANDLE_VALUE), 0);
  EXPECT_TRUE(FindClose(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(FindClose(nullptr));
  WIN32_FIND_DATA w;
  h = FindFirstFile((dir + "*.txt").c_str(), &w);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(w.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  int n = 1;
  while (FindNextFile(h, &w)) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(FindFirstFile((dir + "*.none").c_str(), &w), nullptr);
}

TEST_F(ClibFileFindTest, FileAttributes) {
  EXPECT_EQ(GetFileAttributes((dir + "missing").c_str()), 0u);
  EXPECT_EQ(GetFileAttributes((dir + "Makefile").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributes((dir + "sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  if (geteuid() != 0) {  // root may write anything
    chmod((dir + "a.txt").c_str(), 0444);
    EXPECT_EQ(GetFileAttributes((dir + "a.txt").c_str()), 129u);
  }
  EXPECT_TRUE(clibFileExists((dir + "README").c_str()));
  EXPECT_FALSE(clibFileExists((dir + "nope").c_str()));
  EXPECT_TRUE(clibFileReadable((dir + "README").c_str()));
  EXPECT_GT(clibGetFileTime((dir + "README").c_str()), 0);
  EXPECT_EQ(clibGetFileTime((dir + "nope").c_str()), 0);
  EXPECT_FALSE(SetFileAttributes((dir + "README").c_str(), 0));
}

TEST_F(ClibFileFindTest, CopyFileRules) {
  std::string src = dir + "abc.txt", dst = dir + "copy.txt";
  EXPECT_TRUE(CopyFile(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(readFile(dst), "abc.txt");
  writeFile(dst, "keep");
  EXPECT_FALSE(CopyFile(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(readFile(dst), "keep");
  EXPECT_TRUE(CopyFile(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(readFile(dst), "abc.txt");
  EXPECT_FALSE(CopyFile((dir + "missing").c_str(), dst.c_str(), FALSE));
  EXPECT_FALSE(CopyFile(src.c_str(), (dir + "no/dir/x").c_str(), FALSE));
}

TEST_F(ClibFileFindTest, CopyFileLargerThanOneHundredBlocksIsWhole) {
  std::string src = dir + "big.bin", dst = dir + "big.copy";
  const size_t size = 100 * 262144 + 4097;  // past 100 blocks of 256 KiB
  std::string data(size, 'x');
  for (size_t i = 0; i < size; i += 262144) data[i] = static_cast<char>('A' + i / 262144 % 26);
  data[size - 1] = '!';
  std::ofstream(src, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
  ASSERT_TRUE(CopyFile(src.c_str(), dst.c_str(), FALSE));
  std::string copy = readFile(dst);
  ASSERT_EQ(copy.size(), size);
  EXPECT_TRUE(copy == data);
}

TEST_F(ClibFileFindTest, TreeOperations) {
  std::string tree = dir + "t\\x\\y";
  clibCreateDirectoryTree(tree.c_str());
  EXPECT_EQ(GetFileAttributes((dir + "t/x/y").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  writeFile(dir + "t/x/y/f.txt", "f");
  writeFile(dir + "t/x/g.txt", "g");
  writeFile(dir + "t/x/h.dat", "h");
  writeFile(dir + "t/.hidden", "h");

  // Copy a tree by pattern.
  clibCopyFiles((dir + "t/*").c_str(), (dir + "u/anything").c_str(), FALSE, FALSE);
  EXPECT_EQ(readFile(dir + "u/x/y/f.txt"), "f");
  EXPECT_EQ(readFile(dir + "u/x/h.dat"), "h");
  EXPECT_FALSE(clibFileExists((dir + "u/.hidden").c_str()));
  clibCopyFiles((dir + "t/x/g.txt").c_str(), (dir + "v/one.txt").c_str(), FALSE, TRUE);
  EXPECT_EQ(readFile(dir + "v/one.txt"), "g");

  clibDeleteFiles((dir + "t/x/").c_str(), "*.txt");
  EXPECT_FALSE(clibFileExists((dir + "t/x/g.txt").c_str()));
  EXPECT_TRUE(clibFileExists((dir + "t/x/h.dat").c_str()));
  EXPECT_TRUE(clibFileExists((dir + "t/x/y").c_str()));

  // A link to a folder outside is removed, never followed.
  mkdir((dir + "outside").c_str(), 0755);
  writeFile(dir + "outside/precious", "p");
  symlink((dir + "outside").c_str(), (dir + "u/link").c_str());
  clibDeleteDirContents((dir + "u/").c_str(), TRUE);
  EXPECT_EQ(Find(dir + "u/*"), (std::set<std::string>{".", ".."}));
  EXPECT_EQ(readFile(dir + "outside/precious"), "p");

  clibDeleteDirContents("D:\\", TRUE);  // refused without touching anything
  EXPECT_TRUE(RemoveDirectory((dir + "u").c_str()));
  EXPECT_TRUE(DeleteFile((dir + "README").c_str()));
  EXPECT_FALSE(DeleteFile((dir + "README").c_str()));
  EXPECT_TRUE(CreateDirectory((dir + "new").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectory((dir + "new").c_str(), nullptr));
}

TEST(ClibReplaceAll, InPlaceRules) {
  char full[8] = "a\\b\\c\\";
  EXPECT_TRUE(clibReplaceAll(full, sizeof(full), "\\", "/"));
  EXPECT_STREQ(full, "a/b/c/");
  char grow[7] = "a-b-c";
  EXPECT_FALSE(clibReplaceAll(grow, sizeof(grow), "-", "--"));
  EXPECT_STREQ(grow, "a--b-c");  // earlier replacements stay
  char same[8] = "abc";
  EXPECT_TRUE(clibReplaceAll(same, sizeof(same), "b", "b"));
  EXPECT_TRUE(clibReplaceAll(same, sizeof(same), "abcd", "x"));
  EXPECT_STREQ(same, "abc");
}

}  // namespace
