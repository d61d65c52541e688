/*
 * Probes sites of a TC group for their load and turns the answers into figures that the base
 * finder can score. InitializeForGroup takes the proxy and connection settings from the model and
 * then adds the group's sites. For each probed site DoDetectSiteFactor builds a probe, sends it,
 * has DoRecvData collect and unpack one whole answer, and passes that to ReadProbeAnswer, which
 * fills the site's record. The probe form kept in m_bNewerProbe decides both how the request is
 * laid out and how the answer is read, so it must not change between the two.
 */
#include "tcapi/CTcSiteFinder.h"

#include "foundation/Bytes.h"
#include "net/NetErrors.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/TcGroupSites.h"
#include "tcapi/TcSiteScore.h"
#include "zediv/CTAFamily.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using qor::zediv::CTAFamily;

constexpr int kHeader = CTAFamily::kBinaryAnswerHeader;
constexpr WORD kProbe = 3000;
constexpr WORD kNewerProbe = 3010;
// 发送负载请求数据失败!
constexpr char kTextSendFailed[] = "\xb7\xa2\xcb\xcd\xb8\xba\xd4\xd8\xc7\xeb\xc7\xf3\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc!";
// 接收负载应答数据失败!
constexpr char kTextRecvFailed[] = "\xbd\xd3\xca\xd5\xb8\xba\xd4\xd8\xd3\xa6\xb4\xf0\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc!";

// Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
void Put16(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

void Put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

void SetStatus(SITE_FIND_INFO& info, const char* pText) {
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", pText);
}

}  // namespace

int CTcSiteFinder::ProbeCount() { return TcProbeCount(GetSiteNum()); }

void CTcSiteFinder::BuildProbe(int nAccessValue, BYTE abProbe[kProbeLength]) const {
  // Bytes that are not set below go out as zero.
  std::memset(abProbe, 0, kProbeLength);
  qor::zediv::CTALayout layout;
  // Must come first: it fills the layout that gives the body's start, which the next call needs
  // for the body length and the writes below need for their offsets.
  CTAFamily::WriteProbeHeader(CTAFamily::kBinary, abProbe, kProbeLength, CTAFamily::kBinary, layout);
  CTAFamily::FinishProbeHeader(CTAFamily::kBinary, abProbe, kProbeLength, m_bNewerProbe ? kNewerProbe : kProbe,
                               kProbeLength - layout.nBodyStart);
  BYTE* pBody = abProbe + layout.nBodyStart;
  // Only the newer form carries the probe value, in the first two bytes of the body; in the older
  // form they stay zero.
  if (m_bNewerProbe) Put16(pBody, m_wProbeValue);
  Put32(pBody + 40, static_cast<DWORD>(nAccessValue));
  // The last write ends at body offset 48, so in a 60-byte probe the body may start no later than
  // byte 12.
  Put32(pBody + 44, 1);
}

BOOL CTcSiteFinder::DoDetectSiteFactor(const CLIB_IP& /*localIP*/, UINT64 /*u64Mac*/, SITE_FIND_INFO& info) {
  BYTE abProbe[kProbeLength];
  BuildProbe(GetSite(info.nIndex).nConnectMode, abProbe);
  int nError = 0;
  // Only a negative result is a failure. The error code and status text are kept in the site's
  // record, so one bad site does not end the search.
  if (DoSendData(info, abProbe, kProbeLength, &nError) < 0) {
    info.nError = nError;
    SetStatus(info, kTextSendFailed);
    return FALSE;
  }
  std::vector<BYTE> answer(kAnswerCapacity);
  const int nLength = DoRecvData(info, answer.data(), kAnswerCapacity, &nError);
  if (nLength < 0) {
    info.nError = nError;
    SetStatus(info, kTextRecvFailed);
    return FALSE;
  }
  // An answer that arrived whole can still be too short to score; it is then reported with the
  // same text as a failed receive.
  if (!ReadProbeAnswer(answer.data(), nLength, info)) {
    info.nError = NETERR_ANSWER_TOO_LARGE;
    SetStatus(info, kTextRecvFailed);
    return FALSE;
  }
  return TRUE;
}

BOOL CTcSiteFinder::ReadProbeAnswer(const BYTE* pAnswer, int nLength, SITE_FIND_INFO& info) const {
  if (nLength < kHeader) return FALSE;
  qor::zediv::CTAPacking head;
  CTAFamily::ReadProbeHeader(CTAFamily::kBinary, std::span<const uint8_t>(pAnswer, kHeader), head);
  // The body length stated by the header, compared further down with the bytes actually held.
  const auto dwRaw = static_cast<DWORD>(head.nBodyLength);
  const platform::ByteReader body(std::span<const uint8_t>(pAnswer + kHeader, static_cast<size_t>(nLength - kHeader)));
  // Both forms carry CUR, MAX and a byte or word at 8; a shorter body says nothing.
  if (body.size() < (m_bNewerProbe ? 12u : 9u)) return FALSE;
  SetStatus(info, kTcProbeDoneText);
  info.nError = 0;
  info.bFExcp = 0;
  info.nCur = static_cast<int>(body.at<uint32_t>(0));
  info.nMax = static_cast<int>(body.at<uint32_t>(4));
  if (m_bNewerProbe) {
    info.bBExcp = 0;
    info.nBeDelay = static_cast<int>(body.at<uint32_t>(8));
  } else {
    // Only the lowest bit counts, so 0x03 sets the flag and 0x02 does not.
    info.bBExcp = body.at<uint8_t>(8) & 1;
    // The delay occupies bytes 89 to 92, so both the stated length and the bytes held must reach
    // 93. A shorter answer is still valid and counts as no delay.
    info.nBeDelay = dwRaw >= 93 && body.fits(89, 4) ? static_cast<int>(body.at<uint32_t>(89)) : 0;
  }
  // A delay of 0xFFFFFFFF reads as -1 and marks the site as failing, though the probe itself still
  // succeeds.
  if (info.nBeDelay == -1) info.bFExcp = 1;
  return TRUE;
}

