/*
 * Runs one connection to a trading server: it builds and packs requests, frames, matches and
 * unpacks answers, and keeps what the server tells about itself. A request starts in NewTalking,
 * gets its body from the caller and is closed by BuildRequestHeader; an answer goes through
 * GetPacketLength, MatchTransaction and UnpackAnswer. OnTransaction turns a closed connection or
 * an unrequested message into client events and hooks. Server information comes from the host's
 * cache (LoadServerTables) or from the server's answer (UpdateServerInfo), which also refreshes
 * that cache. The recursive peer lock guards the tables and packing, and UpdateServerInfo lets go
 * of it while it calls the client.
 */
#include "tcapi/CTcPeer.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibMD5.h"
#include "clib/ClibVerify.h"
#include "foundation/Bytes.h"
#include "net/CSkepJob.h"
#include "tcapi/CTcCacheStorage.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"
#include "tcapi/TcAnswer.h"
#include "tcapi/TcServerInfo.h"
#include "tcapi/TcServerMessage.h"
#include "tcapi/TcTextCopy.h"
#include "zediv/CTAFamily.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using qor::zediv::CTAFamily;

constexpr int kBinary = CTAFamily::kBinary;
// Local error codes, reported with the type kTcLocalError; each goes with the text constant below
// that has the same ending.
constexpr DWORD kCodeNoDict = 10009;
constexpr DWORD kCodeNoSignature = 10015;
constexpr DWORD kCodeBadSignature = 10016;
// 创建数据字典实例(%d-%d)失败，当前功能不被支持。
constexpr char kTextNoDict[] = "\xb4\xb4\xbd\xa8\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xca\xb5\xc0\xfd(%d-%d)\xca\xa7\xb0\xdc"
                               "\xa3\xac\xb5\xb1\xc7\xb0\xb9\xa6\xc4\xdc\xb2\xbb\xb1\xbb\xd6\xa7\xb3\xd6\xa1\xa3";
// 服务器端未返回对应证书签名，服务器版本太低或者没有开启证书支持。
constexpr char kTextNoSignature[] =
    "\xb7\xfe\xce\xf1\xc6\xf7\xb6\xcb\xce\xb4\xb7\xb5\xbb\xd8\xb6\xd4\xd3\xa6\xd6\xa4\xca\xe9\xc7\xa9\xc3\xfb\xa3\xac"
    "\xb7\xfe\xce\xf1\xc6\xf7\xb0\xe6\xb1\xbe\xcc\xab\xb5\xcd\xbb\xf2\xd5\xdf\xc3\xbb\xd3\xd0\xbf\xaa\xc6\xf4\xd6\xa4"
    "\xca\xe9\xd6\xa7\xb3\xd6\xa1\xa3";
// 服务器返回的密钥经过篡改或本地证书被篡改。
constexpr char kTextBadSignature[] =
    "\xb7\xfe\xce\xf1\xc6\xf7\xb7\xb5\xbb\xd8\xb5\xc4\xc3\xdc\xd4\xbf\xbe\xad\xb9\xfd\xb4\xdb\xb8\xc4\xbb\xf2\xb1\xbe"
    "\xb5\xd8\xd6\xa4\xca\xe9\xb1\xbb\xb4\xdb\xb8\xc4\xa1\xa3";

// Item ids inside the server information record, looked up through TC_SERVER_INFO. They are not
// the kEntry ids, under which the same data is kept in the host's cache.
constexpr BYTE kItemQuoteHost = 3;
constexpr BYTE kItemFirstTable = 4;
constexpr BYTE kItemSecondTable = 5;
constexpr BYTE kItemKeyData = 6;
constexpr BYTE kItemThirdTable = 7;
// First of three ids in a row: the host texts are items 8, 9 and 10, reached as kItemHostText1 + 0
// to 2.
constexpr BYTE kItemHostText1 = 8;
constexpr BYTE kItemBlob = 14;
constexpr BYTE kItemServerText = 22;
constexpr BYTE kItemServerDesc = 24;
constexpr BYTE kItemSignature = 29;
constexpr BYTE kItemTextCodePage = 33;
constexpr BYTE kItemDictCodePage = 34;
constexpr BYTE kItemKeyType = 42;
constexpr BYTE kItemRequestCodes = 43;
constexpr BYTE kItemSessionNumber = 45;
constexpr BYTE kItemSeenAddress = 48;
constexpr size_t kServerTextMax = 4095;

std::span<const uint8_t> MsgBytes(const SKEP_MSG* pMsg) {
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr) return {};
  // Capping at the capacity keeps a length field that is too large from reaching past the buffer.
  return {pMsg->m_pBuf, std::min(pMsg->m_dwLength, pMsg->m_dwCapacity)};
}

// The bytes a receive buffer holds so far (its length field is not kept up to date).
std::span<const uint8_t> HeldBytes(const SKEP_MSG* pMsg) {
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr) return {};
  // With 40 bytes ready, a length of 0 and a capacity of 4,096 this gives 40 bytes; MsgBytes would
  // give none.
  return {pMsg->m_pBuf, std::min(std::max(pMsg->m_dwReady, pMsg->m_dwLength), pMsg->m_dwCapacity)};
}

template <size_t N>
void ConvertText(char (&text)[N], UINT nFrom, UINT nTo) {
  // Converts in place, so a text that grows has just the N bytes of its array; the last byte is
  // then forced to zero to keep the array a terminated text.
  if (nFrom != nTo) clibConvertGbkBig5(text, static_cast<int>(N), nFrom, nTo, FALSE);
  text[N - 1] = '\0';
}

