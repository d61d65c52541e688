#include "zediv/CTAClientMC.h"

#include "zediv/CTAFamily.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAJob_HeartBeat.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"

namespace qor::zediv {

const CRTClass CTAClientMC::classRT = {"CTAClientMC", sizeof(CTAClientMC), &RTConstruct<CTAClientMC>,
                                       &CTAClient::classRT};

CTAClientMC::CTAClientMC() {
  m_pIdentityClass = RTCLASS(CTAIdentityMC);
  m_nFamily = CTAFamily::kInet;
  m_nFamilyVersion = 4;
  m_bHeaderTag = 11;
  ZedivLogPrintf(5, "CTAClientMC(),0x%p", static_cast<void*>(this));
}

CTAClientMC::~CTAClientMC() { ZedivLogPrintf(5, "~CTAClientMC(),0x%p", static_cast<void*>(this)); }

SKEP_TRANSACTION* CTAClientMC::HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  return NewOneZeroByteRequest(pPeer, kHeartBeatCommand, dwKind);
}

SKEP_TRANSACTION* CTAClientMC::CloseRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  return NewOneZeroByteRequest(pPeer, kCloseCommand, dwKind);
}

}  // namespace qor::zediv
