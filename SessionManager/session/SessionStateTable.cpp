/*
 * Builds the fixed table that says, for a session state and an event, which handler is named and
 * which state and follow-up event belong to each handler result. BuildRows writes the rows through
 * Row, which turns a handler number into a pointer to its tag, and HandlerOf turns that pointer
 * back into the number. On the normal way up, Connect leads from Idle to Connecting, ConnectDone
 * with result 0 to Connected, and LoginCommit to Logined. The table is constant after its first
 * use, so readers need no lock.
 */
#include "session/SessionStateTable.h"

#include <array>

namespace qor::mobile::sessionsm {

namespace {

// Rows point at these tags; a tag holds the handler's number.
constexpr std::array<int, Handler_Count> kHandlerTags = {
    Handler_None,           Handler_InInit,      Handler_DoNothing, Handler_GeneralCL, Handler_DisConnect,
    Handler_InNotify,       Handler_InExecute,   Handler_RevcJob,   Handler_ConnectIn, Handler_ConnCpl,
    Handler_InLoginSuccess, Handler_InExitStart, Handler_InExit};

// One possible ending of a handler: the result it returned, the state that goes with it and the
// event to follow. The follow-up can be left out, so {0, State_Idle} means result 0, Idle and
// Event_None.
struct Outcome {
  int nResult;
  int nState;
  // Event_None is 28, not 0, so the default has to be named; a zero here would be a number that
  // the Event enumeration does not define.
  int nFollowUp = Event_None;
};

// Fills one row from readable arguments. Without outcomes the row has a transition count of 0, as
// for Event_Send in Connected, where the table names a handler but no state to move to.
SSStateRow Row(int nState, int nEvent, Handler handler, int nKind, std::initializer_list<Outcome> outcomes = {}) {
  SSStateRow row{};
  row.nEvent = nEvent;
  row.nState = nState;
  // The handler's number is the index into the tag array, so the tags must stay in the order of
  // the Handler enumeration. Handler_RevcJob is 7 and must find the value 7 at index 7, or
  // HandlerOf would report another handler.
  row.pHandler = handler == Handler_None ? nullptr : &kHandlerTags[handler];
  row.nKind = nKind;
  for (const Outcome& outcome : outcomes) {
    // A row holds three transitions at most, and a fourth outcome would be dropped without a
    // message. The ConnectDone rows already use all three.
    if (row.wTransitionCount == 3) break;
    // The order changes here: an Outcome lists result, state, event, but a transition takes
    // result, event, state. {1, State_Connecting, Event_Retry} is stored as {1, 13, 3}. Both are
    // plain integers, so a swap would still compile.
    row.transitions[row.wTransitionCount++] = {outcome.nResult, outcome.nFollowUp, outcome.nState};
  }
  return row;
}

// The rows are grouped by state, each group opens with its Event_None row, and no pair of state
// and event occurs twice. The same event can mean different things by state: LinkClosed goes to
// Idle from Connected, but starts a new connection through Handler_ConnectIn from Logined. When
// adding a row, raise kSessionRowCount as well: too many rows do not compile, but too few leave an
// empty row at the end without an error. The numbers at the line ends are row indexes and need to
// follow.
std::array<SSStateRow, kSessionRowCount> BuildRows() {
  // Short names for the row kinds, which keep the table lines readable. The kind is stored in the
  // row as given and has no effect on how the row is built.
  constexpr int kOnce = SSKind_Once;
  constexpr int kAlways = SSKind_Always;
  constexpr int kQueued = SSKind_Queued;
  // clang-format off
  return {{
      Row(State_Idle, Event_None, Handler_None, kAlways),                                                  // 0
      Row(State_Idle, Event_Init, Handler_InInit, kOnce),                                                  // 1
      Row(State_Idle, Event_Connect, Handler_DoNothing, kOnce, {{0, State_Connecting, Event_Connect}}),    // 2
      Row(State_Idle, Event_Exit, Handler_GeneralCL, kAlways, {{0, State_Exiting, Event_Exit}}),           // 3
      Row(State_Idle, Event_LinkClosed, Handler_GeneralCL, kAlways),                                       // 4
      Row(State_Connected, Event_None, Handler_None, kAlways),                                             // 5
      Row(State_Connected, Event_Close, Handler_DisConnect, kOnce, {{0, State_Idle}}),                     // 6
      Row(State_Connected, Event_LoginCommit, Handler_GeneralCL, kOnce,
          {{0, State_Logined, Event_LoginHooks}}),                                                         // 7
      Row(State_Connected, Event_LoginAbort, Handler_DisConnect, kOnce, {{0, State_Idle}}),                // 8
      Row(State_Connected, Event_Exit, Handler_DisConnect, kOnce, {{0, State_Exiting}}),                   // 9
      Row(State_Connected, Event_LinkClosed, Handler_GeneralCL, kAlways, {{0, State_Idle}}),               // 10
      Row(State_Connected, Event_Connected, Handler_InNotify, kAlways),                                     // 11
      Row(State_Connected, Event_Send, Handler_InExecute, kAlways),                                        // 12
      Row(State_Connected, Event_JobAnswer, Handler_RevcJob, kAlways),                                     // 13
      Row(State_Connected, Event_SwitchHost, Handler_DisConnect, kOnce, {{0, State_Connecting}}),          // 14
      Row(State_Connecting, Event_None, Handler_None, kAlways),                                            // 15
      Row(State_Connecting, Event_Retry, Handler_ConnectIn, kAlways,
          {{0, State_Connecting}, {1, State_Dormant}}),                                                    // 16
      Row(State_Connecting, Event_ConnectDone, Handler_ConnCpl, kAlways,
          {{0, State_Connected, Event_Connected}, {1, State_Connecting, Event_Retry},
           {2, State_Connecting}}),                                                                        // 17
      Row(State_Connecting, Event_Send, Handler_InExecute, kQueued),                                       // 18
      Row(State_Connecting, Event_Exit, Handler_DisConnect, kOnce,
          {{0, State_Exiting}, {1, State_Exiting, Event_Exit}}),                                           // 19
      Row(State_Connecting, Event_JobAnswer, Handler_RevcJob, kQueued),                                    // 20
      Row(State_Connecting, Event_Close, Handler_DisConnect, kOnce, {{0, State_Idle}}),                    // 21
      Row(State_Connecting, Event_LinkClosed, Handler_ConnectIn, kAlways,
          {{0, State_Connecting}, {1, State_Dormant}}),                                                    // 22
      Row(State_Connecting, Event_SwitchHost, Handler_DisConnect, kOnce, {{0, State_Connecting}}),         // 23
      // An attempt that cannot start (no open job, say) has ended: the session goes back to
      // idle rather than wait in Connecting for a completion that never comes.
      Row(State_Connecting, Event_Connect, Handler_ConnectIn, kOnce,
          {{0, State_Connecting}, {1, State_Idle}}),                                                       // 24
      Row(State_Logined, Event_None, Handler_None, kAlways),                                               // 25
      Row(State_Logined, Event_Exit, Handler_DisConnect, kOnce, {{0, State_Exiting}}),                     // 26
      Row(State_Logined, Event_ExitStart, Handler_DoNothing, kAlways,
          {{0, State_Exiting, Event_ExitStart}}),                                                          // 27
      Row(State_Logined, Event_LinkClosed, Handler_ConnectIn, kOnce, {{0, State_Connecting}}),             // 28
      Row(State_Logined, Event_Send, Handler_InExecute, kQueued),                                          // 29
      Row(State_Logined, Event_QueuedSend, Handler_InExecute, kQueued),                                    // 30
      Row(State_Logined, Event_JobAnswer, Handler_RevcJob, kQueued),                                       // 31
      Row(State_Logined, Event_Push, Handler_RevcJob, kQueued),                                            // 32
      Row(State_Logined, Event_KickOut, Handler_DisConnect, kOnce, {{0, State_Idle}}),                     // 33
      Row(State_Logined, Event_Dormancy, Handler_DisConnect, kOnce, {{0, State_Dormant}}),                 // 34
      Row(State_Logined, Event_SwitchHost, Handler_DisConnect, kQueued, {{0, State_Logined}}),             // 35
      Row(State_Logined, Event_LoginHooks, Handler_InLoginSuccess, kOnce, {{0, State_Logined}}),           // 36
      Row(State_Dormant, Event_None, Handler_None, kAlways),                                               // 37
      Row(State_Dormant, Event_Exit, Handler_GeneralCL, kOnce, {{0, State_Exiting, Event_Exit}}),          // 38
      Row(State_Dormant, Event_ExitStart, Handler_GeneralCL, kOnce, {{0, State_Exiting, Event_Exit}}),     // 39
      Row(State_Dormant, Event_ReConnect, Handler_ConnectIn, kOnce, {{0, State_Connecting}}),              // 40
      Row(State_Dormant, Event_Connect, Handler_ConnectIn, kOnce, {{0, State_Connecting}}),                // 41
      Row(State_Dormant, Event_SwitchHost, Handler_ConnectIn, kOnce, {{0, State_Connecting}}),             // 42
      Row(State_Dormant, Event_JobAnswer, Handler_RevcJob, kQueued),                                       // 43
      Row(State_Dormant, Event_ConnectDone, Handler_ConnCpl, kAlways,
          {{0, State_Connected, Event_Connected}, {1, State_Connecting, Event_Retry},
           {2, State_Connecting}}),                                                                        // 44
      Row(State_Dormant, Event_LinkClosed, Handler_GeneralCL, kAlways),                                    // 45
      Row(State_Exiting, Event_None, Handler_None, kAlways),                                               // 46
      Row(State_Exiting, Event_ExitComplete, Handler_DisConnect, kOnce),                                   // 47
      Row(State_Exiting, Event_ExitStart, Handler_InExitStart, kOnce),                                     // 48
      Row(State_Exiting, Event_Send, Handler_InExecute, kAlways),                                          // 49
      Row(State_Exiting, Event_JobAnswer, Handler_RevcJob, kQueued),                                       // 50
      Row(State_Exiting, Event_LinkClosed, Handler_GeneralCL, kOnce, {{0, State_Exiting, Event_Exit}}),    // 51
      Row(State_Exiting, Event_Exit, Handler_InExit, kOnce),                                               // 52
  }};
  // clang-format on
}

}  // namespace

const SSStateRow* SessionStateRows() {
  // A local static is initialised once even when several threads arrive together, and it lives
  // until the process ends. The returned pointer therefore stays valid and is the same for each
  // caller, who must not free it.
  static const std::array<SSStateRow, kSessionRowCount> rows = BuildRows();
  return rows.data();
}

// The reverse of the step in Row: a row naming Handler_ConnectIn points at the tag with index 8,
// which holds 8 and is cast back to Handler_ConnectIn. Null, as in the Event_None rows, gives
// Handler_None.
Handler HandlerOf(LPCVOID pHandler) {
  if (!pHandler) return Handler_None;
  const int* pTag = static_cast<const int*>(pHandler);
  // The range is checked before the tag is read, so a pointer from elsewhere gives Handler_None
  // instead of a number read from foreign memory. The end is exclusive: with 13 tags the last
  // accepted index is 12, Handler_InExit.
  if (pTag < kHandlerTags.data() || pTag >= kHandlerTags.data() + kHandlerTags.size()) return Handler_None;
  return static_cast<Handler>(*pTag);
}

}  // namespace qor::mobile::sessionsm
