/*
 * Builds and reads the load exchange in two forms: as bytes in a caller's buffer (BuildProbe,
 * ParseProbe) and as a transaction on a connected peer (BuildLoader, ParseLoader). Both builders
 * fill the body through WriteIdentification, so its layout is kept in one place, and both readers
 * take the maximum and the current load from the same offsets. The functions keep no state between
 * calls; results go to the caller's buffer, record or transaction.
 */
#include "zediv/CTALoadQuery.h"

#include "foundation/Bytes.h"
#include "net/CSiteFinder.h"
#include "net/CSkepCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAConnectEvaluator.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/JobErrors.h"

#include <cstdio>
#include <cstring>
#include <span>

namespace qor::zediv {

namespace {

// 查找最快完成
constexpr char kTextLoadProbed[] = "\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xcd\xea\xb3\xc9";
constexpr int kLoadExtraDelay = 100;

// Lowest byte first, cut to nBytes: 0x1234 in 2 bytes is stored as 34 12, and higher bits of a
// wider value are dropped.
void PutLoadLe(BYTE* p, UINT64 nValue, int nBytes) {
  for (int i = 0; i < nBytes; ++i) p[i] = static_cast<BYTE>(nValue >> (8 * i));
}

}  // namespace

// Folds from byte 5 down, so abMac[0] ends up lowest and PutLoadLe writes the address in its
// original order: 01 02 03 04 05 06 gives 0x060504030201.
UINT64 CTALoadQuery::MacValue(const BYTE abMac[6]) {
  UINT64 u64 = 0;
  for (int i = 5; i >= 0; --i) u64 = (u64 << 8) | abMac[i];
  return u64;
}

void CTALoadQuery::WriteIdentification(const CTAIdentity* pIdentity, const CLIB_IP& localIP, UINT64 u64Mac,
                                       BYTE* pBuffer) {
  // Cleared first: without an identity the entry point, type and version stay zero while both
  // addresses are still written.
  std::memset(pBuffer, 0, kIdentificationSize);
  if (pIdentity != nullptr) PutLoadLe(pBuffer, pIdentity->GetEntryPointID(), 2);
  std::memcpy(pBuffer + 2, &localIP, 16);
  PutLoadLe(pBuffer + 18, u64Mac, 6);
  if (pIdentity != nullptr) {
    PutLoadLe(pBuffer + 24, pIdentity->GetClientType(), 2);
    PutLoadLe(pBuffer + 26, pIdentity->GetClientVer(), 4);
  }
}

bool CTALoadQuery::BuildProbe(const CTAIdentity* pIdentity, const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer,
                              int nRoom, int* pnCommand, int* pnLength) {
  if (pBuffer == nullptr || nRoom < kIdentificationSize) return false;
  WriteIdentification(pIdentity, localIP, u64Mac, pBuffer);
  if (pnCommand != nullptr) *pnCommand = kCommand;
  if (pnLength != nullptr) *pnLength = kIdentificationSize;
  return true;
}

bool CTALoadQuery::ParseProbe(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) {
  // Status text and nError are set before the length test, so they change even when false is
  // returned; the load fields do not.
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", kTextLoadProbed);
  info.nError = 0;
  if (pBody == nullptr || nLength < kProbeAnswerMin) return false;
  const platform::ByteReader body(std::span<const uint8_t>(pBody, static_cast<size_t>(nLength)));
  info.bFExcp = 0;
  info.bBExcp = 0;
  info.nBeDelay = 0;
  info.nMax = static_cast<int>(body.at<uint32_t>(1));
  info.nCur = static_cast<int>(body.at<uint32_t>(5));
  return true;
}

SKEP_TRANSACTION* CTALoadQuery::BuildLoader(const CTAIdentity* pIdentity, const CDUZodava* pEngine, CTAPeerBase* pPeer,
                                            DWORD dwTag) {
  if (pPeer == nullptr) return nullptr;
  SKEP_TRANSACTION* pTrans = pPeer->NewRequest(kCommand, 0, kIdentificationSize, dwTag);
  if (pTrans == nullptr) return nullptr;
  BYTE* pBody = nullptr;
  if (!pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr) || pBody == nullptr) {
    // The transaction already exists here, so it goes back to the model before null is returned.
    pPeer->GetModel()->ReleaseTransaction(pTrans);
    return nullptr;
  }
  CLIB_IP local{};
  WORD wPort = 0;
  pPeer->GetLocalAddr(&local, &wPort);
  BYTE abMac[6] = {};
  if (pEngine != nullptr) pEngine->LocalMacFor(local, abMac);
  WriteIdentification(pIdentity, local, MacValue(abMac), pBody);
  return pTrans;
}

bool CTALoadQuery::ParseLoader(const BYTE* pBody, int nLength, CTAHostTry& attempt) {
  // Nine bytes are enough: one skipped and two 4-byte loads (1 + 4 + 4). After a shorter answer
  // the attempt is left as it was.
  if (pBody == nullptr || nLength < kLoadsEnd) return false;
  const platform::ByteReader body(std::span<const uint8_t>(pBody, static_cast<size_t>(nLength)));
  attempt.bSuccess = true;
  attempt.strText = joberr::kTextServerOk;
  attempt.nLoadMax = body.at<uint32_t>(1);
  attempt.nLoadNow = body.at<uint32_t>(5);
  attempt.nExtraDelay = kLoadExtraDelay;
  attempt.bExcluded = false;
  return true;
}

}  // namespace qor::zediv
