#pragma once
// Records that travel through the Skep model's completion ports: the port record (a
// transaction, a signal or a job-event message, told apart by kind) and the message
// descriptor that holds request and answer bytes. A port record starts with the completion
// port's operation record so the port can hand it back as is.

#include "clib/ClibTypes.h"
#include "net/IocpTypes.h"

class CSkepCaller;
class CSkepPeer;

enum : DWORD {
  SKEP_KIND_SIGNAL = 1,
  SKEP_KIND_JOBEVENT = 2,
  SKEP_KIND_CONNECT = 3,
  SKEP_KIND_LISTEN = 4,
  SKEP_KIND_RECVBUF = 5,
  SKEP_KIND_TRANSACTION = 6,
  SKEP_KIND_RAWSEND = 7,
  SKEP_KIND_UNSOLICITED = 8,
  SKEP_KIND_SESSION = 9,
};

// What the outstanding operation of a port record is.
enum eOvlEvtTemp : int {
  SKEP_EVT_NONE = 0,
  SKEP_EVT_CONNECTED = 1,
  SKEP_EVT_ACCEPTED = 7,
  SKEP_EVT_CONNECTED_DIRECT = 9,
  SKEP_FIRST_PROXYEVT = 10,
  SKEP_LAST_PROXYEVT = 55,
  SKEP_EVT_SEND = 56,
  SKEP_EVT_RECV = 57,
  SKEP_EVT_PEER_SIGNAL = 58,
  SKEP_EVT_JOB_SIGNAL = 59,
  SKEP_EVT_EVENT_SIGNAL = 60,
};

// Error classes of a Skep result: a socket or system number, a framework index (its text is
// language text 20190 + index), a job error.
enum : DWORD {
  SKEP_ERRT_NONE = 0,
  SKEP_ERRT_SYSTEM = 1,
  SKEP_ERRT_FRAMEWORK = 2,
  SKEP_ERRT_JOB = 7,
};

struct SKEP_MSG {
  BYTE* m_pBuf;
  DWORD m_dwCapacity;
  int m_nBufTier;  // -1: no buffer held
  DWORD m_dwLength;
  LONG m_nReserved;
  short m_sAnsCode;
  LONG m_nAnsValue;
  DWORD m_dwProgress;  // 100: final frame
  INT64 m_nStartTime;
  DWORD m_dwDone;
  DWORD m_dwReady;
  BYTE m_bComplete;
  INT64 m_nCompleteTime;
  BYTE m_bReserved;
  SKEP_MSG* m_pNext;
};

struct SKEP_TRANSACTION {
  IOCP_OVERLAPPED m_ov;
  DWORD m_dwKind;
  DWORD m_dwTag;
  INT64 m_nCreateTime;
  LONG m_nRefCount;  // changed through std::atomic_ref only
  int m_eOvlEvt;
  BYTE m_bClosing;
  BYTE m_bSilenced;
  BYTE m_bPendingIo;
  CSkepPeer* m_pIoPeer;
  LONG m_nBindCount;
  CSkepCaller* m_pCaller;
  CSkepPeer* m_pPeer;
  INT64 m_nBindTime;
  LONG m_nTimeout;
  INT64 m_nDispatchTime;
  BYTE m_bInFlight;
  BYTE m_bAbandoned;
  SKEP_MSG* m_pReqMsg;
  SKEP_MSG* m_pAnsMsg;
  DWORD m_dwConnId;
  DWORD m_dwSeqId;
  IOCP_BUF m_ioBuf;
  LONG m_nIoLen;
  WORD m_wFlags;
  WORD m_wOwnerValue;
  void* m_pOwnerLink;
  DWORD m_dwStatus;
  DWORD m_dwErrType;
  DWORD m_dwErrCode;
  char* m_lpszErrText;
  // Job-event messages only.
  BYTE m_bHoldsCaller;
  INT64 m_nPostTime;
  DWORD m_dwEvent;
  UINT64 m_u64Value1;
  UINT64 m_u64Value2;
};