DWORD CTcSiteFinder::DoCalcSiteWeight(const SITE_INFO& site, SITE_FIND_INFO& info) { return TcSiteScore(site, info); }

int CTcSiteFinder::DoSendData(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError) {
  return SendToSite(info, pData, nLength, pnError);
}

int CTcSiteFinder::DoRecvData(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int* pnError) {
  if (nSize < kHeader) {
    *pnError = NETERR_ANSWER_TOO_LARGE;
    return -1;
  }
  // The header is read alone first, because it tells how many more bytes belong to this answer.
  int nHeld = RecvFromSite(info, pBuffer, kHeader, 0, kHeader, pnError);
  if (nHeld < 0) return -1;
  qor::zediv::CTAPacking head;
  CTAFamily::ReadProbeHeader(CTAFamily::kBinary, std::span<const uint8_t>(pBuffer, kHeader), head);
  const int nSent = head.nPackedLength;
  const int nRaw = head.nBodyLength;
  // Both sizes are checked before more is read: the packed body is received into this buffer, and
  // the unpacked one is later written over it.
  if (kHeader + nSent > nSize || kHeader + nRaw > nSize) {
    *pnError = NETERR_ANSWER_TOO_LARGE;
    return -1;
  }
  // The target is the total length including the header already held, so reading goes on behind
  // those bytes.
  nHeld = RecvFromSite(info, pBuffer, kHeader + nSent, nHeld, kHeader + nSent, pnError);
  if (nHeld < 0) return -1;
  // An uncompressed body is already in place and its length is the packed one.
  if (head.nCompressMode == 0) return kHeader + nSent;
  // A body flagged deflated that does not inflate to its stated length holds nothing to
  // score: the probe fails rather than read stale bytes.
  std::vector<Bytef> raw(static_cast<size_t>(nRaw) + 1);
  // Goes in as the room available and comes back as the number of bytes written, which the test
  // below compares with the stated length.
  uLongf nOut = static_cast<uLongf>(nRaw);
  if (uncompress(raw.data(), &nOut, pBuffer + kHeader, static_cast<uLong>(nSent)) != Z_OK ||
      nOut != static_cast<uLongf>(nRaw)) {
    *pnError = NETERR_ANSWER_TOO_LARGE;
    return -1;
  }
  // The plain body replaces the packed one behind the header, so ReadProbeAnswer finds the same
  // layout for both kinds. The header itself is not rewritten.
  std::memcpy(pBuffer + kHeader, raw.data(), static_cast<size_t>(nRaw));
  return kHeader + nRaw;
}

BOOL CTcSiteFinder::InitializeForGroup(CTcCliModel* pModel, DWORD dwGroupId, const CLIB_CONN_OPT* pConnOpt,
                                       const CLIB_CONN_FLAGS* pConnFlags, WORD wProbeValue) {
  m_strLog.clear();
  m_bWithClient = 0;
  if (pModel == nullptr || pConnOpt == nullptr) {
    m_strLog = "InitializeFinder Error";
    return FALSE;
  }
  // The settings stay in their Secret wrapper for the whole call and are only lent to
  // ApplyModelSettings.
  const platform::Secret<TC_PROXY_SETTINGS> proxy = TcProxySettingsOf(*pModel);
  ApplyModelSettings(&proxy.get());
  const CLIB_CONN_TEXT noText{};
  CLIB_CONN_FLAGS flags{};
  // Null flags leave the default-initialised set in use.
  if (pConnFlags != nullptr) flags = *pConnFlags;
  SetSSLParams(pConnOpt, &noText, &flags);
  // Comes last, after the proxy and connection settings are in place.
  if (!AddGroupSites(pModel, nullptr, dwGroupId, wProbeValue)) {
    m_strLog = "InitializeFinder Error";
    return FALSE;
  }
  return TRUE;
}

BOOL CTcSiteFinder::AddGroupSites(CTcCliModel* pModel, CTcClient* pClient, DWORD dwGroupId, WORD wProbeValue) {
  m_dwGroupId = dwGroupId;
  m_wProbeValue = wProbeValue;
  // Without a model the probe form keeps its present value.
  if (pModel != nullptr) m_bNewerProbe = pModel->m_bAnswerDirect;
  return AddTcGroupSites(*this, pModel, pClient, dwGroupId);
}
