#pragma once
// One extra quote connection beside the main quote session: it owns a session of the
// session manager, carries at most one request at a time (the job made on its own session
// and the caller's job it answers), sends it once its session is ready, completes the
// caller's job on the main session as if the main connection had answered, and turns every
// failure into an error answer (ErrType 101, ErrCode 20004). The balance link only learns
// which host the load balancer assigns and carries no requests.
//
// Reference counted; the link holds itself from the moment a request leaves after a
// connect until its answer is delivered. Its lock guards its fields and is never held while
// it calls out (the owner, the main session, a job's Execute).

#include "services/IShortLinkOwner.h"

#include "appcore/IAppCore.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

class CShortLink;

// Holds one reference on a link; copying takes another.
class CShortLinkPtr {
 public:
  CShortLinkPtr() = default;
  explicit CShortLinkPtr(CShortLink* pLink);
  CShortLinkPtr(const CShortLinkPtr& other) : CShortLinkPtr(other.m_pLink) {}
  CShortLinkPtr& operator=(const CShortLinkPtr& other);
  ~CShortLinkPtr();

  CShortLink* Get() const { return m_pLink; }
  CShortLink* operator->() const { return m_pLink; }
  explicit operator bool() const { return m_pLink != nullptr; }
  void Reset();

 private:
  CShortLink* m_pLink = nullptr;
};

class CShortLink : public qor::mobile::IMsgNotify {
 public:
  static constexpr int kLinkErrType = 101;
  static constexpr int kLinkErrCode = 20004;

  CShortLink(IShortLinkOwner* pOwner, qor::mobile::IAppCore* pIAppCore);
  ~CShortLink() override;
  CShortLink(const CShortLink&) = delete;
  CShortLink& operator=(const CShortLink&) = delete;

  void AddRef() { ++m_nRef; }
  // True when this was the last reference and the link is gone.
  bool Release();

  void SetLinkInfo(const std::string& hostID, const std::string& oid, const std::string& clusterID);
  // Creates and initialises the session once; false when the session could not be set up.
  bool Create(int nIndex, int nLazyTimeOut, bool bBalance, bool bTouch);
  void Connect();
  void Disconnect();
  void SetUsed(bool bUsed);
  // A job of the caller's class on the link's session (one reference for the caller), or
  // null; the request itself is copied by CacheRequest.
  qor::zediv::IJob* CreateJob(qor::zediv::IJob* pIJobOrg);
  // Keeps the request to be sent when the session is ready; a request still pending is
  // answered with an error first.
  void CacheRequest(qor::zediv::IJob* pIJobPending, qor::zediv::IJob* pIJobOrg);
  void SendRequest(qor::zediv::IJob* pIJobPending, qor::zediv::IJob* pIJobOrg);
  void ErrorAnswer(LPCSTR lpszErrorText);
  // Hands the outcome of the event's job to the caller's job on the main session.
  void FinishRequest(qor::mobile::SESSIONEVENT* pEvent, bool bAnswered);
  // One queued event of the link's session.
  void Notify() override;
  void OnTPLinkAns(qor::mobile::SESSIONEVENT* pEvent);

  qor::mobile::ISession* GetSession() const { return m_pSession; }
  bool IsUsed();
  bool IsSendPending();
  bool IsConnectPending();
  bool IsLinkFailed();
  bool HasPending();
  INT64 GetLastUse();
  std::string GetName();

 private:
  void SetClientInfo(qor::mobile::ISession* pISession);
  // Takes the pending and caller's jobs out (their references go to the caller).
  void TakeJobs(qor::zediv::IJob*& pIJobPending, qor::zediv::IJob*& pIJobOrg);
  INT64 NowSeconds() { return m_pOwner ? m_pOwner->NowMs() / 1000 : 0; }

  IShortLinkOwner* m_pOwner;
  qor::mobile::ISession* m_pSession = nullptr;
  qor::mobile::IAppCore* m_pAppCore;
  std::string m_strOID;
  std::string m_strClusterID;
  std::string m_strHostID;
  bool m_bCreated = false;
  int m_nIndex = 0;
  bool m_bConnectPending = false;
  bool m_bSendPending = false;
  INT64 m_tLastUse = 0;
  qor::zediv::IJob* m_pIJobPending = nullptr;
  qor::zediv::IJob* m_pIJobOrg = nullptr;
  bool m_bBalance = false;
  bool m_bLinkFailed = false;
  bool m_bUsed = false;
  std::recursive_mutex m_csLink;
  std::atomic<int> m_nRef{0};
  CShortLinkPtr m_pSelf;
};