std::string ConvertedString(const std::string& text, UINT nFrom, UINT nTo) {
  if (nFrom == nTo || text.empty()) return text;
  // Leaves room for the text to double, plus a zero: 10 bytes get a buffer of 21. The result is
  // read back as a C string, so a converted text ends at its first zero byte.
  std::vector<char> buffer(text.size() * 2 + 1, '\0');
  std::memcpy(buffer.data(), text.data(), text.size());
  clibConvertGbkBig5(buffer.data(), static_cast<int>(buffer.size()), nFrom, nTo, FALSE);
  buffer.back() = '\0';
  return buffer.data();
}

// An uncompressed answer whose header announces fewer bytes than its body holds: the bytes
// it leaves out would be read as the next answer, so nothing after it can be framed.
bool AnnouncesTooLittle(std::span<const uint8_t> held) {
  // Too few bytes to read the lengths from: no verdict yet, and the check runs again when more
  // have arrived.
  if (held.size() < CTcPeer::kAnswerHeader) return false;
  qor::zediv::CTAPacking packing;
  CTAFamily::ReadAnswerHeader(kBinary, held, packing);
  // Uncompressed with 100 bytes packed and 120 in the body is the bad case. A compressed answer is
  // left out because there the packed length is normally the smaller one.
  return packing.nCompressMode == SKEP_COMPRESS_NONE && packing.nPackedLength < packing.nBodyLength;
}

CLIB_IP IpFromV4(const BYTE* pAddress) {
  CLIB_IP ip{};
  // The IPv4 address takes bytes 12 to 15 of the 16-byte form; the first twelve stay zero.
  std::memcpy(ip.b + 12, pAddress, 4);
  return ip;
}

}  // namespace

CTcPeer::CTcPeer(CTcCliModel* pModel, DWORD dwUsage)
    : CSkepPeer(static_cast<CSkepCliModel*>(pModel)), m_pTcModel(pModel), m_dwUsage(dwUsage) {
  ResetServerInfo();
  // The same starting state as in LoadServerTables: the default security settings and an exchange
  // without key data, until a cached or received key is set.
  Security().SetSecurity(0, 2, 0, 0, 0, 0, 0, nullptr);
  Security().ExchangeSessionKey(nullptr, 0);
}

CTcPeer::~CTcPeer() {
  if (m_pSslContext != nullptr) m_pTcModel->ReleaseSSLContext(m_pSslContext);
}

// Puts back the values that hold before any server information is known. It takes no lock itself;
// LoadServerTables calls it with the peer lock held. The quote host, the seen address, the session
// number and the request codes are not touched.
void CTcPeer::ResetServerInfo() {
  m_szOemQsTag[0] = '\0';
  m_szServDesc[0] = '\0';
  m_bServerKind = 1;
  m_firstTable.Clear();
  m_secondTable.Clear();
  m_thirdTable.Clear();
  m_wSecondTableTag = 0;
  m_dwHostValue1 = m_dwHostValue2 = 0;
  m_strHostTexts = {};
  m_bSecurityLevel = 2;
  m_abSecurityModes.fill(0);
  m_bScntrSupported = m_bScntrErrCtlOn = m_bFlag6 = m_bFlag7 = 0;
  m_awOptions.fill(0);
  // The one option that starts switched on; ApplyFlags later overwrites it with the server's
  // option bit 4.
  m_awOptions[3] = 1;
  m_blob.clear();
  m_abBlobDigest.fill(0);
}

// ---- Headers ------------------------------------------------------------------------------

SKEP_TRANSACTION* CTcPeer::NewTalking(DWORD dwTransKind, WORD wCode, DWORD dwSize, BYTE bExtLength, BYTE bEncType,
                                      LPCSTR lpszFile, int nLine) {
  // From here on each failure releases the transaction again, so the caller gets either one with a
  // cleared buffer and a written header, or null and nothing to release. The file and line passed
  // in are the caller's, so that an assertion names the place that asked.
  SKEP_TRANSACTION* pTalking = m_pTcModel->AllocTransaction(GetConnId(), kTalkingKind, dwTransKind);
  if (pTalking == nullptr) {
    clibAssertFailed(lpszFile != nullptr ? lpszFile : __FILE__, static_cast<UINT>(nLine), "pTalking != NULL");
    return nullptr;
  }
  if (pTalking->m_pReqMsg == nullptr || pTalking->m_pAnsMsg == nullptr) {
    clibAssertFailed(lpszFile != nullptr ? lpszFile : __FILE__, static_cast<UINT>(nLine),
                     pTalking->m_pReqMsg == nullptr ? "pTalking->m_pReqMsg != NULL" : "pTalking->m_pAnsMsg != NULL");
    m_pTcModel->ReleaseTransaction(pTalking);
    return nullptr;
  }
  SKEP_MSG* pReq = pTalking->m_pReqMsg;
  // The size counts the whole frame: fixed header, extension and body. It must at least hold the
  // first two.
  if (dwSize < kRequestHeader + bExtLength || !m_pTcModel->AllocMsgBuffer(pReq, dwSize)) {
    m_pTcModel->ReleaseTransaction(pTalking);
    return nullptr;
  }
  pTalking->m_wOwnerValue = wCode;
  pReq->m_sAnsCode = static_cast<short>(wCode);
  std::memset(pReq->m_pBuf, 0, pReq->m_dwCapacity);
  // The caller has to set this to the length of the body it writes, without header or extension;
  // BuildRequestHeader refuses a length of 0.
  pReq->m_dwLength = 0;
  SKEP_MSG* pAns = pTalking->m_pAnsMsg;
  if (pAns->m_pBuf != nullptr) std::memset(pAns->m_pBuf, 0, pAns->m_dwCapacity);
  pAns->m_dwLength = 0;
  // Type 1 is the program's own cipher: without it in use the body goes out in clear.
  const int nEncType = bEncType == 1 && m_bOptionFlagA == 0 ? 0 : (bEncType & 7);
  qor::zediv::CTAMessage msg{pReq->m_pBuf, static_cast<int>(pReq->m_dwCapacity)};
  CTAFamily::WriteRequestHeader(kBinary, msg, m_bFamily, nEncType, pTalking->m_dwSeqId, bExtLength, wCode);
  return pTalking;
}

