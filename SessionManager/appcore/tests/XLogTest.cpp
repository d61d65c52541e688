/*
 * Exercises the file logger end to end: header layout, level filter, file naming, conversion to
 * UTF-8, cutting of long messages, the ring file and use from several threads. Most tests set up a
 * log in the fixture's temporary folder, write through XLOG_AT or Print, then read the file back
 * and compare its bytes. A fixed clock makes headers and dated file names predictable. The files
 * are read while the log is still open, so a record has to be in the file by the time the writing
 * call returns.
 */
#include "appcore/XLog.h"

#include "clib/ClibDateTime.h"
#include "foundation/TextCodec.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Milliseconds: the whole seconds times 1000 plus 107, which is why every expected header ends its
// time in .107.
INT64 FixedNow() { return static_cast<INT64>(clibMakeTime(2024, 3, 5, 9, 31, 2)) * 1000 + 107; }

// Opened as binary because the ring tests count exact byte offsets. A file that does not exist
// reads as an empty text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The line feed after the last record does not produce an extra empty line, so the count equals
// the number of records.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Gives the id of the calling thread, so it only matches headers made on that same thread.
std::string ThreadHex() {
  char sz[16];
  std::snprintf(sz, sizeof sz, "%08X", static_cast<unsigned>(GetCurrentThreadId() & 0xFFFFFFFFu));
  return sz;
}

class XLogTest : public ::testing::Test {
 protected:
  platform::test::TempDir dir_{"xlog"};
  std::string Folder() const { return dir_.path().string(); }
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }
  // The clock has to be set before Init, because Init builds the dated file name from it. An empty
  // folder stands for the fixture's own.
  void InitLog(XLog& log, int nLevel, bool bDateInName, DWORD dwMaxSize, const std::string& folder = "") {
    log.SetTimeSource(&FixedNow);
    log.Init(nLevel, folder.empty() ? Folder().c_str() : folder.c_str(), "DataModule.log", bDateInName, dwMaxSize);
  }
};

TEST_F(XLogTest, HeaderHasTheDocumentedLayout) {
  XLog log;
  InitLog(log, XLOG_DEBUG, false, 0);
  char sz[XLog::kHeaderSize] = {};
  log.MakeHeader(XLOG_INFO, 0, 512, "/src/SessionManager/AppCore.cpp", sz, sizeof sz);
  // The source path is reduced to its name without folder and extension. Fields are padded to
  // fixed widths: the tag to four, the code to three and the line number to four, so 7 becomes
  // three blanks and a 7.
  EXPECT_EQ(std::string(sz), "[2024-03-05/09:31:02.107][" + ThreadHex() + "][INFO][  0][AppCore: 512]:");
  log.MakeHeader(XLOG_ERR, -1, 7, "XLog.cpp", sz, sizeof sz);
  EXPECT_EQ(std::string(sz), "[2024-03-05/09:31:02.107][" + ThreadHex() + "][ERR ][ -1][XLog:   7]:");
  // A short buffer cuts the header.
  char szShort[10] = {};
  log.MakeHeader(XLOG_WARN, 0, 1, "a.cpp", szShort, sizeof szShort);
  // Ten bytes hold nine characters and the terminator.
  EXPECT_EQ(std::string(szShort), "[2024-03-");
  // Levels just outside the valid range give an empty text, and the caller's buffer is not written
  // at all.
  for (int nLevel : {5, -1}) {
    char szOut[XLog::kHeaderSize] = "untouched";
    EXPECT_STREQ(log.MakeHeader(nLevel, 0, 1, "a.cpp", szOut, sizeof szOut), "");
    EXPECT_STREQ(szOut, "untouched");
  }
}

TEST_F(XLogTest, LevelFiltersRecords) {
  struct Case {
    int nLoggerLevel;
    size_t nExpected;
  };
  // A record is kept when its level is not above the logger's: level 2 keeps records 0, 1 and 2,
  // hence three lines, and -1 keeps none.
  const Case cases[] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {4, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nLoggerLevel);
    // Each case has its own file, so no earlier records are counted; -1 becomes "level0.log".
    const std::string name = "level" + std::to_string(c.nLoggerLevel + 1) + ".log";
    XLog log;
    log.SetTimeSource(&FixedNow);
    log.Init(c.nLoggerLevel, Folder().c_str(), name.c_str(), false, 0);
    for (int nLevel = XLOG_ERR; nLevel <= XLOG_DEBUG; ++nLevel) XLOG_AT(log, nLevel, 0, "record %d", nLevel);
    const auto lines = Lines(ReadAll(PathOf(name)));
    ASSERT_EQ(lines.size(), c.nExpected);
    if (!lines.empty()) {
      EXPECT_NE(lines[0].find("[ERR ]"), std::string::npos);
      EXPECT_EQ(lines[0].substr(lines[0].size() - 8), "record 0");
    }
  }
}

