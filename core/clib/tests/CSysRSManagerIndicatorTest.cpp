/*
 * Checks the indicator list of CSysRSManager, the per-tick arithmetic of each indicator kind, and
 * the disk, memory and processor figures. A manager starts with built-in indicators and lists
 * further records by address, so the caller keeps owning them. Counters are raised between ticks;
 * clibTickIndicator, or DaemonTick for a whole manager, then turns them into changes, peaks and
 * averages. The figures are read after a DaemonTick.
 */
#include "clib/CSysRSManager.h"
#include "clib/ClibSysFigures.h"
#include "DebugSinkCapture.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns server mode on through the inherited flag, so the checks made only in that mode can be
// tested.
class ServerManager : public CSysRSManager {
 public:
  ServerManager() { m_bServerMode = 1; }
};

}  // namespace

TEST(CSysRSManagerIndicators, SeventeenBuiltInsInOrder) {
  CSysRSManager manager;
  const char* names[] = {"CORE:Sockets",    "CORE:Handles",      "CORE:Threads",     "CORE:SThreads",
                         "CORE:RThreads",   "CORE:NThreads",     "CORE:CThreads",    "CORE:PThreads",
                         "CORE:AppCall",    "CORE:AppCallRCV",   "CORE:AppCallXMT",  "CORE:AppCallPI",
                         "CORE:AppCallPO",  "NIO:E0:RecvdBytes", "NIO:E0:SentBytes", "NIO:E1:RecvdBytes",
                         "NIO:E1:SentBytes"};
  std::vector<std::string> seen;
  std::vector<LONG> types;
  // GetNextIndicator moves pos on and leaves it null after the last record, which ends the loop.
  for (POSITION pos = manager.GetFirstIndicatorPosition(); pos;) {
    INDICATOR* p = manager.GetNextIndicator(pos);
    seen.push_back(p->szName);
    types.push_back(p->GetType());
  }
  ASSERT_EQ(seen.size(), 17u);
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(seen[i], names[i]);
    // The first nine, up to CORE:AppCall, are levels; the other eight are flows.
    EXPECT_EQ(types[i], i < 9 ? INDIC_LV : INDIC_FLOW) << names[i];
  }
  // The lookup ignores case but returns the record with its name as registered; an unknown or null
  // name gives null.
  INDICATOR* threads = manager.GetIndicator("core:threads");
  ASSERT_NE(threads, nullptr);
  EXPECT_STREQ(threads->szName, "CORE:Threads");
  EXPECT_EQ(manager.GetIndicator("CORE:Nothing"), nullptr);
  EXPECT_EQ(manager.GetIndicator(nullptr), nullptr);
}