void CTcPeer::ReleaseTalking(SKEP_TRANSACTION* pTrans) {
  if (pTrans != nullptr) m_pTcModel->ReleaseTransaction(pTrans);
}

// Finishes a request in place. On entry the message length is that of the plain body; on success
// it is that of the whole frame. A second call on the same message would therefore take the frame
// length for a body length.
BOOL CTcPeer::BuildRequestHeader(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) {
  std::lock_guard<std::recursive_mutex> lock(GetPeerLock());
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr || pMsg->m_dwCapacity < kRequestHeader) return FALSE;
  const DWORD dwCapacity = pMsg->m_dwCapacity;
  const DWORD dwBody = pMsg->m_dwLength;
  // Byte 5 of the header holds the extension length; the body starts right behind the extension.
  const DWORD dwExt = pMsg->m_pBuf[5];
  // The body alone is compared first, so that the sum in the last test cannot wrap around for a
  // huge length. The subtraction cannot wrap either, because the capacity was checked against the
  // header above.
  if (dwBody == 0 || dwBody > dwCapacity - kRequestHeader || dwExt + dwBody > dwCapacity - kRequestHeader) return FALSE;
  qor::zediv::CTAMessage msg{pMsg->m_pBuf, static_cast<int>(dwCapacity)};
  qor::zediv::CTAPacking packing;
  CTAFamily::ReadRequestPacking(kBinary, msg, packing);
  BYTE cCompress = 0;
  auto cCipher = static_cast<BYTE>(packing.nEncryptType);
  int nPacked = 0;
  // Packing works inside the request's own buffer, so the packed body may grow up to this room and
  // no further. The result must also stay within 65,535 bytes.
  const DWORD dwRoom = dwCapacity - kRequestHeader - dwExt;
  if (!PackBody(pMsg->m_pBuf + kRequestHeader + dwExt, static_cast<int>(dwBody), static_cast<int>(dwRoom),
                pTrans != nullptr ? pTrans->m_wFlags : 0, &cCompress, &cCipher, &nPacked) ||
      nPacked < 0 || static_cast<DWORD>(nPacked) > dwRoom || nPacked > 0xFFFF)
    return FALSE;
  // Keeps the top three bits, clears bit 4 and puts the family into the low four: 0xF1 with family
  // 3 becomes 0xE3.
  pMsg->m_pBuf[0] = static_cast<BYTE>((pMsg->m_pBuf[0] & 0xE0) | (m_bFamily & 0x0F));
  CTAFamily::WritePacking(kBinary, msg, cCompress, packing.nEncryptType, nPacked, static_cast<int>(dwBody & 0xFFFF));
  pMsg->m_dwLength = kRequestHeader + dwExt + static_cast<DWORD>(nPacked);
  return TRUE;
}

// Turns a received frame into its plain body, in place. Afterwards the body still starts at
// kAnswerHeader, but the message length counts the body alone. A second call would measure the
// frame by that shorter length, so an answer must be unpacked once.
BOOL CTcPeer::UnpackAnswer(SKEP_TRANSACTION* /*pTrans*/, SKEP_MSG* pMsg) {
  const std::span<const uint8_t> frame = MsgBytes(pMsg);
  if (frame.size() < kAnswerHeader) return FALSE;
  qor::zediv::CTAPacking packing;
  CTAFamily::ReadAnswerHeader(kBinary, frame, packing);
  const auto dwSent = static_cast<DWORD>(packing.nPackedLength);
  const auto dwRaw = static_cast<DWORD>(packing.nBodyLength);
  // The body as sent must have arrived whole.
  if (dwSent > frame.size() - kAnswerHeader) return FALSE;
  // The same buffer holds the body before and after unpacking, so it must fit the larger of the
  // two: 64 bytes sent and 200 raw need the header plus 200. The code below goes through pMsg
  // again instead of the span taken above, as growing may replace the buffer.
  if (!m_pTcModel->GrowMsgBuffer(pMsg, kAnswerHeader + std::max(dwSent, dwRaw), pMsg->m_dwLength)) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(GetPeerLock());
  if (kAnswerHeader + dwRaw > pMsg->m_dwCapacity) return FALSE;
  int nOut = 0;
  if (!UnpackBody(pMsg->m_pBuf + kAnswerHeader, static_cast<int>(dwSent),
                  static_cast<int>(pMsg->m_dwCapacity - kAnswerHeader), static_cast<BYTE>(packing.nCompressMode),
                  static_cast<BYTE>(packing.nEncryptType), &nOut))
    return FALSE;
  // An answer whose body unpacks shorter than it claims would have its tail read from
  // whatever the buffer held before.
  if (nOut < 0 || static_cast<DWORD>(nOut) < dwRaw) return FALSE;
  qor::zediv::CTAMessage msg{pMsg->m_pBuf, static_cast<int>(pMsg->m_dwCapacity)};
  // The header gets the plain length too, so that it agrees with the body now behind it.
  CTAFamily::SetUnpackedLength(kBinary, msg, static_cast<int>(dwRaw));
  pMsg->m_dwLength = dwRaw;
  return TRUE;
}

DWORD CTcPeer::GetPacketLength(DWORD /*dwCapacity*/, const BYTE* pBuf, DWORD dwHeld) {
  // Without data yet, the header is what must be read first, since it holds the lengths.
  if (pBuf == nullptr) return kAnswerHeader;
  const std::span<const uint8_t> held(pBuf, dwHeld);
  // 0 is a framing error: the connection ends and the calls on it fail now.
  if (AnnouncesTooLittle(held)) return 0;
  return CTAFamily::GetPacketLength(kBinary, kAnswerHeader, held);
}

