#include "clib/CProfileAccess.h"

#include "clib/CAutoLock.h"

#include "testsupport/FileText.h"
#include "ClibTempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::test::readFile;
using platform::test::writeFile;

// Gives the file a modification time of its own, as an outside editor would.
void Touch(const std::string& path, long seconds) {
  struct timeval tv[2] = {{seconds, 0}, {seconds, 0}};
  utimes(path.c_str(), tv);
}

std::vector<std::string> List(const char* buf, DWORD n) {
  std::vector<std::string> items;
  for (DWORD at = 0; at < n;) {
    items.emplace_back(buf + at);
    at += static_cast<DWORD>(items.back().size()) + 1;
  }
  return items;
}

class CProfileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample = home.path("sample.ini");
    std::filesystem::copy_file(std::string(ETRADE_TEST_DATA_DIR) + "/profiles/sample.ini", sample);
  }
  void TearDown() override { WritePrivateProfileString(nullptr, nullptr, nullptr, sample.c_str()); }
  std::string Get(const char* section, const char* key, const char* def = "", DWORD size = 256) {
    std::vector<char> buf(size + 1, '#');
    GetPrivateProfileString(section, key, def, buf.data(), size, sample.c_str());
    return buf.data();
  }
  ClibTempHome home;
  std::string sample;
};

TEST_F(CProfileAccessTest, ReadsNamesCaseInsensitivelyAndStripsQuotes) {
  EXPECT_EQ(Get("sec", "Key"), "42");
  EXPECT_EQ(Get(" SEC ", " KEY "), "42");
  EXPECT_EQ(Get("Sec", "quoted"), "a value");
  EXPECT_EQ(Get("Sec", "half"), "\"open");
  EXPECT_EQ(Get("Sec", "single"), "x");
  EXPECT_EQ(Get("Sec", "flag", "dflt"), "dflt");  // a line without '=' has no value
  EXPECT_EQ(Get("Sec", "missing", "\"q\"   "), "q");
  EXPECT_EQ(Get("Other", "name"), "first");
  EXPECT_EQ(Get("Last", "z"), "1");
  EXPECT_EQ(Get("", "top", "none"), "none");  // lines before the first header have no name
  char buf[4];
  WritePrivateProfileString("Sec", "long", "abcdef", sample.c_str());
  EXPECT_EQ(GetPrivateProfileString("Sec", "long", "", buf, 4, sample.c_str()), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(GetPrivateProfileInt("Sec", "key", 5, sample.c_str()), 42u);
  EXPECT_EQ(GetPrivateProfileInt("Sec", "none", 5, sample.c_str()), 5u);
  EXPECT_EQ(GetPrivateProfileInt("Sec", "quoted", 5, sample.c_str()), 0u);
}

TEST_F(CProfileAccessTest, MalformedHeaderLosesNothing) {
  EXPECT_EQ(Get("Last", "z"), "1");  // lines after "[Broken" still load
  ASSERT_TRUE(WritePrivateProfileString("Sec", "key", "43", sample.c_str()));
  std::string text = readFile(sample);
  EXPECT_NE(text.find("[Broken\r\nafter=still here\r\n[Last]\r\nz=1\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(0, 42), "; leading comment\r\ntop=before any header\r\n");
  EXPECT_NE(text.find("[Sec]\r\nkey=43\r\nquoted=\"a value\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("; inner comment\r\nflag\r\n=\r\n[Other]"), std::string::npos);
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);  // blank lines are not written
}

TEST_F(CProfileAccessTest, ListsAndCutRules) {
  char buf[64];
  DWORD n = GetPrivateProfileString("Sec", nullptr, "", buf, sizeof(buf), sample.c_str());
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"key", "quoted", "half", "single"}));
  n = GetPrivateProfileSectionNames(buf, sizeof(buf), sample.c_str());
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Sec", "Other", "Last"}));
  n = GetPrivateProfileSection("other", buf, sizeof(buf), sample.c_str());
  // The lines after a header without ']' stay in the section before it.
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"name=first", "name=second", "after=still here"}));
  EXPECT_EQ(GetPrivateProfileSection("nope", buf, sizeof(buf), sample.c_str()), 0u);

  std::string two = home.path("two.ini");
  writeFile(two, "[A]\nx=1\n[BB]\ny=2\n");
  char five[5];
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, nullptr, five, 5, two.c_str()), 3u);
  EXPECT_EQ(std::string(five, 5), std::string("A\0B\0\0", 5));
  char one[1];
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, nullptr, one, 1, two.c_str()), 0u);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(GetPrivateProfileString("", nullptr, "d", buf, sizeof(buf), two.c_str()), 0u);
  WritePrivateProfileString(nullptr, nullptr, nullptr, two.c_str());
}

