#include "zediv/CTAClientMC.h"

#include "net/CSiteFinder.h"
#include "net/CSkepCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAConnectEvaluator.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CTAOriginJob.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobClassTable.h"

#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

// 查找最快完成, 服务器连接正常。
constexpr char kTextProbed[] = "\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xcd\xea\xb3\xc9";
constexpr char kTextServerOk[] = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xac\xbd\xd3\xd5\xfd\xb3\xa3\xa1\xa3";
constexpr int kLoadsEnd = 9;  // byte 0 unread, then maximum and current
constexpr int kLoaderExtraDelay = 100;

void PutLe(BYTE* p, UINT64 nValue, int nBytes) {
  for (int i = 0; i < nBytes; ++i) p[i] = static_cast<BYTE>(nValue >> (8 * i));
}

DWORD GetLe32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
      static_cast<DWORD>(p[3]) << 24;
}

}  // namespace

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

void CTAClientMC::WriteIdentification(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer) const {
  std::memset(pBuffer, 0, kIdentificationSize);
  const CTAIdentity* pIdentity = GetIdentity();
  if (pIdentity != nullptr) PutLe(pBuffer, pIdentity->GetEntryPointID(), 2);
  std::memcpy(pBuffer + 2, &localIP, 16);
  PutLe(pBuffer + 18, u64Mac, 6);
  if (pIdentity != nullptr) {
    PutLe(pBuffer + 24, pIdentity->GetClientType(), 2);
    PutLe(pBuffer + 26, pIdentity->GetClientVer(), 4);
  }
}

bool CTAClientMC::SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom,
                                          int* pnCommand, int* pnLength) {
  if (pBuffer == nullptr || nRoom < kIdentificationSize) return false;
  WriteIdentification(localIP, u64Mac, pBuffer);
  if (pnCommand != nullptr) *pnCommand = kLoadCommand;
  if (pnLength != nullptr) *pnLength = kIdentificationSize;
  return true;
}

bool CTAClientMC::SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) {
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", kTextProbed);
  info.nError = 0;
  if (pBody == nullptr || nLength < kProbeAnswerMin) return false;
  info.bFExcp = 0;
  info.bBExcp = 0;
  info.nBeDelay = 0;
  info.nMax = static_cast<int>(GetLe32(pBody + 1));
  info.nCur = static_cast<int>(GetLe32(pBody + 5));
  return true;
}

SKEP_TRANSACTION* CTAClientMC::LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwTag) {
  if (pPeer == nullptr) return nullptr;
  SKEP_TRANSACTION* pTrans = pPeer->NewRequest(kLoadCommand, 0, kIdentificationSize, dwTag);
  if (pTrans == nullptr) return nullptr;
  BYTE* pBody = nullptr;
  if (!pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr) || pBody == nullptr) {
    pPeer->GetModel()->ReleaseTransaction(pTrans);
    return nullptr;
  }
  CLIB_IP local{};
  WORD wPort = 0;
  pPeer->GetLocalAddr(&local, &wPort);
  // The hardware address is not known per connection here: the field stays zero.
  WriteIdentification(local, 0, pBody);
  return pTrans;
}

bool CTAClientMC::LoaderAnswerParser(const BYTE* pBody, int nLength, CTAHostTry& attempt) {
  if (pBody == nullptr || nLength < kLoadsEnd) return false;
  attempt.bSuccess = true;
  attempt.strText = kTextServerOk;
  attempt.nLoadMax = GetLe32(pBody + 1);
  attempt.nLoadNow = GetLe32(pBody + 5);
  attempt.nExtraDelay = kLoaderExtraDelay;
  attempt.bExcluded = false;
  return true;
}

bool CTAClientMC::FilterCompletionJob(CTAClient* pClient, CTAOriginJob* pJob) {
  if (pClient->RemoveTransID(pJob)) return true;
  const JobFilterProc pProc = pClient->GetJobFilterProc();
  if (pProc == nullptr) return false;
  CTAOriginJob* pFirst = pClient->GetChainFirst();
  if (pFirst == nullptr) {
    if (!pClient->HasJobFilterClass(FindJobClass(pJob->GetClassName()))) return false;
    pJob->AddRef(__FILE__, __LINE__);
    pClient->SetChainFirst(pJob);
    pFirst = pJob;
    ZedivLogPrintf(5, "CTAClientMC::FilterCompletionJob(), m_pJobBeginFilter AddRefJobInstance() %s",
                   pJob->GetClassName());
  }
  IJob* pNext = nullptr;
  const int nAnswer = pProc(pClient->GetJobFilterUser(), pJob->ToIJob(), &pNext);
  if (nAnswer == 0 && pNext != nullptr) {
    pNext->Execute();
    pNext->Release();
    return true;
  }
  if (nAnswer == kFilterPass) return false;
  if (pFirst != pJob && pJob->GetErrorType() != 0) {
    pFirst->SetJobError(pJob->GetErrorType(), pJob->GetErrorCode(), "%s", pJob->GetErrorText());
  } else if (nAnswer != 0 && pFirst->GetErrorType() == 0) {
    // The chain ended on a failure of its own (no next job could be made) after a job that
    // succeeded: its first job must not pass as a success.
    pFirst->SetJobError(kEngineErrorType, static_cast<DWORD>(nAnswer), "Job chain failed");
  }
  pClient->SetChainFirst(nullptr);
  if (CDUZodava* pEngine = pClient->GetEngine(); pEngine != nullptr) pEngine->DeliverChainFirst(pFirst);
  pFirst->DelRef(__FILE__, __LINE__);
  return true;
}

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
