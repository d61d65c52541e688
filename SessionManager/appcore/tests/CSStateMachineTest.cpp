/*
 * Drives a table-based state machine through dispatching, queueing and chained events, with
 * handlers that answer whatever their payload tells them to. A handler's result selects a
 * transition, which sets the next state and raises a follow-up event, and the last event of that
 * chain decides the returned code. Queued rows hold their payloads until their state's queue is
 * run, either after a dispatch that ends well or by an explicit call. The thread tests check that
 * fire counts are exact under contention and that handlers run outside the machine's lock.
 */
#include "appcore/CSStateMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The handler identity all handler rows share; the payload carries the result the handler
// answers and a tag for the trace.
int g_handler;
// Only the address matters: it is compared, never read.
const LPCVOID H = &g_handler;

// The machine passes payloads on as untyped pointers, so each must stay alive as long as an event
// that carries it is queued.
struct Payload {
  int nResult;
  const char* tag;
};

// clang-format off
const SSStateRow kRows[] = {
  // event, state, handler, kind, transitions, count
  {10, 1, H,       SSKind_Once,   {{0, 11, 2}},             1},  // 0: leaves 1 for 2, chain 11
  {11, 2, nullptr, SSKind_Always, {},                       0},  // 1: ends a chain in 2
  {12, 2, H,       SSKind_Always, {{0, 13, 2}, {1, 11, 1}}, 2},  // 2: stays in 2 (chain 13) or goes to 1
  {13, 2, H,       SSKind_Always, {},                       0},  // 3: no transitions
  {30, 2, H,       SSKind_Queued, {{2, 99, 2}},             1},  // 4: queued job in 2; result 2 fails its chain
  {30, 3, H,       SSKind_Queued, {{0, 31, 6}},             1},  // 5: queued job in 3, leads to 6
  {31, 6, nullptr, SSKind_Always, {},                       0},  // 6: ends a chain in 6
  {10, 2, H,       SSKind_Once,   {},                       0},  // 7: once row in 2
};
// clang-format on

class TestMachine : public CSStateMachine {
 public:
  // Starts in state 1.
  TestMachine() : CSStateMachine(kRows, static_cast<WORD>(std::size(kRows)), 1) {}
  // Records "event@state" plus the tag, then answers with the payload's result, or 0 without a
  // payload. An example is "30@2:A" for event 30 run in state 2 with payload a.
  int CallHandler(LPCVOID pHandler, int nEvent, int nState, LPVOID pPayload) override {
    if (pHandler != H) return 1;
    auto* p = static_cast<Payload*>(pPayload);
    // Handlers can run on several threads at once, and the trace vector needs its own protection.
    std::lock_guard<std::mutex> lock(mutex_);
    trace.push_back(std::to_string(nEvent) + "@" + std::to_string(nState) + (p && p->tag ? p->tag : ""));
    return p ? p->nResult : 0;
  }
  std::mutex mutex_;
  std::vector<std::string> trace;
};

enum class Op { Dispatch, Queue, Exec };

// One call on the machine with the code, the state and the new trace entries it must produce. The
// steps build on each other, so their order is part of the test.
struct MachineStep {
  const char* what;
  Op op;
  int nEvent;  // or the state for Exec
  int nState;  // QueueEvent's state
  Payload* pPayload;
  int nExpected;
  int nStateAfter;
  std::vector<std::string> newTrace;
};

