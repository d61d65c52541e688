#pragma once
// A job of the client model joined with its caller-visible part: the completion queue it is
// delivered to, the transaction option flags, its time-out and the error options. Callers
// hold it as IJob; the queue and the model hold it as CSkepJob. The reference count is the
// CSkepJob's: IJob::Release drops one.

#include "net/CSkepJob.h"
#include "zediv/CTAJob.h"

#include <string>

namespace qor::zediv {

class CTASkepJobQueue;

class CTAOriginJob : public CSkepJob, public CTAJob {
 public:
  static constexpr int kDefaultTimeout = 10000;

  CTAOriginJob(CSkepCliModel* pModel, DWORD dwFlags, UINT64 u64User);
  ~CTAOriginJob() override;

  virtual LPCSTR GetClassName() const { return "CTAOriginJob"; }
  // "0x%p" of the job.
  virtual std::string GetDescription() const;

  IJob* ToIJob() override { return this; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;

  // Keeps the queue with a reference; null changes nothing.
  void SetJobQueue(CTASkepJobQueue* pQueue);
  CTASkepJobQueue* GetJobQueue() const { return m_pQueue; }

  bool IsComposite() const { return m_bComposite; }
  bool IsOneway() const { return m_bOneway; }
  bool IsCompress() const { return m_bCompress; }
  bool IsNoEncrypt() const { return m_bNoEncrypt; }
  int GetJobTimeout() const { return m_nJobTimeout; }
  void SetJobTimeout(int nMilliseconds) { m_nJobTimeout = nMilliseconds; }
  WORD GetLastCmdNo() const { return m_wLastCmdNo; }
  void SetLastCmdNo(WORD wCommand) { m_wLastCmdNo = wCommand; }

 private:
  void SetErrorPart(const DWORD* pdwType, const DWORD* pdwCode, LPCSTR lpszText);

  CTASkepJobQueue* m_pQueue = nullptr;
  bool m_bComposite = false;
  bool m_bOneway = false;
  bool m_bCompress = false;
  bool m_bNoEncrypt = false;
  WORD m_wLastCmdNo = 0;
  int m_nJobTimeout = kDefaultTimeout;
};

}  // namespace qor::zediv