TEST_F(CProfileAccessTest, WritesDeletesAndSections) {
  ASSERT_TRUE(WritePrivateProfileString("New", "  k", "  v", sample.c_str()));
  EXPECT_EQ(Get("New", "k"), "v");
  EXPECT_NE(readFile(sample).find("[New]\r\nk=v\r\n"), std::string::npos);
  ASSERT_TRUE(WritePrivateProfileString("New", "k", nullptr, sample.c_str()));
  EXPECT_EQ(Get("New", "k", "gone"), "gone");
  ASSERT_TRUE(WritePrivateProfileString("other", nullptr, nullptr, sample.c_str()));
  EXPECT_EQ(Get("Other", "name", "gone"), "gone");
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", sample.c_str()));

  const char list[] = "a=1\0b = 2\0skipped\0";
  ASSERT_TRUE(WritePrivateProfileSection("Sec", list, sample.c_str()));
  EXPECT_EQ(Get("Sec", "b"), "2");
  EXPECT_EQ(Get("Sec", "key", "gone"), "gone");

  // A value that would split into other lines is refused and changes nothing.
  std::string before = readFile(sample);
  EXPECT_FALSE(WritePrivateProfileString("Sec", "a", "1\r\n[Evil]\r\nx=y", sample.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("Sec", "a\nb", "1", sample.c_str()));
  EXPECT_EQ(readFile(sample), before);

  std::string created = home.path("sub-missing/x.ini");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", created.c_str()));
  std::string fresh = home.path("fresh.ini");
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", fresh.c_str()));
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(fresh), "[S]\r\nk=v\r\n");
  WritePrivateProfileString(nullptr, nullptr, nullptr, fresh.c_str());
}

TEST_F(CProfileAccessTest, StructChecksum) {
  const BYTE bytes[2] = {0x01, 0xFF};
  ASSERT_TRUE(WritePrivateProfileStruct("S", "blob", bytes, 2, sample.c_str()));
  EXPECT_EQ(Get("S", "blob"), "01FF00");
  BYTE out[3] = {};
  EXPECT_TRUE(GetPrivateProfileStruct("S", "blob", out, 2, sample.c_str()));
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_FALSE(GetPrivateProfileStruct("S", "blob", out, 3, sample.c_str()));
  WritePrivateProfileString("S", "blob", "01ff01", sample.c_str());
  EXPECT_FALSE(GetPrivateProfileStruct("S", "blob", out, 2, sample.c_str()));
  WritePrivateProfileString("S", "blob", "01fg00", sample.c_str());
  EXPECT_FALSE(GetPrivateProfileStruct("S", "blob", out, 2, sample.c_str()));
}

TEST_F(CProfileAccessTest, OutsideEditIsReadAgain) {
  EXPECT_EQ(Get("Sec", "key"), "42");
  writeFile(sample, "[Sec]\nkey=99\n");
  Touch(sample, 1000000000);
  EXPECT_EQ(Get("Sec", "key"), "99");
}

