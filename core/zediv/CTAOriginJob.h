#pragma once
// A job of the client model joined with its caller-visible part: the completion queue it is
// delivered to, the transaction option flags, its time-out and the error options, and the
// way a job runs: Execute posts the send event to an IO worker, where the job builds its
// request and sends it through its client's peer; the answer (or the transaction's failure),
// a cancel or the time-out completes it, the first of them only.
//
// Callers hold it as IJob; the queue and the model hold it as CSkepJob. The reference count
// is the CSkepJob's: IJob::Release drops one. Jobs the engine makes live in their class's
// heap and go back there at their last reference.
//
// Job classes override BuildRequest (open a request with NewRequest on the peer, fill it,
// SendTransaction) and OnAnswer (complete from the answer), or use OnTransactionResult.

#include "net/CSkepJob.h"
#include "zediv/CTAJob.h"

#include <string>

namespace qor::zediv {

class CDUZodava;
class CTAClient;
class CTAPeerBase;
class CTASkepJobQueue;

class CTAOriginJob : public CSkepJob, public CTAJob {
 public:
  static const CRTClass classRT;
  static constexpr int kDefaultTimeout = 10000;
  enum : DWORD { kEventSend = 1000, kEventCancel = 1001, kEventTimeout = 1002 };
  enum : DWORD {
    kCancelled = 10000,
    kTimedOut = 10001,
    kNoMemory = 10002,
    kConnected = 10004,
    kNotConnected = 10005,
    kNotAllowed = 10006,
    kUnpackFailed = 10013,
  };

  CTAOriginJob();
  CTAOriginJob(CSkepCliModel* pModel, DWORD dwFlags, UINT64 u64User);
  ~CTAOriginJob() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  LPCSTR GetClassName() const { return GetRTClass()->lpszClassName; }
  // "0x%p" of the job.
  virtual std::string GetDescription() const;

  IJob* ToIJob() override { return this; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;
  void Execute() override;
  void Cancel() override;

  // Called once by the engine right after it made the job: type, the model with the flags
  // and user value, the client with its current peer, the client's job time-out.
  virtual void DelayConstruct(CDUZodava* pEngine, CTAClient* pClient, int nJobType, DWORD dwFlags, UINT64 u64User);
  // Keeps the queue with a reference; null changes nothing.
  void SetJobQueue(CTASkepJobQueue* pQueue);
  CTASkepJobQueue* GetJobQueue() const { return m_pQueue; }
  // Hands the queue and the job's reference to it to the caller (the engine delivering the
  // job): a delivered job no longer holds its queue, so a queue and the jobs it keeps never
  // hold each other.
  CTASkepJobQueue* TakeJobQueue() {
    CTASkepJobQueue* pQueue = m_pQueue;
    m_pQueue = nullptr;
    return pQueue;
  }

  // CSkepJob
  void Destroy() override;
  void OnTimeout() override { PostEvent(kEventTimeout, 0, 0); }
  void OnJobEvent(BYTE bAborted, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) override;
  void OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override;

  // Called by the engine's completion filter before delivery.
  virtual void OnCompletionFilter() {}

  CDUZodava* GetEngine() const { return m_pEngine; }
  CTAClient* GetTaClient() const;
  CTAPeerBase* GetTaPeer() const;
  bool IsComposite() const { return m_bComposite; }
  bool IsOneway() const { return m_bOneway; }
  bool IsCompress() const { return m_bCompress; }
  bool IsNoEncrypt() const { return m_bNoEncrypt; }
  bool NeedsConnection() const { return m_bNeedsConnection; }
  void SetNeedsConnection(bool bNeeds) { m_bNeedsConnection = bNeeds; }
  int GetJobTimeout() const { return m_nJobTimeout; }
  void SetJobTimeout(int nMilliseconds) { m_nJobTimeout = nMilliseconds; }
  WORD GetLastCmdNo() const { return m_wLastCmdNo; }
  void SetLastCmdNo(WORD wCommand) { m_wLastCmdNo = wCommand; }
  INT64 GetSendTime() const { return m_nSendTime; }
  bool IsAnswerComplete() const { return m_bAnswerComplete; }

  // Sends a request the job built on the peer; the transaction flags follow the option flags
  // and wExtraFlags (0x10: urgent). The caller keeps its own reference to the transaction.
  // The job's buffers are reset first: once sent, the answer may arrive on another worker.
  void SendTransaction(SKEP_TRANSACTION* pTrans, CTAPeerBase* pPeer, WORD wExtraFlags);
  // True when the transaction succeeded; otherwise its type and code with the
  // "communication error" text.
  static bool CheckTransactionStatus(const SKEP_TRANSACTION* pTrans, int* pnType, int* pnCode, LPSTR lpszText,
                                     int nSize);
  // Unpacks an answer through the peer and checks its head against the request command.
  static bool UnpackAndCheckAnswer(SKEP_TRANSACTION* pTrans, CTAPeerBase* pPeer, SKEP_MSG* pAnswer, int* pnType,
                                   int* pnCode, LPSTR lpszText, int nSize);

 protected:
  virtual void BuildRequest() {}
  virtual void ResetBuffers() {}
  // Run when the cancel and the time-out event are handled, before the job completes.
  virtual void ReservedHookA() {}
  virtual void ReservedHookB() {}
  // Every event other than send, cancel and time-out.
  virtual void ReservedHookC(DWORD /*dwEvent*/, UINT64 /*u64Value1*/, UINT64 /*u64Value2*/) {}
  // Completes from a finished transaction: its failure, success without answer, or the answer's check.
  virtual void OnTransactionResult(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans);
  virtual void OnAnswer(CTAPeerBase* /*pPeer*/, SKEP_TRANSACTION* /*pTrans*/) {}
  void SetAnswerComplete(bool bComplete) { m_bAnswerComplete = bComplete; }
  // Completes with error type 7 and the code's text.
  void CompleteWithEngineError(DWORD dwCode, LPCSTR lpszText);

 private:
  void SetErrorPart(const DWORD* pdwType, const DWORD* pdwCode, LPCSTR lpszText);
  // The guards run before events and transactions; false when the job has completed (or
  // completes here for want of a connection).
  bool PassesGuards(bool bEvent);

  CDUZodava* m_pEngine = nullptr;
  CTASkepJobQueue* m_pQueue = nullptr;
  bool m_bComposite = false;
  bool m_bOneway = false;
  bool m_bCompress = false;
  bool m_bNoEncrypt = false;
  bool m_bNeedsConnection = true;
  INT64 m_nSendTime = 0;
  WORD m_wLastCmdNo = 0;
  int m_nJobTimeout = kDefaultTimeout;
  bool m_bAnswerComplete = false;
  bool m_bBuffersReset = false;
};

}  // namespace qor::zediv
