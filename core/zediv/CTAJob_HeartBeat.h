#pragma once
// The heartbeat of one connection: the client's heartbeat request on the job's peer, sent
// urgent with a time-out of the engine's heartbeat span twice over plus two seconds, its
// answer handed to the client's parser. A failed heartbeat reports its error and leaves the
// connection alone: the peer's silence rule closes a dead one.

#include "zediv/CTAOriginJob.h"

namespace qor::zediv {

// The answer of a finished session transaction once its status, unpacking and family check
// have passed (null when it carries none); false with the error filled in otherwise.
struct SessionAnswerError {
  int nType = 0;
  int nCode = 0;
  char szText[CSkepJob::kErrorTextSize] = {};
};
bool TakeSessionAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans, SKEP_MSG** ppAnswer, SessionAnswerError& error);

class CTAJob_HeartBeat : public CTAOriginJob {
 public:
  static const CRTClass classRT;

  CTAJob_HeartBeat();
  ~CTAJob_HeartBeat() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

  // Milliseconds a heartbeat transaction may take for a span in seconds.
  static LONG TransactionTimeout(int nSpanSeconds) { return static_cast<LONG>(nSpanSeconds) * 2000 + 2000; }

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
};

}  // namespace qor::zediv