TEST_F(CProfileAccessTest, FlushForgetsAndDotlessNamesAreTracked) {
  std::string dotless = home.path("settings");
  std::filesystem::copy_file(std::string(ETRADE_TEST_DATA_DIR) + "/profiles/settings", dotless);
  char buf[64];
  GetPrivateProfileString("Net", "host", "", buf, sizeof(buf), dotless.c_str());
  EXPECT_STREQ(buf, "example");
  ASSERT_TRUE(WritePrivateProfileString("Net", "port", "80", dotless.c_str()));
  // An outside edit of a file without '.' in its name is noticed too.
  writeFile(dotless, "[Net]\nhost=changed\n");
  Touch(dotless, 1000000000);
  GetPrivateProfileString("Net", "host", "", buf, sizeof(buf), dotless.c_str());
  EXPECT_STREQ(buf, "changed");

  // Same modification time, new content: the cache serves until it is flushed.
  writeFile(dotless, "[Net]\nhost=third\n");
  Touch(dotless, 1000000000);
  GetPrivateProfileString("Net", "host", "", buf, sizeof(buf), dotless.c_str());
  EXPECT_STREQ(buf, "changed");
  EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, dotless.c_str()));
  GetPrivateProfileString("Net", "host", "", buf, sizeof(buf), dotless.c_str());
  EXPECT_STREQ(buf, "third");
  WritePrivateProfileString(nullptr, nullptr, nullptr, dotless.c_str());
}

// A change still waiting to be written (its write failed) whose folder has since been
// removed is not written at exit: the exit flush makes no folders, so a home removed on
// purpose is not brought back holding one settings file.
TEST_F(CProfileAccessTest, TheExitFlushMakesNoRemovedFolderAgain) {
  const std::filesystem::path folder = home.dir() / "gone";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "pending.ini").string();
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "1", file.c_str()));
  {
    CProfileAccess& profiles = CProfileAccess::Instance();
    CAutoLock lock(&profiles.m_lock);
    CProfileAccess::CachedFile* cached = profiles.Lookup(file, false);
    ASSERT_NE(cached, nullptr);
    cached->changed = true;
  }
  std::filesystem::remove_all(folder);
  CProfileAccess::Instance().FlushAll();
  EXPECT_FALSE(std::filesystem::exists(folder));
  WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(CProfileAccessTest, EleventhFilePushesTheFirstOut) {
  std::vector<std::string> files;
  for (int i = 0; i < 11; ++i) {
    files.push_back(home.path("f" + std::to_string(i) + ".ini"));
    writeFile(files.back(), "[S]\nv=" + std::to_string(i) + "\n");
    Touch(files.back(), 1000000000);
  }
  char buf[16];
  for (const std::string& f : files) GetPrivateProfileString("S", "v", "", buf, 16, f.c_str());
  // Changed behind the cache's back with the same time: only a fresh parse sees it.
  writeFile(files[0], "[S]\nv=new0\n");
  Touch(files[0], 1000000000);
  writeFile(files[10], "[S]\nv=new10\n");
  Touch(files[10], 1000000000);
  GetPrivateProfileString("S", "v", "", buf, 16, files[0].c_str());
  EXPECT_STREQ(buf, "new0");
  GetPrivateProfileString("S", "v", "", buf, 16, files[10].c_str());
  EXPECT_STREQ(buf, "10");
  for (const std::string& f : files) WritePrivateProfileString(nullptr, nullptr, nullptr, f.c_str());
}

TEST_F(CProfileAccessTest, WinIniLivesInThePerUserConfigFolder) {
  ASSERT_TRUE(WriteProfileString("App", "k", "v"));
  char buf[16];
  GetProfileString("App", "k", "", buf, sizeof(buf));
  EXPECT_STREQ(buf, "v");
  EXPECT_EQ(GetProfileInt("App", "missing", 3), 3u);
  EXPECT_EQ(readFile(std::string(clibGetHomeDir()) + "win.ini"), "[App]\r\nk=v\r\n");
  WriteProfileString(nullptr, nullptr, nullptr);
}

