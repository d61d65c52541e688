#pragma once
// What a TC client asks of a new job: its kind, the call it makes and how it runs. The
// client builds one for each job it creates and the model's job factory turns it into the
// job, bound to the client and the client's peer.

#include "clib/ClibTypes.h"

class CTcParameterSet;

// TC job kinds.
constexpr DWORD kTcJobConnect = 0;
constexpr DWORD kTcJobLogin = 1;
constexpr DWORD kTcJobRelogin = 2;
constexpr DWORD kTcJobLogout = 3;
constexpr DWORD kTcJobHeartBeat = 6;
constexpr DWORD kTcJobRawCall = 7;  // TC flag bit 3
constexpr DWORD kTcJobSimpleCall = 8;  // TC flag bit 4
constexpr DWORD kTcJobFunctionCall = 9;

// Skep flags of a job: 1 asynchronous (it holds a reference of its own), 2 synchronous.
constexpr DWORD kTcSkepAsync = 1;
constexpr DWORD kTcSkepSync = 2;

// TC flags: bit 0 set keeps the job from running its first step while it is made; bit 2 is
// set on every job a client makes; bits 3 and 4 choose the kind of a call.
constexpr DWORD kTcFlagNoRun = 0x01;
constexpr DWORD kTcFlagFromClient = 0x04;
constexpr DWORD kTcFlagRawCall = 0x08;
constexpr DWORD kTcFlagSimpleCall = 0x10;

struct TC_JOB_SPEC {
  DWORD dwKind = kTcJobConnect;
  DWORD dwRequestValue = 0;
  BYTE cFuncType = 255;  // 255 and id 0 for the client's own jobs
  WORD wFuncId = 0;
  DWORD dwSkepFlags = kTcSkepSync;
  const CTcParameterSet* pParams = nullptr;  // copied by the job
  UINT64 u64User = 0;
  DWORD dwTcFlags = kTcFlagFromClient;
};
