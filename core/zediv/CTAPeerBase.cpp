/*
 * Frames outgoing requests and sorts received bytes into answers for one connection, leaving the
 * byte layouts themselves to CTAFamily. A request begins in NewRequest, which sizes the buffer and
 * writes the header; BuildRequestHeader later stamps the transaction id and calls the virtual
 * PackRequest. On the way back GetPacketLength sizes the frame and MatchTransaction finds the
 * request it answers. SetFamily has to come before all of this, because each step depends on the
 * family, and the family values are read without a lock. Only the address reported by the server
 * has its own mutex.
 */
#include "zediv/CTAPeerBase.h"

#include "net/CSkepCliModel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>

namespace qor::zediv {

namespace {

constexpr int kMaxOption = 255;
constexpr int kMaxBody = 0xFFFF;
// An HTTP head longer than this without its end is not a frame of ours.
constexpr DWORD kMaxHttpHead = 65536;
// The most content an HTTP answer may announce: a larger one (or a negative one) is a lie,
// and honouring it would size the receive buffer by the server's word.
constexpr int kMaxHttpContent = 4 << 20;

}  // namespace

void CTAPeerBase::SetFamily(int nFamily, int nVersion, BYTE bTag) {
  m_nFamily = nFamily;
  m_nVersion = nVersion;
  m_bTag = bTag;
}

// HTTP and unknown families both give 0, so BuildRequestHeader checks for HTTP first and only then
// treats 0 as an error.
int CTAPeerBase::HeaderLength() const {
  if (m_nFamily == CTAFamily::kInet) return CTAFamily::kInetHeader;
  if (m_nFamily == CTAFamily::kBinary) return CTAFamily::kBinaryRequestHeader;
  return 0;
}

// The claimed length is cut to the buffer's capacity, so a length of 500 in a buffer of 300 gives
// a span of 300 bytes. A null message or buffer gives an empty span.
std::span<const uint8_t> CTAPeerBase::FrameOf(const SKEP_MSG* pMsg) {
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr) return {};
  return {pMsg->m_pBuf, std::min(pMsg->m_dwLength, pMsg->m_dwCapacity)};
}

bool CTAPeerBase::GetLocalAddr(CLIB_IP* pAddress, WORD* pwPort) const { return SocketAddr(true, pAddress, pwPort); }

bool CTAPeerBase::GetRemoteAddr(CLIB_IP* pAddress, WORD* pwPort) const { return SocketAddr(false, pAddress, pwPort); }

// Both outputs are optional and are written only on success, so a caller's values survive a false
// return.
bool CTAPeerBase::SocketAddr(bool bLocal, CLIB_IP* pAddress, WORD* pwPort) const {
  const int hSocket = GetSocket();
  if (hSocket < 0) return false;
  sockaddr_storage storage{};
  socklen_t nLength = sizeof(storage);
  auto* pAddr = reinterpret_cast<sockaddr*>(&storage);
  if ((bLocal ? ::getsockname(hSocket, pAddr, &nLength) : ::getpeername(hSocket, pAddr, &nLength)) != 0) return false;
  CLIB_IP address{};
  WORD wPort = 0;
  if (storage.ss_family == AF_INET) {
    const auto* pIn = reinterpret_cast<const sockaddr_in*>(&storage);
    // An IPv4 address fills bytes 12 to 15 and leaves the first 12 zero, a form AddressText
    // recognises and prints as dotted.
    std::memcpy(address.b + 12, &pIn->sin_addr, 4);
    wPort = ntohs(pIn->sin_port);
  } else if (storage.ss_family == AF_INET6) {
    const auto* pIn6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    std::memcpy(address.b, &pIn6->sin6_addr, 16);
    wPort = ntohs(pIn6->sin6_port);
  } else {
    return false;
  }
  if (pAddress != nullptr) *pAddress = address;
  if (pwPort != nullptr) *pwPort = wPort;
  return true;
}

void CTAPeerBase::SetServerSeenAddr(const CLIB_IP& address, WORD wPort) {
  // Address, port and flag change under one lock, so GetBestInetAddr cannot pair a new address
  // with an old port.
  std::lock_guard<std::mutex> lock(m_addrMutex);
  m_serverSeen = address;
  m_wServerSeenPort = wPort;
  m_bServerSeen = true;
}

