#pragma once
// A job whose answer may arrive in fragments: the answer messages are kept in a chain in
// arrival order; each is unpacked and checked against the request command as it comes; the
// first one gives the job's option and body; the one whose fragment flag is 100 or more
// completes the job. Job classes that read the other fragments override OnAnswer, call this
// one first and walk the chain.

#include "zediv/CTAOriginJob.h"

namespace qor::zediv {

class CTABinaryJob : public CTAOriginJob {
 public:
  static const CRTClass classRT;
  using FragmentNotify = void (*)(void* pUser, IJob* pJob);

  CTABinaryJob();
  ~CTABinaryJob() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

  // The answer messages received so far, oldest first.
  SKEP_MSG* GetFragmentChain() const { return m_pChain; }
  void FreeFragments();

 protected:
  void ResetBuffers() override { ClearBuffers(); }
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
  FragmentNotify GetFragmentNotify() const { return m_pNotify; }
  void* GetFragmentNotifyUser() const { return m_pNotifyUser; }

 private:
  // Unpacks, checks and takes one message; false once the job has completed or the answer is whole.
  bool HandleMessage(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg);

  SKEP_MSG* m_pChain = nullptr;
  SKEP_MSG* m_pFirst = nullptr;
  int m_nHandled = 0;
  FragmentNotify m_pNotify = nullptr;
  void* m_pNotifyUser = nullptr;
};

}  // namespace qor::zediv
