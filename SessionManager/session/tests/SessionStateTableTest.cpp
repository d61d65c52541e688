// Every row of the transition table, reached the way a running session reaches it.
#include "session/SessionStateTable.h"

#include "session/tests/SessionFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sessiontest;

// One expected row of the table. nRow is the position in the real table, nState and nEvent
// identify the row, and the rest is what posting the event must bring about. For example, row 33
// says that KickOut in the Logined state answers 8, leaves the session Idle and delivers 17.
struct TableCase {
  int nRow;
  int nState;
  int nEvent;
  int nResult;
  int nNewState;
  std::vector<int> deliveries;
};

// The job a case's event carries: what the engine would complete or the caller would send.
std::string JobClassFor(int nEvent) {
  // Only the two events with a class of their own need a case here. Every other event carries the
  // same ordinary job, so a new event that depends on its job's class needs another case.
  switch (nEvent) {
  case ssm::Event_ConnectDone: return "CTAJob_OpenEx";
  case ssm::Event_LinkClosed: return "CTAJob_Closed";
  default: return "CTAJob_InetTQL";
  }
}

// Each row runs as its own test on a newly built fixture, so no state, queue or delivery carries
// over from one row to the next.
class SessionStateTableTest : public SessionFixture, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SessionStateTableTest, RowGivesItsResultStateAndDeliveries) {
  const TableCase& c = GetParam();
  const SSStateRow& row = ssm::SessionStateRows()[c.nRow];
  // These checks tie the case to the table by position. If a row is inserted or moved in the
  // table, the cases from there on stop here instead of testing the wrong transition, and their
  // numbers must be updated.
  ASSERT_EQ(row.nState, c.nState);
  ASSERT_EQ(row.nEvent, c.nEvent);
  Start();
  // The session is brought to the starting state through its own transitions, so some events have
  // already run on the way. That is why rows 1, 24 and 36 expect 17 and an unchanged state.
  ToState(c.nState);
  JobDouble* pJob = NewJob(JobClassFor(c.nEvent));
  EXPECT_EQ(session->PostEvent(c.nEvent, pJob), c.nResult);
  // The state is read before Drain, so the transition must be complete when PostEvent returns.
  // Deliveries are compared afterwards, in order: row 51 needs 20 first and then 9.
  EXPECT_EQ(session->GetState(), c.nNewState);
  EXPECT_EQ(Drain(), c.deliveries);
  // The test gives up its job only after the drain, when the queued deliveries have run.
  pJob->Release();
}

// Short names keep each case on one line. The shape test at the end also uses all six as its list
// of states, so a new state has to be added in both places.
constexpr int kIdle = ssm::State_Idle;
constexpr int kConnected = ssm::State_Connected;
constexpr int kConnecting = ssm::State_Connecting;
constexpr int kLogined = ssm::State_Logined;
constexpr int kDormant = ssm::State_Dormant;
constexpr int kExiting = ssm::State_Exiting;