TEST(CSysRSManagerIndicators, AddIsIdempotentAndRemoveUnlists) {
  CSysRSManager manager;
  INDICATOR_LV mine("SERVER:Sessions");
  POSITION first = manager.AddIndicator(&mine);
  // Adding a listed record again returns its existing position instead of listing it twice.
  EXPECT_EQ(manager.AddIndicator(&mine), first);
  EXPECT_EQ(manager.FindIndicator("server:sessions"), first);
  manager.RemoveIndicator(&mine);
  EXPECT_EQ(manager.FindIndicator("SERVER:Sessions"), nullptr);
  // The 36 characters are cut to 31.
  INDICATOR_LV longName("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  EXPECT_EQ(std::string(longName.szName).size(), 31u);
}

// A level's change is its total minus the total at the previous tick. From 0 the ticks see 10, 13,
// 13, giving changes of 10, 3, 0, while the peak stays at 10.
TEST(CSysRSManagerIndicators, LevelChangeAndPeakChange) {
  INDICATOR_LV level("L");
  level.nTotal = 10;
  clibTickIndicator(&level, 1);
  level.nTotal = 13;
  clibTickIndicator(&level, 2);
  EXPECT_EQ(level.nChange.load(), 3u);
  EXPECT_EQ(level.nPeakChange.load(), 10u);  // the first tick saw 0 -> 10
  clibTickIndicator(&level, 3);
  EXPECT_EQ(level.nChange.load(), 0u);
  EXPECT_EQ(level.nPeakChange.load(), 10u);
  EXPECT_EQ(level.nLastTotal.load(), 13u);
  INDICATOR_LV fresh("F");
  fresh.nTotal = 10;
  // Setting the last total beforehand hides the jump from 0, so the peak is the real step of 3.
  fresh.nLastTotal = 10;
  fresh.nTotal = 13;
  clibTickIndicator(&fresh, 1);
  clibTickIndicator(&fresh, 2);
  EXPECT_EQ(fresh.nChange.load(), 0u);
  EXPECT_EQ(fresh.nPeakChange.load(), 3u);
}

// Add gathers amounts between ticks; the tick moves the sum, 500 + 250, into nChange and starts
// again from 0. A quiet tick therefore shows 0 while the peak keeps 750.
TEST(CSysRSManagerIndicators, FlowTickAmountIsClearedEveryTick) {
  INDICATOR_FLOW flow("bytes");
  flow.Add(500);
  flow.Add(250);
  EXPECT_EQ(flow.nTickAmount.load(), 750u);
  clibTickIndicator(&flow, 1);
  EXPECT_EQ(flow.nChange.load(), 750u);
  EXPECT_EQ(flow.nTickAmount.load(), 0u);
  clibTickIndicator(&flow, 2);
  EXPECT_EQ(flow.nChange.load(), 0u);
  EXPECT_EQ(flow.nPeakChange.load(), 750u);
  EXPECT_EQ(flow.nTickAmount.load(), 0u);
}

// A record is stalled when nFirst moved since the last tick and nSecond did not. The tick's second
// argument is the time, stored in tmChanged only when the state flips.
TEST(CSysRSManagerIndicators, StallIsStampedOnEachChangeOfState) {
  INDICATOR_STALL stall("stall");
  stall.nFirst = 1;  // first advances, second stays: stalled
  clibTickIndicator(&stall, 100);
  EXPECT_EQ(stall.bStalled.load(), 1);
  EXPECT_EQ(stall.tmChanged.load(), 100);
  stall.nFirst = 2;
  clibTickIndicator(&stall, 200);  // still stalled: no new stamp
  EXPECT_EQ(stall.tmChanged.load(), 100);
  // Now only nSecond moves, which ends the stall and stamps 300.
  stall.nSecond = 1;
  clibTickIndicator(&stall, 300);
  EXPECT_EQ(stall.bStalled.load(), 0);
  EXPECT_EQ(stall.tmChanged.load(), 300);
  clibTickIndicator(&stall, 400);  // neither moved
  EXPECT_EQ(stall.bStalled.load(), 0);
  EXPECT_EQ(stall.tmChanged.load(), 300);
}

TEST(CSysRSManagerIndicators, CompositeAveragesTheLastHeldSample) {
  INDICATOR_COMPOSITE composite("comp", "in", "out", "err");
  // With no samples yet the average must be 0, not a division by zero.
  clibTickIndicator(&composite, 1);
  EXPECT_EQ(composite.nAverage, 0);
  for (int i = 0; i < 30; ++i) composite.anSamples[i] = (i + 1) * 100;
  // The count may exceed the 30 samples held. The last held one is then divided by the full count,
  // 3000 / 40 = 75; with a count of 4 it is the fourth sample, 400 / 4 = 100.
  composite.nSampleCount = 40;
  composite.aFlows[1].Add(7);
  clibTickIndicator(&composite, 2);
  EXPECT_EQ(composite.nAverage, 3000 / 40);
  EXPECT_EQ(composite.aFlows[1].nChange.load(), 7u);
  EXPECT_EQ(composite.aFlows[1].nTickAmount.load(), 0u);
  composite.nSampleCount = 4;
  clibTickIndicator(&composite, 3);
  EXPECT_EQ(composite.nAverage, 400 / 4);
  EXPECT_STREQ(composite.aFlows[2].szName, "err");
}

TEST(CSysRSManagerIndicators, DaemonTickUpdatesRegisteredRecords) {
  CSysRSManager manager;
  INDICATOR_FLOW received("NET:Recv");
  manager.AddIndicator(&received);
  received.Add(42);
  manager.DaemonTick();
  EXPECT_EQ(received.nChange.load(), 42u);
  EXPECT_EQ(received.nTickAmount.load(), 0u);
  // Unlisted before the record goes out of scope, as the manager holds only its address.
  manager.RemoveIndicator(&received);
}

TEST(CSysRSManagerIndicators, ServerModeChecksKindsOfServerIndicators) {
  // A flow under a SERVER: name is the wrong kind, since server mode expects levels there. Both
  // records are declared before the managers, so they outlive them.
  INDICATOR_FLOW wrong("SERVER:Sessions");
  INDICATOR_LV right("SERVER:Connects");
  {
    DebugSinkCapture capture;
    CSysRSManager normal;
    normal.AddIndicator(&wrong);
    normal.DaemonTick();
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_FALSE(normal.IsServerMode());
  }
  DebugSinkCapture capture;
  ServerManager server;
  server.AddIndicator(&wrong);
  server.AddIndicator(&right);
  server.DaemonTick();
  server.DaemonTick();
  auto lines = capture.Lines();
  // Two ticks give two lines: the wrong record is reported on each tick and the right one never.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("EXCEPTION: pIndicator->GetType() == INDIC_LV"), std::string::npos);
}

TEST(CSysRSManagerFigures, EmptyHomeLeavesDiskFiguresAtZero) {
  CSysRSManager manager;
  manager.DaemonTick();
  // Starting from 1 shows that the calls really write the zeros.
  UINT64 total = 1, used = 1;
  WORD percent = 1;
  manager.GetDiskFigures(&total, &used, &percent);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(percent, 0);
  WORD sample = 1;
  LONG change = 1;
  manager.GetProcessorFigures(&sample, &change);
  EXPECT_EQ(sample, 0);
  EXPECT_EQ(change, 0);
}

TEST(CSysRSManagerFigures, HomeDiskAndMemoryComeFromTheSystem) {
  const platform::test::TempDir home("rs-home");
  CSysRSManager manager(home.path().c_str());
  EXPECT_STREQ(manager.GetHomePath(), home.path().c_str());
  manager.DaemonTick();
  UINT64 total = 0, used = 0;
  WORD percent = 0;
  manager.GetDiskFigures(&total, &used, &percent);
  EXPECT_GT(total, 0u);
  EXPECT_LE(used, total);
  EXPECT_LE(percent, 100);
  EXPECT_EQ(total, clibGetDiskTotalMB(home.path().c_str()));
  UINT64 physical = 0, available = 0;
  WORD sample = 0;
  // An output that is not wanted may be passed as null.
  manager.GetMemoryFigures(&physical, &available, &sample, nullptr);
  EXPECT_GT(physical, 0u);
  EXPECT_LE(available, physical);
  EXPECT_GE(sample, 1);
  EXPECT_LE(sample, 100);
}

TEST(ClibSysFigures, LinuxSources) {
  EXPECT_EQ(clibGetProcessorSample(), 0);
  EXPECT_GT(clibGetPhysMemoryKB(), 0u);
  EXPECT_GT(clibGetProcessMemoryMB(), 0u);
  // One figure is in MB and the other in KB, hence the division by 1024.
  EXPECT_LE(clibGetFreeMemoryMB(), clibGetPhysMemoryKB() / 1024);
  // An empty, null or missing path yields 0 instead of an error.
  EXPECT_EQ(clibGetDiskTotalMB(""), 0u);
  EXPECT_EQ(clibGetDiskTotalMB(nullptr), 0u);
  EXPECT_EQ(clibGetDiskUsedMB("/no/such/folder"), 0u);
}

// The number is taken only from the MemAvailable line, wherever it stands. Text that ends right
// after the label, has no digits, lacks the label or is null gives 0.
TEST(ClibSysFigures, MemAvailableIsParsedWithBoundsChecks) {
  struct Case {
    const char* text;
    UINT64 kb;
  } cases[] = {
      {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8123456 kB\n", 8123456},
      {"MemAvailable:", 0},
      {"MemAvailable: kB\n", 0},
      {"MemTotal: 5 kB\n", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(clib::detail::ParseMemAvailableKB(c.text), c.kb);
}
