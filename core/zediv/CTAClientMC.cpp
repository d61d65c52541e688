#include "zediv/CTAClientMC.h"

#include "zediv/CTAFamily.h"
#include "zediv/CTAIdentity.h"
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

namespace {

SKEP_TRANSACTION* OneZeroByteRequest(CTAPeerBase* pPeer, int nCommand, DWORD dwKind) {
  if (pPeer == nullptr) return nullptr;
  SKEP_TRANSACTION* pTrans = pPeer->NewRequest(nCommand, 0, 1, dwKind);
  BYTE* pBody = nullptr;
  if (pTrans == nullptr || !pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr)) return pTrans;
  pBody[0] = 0;
  return pTrans;
}

}  // namespace

SKEP_TRANSACTION* CTAClientMC::HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  return OneZeroByteRequest(pPeer, kHeartBeatCommand, dwKind);
}

SKEP_TRANSACTION* CTAClientMC::CloseRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  return OneZeroByteRequest(pPeer, kCloseCommand, dwKind);
}

}  // namespace qor::zediv