// The result 1 of payload back shows how a chain can fail after the state has moved: event 12
// takes the transition {1, 11, 1} into state 1, where event 11 has no row, so the call returns
// SSRet_NoRow with the state already at 1.
TEST(CSStateMachineTest, DispatchAndQueueTable) {
  Payload ok{0, ""}, back{1, ""}, a{0, ":A"}, b{2, ":B"}, c{0, ":C"}, late{0, ":late"};
  const MachineStep steps[] = {
      {"unknown event", Op::Dispatch, 99, 0, &ok, SSRet_NoRow, 1, {}},
      {"once row, chain ends on a row without handler", Op::Dispatch, 10, 0, &ok, SSRet_NoHandler, 2, {"10@1"}},
      {"once row of the new state", Op::Dispatch, 10, 0, &ok, SSRet_OK, 2, {"10@2"}},
      {"a once row fires once", Op::Dispatch, 10, 0, &ok, SSRet_Fired, 2, {}},
      {"a transition to the same state resets nothing", Op::Dispatch, 12, 0, &ok, SSRet_OK, 2, {"12@2", "13@2"}},
      {"still fired", Op::Dispatch, 10, 0, &ok, SSRet_Fired, 2, {}},
      {"back to 1; the chain event has no row there", Op::Dispatch, 12, 0, &back, SSRet_NoRow, 1, {"12@2"}},
      {"entering 1 again re-arms its once row", Op::Dispatch, 10, 0, &ok, SSRet_NoHandler, 2, {"10@1"}},
      {"entering 2 again re-arms its once row", Op::Dispatch, 10, 0, &ok, SSRet_OK, 2, {"10@2"}},
      {"handler without a matching transition", Op::Dispatch, 13, 0, &back, SSRet_OK, 2, {"13@2"}},
      {"queue on an always row", Op::Queue, 13, -1, &ok, SSRet_NotQueued, 2, {}},
      {"queue on no row", Op::Queue, 99, -1, &ok, SSRet_NoRow, 2, {}},
      {"queue for another state", Op::Queue, 30, 3, &late, SSRet_OK, 2, {}},
      {"queue A", Op::Queue, 30, -1, &a, SSRet_OK, 2, {}},
      {"queue B (its chain fails)", Op::Queue, 30, -1, &b, SSRet_OK, 2, {}},
      {"queue C", Op::Queue, 30, -1, &c, SSRet_OK, 2, {}},
      {"a chain ending well runs the queue; B fails, C waits",
       Op::Dispatch,
       12,
       0,
       &ok,
       SSRet_NoRow,
       2,
       {"12@2", "13@2", "30@2:A", "30@2:B"}},
      {"the next run starts again at B", Op::Exec, 2, 0, nullptr, SSRet_OK, 2, {"30@2:B"}},
      {"queues of another state run as in that state, the state comes back",
       Op::Exec,
       3,
       0,
       nullptr,
       SSRet_OK,
       2,
       {"30@3:late"}},
  };
  // One machine serves all steps, so fired marks and queued payloads carry over from step to step.
  TestMachine machine;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // The trace only grows; remembering its length lets each step compare just its own entries.
    const size_t nBefore = machine.trace.size();
    int nResult = -1;
    switch (step.op) {
    case Op::Dispatch: nResult = machine.DispatchEvent(step.nEvent, step.pPayload); break;
    case Op::Queue: nResult = machine.QueueEvent(step.nEvent, step.nState, step.pPayload); break;
    case Op::Exec: nResult = machine.ExecQueuedEvents(step.nEvent); break;
    }
    EXPECT_EQ(nResult, step.nExpected);
    EXPECT_EQ(machine.GetState(), step.nStateAfter);
    EXPECT_EQ(std::vector<std::string>(machine.trace.begin() + static_cast<long>(nBefore), machine.trace.end()),
              step.newTrace);
  }
  // B stays queued behind its failure; C is still after it.
  EXPECT_EQ(machine.GetQueuedCount(4), 2);
  // The queue holds a pointer to b, so this change reaches the entry already waiting. With result
  // 0 the row's only transition, for result 2, no longer matches; B ends well and C gets its turn.
  b.nResult = 0;
  EXPECT_EQ(machine.ExecQueuedEvents(2), 0);
  EXPECT_EQ(machine.GetQueuedCount(4), 0);
  EXPECT_EQ(machine.trace.back(), "30@2:C");
}

TEST(CSStateMachineTest, TableIsSetOnceAndEmptyMachineKnowsNothing) {
  // Built without a table: the state is -1 and every event used here finds no row until
  // SetStateTable is called.
  struct Empty : CSStateMachine {
    int CallHandler(LPCVOID, int, int, LPVOID) override { return 0; }
  } machine;
  EXPECT_EQ(machine.GetState(), -1);
  EXPECT_EQ(machine.DispatchEvent(10, nullptr), SSRet_NoRow);
  EXPECT_EQ(machine.QueueEvent(30, -1, nullptr), SSRet_NoRow);
  EXPECT_EQ(machine.SetStateTable(kRows, static_cast<WORD>(std::size(kRows)), 2), 0);
  // The second call also answers 0 but changes nothing. The state stays 2 instead of 5, and rows 4
  // and 5 are still found although this call offers just one row.
  EXPECT_EQ(machine.SetStateTable(kRows, 1, 5), 0);
  EXPECT_EQ(machine.GetState(), 2);
  // -1 stands for the current state, here 2, so the search gives row 4 rather than row 5 of state
  // 3.
  EXPECT_EQ(machine.FindStateRow(30, -1), 4);
  EXPECT_EQ(machine.FindStateRow(30, 3), 5);
  // State 6 has a row for event 31 but none for 30.
  EXPECT_EQ(machine.FindStateRow(30, 6), -1);
  machine.SetState(3);
  EXPECT_EQ(machine.GetPrevState(), 2);
}

TEST(CSStateMachineTest, TwoThreadsDispatchWithoutLosingCounts) {
  TestMachine machine;
  Payload ok{0, ""};
  machine.DispatchEvent(10, &ok);  // into state 2
  constexpr int kPerThread = 2000;
  // Both workers add to it, so it must be atomic.
  std::atomic<int> nFailures{0};
  auto worker = [&] {
    // Event 13 has an always row without transitions. It can fire any number of times and leaves
    // the state at 2, so each call must succeed whatever the interleaving.
    for (int i = 0; i < kPerThread; ++i)
      if (machine.DispatchEvent(13, &ok) != SSRet_OK) ++nFailures;
  };
  std::thread t1(worker), t2(worker);
  t1.join();
  t2.join();
  EXPECT_EQ(nFailures.load(), 0);
  // The argument is the row's index in the table; two threads with 2000 calls each must give
  // exactly 4000.
  EXPECT_EQ(machine.GetFireCount(3), 2 * kPerThread);
  EXPECT_EQ(machine.GetState(), 2);
}

// A handler runs without the machine's lock: another thread can dispatch while it waits.
TEST(CSStateMachineTest, HandlersRunWithoutTheLock) {
  // Starts in state 2, where events 12 and 13 both have rows. Event 12 parks its handler until
  // released is set, and other events return at once.
  struct Blocking : CSStateMachine {
    Blocking() : CSStateMachine(kRows, static_cast<WORD>(std::size(kRows)), 2) {}
    int CallHandler(LPCVOID, int nEvent, int, LPVOID) override {
      if (nEvent == 12) {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [this] { return released; });
        return 5;  // matches no transition
      }
      return 0;
    }
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false;
  } machine;
  std::thread slow([&] { machine.DispatchEvent(12, nullptr); });
  {
    std::unique_lock<std::mutex> lock(machine.m);
    // Waits until the slow thread is inside its handler, so the next dispatch really overlaps it.
    // The predicate also covers a notification sent before this wait began.
    machine.cv.wait(lock, [&] { return machine.entered; });
  }
  // If the lock were held during handlers, this call would never return, because released is set
  // only after it; the test would hang rather than fail.
  EXPECT_EQ(machine.DispatchEvent(13, nullptr), SSRet_OK);
  {
    std::lock_guard<std::mutex> lock(machine.m);
    machine.released = true;
  }
  machine.cv.notify_all();
  slow.join();
  // Read after the join, when the parked dispatch has finished.
  EXPECT_EQ(machine.GetFireCount(2), 1);
}

}  // namespace