TEST_F(XLogTest, DateInNameAndTrailingSlash) {
  XLog dated;
  InitLog(dated, XLOG_INFO, true, 0, Folder() + "/");
  EXPECT_EQ(std::string(dated.GetPath()), PathOf("2024-03-05DataModule.log"));
  XLOG_AT(dated, XLOG_INFO, 0, "x");
  const std::string text = ReadAll(PathOf("2024-03-05DataModule.log"));
  // With the date in the file name, the header leaves it out and starts with the slash. Searching
  // backwards from position 0 makes this a test of how the text begins.
  EXPECT_EQ(text.rfind("[/09:31:02.107][", 0), 0u) << text;

  XLog plain;
  InitLog(plain, XLOG_INFO, false, 0, Folder() + "/");
  XLog plainNoSlash;
  InitLog(plainNoSlash, XLOG_INFO, false, 0, Folder());
  EXPECT_EQ(std::string(plain.GetPath()), PathOf("DataModule.log"));
  EXPECT_EQ(std::string(plainNoSlash.GetPath()), PathOf("DataModule.log"));
}

// The file is UTF-8 whatever the text's bytes: GBK texts are converted, UTF-8 ones kept.
TEST_F(XLogTest, RecordsAreWrittenAsUtf8) {
  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  const Case cases[] = {
      {"GBK text", "\xb2\xbb\xd6\xa7\xb3\xd6Key-->x", "\xe4\xb8\x8d\xe6\x94\xaf\xe6\x8c\x81Key-->x"},
      {"UTF-8 text", "\xe4\xb8\x8d\xe6\x94\xaf\xe6\x8c\x81 x", "\xe4\xb8\x8d\xe6\x94\xaf\xe6\x8c\x81 x"},
      {"plain text", "plain x", "plain x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first three characters are enough to give each case its own file: GBK, UTF and pla.
    const std::string name = std::string(c.name).substr(0, 3) + ".log";
    XLog log;
    log.SetTimeSource(&FixedNow);
    log.Init(XLOG_INFO, Folder().c_str(), name.c_str(), false, 0);
    XLOG_AT(log, XLOG_INFO, 0, "%s", c.message.c_str());
    const auto lines = Lines(ReadAll(PathOf(name)));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(platform::TextCodec::isValidUtf8(lines[0]));
    EXPECT_EQ(lines[0].substr(lines[0].size() - c.expected.size()), c.expected);
  }

  // A long GBK record still fits a record's room once converted, on a character boundary.
  XLog log;
  InitLog(log, XLOG_INFO, false, 0);
  std::string wide;
  // 1500 characters are 3000 bytes in GBK but 4500 in UTF-8. The text therefore fits before
  // conversion and not after it, so the limit has to hold for the converted bytes.
  for (int i = 0; i < 1500; ++i) wide += "\xd6\xa7";
  XLOG_AT(log, XLOG_INFO, 0, "%s", wide.c_str());
  const auto lines = Lines(ReadAll(PathOf("DataModule.log")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(platform::TextCodec::isValidUtf8(lines[0]));
  EXPECT_LE(lines[0].size(), static_cast<size_t>(XLog::kHeaderSize + XLog::kMessageSize));
}

TEST_F(XLogTest, LongMessageIsCutTo3071Bytes) {
  XLog log;
  InitLog(log, XLOG_INFO, false, 0);
  const std::string message(5000, 'm');
  // Print with an empty header writes just the message, so the whole file can be compared.
  log.Print(XLOG_INFO, "", "%s", message.c_str());
  EXPECT_EQ(ReadAll(PathOf("DataModule.log")), std::string(3071, 'm') + "\n");
}

TEST_F(XLogTest, NoFileBeforeInitDropsRecords) {
  XLog log;
  // The level would let the record through, so what drops it is the missing file.
  log.SetLevel(XLOG_DEBUG);
  log.Print(XLOG_ERR, "", "%s", "dropped");
  EXPECT_FALSE(log.IsOpen());
}

// Records of 60 bytes: an empty header, 59 message bytes and the line feed.
void WriteRecord(XLog& log, char c) { log.Print(XLOG_INFO, "", "%s", std::string(59, c).c_str()); }

// 32 bytes: two marks, 28 digits and two marks. Records follow from offset 32, so position n lies
// at file offset 32 + n.
std::string RingHeader(unsigned n) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "##%028u##", n);
  return sz;
}

TEST_F(XLogTest, RingWrapsAndKeepsItsPositionAcrossRuns) {
  const std::string path = PathOf("DataModule.log");
  {
    XLog log;
    // With a limit of 100, 'a' moves the position to 60. That is below the limit, so 'b' goes to
    // offset 92 and ends at 120. This passes the limit: the position in memory returns to 0 while
    // the header in the file still says 120. 'c' then overwrites 'a', and the file stays at 32 +
    // 120 bytes.
    InitLog(log, XLOG_INFO, false, 100);
    WriteRecord(log, 'a');
    std::string text = ReadAll(path);
    EXPECT_EQ(text.substr(0, 32), RingHeader(60));
    EXPECT_EQ(text.substr(32, 60), std::string(59, 'a') + "\n");
    WriteRecord(log, 'b');
    text = ReadAll(path);
    EXPECT_EQ(text.substr(0, 32), RingHeader(120));
    EXPECT_EQ(text.substr(92, 60), std::string(59, 'b') + "\n");
    EXPECT_EQ(log.GetPosition(), 0u);
    WriteRecord(log, 'c');
    text = ReadAll(path);
    EXPECT_EQ(text.substr(0, 32), RingHeader(60));
    EXPECT_EQ(text.substr(32, 60), std::string(59, 'c') + "\n");
    EXPECT_EQ(text.size(), 152u);
  }
  {
    // Reopened with the header at 60: the next record goes to offset 92.
    XLog log;
    InitLog(log, XLOG_INFO, false, 100);
    EXPECT_EQ(log.GetPosition(), 60u);
    WriteRecord(log, 'd');
    EXPECT_EQ(ReadAll(path).substr(92, 60), std::string(59, 'd') + "\n");
  }
  {
    // The header reads 120 (the last record wrapped before closing): offset 152, then 0.
    XLog log;
    InitLog(log, XLOG_INFO, false, 100);
    EXPECT_EQ(log.GetPosition(), 120u);
    // 120 is taken as it was stored, so the record is written first, at 32 + 120. Only afterwards
    // is the limit checked and the position set back to 0.
    WriteRecord(log, 'e');
    EXPECT_EQ(ReadAll(path).substr(152, 60), std::string(59, 'e') + "\n");
    EXPECT_EQ(log.GetPosition(), 0u);
  }
}

TEST_F(XLogTest, DamagedRingHeaderStartsOver) {
  const std::string path = PathOf("DataModule.log");
  // The first has no marks at all. The second has the right shape, but 28 nines are far too large
  // a number for a position.
  const std::string headers[] = {"this is not a ring header at all....", "##" + std::string(28, '9') + "##"};
  for (const auto& header : headers) {
    SCOPED_TRACE(header);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << header;
    }
    XLog log;
    InitLog(log, XLOG_INFO, false, 100);
    WriteRecord(log, 'x');
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.substr(0, 32), RingHeader(60));
    EXPECT_EQ(text.substr(32, 60), std::string(59, 'x') + "\n");
  }
}