BOOL CTcPeer::MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode, LONG* pnAnsValue,
                               DWORD* pdwProgress) {
  qor::zediv::CTAAnswerIds ids;
  // Reads what has arrived so far, because the length field may still lag behind at this stage.
  CTAFamily::ReadAnswerIds(kBinary, HeldBytes(pRecv != nullptr ? pRecv->m_pAnsMsg : nullptr), ids);
  SKEP_TRANSACTION* pTrans = FindTransaction(ids.dwTransId, TRUE);
  if (ppTrans != nullptr) *ppTrans = pTrans;
  if (psAnsCode != nullptr) *psAnsCode = static_cast<short>(ids.nCommand);
  // 0 when the waiting request was found, 2 when there is none. The outputs are filled before the
  // verdict, so they are set even when the result is FALSE.
  if (pnAnsValue != nullptr) *pnAnsValue = pTrans == nullptr ? 2 : 0;
  if (pdwProgress != nullptr) *pdwProgress = 100;
  // Only the server's own messages answer no request; anything else without its request is
  // bytes out of step, and the connection ends so that the calls on it fail now.
  return pTrans != nullptr || CTAFamily::MayAnswerNoRequest(kBinary, ids.dwTransId, ids.nCommand) ? TRUE : FALSE;
}

void CTcPeer::Connect(LPCSTR lpszText, LPCSTR lpszHost, WORD wPort, DWORD dwTag, CSkepCaller* pCaller) {
  SetDestination(lpszHost, wPort);
  CSkepPeer::Connect(lpszText, lpszHost, wPort, dwTag, pCaller);
}

void CTcPeer::ConnectEx(LPCSTR lpszText, LPCSTR lpszHost, WORD wPort, LONG nMode, void* pTunnel1, void* pTunnel2,
                        void* pTunnel3, DWORD dwTag, CSkepCaller* pCaller) {
  SetDestination(lpszHost, wPort);
  CSkepPeer::ConnectEx(lpszText, lpszHost, wPort, nMode, pTunnel1, pTunnel2, pTunnel3, dwTag, pCaller);
}

// ---- Connection end and server messages ---------------------------------------------------

CTcClient* CTcPeer::GetTcClient() {
  CSkepClient* pClient = GetClient();
  if (pClient == nullptr) return nullptr;
  // Gives back the caller reference that came with GetClient, so the returned pointer carries none
  // and must not be released. Code that needs the client to outlast a call takes its own
  // reference, as OnConnectionClosed does.
  pClient->DelRefCaller();
  return static_cast<CTcClient*>(pClient);
}

void CTcPeer::OnTransaction(IThdCtx* /*pCtx*/, CSkepPeer* /*pPeer*/, SKEP_TRANSACTION* pTrans) {
  if (pTrans == nullptr) return;
  // A connect transaction counts as the end of the connection only when it is closing; otherwise
  // it is ignored here.
  if (pTrans->m_dwKind == SKEP_KIND_SESSION || (pTrans->m_dwKind == SKEP_KIND_CONNECT && pTrans->m_bClosing)) {
    OnConnectionClosed(pTrans);
  } else if (pTrans->m_dwKind == SKEP_KIND_UNSOLICITED) {
    OnServerMessage(pTrans);
  }
}

void CTcPeer::OnConnectionClosed(SKEP_TRANSACTION* pTrans) {
  CTcClient* pClient = GetTcClient();
  if (pClient == nullptr) return;
  const DWORD dwKind = pTrans->m_dwErrType;
  const DWORD dwCode = pTrans->m_dwErrCode;
  // Code 6 with type 2 or 3 marks an end that was asked for, and no reconnect follows. Type 2 with
  // code 5 would start one.
  const bool bRequested = (dwKind == 2 || dwKind == 3) && dwCode == 6;
  // OnPeerClosed makes the client drop this peer; the extra reference keeps the client alive for
  // the reconnect request after it.
  pClient->AddRef();
  // Lets the peer go, sets the state and tells the model (OnPeerBroken), unless the client
  // has let this peer go by the time it is asked.
  if (pClient->OnPeerClosed(this, dwKind, dwCode) && !bRequested) {
    m_pTcModel->RequestReconnect(pClient, 0, m_pTcModel->NowSeconds());
  }
  pClient->DelRef();
}

void CTcPeer::OnServerMessage(SKEP_TRANSACTION* pTrans) {
  SKEP_MSG* pAns = pTrans->m_pAnsMsg;
  // At this point the length still counts the whole frame; after UnpackAnswer below it counts the
  // body, which is why the span further down uses it without subtracting the header.
  if (pAns == nullptr || pAns->m_dwLength < kAnswerHeader) return;
  const auto nCode = static_cast<WORD>(pAns->m_sAnsCode);
  if (!UnpackAnswer(pTrans, pAns)) return;
  CTcClient* pClient = GetTcClient();
  if (pClient == nullptr) return;
  const std::span<const uint8_t> body(pAns->m_pBuf + kAnswerHeader, pAns->m_dwLength);
  TC_MESSAGE_ERROR error;
  switch (nCode) {
  case TC_MSG_NOTICE: {
    // The record lives on the stack and points into the answer's buffer, so a handler must copy
    // what it wants to keep beyond the event.
    const TC_MESSAGE_BODY record{body.data(), static_cast<DWORD>(body.size())};
    m_pTcModel->RaiseClientEvent(pClient, 20, reinterpret_cast<INT_PTR>(&record), 0);
    break;
  }
  case TC_MSG_TEXT: {
    TC_MESSAGE_RECORD record;
    if (ReadTcTextMessage(body, &record, &error))
      m_pTcModel->RaiseClientEvent(pClient, 7, reinterpret_cast<INT_PTR>(&record), 0);
    break;
  }
  case TC_MSG_PUSH: {
    TC_PUSHED_ANSWER answer;
    // Filled step by step and raised in every case: a malformed push or one without a dictionary
    // reaches the hook too, with the error fields set.
    TC_PUSH_NOTICE notice{this, 0, 0, nullptr, 0, 0, 0, ""};
    char szText[256] = {};
    if (ReadTcPushedAnswer(body, &answer, &error)) {
      notice.bFuncType = answer.bFuncType;
      // The wire carries the function id plus one: structure 101 belongs to function 100.
      notice.wFuncId = static_cast<WORD>(answer.wStructId - 1);
      notice.pData = answer.data.data();
      notice.dwLength = static_cast<DWORD>(answer.data.size());
      // Looked up just to learn whether the function type has a dictionary; the reference is
      // released at once. Types above 5 are not looked up and end in the same error as a missing
      // dictionary. The pushed data stays in the notice either way.
      CTcDict* pDict = answer.bFuncType <= 5 ? pClient->GetFuncDict(answer.bFuncType) : nullptr;
      if (pDict == nullptr) {
        std::snprintf(szText, sizeof(szText), kTextNoDict, answer.bFuncType, answer.wStructId);
        error = TC_MESSAGE_ERROR{static_cast<int>(kTcLocalError), static_cast<int>(kCodeNoDict), szText};
      } else {
        pDict->Release();
      }
    } else {
      // The body could not be parsed, so its first byte is passed on as the function type, or 0
      // for an empty body.
      notice.bFuncType = body.empty() ? 0 : body[0];
    }
    notice.dwErrType = static_cast<DWORD>(error.nType);
    notice.dwErrCode = static_cast<DWORD>(error.nCode);
    // Points into the local error object, so the text is valid only while the hook runs.
    notice.lpszErrText = error.text.c_str();
    m_pTcModel->RaiseJobHook(nullptr, 3, reinterpret_cast<INT_PTR>(&notice), 0);
    break;
  }
  default: break;
  }
}