// clang-format off
const TableCase kRows[] = {
    {0, kIdle, ssm::Event_None, 8, kIdle, {}},
    {1, kIdle, ssm::Event_Init, 17, kIdle, {}},  // ran in Init
    {2, kIdle, ssm::Event_Connect, 8, kConnecting, {}},
    {3, kIdle, ssm::Event_Exit, 0, kExiting, {}},
    {4, kIdle, ssm::Event_LinkClosed, 0, kIdle, {20}},
    {5, kConnected, ssm::Event_None, 8, kConnected, {}},
    {6, kConnected, ssm::Event_Close, 8, kIdle, {}},
    {7, kConnected, ssm::Event_LoginCommit, 8, kLogined, {}},
    {8, kConnected, ssm::Event_LoginAbort, 8, kIdle, {}},
    {9, kConnected, ssm::Event_Exit, 8, kExiting, {}},
    {10, kConnected, ssm::Event_LinkClosed, 8, kIdle, {20}},
    {11, kConnected, ssm::Event_Connected, 0, kConnected, {18}},
    {12, kConnected, ssm::Event_Send, 0, kConnected, {}},
    {13, kConnected, ssm::Event_JobAnswer, 0, kConnected, {16}},
    {14, kConnected, ssm::Event_SwitchHost, 8, kConnecting, {}},
    {15, kConnecting, ssm::Event_None, 8, kConnecting, {}},
    {16, kConnecting, ssm::Event_Retry, 8, kConnecting, {}},
    {17, kConnecting, ssm::Event_ConnectDone, 0, kConnected, {18}},
    {18, kConnecting, ssm::Event_Send, 0, kConnecting, {}},
    {19, kConnecting, ssm::Event_Exit, 0, kExiting, {}},  // no link: straight on to the exit
    {20, kConnecting, ssm::Event_JobAnswer, 0, kConnecting, {16}},
    {21, kConnecting, ssm::Event_Close, 0, kConnecting, {}},  // no link to close
    {22, kConnecting, ssm::Event_LinkClosed, 8, kConnecting, {}},
    {23, kConnecting, ssm::Event_SwitchHost, 0, kConnecting, {}},
    {24, kConnecting, ssm::Event_Connect, 17, kConnecting, {}},  // ran on the way in
    {25, kLogined, ssm::Event_None, 8, kLogined, {}},
    {26, kLogined, ssm::Event_Exit, 8, kExiting, {}},
    {27, kLogined, ssm::Event_ExitStart, 0, kExiting, {8}},
    {28, kLogined, ssm::Event_LinkClosed, 8, kConnecting, {}},
    {29, kLogined, ssm::Event_Send, 0, kLogined, {}},
    {30, kLogined, ssm::Event_QueuedSend, 0, kLogined, {}},
    {31, kLogined, ssm::Event_JobAnswer, 0, kLogined, {16}},
    {32, kLogined, ssm::Event_Push, 0, kLogined, {23}},
    {33, kLogined, ssm::Event_KickOut, 8, kIdle, {17}},
    {34, kLogined, ssm::Event_Dormancy, 8, kDormant, {}},
    {35, kLogined, ssm::Event_SwitchHost, 8, kLogined, {}},
    {36, kLogined, ssm::Event_LoginHooks, 17, kLogined, {}},  // ran on the way in
    {37, kDormant, ssm::Event_None, 8, kDormant, {}},
    {38, kDormant, ssm::Event_Exit, 0, kExiting, {9}},
    {39, kDormant, ssm::Event_ExitStart, 0, kExiting, {9}},
    {40, kDormant, ssm::Event_ReConnect, 8, kConnecting, {}},
    {41, kDormant, ssm::Event_Connect, 8, kConnecting, {}},
    {42, kDormant, ssm::Event_SwitchHost, 8, kConnecting, {}},
    {43, kDormant, ssm::Event_JobAnswer, 0, kDormant, {16}},
    {44, kDormant, ssm::Event_ConnectDone, 0, kConnected, {19}},
    {45, kDormant, ssm::Event_LinkClosed, 0, kDormant, {20}},
    {46, kExiting, ssm::Event_None, 8, kExiting, {}},
    {47, kExiting, ssm::Event_ExitComplete, 0, kExiting, {}},  // the close is in flight already
    {48, kExiting, ssm::Event_ExitStart, 0, kExiting, {8}},
    {49, kExiting, ssm::Event_Send, 0, kExiting, {}},
    {50, kExiting, ssm::Event_JobAnswer, 0, kExiting, {16}},
    {51, kExiting, ssm::Event_LinkClosed, 0, kExiting, {20, 9}},
    {52, kExiting, ssm::Event_Exit, 0, kExiting, {}},  // waits for the link's end
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(AllRows, SessionStateTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TableCase>& param) {
                           // The test name comes from the row number, for example Row33.
                           // GoogleTest requires unique names within a suite, so no two cases may
                           // share an nRow.
                           return "Row" + std::to_string(param.param.nRow);
                         });

TEST(SessionStateTableShape, HoldsEachStateEventPairOnceAndEndsEveryStateWithNone) {
  const SSStateRow* pRows = ssm::SessionStateRows();
  // Starting j at i + 1 compares each pair of rows once and never a row with itself. On failure
  // the two row numbers are printed.
  for (int i = 0; i < ssm::kSessionRowCount; ++i)
    for (int j = i + 1; j < ssm::kSessionRowCount; ++j)
      EXPECT_FALSE(pRows[i].nState == pRows[j].nState && pRows[i].nEvent == pRows[j].nEvent) << i << " " << j;
  // Each state needs exactly one Event_None row, and that row must have no handler. Both a missing
  // row and a second one fail the count, and the failure prints the state.
  for (int nState : {kIdle, kConnected, kConnecting, kLogined, kDormant, kExiting}) {
    int nNone = 0;
    for (int i = 0; i < ssm::kSessionRowCount; ++i)
      if (pRows[i].nState == nState && pRows[i].nEvent == ssm::Event_None && !pRows[i].pHandler) ++nNone;
    EXPECT_EQ(nNone, 1) << nState;
  }
}

}  // namespace
