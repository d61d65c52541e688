/*
 * Tests a log that writes timed lines to one file, with a level filter, length limits and a wrap
 * size. The fixture gives the log a fixed clock, so the head of a line is known in advance, and a
 * temporary folder for its file. Tests that need the file call Open first, which writes a version
 * line, and then compare the rest through LogBody or look at the whole file.
 */
#include "zediv/CZedivLog.h"

#include "testsupport/TempDir.h"
#include "zediv/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using qor::zediv::CZedivLog;

namespace {

CZedivLog::LocalTime TimeAt(int h, int m, int s, int ms) {
  CZedivLog::LocalTime t;
  t.nYear = 2021;
  t.nMonth = 1;
  t.nDay = 12;
  t.nHour = h;
  t.nMinute = m;
  t.nSecond = s;
  t.nMilli = ms;
  return t;
}

// Lines after the version line.
std::string LogBody(const std::filesystem::path& p) {
  const std::string all = zedivtest::FileText(p);
  const size_t nEol = all.find('\n');
  return nEol == std::string::npos ? std::string() : all.substr(nEol + 1);
}

// path is built from dir, so dir must stay declared before it; the clock always gives
// 09:05:07.042.
struct LogFixture : ::testing::Test {
  platform::test::TempDir dir{"zediv-log"};
  CZedivLog log{[] { return TimeAt(9, 5, 7, 42); }};
  std::filesystem::path path = dir / "zediv.log";
  void Open(int nLevel = 3, UINT64 nWrap = CZedivLog::kDefaultWrap) {
    log.Open(path.c_str(), nLevel, FALSE, nWrap);
    ASSERT_TRUE(log.IsOpen());
  }
};

TEST_F(LogFixture, ClosedLogWritesNothingAndSucceeds) {
  EXPECT_TRUE(log.Printf(1, "x %d", 1));
  EXPECT_TRUE(log.Raw(1, "abc", 3));
  EXPECT_TRUE(log.Hex(1, "abc", 3));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LogFixture, LinesCarryTimeAndLevelHeads) {
  Open(5);
  EXPECT_NE(zedivtest::FileText(path).find("09:05:07.042 [I]zediv version v1.1.0.10"), std::string::npos);
  struct Case {
    int nLevel;
    const char* pszLine;
  };
  // Level 0 has neither a space nor a bracketed letter after the time.
  const Case cases[] = {{1, "09:05:07.042 [E]one\n"}, {2, "09:05:07.042 [W]one\n"}, {3, "09:05:07.042 [I]one\n"},
                        {4, "09:05:07.042 [T]one\n"}, {5, "09:05:07.042 [D]one\n"}, {0, "09:05:07.042one\n"}};
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_TRUE(log.Printf(c.nLevel, "%s", "one"));
    expected += c.pszLine;
  }
  EXPECT_EQ(LogBody(path), expected);
}

TEST_F(LogFixture, LevelAboveHighestIsSkippedAndLogLvChangesIt) {
  Open(3);
  // A skipped line still returns true, so callers cannot tell it from a written one.
  EXPECT_TRUE(log.Printf(4, "trace"));
  EXPECT_TRUE(log.Raw(4, "raw", 3));
  EXPECT_TRUE(log.Printf(5, "debug"));
  EXPECT_EQ(LogBody(path), "");
  log.SetLevel(5);
  EXPECT_TRUE(log.Printf(5, "debug"));
  EXPECT_EQ(LogBody(path), "09:05:07.042 [D]debug\n");
}

TEST_F(LogFixture, RawAndHexLines) {
  Open(5);
  const unsigned char bytes[] = {0x00, 0x1F, 0xA0, 0xFF};
  EXPECT_TRUE(log.Raw(3, "a\0b", 3));
  EXPECT_TRUE(log.Hex(3, bytes, 4));
  // A length of 0 and a null pointer succeed without writing a line, so the body holds just the
  // two lines above.
  EXPECT_TRUE(log.Raw(3, "x", 0));
  EXPECT_TRUE(log.Hex(3, nullptr, 4));
  EXPECT_EQ(LogBody(path), std::string("09:05:07.042 [I]a\0b\n", 20) + "09:05:07.042 [I]001FA0FF\n");
}

