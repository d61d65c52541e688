#pragma once
// One piece of work of a TC client: connecting, logging in (again), logging out, a notice, a
// heartbeat or one call (raw, simple, function or multi-page). The job talks to the server
// through the client's peer in one or more transactions and completes exactly once.
//
// The step machine (RunStep) runs under the client lock: once at construction unless TC flag
// bit 0 asks the creator to call it, after every answer a step waited for, and for every
// connection a connect step started. The pending count says how many answers the job still
// waits for; a step runs only when the last of them is in. An answer that arrives after the
// client started a newer connection (its connection sequence moved on) completes the job as
// stale and leaves the client's state alone.
//
// The login steps send through SendLoginStep and read their answers through RecvLoginAnswer;
// subclasses (the engine's TC job, tests) may replace either.

#include "net/CSkepJob.h"
#include "tcapi/CTcResultSet.h"
#include "tcapi/TcAnswer.h"
#include "tcapi/TcCallRequest.h"
#include "tcapi/TcConnectDecision.h"
#include "tcapi/TcDictDownload.h"
#include "tcapi/TcGroupRecords.h"
#include "tcapi/TcRequestBody.h"

#include <string>
#include <vector>

class CTcCliModel;
class CTcClient;
class CIXCommon;
class CTcDict;
class CTcPeer;

// Client event 11, raised when the dictionary information arrives: the server's login message.
struct TC_LOGIN_MESSAGE_RECORD {
  void* pJob;
  BYTE bHasMessage;
  char szMessage[4096];
};

class CTcJob : public CSkepJob {
 public:
  enum Kind : DWORD {
    kConnect = 0,
    kLogin = 1,
    kRelogin = 2,
    kLogout = 3,
    kSystemNotice = 4,
    kBranchNotice = 5,
    kHeartBeat = 6,
    kRawCall = 7,
    kSimpleCall = 8,
    kFunctionCall = 9,
  };
  enum TcFlag : DWORD {
    kDeferRun = 0x01,
    kNoStateCheck = 0x02,
    kNoConnCheck = 0x04,
    kRawFlag = 0x08,
    kSimpleFlag = 0x10,
    kAlwaysCompress = 0x20,
    kNoEncrypt = 0x40,
  };
  static constexpr DWORD kStateCode = 10014;
  static constexpr const char* kLostText = "和服务器的连接已断开,请检查网络状态重新登录。";
  static constexpr const char* kStaleText = "客户机状态脏。";
  static constexpr const char* kBusyText = "客户机网络繁忙或通讯连接已断开。";
  static constexpr const char* kNoPeerText = "通讯故障,功能提交失败。";
  static constexpr DWORD kTimeoutCode = 10001;
  static constexpr const char* kTimeoutText = "作业已超时";

  // Asynchronous by default (the model's completion hook takes it); a creator that waits
  // passes the Skep flags of a synchronous job.
  CTcJob(CTcCliModel* pModel, CTcClient* pClient, DWORD dwKind, DWORD dwRequestValue, BYTE bFuncType, WORD wFuncId,
         const CTcParameterSet* pParams, DWORD dwTcFlags, DWORD dwSkepFlags = kAsync, UINT64 u64User = 0);
  ~CTcJob() override;