bool CTAPeerBase::GetBestInetAddr(CLIB_IP* pAddress, WORD* pwPort) const {
  // A relay hop's view of this end comes first: the server sees the relay, not us.
  if (const_cast<CTAPeerBase*>(this)->GetInetAddr(pAddress, pwPort)) return true;
  {
    // The inner scope releases the lock before the fallback below asks the socket for its address.
    std::lock_guard<std::mutex> lock(m_addrMutex);
    if (m_bServerSeen) {
      if (pAddress != nullptr) *pAddress = m_serverSeen;
      if (pwPort != nullptr) *pwPort = m_wServerSeenPort;
      return true;
    }
  }
  return GetLocalAddr(pAddress, pwPort);
}

std::string CTAPeerBase::AddressText(const CLIB_IP& address) {
  static constexpr BYTE kZero[12] = {};
  static constexpr BYTE kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  char text[INET6_ADDRSTRLEN] = {};
  // Twelve leading zero bytes, as SocketAddr writes them, and the ten zeros followed by FF FF of a
  // mapped address both count as IPv4.
  const bool bV4 = std::memcmp(address.b, kZero, 12) == 0 || std::memcmp(address.b, kMapped, 12) == 0;
  if (bV4) return inet_ntop(AF_INET, address.b + 12, text, sizeof(text)) != nullptr ? text : "";
  return inet_ntop(AF_INET6, address.b, text, sizeof(text)) != nullptr ? text : "";
}

SKEP_TRANSACTION* CTAPeerBase::NewRequest(int nCommand, int nOptionLength, int nBodyLength, DWORD dwTag) {
  if (!CTAFamily::IsKnown(m_nFamily) || nOptionLength < 0 || nBodyLength < 0 || nBodyLength > kMaxBody) return nullptr;
  // HTTP requests have no option part, so asking for one is refused rather than ignored.
  if (nOptionLength > kMaxOption || (m_nFamily == CTAFamily::kHttp && nOptionLength > 0)) return nullptr;
  SKEP_TRANSACTION* pTrans = NewTransaction(dwTag);
  if (pTrans == nullptr) return nullptr;
  const int nTotal = HeaderLength() + nOptionLength + nBodyLength;
  SKEP_MSG* pReq = pTrans->m_pReqMsg;
  // An HTTP request with an empty body has a total of 0; asking for at least one byte still gives
  // it a buffer, which GetRequestParts and BuildRequestHeader insist on.
  if (pReq == nullptr || !GetModel()->AllocMsgBuffer(pReq, static_cast<DWORD>(std::max(nTotal, 1)))) {
    // The new transaction is given back here, so a caller that gets null has nothing to release.
    GetModel()->ReleaseTransaction(pTrans);
    return nullptr;
  }
  pReq->m_dwLength = static_cast<DWORD>(nTotal);
  CTAMessage msg{pReq->m_pBuf, nTotal, nBodyLength};
  CTAFamily::WriteRequestHeader(m_nFamily, msg, m_bTag, 0, 0, nOptionLength, nCommand);
  // Kept beside the buffer for GetRequestCommand, so the command can be read back without parsing
  // the header; only its low 16 bits are stored.
  pTrans->m_wOwnerValue = static_cast<WORD>(nCommand);
  return pTrans;
}

// The pointers lead into the request's own buffer, so writing through them fills the request in
// place. The body length is whatever follows the body start: a message of 120 bytes with its body
// at 40 has 80. An empty body still gives a pointer, with length 0.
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
  // A negative option start marks a layout without an option part, reported as null with length 0.
  if (ppOption != nullptr) *ppOption = layout.nOptionStart >= 0 ? pMsg->m_pBuf + layout.nOptionStart : nullptr;
  if (pnOption != nullptr) *pnOption = layout.nOptionStart >= 0 ? layout.nOptionLength : 0;
  if (ppBody != nullptr) *ppBody = pMsg->m_pBuf + layout.nBodyStart;
  if (pnBody != nullptr) *pnBody = layout.nBodyLength;
  return true;
}

bool CTAPeerBase::CheckAnswerHead(int nRequestCommand, const SKEP_MSG* pMsg, int* pnType, int* pnCode, LPSTR lpszText,
                                  int nTextSize) const {
  return CTAFamily::CheckAnswerHead(m_nFamily, nRequestCommand, FrameOf(pMsg), pnType, pnCode, lpszText, nTextSize);
}

