#pragma once
// The connection life cycle of a session as a transition table: its states, the events that
// move it and the handlers that rows name. One table serves every session of the process; it
// is built on first use and never changed.

#include "appcore/CSStateMachine.h"

namespace qor::mobile::sessionsm {

enum State : int {
  State_Idle = 1,
  State_Connected = 2,
  State_Connecting = 3,
  State_Logined = 5,
  State_Dormant = 6,
  State_Exiting = 7,
};

enum Event : int {
  Event_Init = 1,
  Event_Connect = 2,
  Event_Close = 3,
  Event_LoginCommit = 4,
  Event_LoginAbort = 5,
  Event_Send = 6,
  Event_Exit = 7,
  Event_ExitStart = 8,
  Event_ExitComplete = 9,
  Event_Dormancy = 10,
  Event_ReConnect = 11,
  Event_QueuedSend = 12,
  Event_Retry = 13,
  Event_ConnectDone = 14,
  Event_JobAnswer = 16,
  Event_KickOut = 17,
  Event_Connected = 18,
  Event_Reconnected = 19,
  Event_LinkClosed = 20,
  Event_Timer = 21,
  Event_Push = 23,
  Event_SwitchHost = 25,
  Event_LoginHooks = 27,
  Event_None = 28,
};

enum Handler : int {
  Handler_None = 0,
  Handler_InInit,
  Handler_DoNothing,
  Handler_GeneralCL,
  Handler_DisConnect,
  Handler_InNotify,
  Handler_InExecute,
  Handler_RevcJob,
  Handler_ConnectIn,
  Handler_ConnCpl,
  Handler_InLoginSuccess,
  Handler_InExitStart,
  Handler_InExit,
  Handler_Count,
};

// Results of the handlers, of the machine and of a session's Execute.
enum Result : int {
  Ret_OK = 0,
  Ret_Failed = 1,
  Ret_Switching = 2,
  Ret_NoHandler = 8,
  Ret_NoClient = 9,
  Ret_NoRow = 14,
  Ret_NotQueued = 16,
  Ret_Fired = 17,
  Ret_Logining = 19,
  Ret_Idle = 20,
};

constexpr WORD kSessionRowCount = 53;

// The rows, in table order.
const SSStateRow* SessionStateRows();
// The handler a row names; Handler_None for a row without one.
Handler HandlerOf(LPCVOID pHandler);

}  // namespace qor::mobile::sessionsm