TEST_F(XLogTest, FourThreadsNeverInterleaveARecord) {
  XLog log;
  InitLog(log, XLOG_DEBUG, false, 0);
  constexpr int kThreads = 4;
  constexpr int kRecords = 300;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop goes on changing it, and log by reference, which
    // holds because all threads are joined before it goes away.
    threads.emplace_back([&log, t] {
      const std::string body(400, static_cast<char>('A' + t));
      for (int i = 0; i < kRecords; ++i) XLOG_AT(log, XLOG_INFO, t, "%s", body.c_str());
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = Lines(ReadAll(PathOf("DataModule.log")));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
  // Each thread writes 400 copies of its own letter, so a mixed record would show up as a wrong
  // length or a second letter.
  for (const auto& line : lines) {
    const size_t nColon = line.find("]:");
    ASSERT_NE(nColon, std::string::npos);
    const std::string body = line.substr(nColon + 2);
    ASSERT_EQ(body.size(), 400u);
    ASSERT_EQ(body.find_first_not_of(body[0]), std::string::npos) << line;
  }
}

// The module log is set up again (its level, folder and file name) while engine threads write
// to it: headers made meanwhile read the set-up without its lock, and each takes one form or
// the other, never a torn one.
TEST_F(XLogTest, HeadersMadeWhileTheLogIsSetUpAgainTakeEitherForm) {
  XLog log;
  InitLog(log, XLOG_DEBUG, false, 0);
  std::atomic<bool> bDone{false};
  std::thread writer([&] {
    char sz[XLog::kHeaderSize] = {};
    while (!bDone.load()) {
      log.MakeHeader(XLOG_INFO, 0, 1, "a.cpp", sz, sizeof sz);
      const std::string header(sz);
      ASSERT_TRUE(header.rfind("[2024-03-05/09:31:02.107]", 0) == 0 || header.rfind("[/09:31:02.107]", 0) == 0)
          << header;
    }
  });
  // Alternates between a dated file name, whose headers lack the date, and a plain one, whose
  // headers carry it. These are the two beginnings the writer accepts.
  for (int i = 0; i < 50; ++i) log.Init(XLOG_DEBUG, Folder().c_str(), "DataModule.log", i % 2 == 0, 0);
  bDone = true;
  writer.join();
}

}  // namespace