// ---- Server information -------------------------------------------------------------------

CTcCacheStorage* CTcPeer::OpenHostStorage() { return m_pTcModel->OpenHostStorage(m_strDestHost.c_str(), m_wDestPort); }

UINT CTcPeer::ServerTextCodePage() {
  CTcClient* pClient = GetTcClient();
  return pClient != nullptr ? pClient->GetServerTextCodePage() : m_pTcModel->m_nNeutralCodePage;
}

void CTcPeer::StoreTable(CTcCacheStorage* pStorage, BYTE cEntry, const TcServerTable& table) {
  if (pStorage != nullptr) pStorage->SetItem(cEntry, table.Bytes().data(), static_cast<DWORD>(table.Bytes().size()));
}

// Fills the peer from the host's cache, before or without an answer from the server. A storage
// that cannot be opened is no failure: the reset values stay, both code pages are the local one,
// and the result is still TRUE.
BOOL CTcPeer::LoadServerTables(UINT* pnTextCodePage, UINT* pnDictCodePage) {
  const UINT nLocal = m_pTcModel->m_nNeutralCodePage;
  CTcCacheStorage* pStorage = OpenHostStorage();
  const auto nText =
      pStorage != nullptr ? static_cast<UINT>(pStorage->GetInt(kEntryTextCodePage, static_cast<int>(nLocal))) : nLocal;
  const auto nDict =
      pStorage != nullptr ? static_cast<UINT>(pStorage->GetInt(kEntryDictCodePage, static_cast<int>(nLocal))) : nLocal;
  if (pnTextCodePage != nullptr) *pnTextCodePage = nText;
  if (pnDictCodePage != nullptr) *pnDictCodePage = nDict;
  std::lock_guard<std::recursive_mutex> lock(GetPeerLock());
  ResetServerInfo();
  // Gives a view into the storage, not a copy, and an empty one when the entry is absent. These
  // views end with the storage, so it is closed last.
  auto entry = [pStorage](BYTE cKey) -> std::span<const uint8_t> {
    if (pStorage == nullptr) return {};
    const long nLength = pStorage->GetItemLen(cKey);
    if (nLength <= 0) return {};
    return {pStorage->GetItemPtr(cKey), static_cast<size_t>(nLength)};
  };
  m_firstTable.AssignExact(entry(kEntryFirstTable));
  m_secondTable.AssignExact(entry(kEntrySecondTable));
  m_thirdTable.AssignExact(entry(kEntryThirdTable));
  // Cached texts are in the server's code page and are converted after each load; the storage
  // itself keeps the original bytes.
  m_secondTable.ConvertTexts(2, 41, nText, nLocal);
  m_thirdTable.ConvertTexts(1, 17, nText, nLocal);
  // The first value stands for the whole group: when it is missing, the second value and the three
  // texts are not read either.
  if (pStorage != nullptr && pStorage->HasItem(kEntryHostValue1)) {
    m_dwHostValue1 = static_cast<DWORD>(pStorage->GetInt(kEntryHostValue1, 0));
    m_dwHostValue2 = static_cast<DWORD>(pStorage->GetInt(kEntryHostValue2, 0));
    for (size_t i = 0; i < 3; ++i) {
      const std::span<const uint8_t> text = entry(static_cast<BYTE>(kEntryHostText1 + i));
      // SetHostInfo stores the texts with their terminating zero, which must not become part of
      // the string. An entry without a zero is taken whole.
      const std::string value(text.begin(), std::find(text.begin(), text.end(), 0));
      m_strHostTexts[i] = ConvertedString(value, nText, nLocal);
    }
  }
  // The security state is reset before the cached key goes in; the other way round the reset would
  // come after the key. ApplySecurity keeps the same order.
  Security().SetSecurity(0, 2, 0, 0, 0, 0, 0, nullptr);
  Security().ExchangeSessionKey(nullptr, 0);
  const std::span<const uint8_t> key = entry(kEntryKeyData);
  if (!key.empty()) Security().SetKeyData(key.data(), static_cast<int>(key.size()));
  SetBlob(entry(kEntryBlob), nText);
  if (pStorage != nullptr) m_pTcModel->CloseCacheStorage(pStorage);
  return TRUE;
}

