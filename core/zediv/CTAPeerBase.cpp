#include "zediv/CTAPeerBase.h"

#include "net/CSkepCliModel.h"

#include <algorithm>

namespace qor::zediv {

namespace {

constexpr int kMaxOption = 255;
constexpr int kMaxBody = 0xFFFF;
// An HTTP head longer than this without its end is not a frame of ours.
constexpr DWORD kMaxHttpHead = 65536;

}  // namespace

void CTAPeerBase::SetFamily(int nFamily, int nVersion, BYTE bTag) {
  m_nFamily = nFamily;
  m_nVersion = nVersion;
  m_bTag = bTag;
}

int CTAPeerBase::HeaderLength() const {
  if (m_nFamily == CTAFamily::kInet) return CTAFamily::kInetHeader;
  if (m_nFamily == CTAFamily::kBinary) return CTAFamily::kBinaryRequestHeader;
  return 0;
}

std::span<const uint8_t> CTAPeerBase::FrameOf(const SKEP_MSG* pMsg) {
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr) return {};
  return {pMsg->m_pBuf, std::min(pMsg->m_dwLength, pMsg->m_dwCapacity)};
}

SKEP_TRANSACTION* CTAPeerBase::NewRequest(int nCommand, int nOptionLength, int nBodyLength, DWORD dwTag) {
  if (!CTAFamily::IsKnown(m_nFamily) || nOptionLength < 0 || nBodyLength < 0 || nBodyLength > kMaxBody) return nullptr;
  if (nOptionLength > kMaxOption || (m_nFamily == CTAFamily::kHttp && nOptionLength > 0)) return nullptr;
  SKEP_TRANSACTION* pTrans = NewTransaction(dwTag);
  if (pTrans == nullptr) return nullptr;
  const int nTotal = HeaderLength() + nOptionLength + nBodyLength;
  SKEP_MSG* pReq = pTrans->m_pReqMsg;
  if (pReq == nullptr || !GetModel()->AllocMsgBuffer(pReq, static_cast<DWORD>(std::max(nTotal, 1)))) {
    GetModel()->ReleaseTransaction(pTrans);
    return nullptr;
  }
  pReq->m_dwLength = static_cast<DWORD>(nTotal);
  CTAMessage msg{pReq->m_pBuf, nTotal, nBodyLength};
  CTAFamily::WriteRequestHeader(m_nFamily, msg, m_bTag, 0, 0, nOptionLength, nCommand);
  pTrans->m_wOwnerValue = static_cast<WORD>(nCommand);
  return pTrans;
}

bool CTAPeerBase::GetRequestParts(SKEP_TRANSACTION* pTrans, BYTE** ppOption, BYTE** ppBody, int* pnBodyLength) const {
  SKEP_MSG* pReq = pTrans != nullptr ? pTrans->m_pReqMsg : nullptr;
  if (pReq == nullptr || pReq->m_pBuf == nullptr) return false;
  const int nLength = static_cast<int>(pReq->m_dwLength);
  CTAMessage msg{pReq->m_pBuf, nLength, 0};
  CTALayout layout;
  if (!CTAFamily::GetRequestLayout(m_nFamily, msg, layout) || layout.nBodyStart > nLength) return false;
  if (ppOption != nullptr) *ppOption = layout.nOptionLength > 0 ? pReq->m_pBuf + layout.nOptionStart : nullptr;
  if (ppBody != nullptr) *ppBody = pReq->m_pBuf + layout.nBodyStart;
  if (pnBodyLength != nullptr) *pnBodyLength = nLength - layout.nBodyStart;
  return true;
}

bool CTAPeerBase::ReadAnswerIds(const SKEP_MSG* pMsg, CTAAnswerIds& out) const {
  return CTAFamily::ReadAnswerIds(m_nFamily, FrameOf(pMsg), out);
}