BOOL CTAPeerBase::BuildRequestHeader(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) {
  if (pTrans == nullptr || pMsg == nullptr || pMsg->m_pBuf == nullptr) return FALSE;
  if (m_nFamily != CTAFamily::kHttp) {
    // The id goes into bytes 1 to 4, so the header must be present in full; a family without a
    // known header length is refused here too.
    if (pMsg->m_dwLength < static_cast<DWORD>(HeaderLength()) || HeaderLength() == 0) return FALSE;
    // The id is written low byte first whatever the machine's byte order: 0x01020304 becomes 04 03
    // 02 01. Byte 0 is left as it was.
    for (int i = 0; i < 4; ++i) pMsg->m_pBuf[1 + i] = static_cast<BYTE>(pTrans->m_dwSeqId >> (8 * i));
  }
  return PackRequest(pTrans, pMsg);
}

BOOL CTAPeerBase::PackRequest(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) {
  int nBody = 0;
  // The body is measured on the transaction's request message while the fields are written into
  // pMsg, so the two must agree in layout.
  if (!GetRequestParts(pTrans, nullptr, nullptr, &nBody)) return FALSE;
  CTAMessage msg{pMsg->m_pBuf, static_cast<int>(pMsg->m_dwLength), nBody};
  // The same length is passed twice because an unpacked body has one size before and after
  // packing.
  return CTAFamily::WritePacking(m_nFamily, msg, 0, 0, nBody, nBody) ? TRUE : FALSE;
}

// A result above dwHeld asks for more bytes, and 0 ends the connection.
DWORD CTAPeerBase::GetPacketLength(DWORD /*dwCapacity*/, const BYTE* pBuf, DWORD dwHeld) {
  const std::span<const uint8_t> held(pBuf, pBuf != nullptr ? dwHeld : 0);
  // 0 is a framing error: the connection ends and its requests fail at once.
  if (!CTAFamily::CanBeginAnswer(m_nFamily, m_bTag, held)) return 0;
  if (m_nFamily == CTAFamily::kHttp) {
    int nHead = 0;
    int nContent = 0;
    // Until the head is complete its length is unknown, so one byte more than held is asked for:
    // 500 held gives 501. At 65536 bytes without an end it gives up with 0.
    if (!CTAFamily::ParseHttpHead(held, &nHead, &nContent)) return dwHeld >= kMaxHttpHead ? 0 : dwHeld + 1;
    // Exactly 4194304 bytes of content still pass; one more is refused.
    if (nContent < 0 || nContent > kMaxHttpContent) return 0;
  }
  const UINT nLength = CTAFamily::GetPacketLength(m_nFamily, dwHeld + 1, held);
  return nLength == CTAFamily::kUnknownLength ? 0 : nLength;
}

// Returns FALSE with the outputs untouched when the ids cannot be read. Otherwise all four are
// set, and *ppTrans may be null even on TRUE, when the family allows an answer without a request.
BOOL CTAPeerBase::MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode,
                                   LONG* pnAnsValue, DWORD* pdwProgress) {
  const SKEP_MSG* pBuf = pRecv->m_pAnsMsg;
  const std::span<const uint8_t> frame(pBuf->m_pBuf, std::min(pBuf->m_dwReady, pBuf->m_dwCapacity));
  CTAAnswerIds ids;
  if (!CTAFamily::ReadAnswerIds(m_nFamily, frame, ids)) return FALSE;
  // Only the kInet family reports partial progress: a flag of 40 gives 40 and a lookup not marked
  // as final, while 250 is capped to 100 and marked final. Answers of other families count as
  // complete at once.
  const DWORD dwProgress = m_nFamily == CTAFamily::kInet ? static_cast<DWORD>(std::min(ids.nFragmentFlag, 100)) : 100;
  *pdwProgress = dwProgress;
  *psAnsCode = static_cast<short>(ids.nCommand);
  *pnAnsValue = ids.nFragmentNo;
  // A nonzero id is looked up directly and has no fallback; the choice by age below is for HTTP
  // answers with id 0 only.
  if (ids.dwTransId != 0) {
    *ppTrans = FindTransaction(ids.dwTransId, dwProgress >= 100);
  } else if (m_nFamily == CTAFamily::kHttp) {
    // An HTTP answer without a request id (the plain-text page of a failing gateway) is still
    // the answer of the oldest request: HTTP answers come in the order of their requests.
    *ppTrans = FindOldestTransaction(dwProgress >= 100);
  } else {
    *ppTrans = nullptr;
  }
  // An answer to nothing outstanding (a late answer of a timed-out request is still found) is
  // bytes out of step: what follows it cannot be framed either.
  return *ppTrans != nullptr || CTAFamily::MayAnswerNoRequest(m_nFamily, ids.dwTransId, ids.nCommand) ? TRUE : FALSE;
}

}  // namespace qor::zediv