  // CSkepCaller / CSkepJob.
  void OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override;
  void OnSilenced(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override;
  void OnCompleted() override;
  // The model's job time-out has passed since the job first ran: it ends with 7/10001,
  // whatever it still waits for (an answer, a connection, its owner's hook).
  void OnTimeout() override;

  virtual CTcPeer* GetTcPeer();
  virtual CTcClient* GetTcClient();
  virtual CTcCliModel* GetCliModel();
  virtual void AddOutstanding();
  virtual void RunStep();
  virtual bool MergeResult(CTcJob* pOther);
  virtual void SendTransaction(SKEP_TRANSACTION* pTrans, CSkepPeer* pPeer, DWORD dwOptions);

  // The refusal text of a login or re-login starting in that client state, null when allowed.
  static LPCSTR LoginRefusal(int nState, DWORD dwRunCount);
  // The refusal text of a function call in that client state, null when it may be sent.
  static LPCSTR CallRefusal(int nState);

  DWORD GetStep() const { return m_dwStep; }
  void SetStep(DWORD dwStep) { m_dwStep = dwStep; }
  LONG GetPendingCount() const { return m_nPending; }
  DWORD GetRunCount() const { return m_dwRunCount; }
  BYTE GetFuncType() const { return m_bFuncType; }
  WORD GetFuncId() const { return m_wFuncId; }
  DWORD GetConnSnapshot() const { return m_dwConnSnapshot; }
  bool IsStale() const { return m_bStale != 0; }
  DWORD GetTcFlags() const { return m_dwTcFlags; }
  LPCSTR GetStepText() const { return m_szStepText; }
  void SetStepText(LPCSTR lpszText);
  CTcResultSet* GetResultSet();
  bool SetCallParameters(const CTcParameterSet* pParams);
  bool SetUserValue(int nFlag, DWORD dwValue);
  DWORD GetUserValue(int nFlag) const { return nFlag == 0 ? m_dwSiteId : 0; }
  void SetDictDownload(bool bOn) { m_bDictDownload = bOn ? 1 : 0; }
  // A function call that reads one page only: the pages the server says remain are not asked
  // for.
  void SetSinglePage(bool bOn) { m_bSinglePage = bOn ? 1 : 0; }

  // Decoders of answers no login step asks for (3003, 3004 and the host-value and branch
  // answers); a caller that sends those requests reads the answers with them. 2 to go on, 0
  // when the job completed with the error.
  int RecvVersionAnswer(const TcAnswer& answer);
  // The address the server saw is handed to the job's peer.
  int RecvLocationAnswer(const TcAnswer& answer);
  // The values at 20 and 16 and the texts of items 8-10 become the peer's host values when
  // item 8 is there.
  int RecvHostValues(const TcAnswer& answer);
  // The values at 20 and 16 and the texts of items 11-13 become the client's branch
  // information.
  int RecvBranchInfoAnswer(const TcAnswer& answer);

  // Calls: build and send through the job's peer; false when the job completed instead.
  bool SendSimpCall(DWORD dwTransKind, BYTE bFuncType, WORD wFuncId, const CTcParameterSet* pParams);
  bool SendFuncCall(DWORD dwTransKind, BYTE bFuncType, WORD wFuncId, const CTcParameterSet* pParams);

 protected:
  // Sends the request of a login step; false when the step had nothing to send or the job
  // completed. Steps 2, 7, 9, 10 and 11-13.
  virtual bool SendLoginStep(DWORD dwStep);
  // Reads the answer of a login step: 2 to go on, else the job has completed.
  virtual int RecvLoginAnswer(DWORD dwTransKind, const TcAnswer& answer, bool* pbRepeat);
  // The connect step: chooses the group's sites, opens one peer per chosen site, probes
  // each one's load and keeps the best (CTcJobConnect.cpp).
  virtual void ConnectPeers();
  // Whether the answer of that login step ends the job's range of steps: the step after it
  // then runs on this answer alone, whatever else is outstanding.
  virtual bool EndsRange(DWORD /*dwTransKind*/) const { return false; }
  // The peer a connection record opens; the model's by default.
  virtual CTcPeer* CreateConnectPeer(const TC_SITE& site);

 private:
  // Checks how the transaction ended and unpacks its answer; false with the error.
  static bool CheckTransaction(CTcPeer* pPeer, SKEP_TRANSACTION* pTrans, TC_ANSWER_ERROR* pError);
  // The answer frame as far as it was received.
  static std::span<const BYTE> AnswerBytes(SKEP_TRANSACTION* pTrans);
  // One connection a connect step opened and waits for.
  struct ConnEntry {
    TC_SITE site;
    TC_CONN_RECORD record;
    CTcPeer* pPeer = nullptr;  // holds a reference
    int nMode = 0;  // the access mode it was opened with
    bool bCounted = true;  // still counted in the pending count
  };
  // A connect step needs a client that is logging in (again); else the job completes.
  bool CheckConnecting();
  bool ReadConnectGroup(TC_GROUP* pGroup, std::vector<TC_SITE>* pSites, CLIB_CONN_OPT* pConnOpt,
                        CLIB_CONN_FLAGS* pConnFlags);
  bool ChooseSites(const TC_GROUP& group, const std::vector<TC_SITE>& sites, const CLIB_CONN_OPT& connOpt,
                   const CLIB_CONN_FLAGS& connFlags, std::vector<size_t>* pChosen);
  int SearchFastestSite(const TC_GROUP& group, const CLIB_CONN_OPT& connOpt, const CLIB_CONN_FLAGS& connFlags);
  size_t RotateSite(const TC_GROUP& group, const std::vector<TC_SITE>& sites);
  void StartConnection(const TC_SITE& site, int nGroupMode);
  ConnEntry* FindConnection(CSkepPeer* pPeer);
  void OnConnectionResult(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans);
  void OnProbeAnswer(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans);
  void Uncount(ConnEntry& entry);
  void ReportConnection();
  void AcceptConnection(ConnEntry& entry);
  void ReleaseConnections(CTcPeer* pKeep);
  void SendLoadProbe(CTcPeer* pPeer);
  void SendBranchLoadProbe(CTcPeer* pPeer);
  void SendServerInfoRequest();
  void FirstRun();
  void StartByKind();
  void NextLoginStep();
  bool RunHookStep(int nEvent, DWORD dwStep);
  void FinishLogin();
  void OnTransactionAnswer(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans);
  void OnCallAnswer(SKEP_TRANSACTION* pTrans);
  void SendLogout();
  void OnLogoutAnswer(CSkepPeer* pPeer);
  void SendNotice(TcRequest eRequest);
  void SendHeartBeat();
  void OnHeartBeatAnswer(SKEP_TRANSACTION* pTrans);
  void SendRawCall();
  static void ClosePeer(CSkepPeer* pPeer);
  bool DecryptLoginAnswer(DWORD dwTransKind, SKEP_TRANSACTION* pTrans, const TcAnswer& answer);
  void CompleteWith(const TC_ANSWER_ERROR& error);
  // Completes with 10014 for the client's state (or a newer connection): the completion then
  // leaves the client's state alone.
  void RefuseForState(LPCSTR lpszText);
  bool CheckSendState(DWORD dwTransKind);
  bool SendFixed(TcRequest eRequest, const TcRequestBuffer& buf, DWORD dwBodyLength, WORD wCode,
                 CTcPeer* pOn = nullptr);
  bool SendCall(TcCallKind eKind, DWORD dwTransKind, BYTE bFuncType, WORD wFuncId, const CTcParameterSet* pParams);
  TC_REQUEST_VALUES RequestValues();
  // Reports an answer's data set to the model's call-trace callback (direction 0).
  void TraceAnswer(CIXCommon& ix, DWORD dwCallSerial, DWORD dwServerValue);
  // After a successful password change the new password and login text become the client's.
  void TakeChangedPassword();
  int RecvFuncCallStep(DWORD dwTransKind, const TcAnswer& answer);
  int RecvClientCheck(const TcAnswer& answer);
  int RecvDictInfo(const TcAnswer& answer);
  int RecvDictPiece(const TcAnswer& answer, bool* pbRepeat);
  int RecvKeyExchange(const TcAnswer& answer);
  // Loads the model's key pair for the peer's key type and has the peer build the key
  // block and its reply; false when either fails.
  bool BuildKeyBlock(TC_KEY_EXCHANGE_REQUEST* pReq);
  int ApplyLoginResult();

  DWORD m_dwRequestValue;
  DWORD m_dwJobSerial;
  DWORD m_dwCheckSerial = 0;
  DWORD m_dwCallSerial = 0;  // of the call last sent
  LONG m_nPending = 1;
  INT64 m_tLastRun = 0;
  DWORD m_dwRunCount = 0;
  INT64 m_tFirstRun = 0;
  CTcDict* m_pDictRef = nullptr;
  BYTE m_bFuncType;
  WORD m_wFuncId;
  BYTE m_bSentType;
  WORD m_wSentId;
  DWORD m_dwTcFlags;
  DWORD m_dwSiteId = 0;
  CTcResultSet m_result;
  char m_szStepText[260] = {};
  DWORD m_dwConnSnapshot = 0;
  BYTE m_bStale = 0;
  BYTE m_bStateRefusal = 0;
  BYTE m_bDictDownload = 0;
  BYTE m_bSinglePage = 0;
  BYTE m_bWithKey = 0;
  TcDictDownload m_download;
  std::vector<ConnEntry> m_conns;
  DWORD m_dwStep = 0;
  LONG m_lHeartBeatTimeout = 0;
  CTcClient* m_pTcClient;
  CTcCliModel* m_pTcModel;
};
