#include "clib/ClibFileLog.h"

#include "testsupport/FileText.h"
#include "ClibTempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using platform::test::readFile;

}  // namespace

TEST(ClibFileLog, DefaultFileInThePerUserTemporaryFolder) {
  ClibTempHome home;
  clibLogToFile("hello %d;", 7);
  clibLogToFile(nullptr, "%s raw");
  std::string path = std::string(clibGetTempDir()) + "DuriZUZE.log";
  char current[MAX_PATH];
  clibGetLogFilePath(current, sizeof(current));
  EXPECT_EQ(path, current);
  EXPECT_EQ(readFile(path), "hello 7;%s raw");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(clibGetTempDir(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ClibFileLog, OpenCommandRedirects) {
  ClibTempHome home;
  std::string target = home.path("other.log");
  clibLogToFile(("OPEN:" + target).c_str());
  clibLogToFile("open:");  // exactly five characters: an ordinary message
  clibLogToFile("%s", std::string(5000, 'x').c_str());
  std::string text = readFile(target);
  EXPECT_EQ(text.substr(0, 5), "open:");
  EXPECT_EQ(text.size(), 5u + 4095u);  // a long message is cut at 4095 characters
  EXPECT_FALSE(std::ifstream(std::string(clibGetTempDir()) + "DuriZUZE.log").good());
}

TEST(ClibFileLog, SymbolicLinkIsNotFollowed) {
  ClibTempHome home;
  std::string victim = home.path("victim");
  std::ofstream(victim) << "keep";
  std::string link = home.path("link.log");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  clibLogToFile(("open:" + link).c_str());
  clibLogToFile("%s", "injected");
  EXPECT_EQ(readFile(victim), "keep");
}

TEST(ClibFileLog, HexDumps) {
  ClibTempHome home;
  std::string target = home.path("dump.log");
  clibLogToFile(("open:" + target).c_str());
  unsigned char data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>('A' + i);
  clibLogHexDump(data, 20, "T%d", 1);
  std::string one = readFile(target);
  std::string row0 = "0000   41 42 43 44 45 46 47 48   49 4A 4B 4C 4D 4E 4F 50   ABCDEFGHIJKLMNOP\r\n";
  std::string row1 =
      "0001   51 52 53 54 " + std::string(4 * 3, ' ') + "  " + std::string(8 * 3, ' ') + "  QRST            \r\n";
  EXPECT_EQ(one, "T1,SIZE=20\r\n" + row0 + row1);
  std::remove(target.c_str());
  clibLogHexDumpStr(data, 20, "T%d", 2);
  EXPECT_EQ(readFile(target), "T2,SIZE=20\r\n" + row0 + row1);
  std::remove(target.c_str());
  clibLogHexDump(data, 0, "empty");
  EXPECT_EQ(readFile(target), "empty,SIZE=0\r\n");
}