TEST_F(CProfileAccessTest, WriteBackKeepsALinkAndItsTarget) {
  std::string real = home.path("real.ini");
  writeFile(real, "[S]\nk=1\n");
  std::string link = home.path("link.ini");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", link.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readFile(real), "[S]\r\nk=2\r\n");
  WritePrivateProfileString(nullptr, nullptr, nullptr, link.c_str());
}

TEST_F(CProfileAccessTest, GbkNamesDifferingInATrailByteAreNotOne) {
  // 0xB0 0x61 and 0xB0 0x41 are two GBK characters whose trail bytes look like 'a' and 'A'.
  std::string path = home.path("gbk.ini");
  const char* lowerTrail = "\xB0\x61"
                           "x";
  const char* upperTrail = "\xB0\x41"
                           "x";
  ASSERT_TRUE(WritePrivateProfileString(lowerTrail, "\xB0\x61", "1", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileString(upperTrail, "\xB0\x41", "2", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileString(lowerTrail, "\xB0\x41", "3", path.c_str()));
  char buf[16];
  GetPrivateProfileString(lowerTrail, "\xB0\x61", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "1");
  GetPrivateProfileString(upperTrail, "\xB0\x41", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "2");
  GetPrivateProfileString(lowerTrail, "\xB0\x41", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "3");
  // ASCII letters beside them still compare without regard to case.
  GetPrivateProfileString("\xB0\x61X", "\xB0\x61", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "1");
  DWORD n = GetPrivateProfileSectionNames(buf, sizeof buf, path.c_str());
  EXPECT_EQ(List(buf, n).size(), 2u);
  WritePrivateProfileString(nullptr, nullptr, nullptr, path.c_str());
}

TEST_F(CProfileAccessTest, AUtf8MarkNeitherHidesTheFirstSectionNorIsLost) {
  std::string path = home.path("marked.ini");
  writeFile(path, "\xEF\xBB\xBF[first]\r\nk=v\r\n[second]\r\nk=w\r\n");
  char buf[16];
  GetPrivateProfileString("first", "k", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "v");
  ASSERT_TRUE(WritePrivateProfileString("first", "n", "1", path.c_str()));
  EXPECT_EQ(readFile(path), "\xEF\xBB\xBF[first]\r\nk=v\r\nn=1\r\n[second]\r\nk=w\r\n");
  // A file that is only the mark holds no sections.
  writeFile(path, "\xEF\xBB\xBF");
  Touch(path, 1000);
  DWORD n = GetPrivateProfileSectionNames(buf, sizeof buf, path.c_str());
  EXPECT_EQ(n, 0u);
  WritePrivateProfileString(nullptr, nullptr, nullptr, path.c_str());
}

TEST(CProfileAccessParseTest, MarkBytesAfterLeadingBlanksStayALineOnTheWayBack) {
  // The mark's bytes behind white space are a line of their own, not the file's mark; the
  // written file must read back the same rather than gain a mark.
  for (std::string text : {std::string("\n\xEF\xBB\xBF"), std::string("\t\xEF\xBB\xBF\tk=v\r\n[S]\r\n")}) {
    CProfileAccess::CachedFile first, second;
    CProfileAccess::Parse(text, first);
    std::string written = CProfileAccess::Serialise(first);
    CProfileAccess::Parse(written, second);
    EXPECT_FALSE(second.utf8Mark);
    EXPECT_EQ(CProfileAccess::Serialise(second), written);
  }
}

TEST_F(CProfileAccessTest, AnOversizedFileReadsAsMissingAndIsNeverReplaced) {
  std::string path = home.path("huge.ini");
  writeFile(path, "[S]\r\nk=1\r\n");
  // Sparse: larger than the cap without taking the room.
  ASSERT_EQ(truncate(path.c_str(), (64 << 20) + 1), 0);
  char buf[16];
  GetPrivateProfileString("S", "k", "none", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "none");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", path.c_str()));
  EXPECT_EQ(std::filesystem::file_size(path), (64u << 20) + 1);
}

}  // namespace
