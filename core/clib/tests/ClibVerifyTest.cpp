#include "clib/ClibVerify.h"
#include "clib/IXTrace.h"
#include "DebugSinkCapture.h"
#include "clib/CGlobalDirInitilizer.h"
#include "ClibTempHome.h"
#include "testsupport/FileText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>

TEST(ClibVerify, FailedCheckIsReportedWithEmptyFileAndTheCallerContinues) {
  DebugSinkCapture capture;
  int reached = 0;
  CLIBVERIFY(1 + 1 == 3);
  reached = 1;
  CLIBVERIFY(reached == 1);  // true: no report
  ASSERT_EQ(reached, 1);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  char expected[128];
  std::snprintf(expected, sizeof(expected), "THREADID[%04X]CLIBVERIFY: \tFILE: LINE:0 EXCEPTION: 1 + 1 == 3\n",
                static_cast<unsigned>(GetCurrentThreadId() & 0xFFFFFFFFu));
  EXPECT_EQ(lines[0], expected);
}

TEST(ClibVerify, LongExpressionIsCutNeverOverrun) {
  DebugSinkCapture capture;
  std::string longText(5000, 'x');
  clibVerifyFailed("f.cpp", 12, longText.c_str());
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 1023u);
  EXPECT_NE(lines[0].find("FILE:f.cpp LINE:12 EXCEPTION: xxx"), std::string::npos);
}

TEST(ClibVerify, HexDumpLineLayouts) {
  unsigned char data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>(0x41 + i);
  data[1] = 0x00;
  data[2] = 0xFF;
  EXPECT_EQ(clibHexDumpLine(data, 20, 0, true),
            "0000   41 00 FF 44 45 46 47 48   49 4A 4B 4C 4D 4E 4F 50   A..DEFGHIJKLMNOP\r\n");
  EXPECT_EQ(clibHexDumpLine(data, 20, 1, true),
            "0001   51 52 53 54 " + std::string(12, ' ') + "  " + std::string(24, ' ') + "  QRST" +
                std::string(12, ' ') + "\r\n");
  EXPECT_EQ(clibHexDumpLine(data, 20, 1, false), "0001   51 52 53 54 ");
}

TEST(ClibVerify, TraceHexDumpWritesOneLinePerRow) {
  DebugSinkCapture capture;
  unsigned char data[17] = {0};
  clibTraceHexDump(data, 17, "title %d", 1);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "0001   00 ");
}

TEST(ClibVerify, IsValidAddressLooksOnlyAtNull) {
  int x = 0;
  EXPECT_TRUE(clibIsValidAddress(&x, 1000000));
  EXPECT_FALSE(clibIsValidAddress(nullptr, 0));
}

TEST(ClibVerify, DebugBreakMarkersAndExit) {
  DebugSinkCapture capture;
  CatchDebugBreak();  // nothing set: returns at once
  SetDebugBreak(1);
  SetDebugBreak(2);  // already set: no second marker
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "-----------------SetDebugBreak------------------\r\n");
  EXPECT_EXIT(CatchDebugBreak(), testing::ExitedWithCode(0), "");
  SetDebugBreak(0);  // the parent still holds the flag: clear it without exiting
  CatchDebugBreak();
}

namespace {
std::string ReadAll(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  return text;
}
}  // namespace

TEST(IXTrace, SwitchGatesAllOutput) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  IXSetTraceFile(f);
  IXSetTraceEnabled(0);
  IXVerifyFailed("a.cpp", 7, "x>0");
  EXPECT_EQ(ReadAll(f), "");
  IXSetTraceEnabled(1);
  EXPECT_EQ(IXIsTraceEnabled(), 1);
  IXVerifyFailed("a.cpp", 7, "x>0");
  IXSetTraceEnabled(0);
  IXSetTraceFile(nullptr);
  std::string text = ReadAll(f);
  std::fclose(f);
  EXPECT_EQ(text.rfind("THREAD[", 0), 0u);
  EXPECT_NE(text.find("]VERIFY: \tFILE:a.cpp LINE:7 EXCEPTION: x>0\n"), std::string::npos);
}

TEST(IXTrace, WithoutStreamWritesToStandardError) {
  if (getppid() == 1) GTEST_SKIP() << "started by the service launcher: output is dropped";
  IXSetTraceEnabled(1);
  testing::internal::CaptureStderr();
  IXTrace("value %d", 42);
  std::string text = testing::internal::GetCapturedStderr();
  IXSetTraceEnabled(0);
  EXPECT_EQ(text, "value 42");
}

TEST(IXTrace, CommLogGoesToTheLogFolderNeverTheWorkingFolder) {
  ClibTempHome home;
  const std::filesystem::path work = home.dir() / "work";
  std::filesystem::create_directories(work);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  IXSetTraceEnabled(0);
  IXCommLog("off %d\n", 1);
  IXSetTraceEnabled(1);
  IXCommLog("on %d\n", 2);
  IXCommLog("%s\n", "again");
  IXSetTraceEnabled(0);
  std::filesystem::current_path(before);
  const std::filesystem::path file = std::filesystem::path(clibGetTempDir()) / "DEVIZI.LOG";
  EXPECT_EQ(platform::test::readFile(file), "on 2\nagain\n");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(std::filesystem::is_empty(work)) << "nothing is written where the program runs";
}

TEST(IXTrace, VersionIsCutToTheBuffer) {
  char buffer[8] = "zzzzzzz";
  IXGetVersion(buffer, 3);
  EXPECT_STREQ(buffer, "3.");
  IXGetVersion(buffer, 0);
  EXPECT_STREQ(buffer, "3.");
  IXGetVersion(buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "3.00");
}