bool CTAPeerBase::GetAnswerParts(const SKEP_MSG* pMsg, const BYTE** ppOption, int* pnOption, const BYTE** ppBody,
                                 int* pnBody) const {
  CTALayout layout;
  if (!CTAFamily::GetAnswerLayout(m_nFamily, FrameOf(pMsg), layout)) return false;
  if (ppOption != nullptr) *ppOption = layout.nOptionStart >= 0 ? pMsg->m_pBuf + layout.nOptionStart : nullptr;
  if (pnOption != nullptr) *pnOption = layout.nOptionStart >= 0 ? layout.nOptionLength : 0;
  if (ppBody != nullptr) *ppBody = pMsg->m_pBuf + layout.nBodyStart;
  if (pnBody != nullptr) *pnBody = layout.nBodyLength;
  return true;
}

bool CTAPeerBase::CheckAnswerHead(int nRequestCommand, const SKEP_MSG* pMsg, int* pnType, int* pnCode,
                                  LPSTR lpszText, int nTextSize) const {
  return CTAFamily::CheckAnswerHead(m_nFamily, nRequestCommand, FrameOf(pMsg), pnType, pnCode, lpszText, nTextSize);
}

BOOL CTAPeerBase::BuildRequestHeader(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) {
  if (pTrans == nullptr || pMsg == nullptr || pMsg->m_pBuf == nullptr) return FALSE;
  if (m_nFamily != CTAFamily::kHttp) {
    if (pMsg->m_dwLength < static_cast<DWORD>(HeaderLength()) || HeaderLength() == 0) return FALSE;
    for (int i = 0; i < 4; ++i) pMsg->m_pBuf[1 + i] = static_cast<BYTE>(pTrans->m_dwSeqId >> (8 * i));
  }
  return PackRequest(pTrans, pMsg);
}

BOOL CTAPeerBase::PackRequest(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) {
  int nBody = 0;
  if (!GetRequestParts(pTrans, nullptr, nullptr, &nBody)) return FALSE;
  CTAMessage msg{pMsg->m_pBuf, static_cast<int>(pMsg->m_dwLength), nBody};
  return CTAFamily::WritePacking(m_nFamily, msg, 0, 0, nBody, nBody) ? TRUE : FALSE;
}

DWORD CTAPeerBase::GetPacketLength(DWORD /*dwCapacity*/, const BYTE* pBuf, DWORD dwHeld) {
  const std::span<const uint8_t> held(pBuf, pBuf != nullptr ? dwHeld : 0);
  if (m_nFamily == CTAFamily::kHttp) {
    int nHead = 0;
    if (!CTAFamily::ParseHttpHead(held, &nHead, nullptr)) return dwHeld >= kMaxHttpHead ? 0 : dwHeld + 1;
  }
  const UINT nLength = CTAFamily::GetPacketLength(m_nFamily, dwHeld + 1, held);
  return nLength == CTAFamily::kUnknownLength ? 0 : nLength;
}

BOOL CTAPeerBase::MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode,
                                   LONG* pnAnsValue, DWORD* pdwProgress) {
  const SKEP_MSG* pBuf = pRecv->m_pAnsMsg;
  const std::span<const uint8_t> frame(pBuf->m_pBuf, std::min(pBuf->m_dwReady, pBuf->m_dwCapacity));
  CTAAnswerIds ids;
  if (!CTAFamily::ReadAnswerIds(m_nFamily, frame, ids)) return FALSE;
  const DWORD dwProgress = m_nFamily == CTAFamily::kInet ? static_cast<DWORD>(std::min(ids.nFragmentFlag, 100)) : 100;
  *pdwProgress = dwProgress;
  *psAnsCode = static_cast<short>(ids.nCommand);
  *pnAnsValue = ids.nFragmentNo;
  *ppTrans = ids.dwTransId != 0 ? FindTransaction(ids.dwTransId, dwProgress >= 100) : nullptr;
  return TRUE;
}

}  // namespace qor::zediv