void CTcPeer::SetBlob(std::span<const uint8_t> bytes, UINT nTextPage) {
  m_blob.assign(bytes.begin(), bytes.end());
  m_abBlobDigest.fill(0);
  // The digest covers the bytes as the server sent them, so it must be taken before the conversion
  // below changes them; otherwise it would depend on the local code page.
  clibMD5Digest(m_blob.data(), static_cast<int>(m_blob.size()), m_abBlobDigest.data());
  const UINT nLocal = m_pTcModel->m_nNeutralCodePage;
  if (!m_blob.empty() && nTextPage != nLocal) {
    // The conversion works on terminated text, so a zero is added for it and taken off again. The
    // blob keeps its length.
    m_blob.push_back(0);
    clibConvertGbkBig5(reinterpret_cast<LPSTR>(m_blob.data()), static_cast<int>(m_blob.size()), nTextPage, nLocal,
                       FALSE);
    m_blob.pop_back();
  }
}

// Called with the peer lock held. A table the server left out keeps its present contents, for
// example those loaded from the cache, while the second table's tag is taken from every answer.
void CTcPeer::ApplyTables(const TC_SERVER_INFO& info, CTcCacheStorage* pStorage, UINT nTextPage) {
  const UINT nLocal = m_pTcModel->m_nNeutralCodePage;
  if (info.HasItem(kItemFirstTable)) {
    m_firstTable.Assign(info.Item(kItemFirstTable));
    StoreTable(pStorage, kEntryFirstTable, m_firstTable);
  }
  m_wSecondTableTag = info.wSecondTableTag;
  if (info.HasItem(kItemSecondTable)) {
    m_secondTable.Assign(info.Item(kItemSecondTable));
    // Stored before the conversion: LoadServerTables converts what it reads, so storing the
    // converted table would convert it twice.
    StoreTable(pStorage, kEntrySecondTable, m_secondTable);
    m_secondTable.ConvertTexts(2, 41, nTextPage, nLocal);
  }
  if (info.HasItem(kItemThirdTable)) {
    if (info.ScInfo2Supported()) clibAssertFailed(__FILE__, __LINE__, "!ansp->m_bScInfo2Supported");
    m_thirdTable.Assign(info.Item(kItemThirdTable));
    StoreTable(pStorage, kEntryThirdTable, m_thirdTable);
    m_thirdTable.ConvertTexts(1, 17, nTextPage, nLocal);
  }
}

void CTcPeer::ApplySecurity(const TC_SERVER_INFO& info, CTcCacheStorage* pStorage) {
  const DWORD dwKeyType = info.Item32(kItemKeyType, 0);
  const std::string suffix = TcKeyTypeSuffix(dwKeyType, info.bKeySizeCode);
  // The suffix goes in whole or not at all: 250 characters and a suffix of 5 need a kDescSize of
  // at least 256, with the terminating zero.
  if (!suffix.empty() && std::strlen(m_szServDesc) + suffix.size() < kDescSize)
    std::strcat(m_szServDesc, suffix.c_str());
  Security().SetSecurity(dwKeyType, info.bKeySizeCode, info.bSessionCipher, info.bSecurityExtra,
                         info.AppendHash() ? 1 : 0, info.CheckHash() ? 1 : 0, info.bHashId, nullptr);
  Security().ExchangeSessionKey(nullptr, 0);
  if (info.HasItem(kItemKeyData)) {
    const std::span<const BYTE> key = info.Item(kItemKeyData);
    Security().SetKeyData(key.data(), static_cast<int>(key.size()));
    // VerifySignature reads the key from this entry, so this method must have run before the
    // signature is checked.
    if (pStorage != nullptr) pStorage->SetItem(kEntryKeyData, key.data(), static_cast<DWORD>(key.size()));
  }
}

void CTcPeer::ApplyFlags(const TC_SERVER_INFO& info) {
  m_bSecurityLevel = info.bSecurityLevel;
  m_abSecurityModes = info.abSecurityModes;
  m_bScntrSupported = info.ScntrSupported() ? 1 : 0;
  m_bScntrErrCtlOn = info.ScntrErrCtlOn() ? 1 : 0;
  // Two single bits of the flag byte: 0x40 sets just the first of these fields, 0xC0 sets both.
  m_bFlag6 = (info.bFlags >> 6) & 1;
  m_bFlag7 = (info.bFlags >> 7) & 1;
  // The server's option bit for each slot of m_awOptions. Bit 9 is skipped, so slots 8 and 9 take
  // bits 10 and 11.
  static constexpr int kOptionBits[10] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11};
  for (size_t i = 0; i < 10; ++i) m_awOptions[i] = info.Option(kOptionBits[i]) ? 1 : 0;
}

