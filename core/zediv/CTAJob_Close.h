#pragma once
// The jobs that end a session. CTAJob_Close says goodbye with the client's close request when
// the client was opened by a touch and closes the peer after the answer (also when the answer
// fails), or closes the peer at once; CTAJob_CloseEx only closes the peer; CTAJob_Closed is
// what the peer completes when its connection has ended: it puts the client back to idle
// before it is delivered, so its receiver may connect again at once.

#include "zediv/CTAOriginJob.h"

namespace qor::zediv {

class CTAJob_Close : public CTAOriginJob {
 public:
  static const CRTClass classRT;

  CTAJob_Close();
  ~CTAJob_Close() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
};

class CTAJob_CloseEx : public CTAOriginJob {
 public:
  static const CRTClass classRT;

  CTAJob_CloseEx();
  ~CTAJob_CloseEx() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  void BuildRequest() override;
};

class CTAJob_Closed : public CTAOriginJob {
 public:
  static const CRTClass classRT;

  CTAJob_Closed();
  ~CTAJob_Closed() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
};

}  // namespace qor::zediv