TEST_F(LogFixture, LongTextsAreCut) {
  Open(5);
  const std::string big(CZedivLog::kBufferSize + 10, 'q');
  EXPECT_TRUE(log.Printf(3, "%s", big.c_str()));
  EXPECT_TRUE(log.Raw(3, big.data(), static_cast<int>(big.size())));
  EXPECT_TRUE(log.Hex(3, big.data(), static_cast<int>(big.size())));
  const std::string body = LogBody(path);
  std::vector<size_t> lengths;
  for (size_t nAt = 0; nAt < body.size();) {
    const size_t nEol = body.find('\n', nAt);
    // 16 is the length of the head "09:05:07.042 [I]". Hex writes two digits per byte, hence twice
    // kMaxHexBytes below.
    lengths.push_back(nEol - nAt - 16);
    nAt = nEol + 1;
  }
  EXPECT_EQ(lengths, (std::vector<size_t>{CZedivLog::kMaxPrintf, CZedivLog::kMaxText, 2 * CZedivLog::kMaxHexBytes}));
}

TEST_F(LogFixture, WrapsToTheStartOfTheFile) {
  Open(3, 80);  // the version line and one more pass the wrap size
  const std::string before = zedivtest::FileText(path);
  EXPECT_TRUE(log.Printf(3, "%s", std::string(40, 'a').c_str()));
  EXPECT_TRUE(log.Printf(3, "B"));
  const std::string after = zedivtest::FileText(path);
  // The first line takes 16 + 40 + 1 = 57 bytes. The 18 bytes of the B line then overwrite the
  // start of the file, and the older bytes behind them stay.
  EXPECT_EQ(after.size(), before.size() + 57);  // not shortened
  EXPECT_EQ(after.substr(0, 18), "09:05:07.042 [I]B\n");
}

TEST_F(LogFixture, ContinuesAtTheEndAndKeepsTheFirstPath) {
  { std::ofstream(path) << "old\n"; }
  Open(3);
  // A second Open on an open log changes the level and keeps the file; other.log is never created.
  log.Open((dir / "other.log").c_str(), 5, FALSE, 100);
  EXPECT_EQ(log.GetLevel(), 5);
  EXPECT_TRUE(log.Printf(5, "more"));
  const std::string all = zedivtest::FileText(path);
  EXPECT_EQ(all.substr(0, 4), "old\n");
  EXPECT_NE(all.find("[D]more"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "other.log"));
}

TEST_F(LogFixture, FileIsPrivateAndNeverFollowsALink) {
  Open(3);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CZedivLog linked;
  const auto target = dir / "target";
  { std::ofstream(target) << "keep"; }
  ASSERT_EQ(::symlink(target.c_str(), (dir / "link.log").c_str()), 0);
  // A path that is itself a link is refused, so the log stays closed and the target keeps its
  // content.
  linked.Open((dir / "link.log").c_str(), 3, FALSE, CZedivLog::kDefaultWrap);
  EXPECT_FALSE(linked.IsOpen());
  EXPECT_EQ(zedivtest::FileText(target), "keep");
}

// NOLINTBEGIN(concurrency-mt-unsafe): the test changes its environment while it runs alone
TEST(ZedivLogPath, DateTokenAndDefaultFolder) {
  // Month and day are padded to two digits: 2021, 1 and 12 give 20210112.
  EXPECT_EQ(CZedivLog::ExpandDate("/x/zediv@DATE.log", TimeAt(0, 0, 0, 0)), "/x/zediv20210112.log");
  EXPECT_EQ(CZedivLog::ExpandDate("/x/plain.log", TimeAt(0, 0, 0, 0)), "/x/plain.log");
  const char* pszOld = std::getenv("XDG_STATE_HOME");
  // The text is copied because setenv may invalidate the pointer from getenv; afterwards pszOld
  // serves only to tell an unset variable from an empty one.
  const std::string old = pszOld != nullptr ? pszOld : "";
  ::setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(CZedivLog::DefaultPath(), "/state/etrade/zediv.log");
  if (pszOld != nullptr) {
    ::setenv("XDG_STATE_HOME", old.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace
