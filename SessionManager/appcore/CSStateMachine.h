#pragma once
// A table-driven state machine with per-row event queues. The subclass owns a constant
// table of rows (event, state, handler, kind, up to three transitions) and runs the
// handler a row names in CallHandler; the machine finds the row of an event in the current
// state, runs its handler without holding its lock (so handlers may dispatch or queue on the
// same machine, and other threads may too), applies the transition the handler's result
// selects, dispatches the follow-up event, and then runs the events queued for the new
// state. Events may be queued on rows of the queued kind and run later for their state.
//
// A queued event whose dispatch fails stops that run; it and the events behind it stay
// queued, in order, for the next run, so no queued job is silently dropped.

#include "clib/ClibCompat.h"

#include <deque>
#include <vector>

// Row kinds: once per entry into the row's state, always, always and queueable.
enum : int { SSKind_Once = 0, SSKind_Always = 1, SSKind_Queued = 2 };

// Results of the machine's operations.
enum : int {
  SSRet_OK = 0,
  SSRet_NoHandler = 8,  // the row has no handler, or a queued row has no queue
  SSRet_NoRow = 14,  // no row for the event in the state
  SSRet_NotQueued = 16,  // QueueEvent on a row whose kind is not SSKind_Queued
  SSRet_Fired = 17,  // a once row has fired since its state was entered
};

struct SSTransition {
  int nResult;
  int nNextEvent;
  int nNextState;
};

struct SSStateRow {
  int nEvent;
  int nState;
  LPCVOID pHandler;  // null: the row only makes the event known in its state
  int nKind;
  SSTransition transitions[3];
  WORD wTransitionCount;
};

class CSStateMachine {
 public:
  CSStateMachine();
  CSStateMachine(const SSStateRow* pRows, WORD wCount, int nInitialState);
  virtual ~CSStateMachine();
  CSStateMachine(const CSStateMachine&) = delete;
  CSStateMachine& operator=(const CSStateMachine&) = delete;

  virtual int CallHandler(LPCVOID pHandler, int nEvent, int nState, LPVOID pPayload) = 0;

  // Keeps the table (a second call changes nothing) and enters the initial state; 0.
  int SetStateTable(const SSStateRow* pRows, WORD wCount, int nInitialState);
  // The index of the first row of the event in the state (-1: the current one), or -1.
  int FindStateRow(int nEvent, int nState = -1);
  int DispatchEvent(int nEvent, LPVOID pPayload);
  int QueueEvent(int nEvent, int nState, LPVOID pPayload);
  int RunQueuedEvents(int nState);
  // Runs the queues of the state as if the machine were in it, then returns to the state
  // it was in, whatever the queued events did; 0.
  int ExecQueuedEvents(int nState);
  // A change of state resets the once rows of the new state; staying resets nothing.
  void SetState(int nState);

  int GetState();
  int GetPrevState();
  int GetFireCount(int nRow);
  int GetQueuedCount(int nRow);

 private:
  struct QueueEntry {
    int nEvent;
    int nState;
    LPVOID pPayload;
  };
  struct RowSlot {
    int nFireCount = 0;
    bool bHasQueue = false;
    std::deque<QueueEntry> queue;
  };

  int FindRowLocked(int nEvent, int nState) const;

  const SSStateRow* m_pRows = nullptr;
  WORD m_wRowCount = 0;
  int m_nState = -1;
  int m_nPrevState = -1;
  std::vector<RowSlot> m_slots;
  CRITICAL_SECTION m_csLock;
};