// Takes over the server's answer about itself. FALSE means that a job, if one was given, has
// already been completed with the error, so the caller must not complete it again. A malformed
// record is refused before anything is changed.
BOOL CTcPeer::UpdateServerInfo(CSkepJob* pJob, const BYTE* pBody, DWORD dwLength) {
  TC_SERVER_INFO info;
  int nCode = 0;
  if (pBody == nullptr || !ParseTcServerInfo(std::span<const uint8_t>(pBody, dwLength), &info, &nCode)) {
    if (pJob != nullptr) pJob->CompleteWithResult(kTcLocalError, TC_SERVER_INFO::kMalformed, "%s", kTcMalformedText);
    return FALSE;
  }
  const UINT nLocal = m_pTcModel->m_nNeutralCodePage;
  CTcClient* pClient = GetTcClient();
  CTcCacheStorage* pStorage = OpenHostStorage();
  const UINT nTextPage = info.Item32(kItemTextCodePage, nLocal);
  const UINT nDictPage = info.Item32(kItemDictCodePage, nLocal);
  if (pClient != nullptr) pClient->SetServerCodePages(nTextPage, nDictPage);
  // Only absent code-page entries change: the cached data keeps the pages it was read with.
  if (pStorage != nullptr) {
    pStorage->SetInt(kEntryTextCodePage, pStorage->GetInt(kEntryTextCodePage, static_cast<int>(nLocal)));
    pStorage->SetInt(kEntryDictCodePage, pStorage->GetInt(kEntryDictCodePage, static_cast<int>(nLocal)));
  }
  std::unique_lock<std::recursive_mutex> lock(GetPeerLock());
  tctext::CopyCut(m_szOemQsTag, info.szOemTag);
  // Without a description of its own the server is described by its tag. Both texts are cut to
  // their arrays first and converted afterwards.
  tctext::CopyCut(m_szServDesc,
                  info.HasItem(kItemServerDesc) ? info.ItemText(kItemServerDesc, kDescSize - 1)
                                                : std::string(info.szOemTag));
  ConvertText(m_szOemQsTag, nTextPage, nLocal);
  ConvertText(m_szServDesc, nTextPage, nLocal);
  m_bServerKind = info.bServerKind;
  if (info.HasItem(kItemQuoteHost)) {
    const std::string text = info.ItemText(kItemQuoteHost, sizeof(m_szQuoteHost) - 1);
    // A comma wins over a colon: "host:7709" gives host and 7709, while "a:b,7" gives "a:b" and 7.
    // Without either, the whole text is the host and the port is 0.
    const size_t nSplit = text.find(',') != std::string::npos ? text.find(',') : text.find(':');
    tctext::CopyCut(m_szQuoteHost, text.substr(0, nSplit));
    m_wQuotePort = nSplit == std::string::npos ? 0 : static_cast<WORD>(std::atoi(text.c_str() + nSplit + 1));
  }
  m_serverSeenIp = IpFromV4(info.abClientIp.data());
  m_wServerSeenPort = 0;
  const std::span<const BYTE> seen = info.Item(kItemSeenAddress);
  // 16 address bytes and a 16-bit port behind them. A shorter or absent item leaves the IPv4
  // address set above, with port 0.
  if (seen.size() >= 18) {
    std::memcpy(m_serverSeenIp.b, seen.data(), 16);
    m_wServerSeenPort = platform::ByteReader(seen).at<uint16_t>(16);
  }
  ApplyTables(info, pStorage, nTextPage);
  // The client and its event handlers are called without the lock. A handler that waits for
  // another thread which needs this peer would otherwise block both.
  lock.unlock();
  if (m_bServerKind == 2) ApplyPublicAddress(pClient);
  if (pClient != nullptr) {
    const std::string text = ConvertedString(info.ItemText(kItemServerText, kServerTextMax), nTextPage, nLocal);
    const TC_SERVER_NOTICE notice{this, pJob, text.c_str(), static_cast<BYTE>(info.NotifyFlag() ? 1 : 0)};
    m_pTcModel->RaiseClientEvent(pClient, 8, reinterpret_cast<INT_PTR>(&notice), 0);
    pClient->LoadCommonDicts();
  }
  lock.lock();
  ApplySecurity(info, pStorage);
  ApplyFlags(info);
  if (info.HasItem(kItemBlob)) {
    const std::span<const BYTE> blob = info.Item(kItemBlob);
    // The cache gets the blob in the server's code page; SetBlob converts the peer's own copy.
    if (pStorage != nullptr) pStorage->SetItem(kEntryBlob, blob.data(), static_cast<DWORD>(blob.size()));
    SetBlob(blob, nTextPage);
  }
  lock.unlock();
  const std::string t1 = info.ItemText(kItemHostText1, 4095);
  const std::string t2 = info.ItemText(kItemHostText1 + 1, 4095);
  const std::string t3 = info.ItemText(kItemHostText1 + 2, 4095);
  // An absent text is passed as null, not as an empty text: without the first one, SetHostInfo
  // leaves all three texts and the cache as they are.
  SetHostInfo(pJob, info.dwHostValue1, info.dwHostValue2, info.HasItem(kItemHostText1) ? t1.c_str() : nullptr,
              info.HasItem(kItemHostText1 + 1) ? t2.c_str() : nullptr,
              info.HasItem(kItemHostText1 + 2) ? t3.c_str() : nullptr);
  m_dwSessionNumber = info.Item32(kItemSessionNumber, 0);
  // The patch archive a server may offer (item 28) is never written or unpacked: code from
  // the wire is not run.
  BOOL bSigned = TRUE;
  // -1 means that the client makes no choice, and the peer's own m_bSignCheck decides. Any other
  // value overrides it: 0 skips the check, the rest demand it.
  const int nConnOption = pClient != nullptr ? pClient->GetLastClient()->GetConnOption() : -1;
  const bool bCheck = nConnOption != -1 ? nConnOption != 0 : m_bSignCheck != 0;
  if (bCheck) {
    const std::span<const BYTE> signature = info.Item(kItemSignature);
    if (!info.HasItem(kItemSignature)) {
      if (pJob != nullptr) pJob->CompleteWithResult(kTcLocalError, kCodeNoSignature, "%s", kTextNoSignature);
      bSigned = FALSE;
    } else if (!VerifySignature(pStorage, signature, pClient)) {
      if (pJob != nullptr) pJob->CompleteWithResult(kTcLocalError, kCodeBadSignature, "%s", kTextBadSignature);
      bSigned = FALSE;
    }
  }
  // Must stay behind the signature check, which reads the key from this storage.
  if (pStorage != nullptr) m_pTcModel->CloseCacheStorage(pStorage);
  m_codes = TcRequestCodesFor(info.Item32(kItemRequestCodes, 0));
  return bSigned;
}

BOOL CTcPeer::VerifySignature(CTcCacheStorage* pStorage, std::span<const BYTE> signature, CTcClient* pClient) {
  // Without a verifier or a storage nothing can be proved, so a demanded check fails.
  if (!m_signVerifier || pStorage == nullptr) return FALSE;
  const long nKey = pStorage->GetItemLen(kEntryKeyData);
  // The key comes from the cache, where ApplySecurity has put the one just received; if the server
  // sent none, an earlier cached key is used. With no key at all the verifier gets an empty span
  // and decides.
  const std::span<const BYTE> key = nKey > 0
      ? std::span<const BYTE>(pStorage->GetItemPtr(kEntryKeyData), static_cast<size_t>(nKey))
      : std::span<const BYTE>();
  const DWORD dwQsid = pClient != nullptr ? pClient->GetQsid() : 0;
  return m_signVerifier(key, signature, dwQsid, m_szOemQsTag) ? TRUE : FALSE;
}

void CTcPeer::SetHostInfo(CSkepJob* pJob, DWORD dwValue1, DWORD dwValue2, LPCSTR lpszText1, LPCSTR lpszText2,
                          LPCSTR lpszText3) {
  CTcClient* pClient = GetTcClient();
  {
    std::lock_guard<std::recursive_mutex> lock(GetPeerLock());
    m_dwHostValue1 = dwValue1;
    m_dwHostValue2 = dwValue2;
    // The first text decides for the whole group. When it is null, the two values change in memory
    // and neither the texts nor the cache are touched; when it is given, a missing second or third
    // text becomes empty.
    if (lpszText1 != nullptr) {
      m_strHostTexts = {lpszText1, lpszText2 != nullptr ? lpszText2 : "", lpszText3 != nullptr ? lpszText3 : ""};
      CTcCacheStorage* pStorage = OpenHostStorage();
      if (pStorage != nullptr) {
        pStorage->SetInt(kEntryHostValue1, static_cast<int>(dwValue1));
        pStorage->SetInt(kEntryHostValue2, static_cast<int>(dwValue2));
        // Written with the terminating zero and still in the server's code page; the members are
        // converted after this, to match what LoadServerTables expects to find.
        for (size_t i = 0; i < 3; ++i)
          pStorage->SetItem(static_cast<BYTE>(kEntryHostText1 + i), m_strHostTexts[i].c_str(),
                            static_cast<DWORD>(m_strHostTexts[i].size() + 1));
        m_pTcModel->CloseCacheStorage(pStorage);
      }
      const UINT nFrom = ServerTextCodePage();
      for (std::string& text : m_strHostTexts) text = ConvertedString(text, nFrom, m_pTcModel->m_nNeutralCodePage);
    }
  }
  if (pClient == nullptr) return;
  const TC_HOST_NOTICE notice{pJob,
                              static_cast<BYTE>(dwValue1 != 0 ? 1 : 0),
                              dwValue1,
                              dwValue2,
                              {m_strHostTexts[0].c_str(), m_strHostTexts[1].c_str(), m_strHostTexts[2].c_str()}};
  m_pTcModel->RaiseClientEvent(pClient, 9, reinterpret_cast<INT_PTR>(&notice), 0);
}

// ---- Connection settings and prefix lookup ------------------------------------------------

BOOL CTcPeer::SetConnectMode(LONG nMode, void* /*pSsl1*/, void* /*pSsl2*/) {
  m_nConnectMode = nMode;
  // Only mode 3 needs a context of this peer's own; for the others recording the mode is enough.
  if (nMode != 3) return TRUE;
  // The peer owns one context at a time, so the old one is released first. If creating the new one
  // fails, the pointer is null and the destructor has nothing to release.
  if (m_pSslContext != nullptr) {
    m_pTcModel->ReleaseSSLContext(m_pSslContext);
    m_pSslContext = nullptr;
  }
  BYTE bSysError = 0;
  char szText[128] = {};
  // Uses the connect text and the destination as they are now, so both must be set before the
  // mode.
  m_pSslContext = m_pTcModel->CreateSSLContext(m_szConnectText, m_strDestHost.c_str(), m_wDestPort, nMode, nullptr,
                                               nullptr, nullptr, &bSysError, szText, sizeof(szText));
  return m_pSslContext != nullptr ? TRUE : FALSE;
}

void CTcPeer::SetOptionFlags(BYTE bFlagA, BYTE bFlagB, DWORD dwValue) {
  // NewTalking reads this flag: while it is 0, a request that asks for encryption type 1 is sent
  // in clear.
  m_bOptionFlagA = bFlagA;
  m_bOptionFlagB = bFlagB;
  m_dwOptionValue = dwValue;
}

void CTcPeer::SetConnectText(LPCSTR lpszText) { tctext::CopyCut(m_szConnectText, lpszText != nullptr ? lpszText : ""); }

BOOL CTcPeer::FindPrefixEntry(LPCSTR lpszText, BYTE abRecord[48]) {
  // Keeps ApplyTables from replacing the table during the search; the record is copied out to the
  // caller while the lock is held.
  std::lock_guard<std::recursive_mutex> lock(GetPeerLock());
  return m_thirdTable.FindPrefixEntry(lpszText, abRecord) ? TRUE : FALSE;
}

BOOL CTcPeer::FindPrefixValues(LPCSTR lpszText, BYTE* pbKind, WORD* pwValue, BYTE* pbByte38, BYTE* pbByte39) {
  TC_PREFIX_VALUES values;
  bool bFound;
  {
    std::lock_guard<std::recursive_mutex> lock(GetPeerLock());
    bFound = m_thirdTable.FindPrefixValues(lpszText, &values);
  }
  // The outputs are written even when nothing was found, so the caller has to go by the result.
  // Each pointer may be null.
  if (pbKind != nullptr) *pbKind = values.bKind;
  if (pwValue != nullptr) *pwValue = values.wValue;
  if (pbByte38 != nullptr) *pbByte38 = values.bByte38;
  if (pbByte39 != nullptr) *pbByte39 = values.bByte39;
  return bFound ? TRUE : FALSE;
}
