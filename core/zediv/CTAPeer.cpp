/*
 * Packs requests and unpacks answers in their own buffers, hands server notices to jobs, and
 * watches over the connection with heartbeats. NewRequestEx writes the chosen cipher into the
 * request header, and PackRequest later reads it back from there. m_packLock covers the keys that
 * packing, unpacking and key changes share. Connecting, sending and receiving leave time stamps,
 * and OnHeartBeatTimer weighs these to decide whether to send a heartbeat or close a silent
 * connection.
 */
#include "zediv/CTAPeer.h"

#include "clib/ClibCompat.h"
#include "net/CSkepCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAOriginJob.h"
#include "zediv/CTAPushClasses.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobClassTable.h"
#include "zediv/JobErrors.h"

#include <algorithm>

namespace qor::zediv {

namespace {

constexpr int kMaxPacked = 0xFFFF;
// Room a packed body may need beyond its clear length: zlib's worst case, a cipher block and
// the appended digest.
int PackSlack(int nBody) { return nBody / 64 + 256; }

}  // namespace

CTAPeer::CTAPeer(CSkepCliModel* pModel) : CTAPeerBase(pModel) { ZedivLogPrintf(5, "CTAPeer()"); }

CTAPeer::~CTAPeer() { ZedivLogPrintf(5, "~CTAPeer(),%p", static_cast<void*>(this)); }

// The times compared in this class come through here, so a clock set in m_clock replaces the
// system's for all of them at once.
INT64 CTAPeer::NowMs() const { return m_clock ? m_clock() : clibGetCurrentTimeMs(); }

// The wish is an upper limit that falls back step by step: 2 without a session key gives Blowfish
// if that key is set, and otherwise no cipher. A wish of 1 does not use the session key even if
// there is one, and 0 gives no cipher.
int CTAPeer::ChooseEncryption(int nWish, bool bSessionKey, bool bBlowfishKey) {
  if (nWish >= 2 && bSessionKey) return SKEP_CIPHER_SESSION;
  if (nWish != 0 && bBlowfishKey) return SKEP_CIPHER_BLOWFISH;
  return SKEP_CIPHER_NONE;
}

void CTAPeer::SetBlowfishText(LPCSTR lpszText) {
  std::lock_guard<std::mutex> lock(m_packLock);
  Security().SetCipherKeyText(lpszText);
  // Null or an empty text marks the peer as having no Blowfish key, so ChooseEncryption no longer
  // picks that cipher for new requests.
  m_bBlowfish = lpszText != nullptr && lpszText[0] != '\0';
}

bool CTAPeer::HasSessionKey() {
  std::lock_guard<std::mutex> lock(m_packLock);
  return Security().HasSessionKey() != FALSE;
}

SKEP_TRANSACTION* CTAPeer::NewRequestEx(int nCommand, int nOptionLength, int nBodyLength, DWORD dwTag,
                                        int nEncryptWish) {
  SKEP_TRANSACTION* pTrans = NewRequest(nCommand, nOptionLength, nBodyLength, dwTag);
  if (pTrans == nullptr) return nullptr;
  const int nEncrypt = ChooseEncryption(nEncryptWish, HasSessionKey(), HasBlowfishKey());
  SKEP_MSG* pReq = pTrans->m_pReqMsg;
  CTAMessage msg{pReq->m_pBuf, static_cast<int>(pReq->m_dwLength), nBodyLength};
  CTAFamily::WriteRequestHeader(GetFamily(), msg, GetHeaderTag(), nEncrypt, 0, nOptionLength, nCommand);
  return pTrans;
}

BOOL CTAPeer::PackRequest(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) {
  if (GetFamily() == CTAFamily::kHttp) return CTAPeerBase::PackRequest(pTrans, pMsg);
  CTAPacking packing;
  CTAMessage head{pMsg->m_pBuf, static_cast<int>(pMsg->m_dwLength), 0};
  if (!CTAFamily::ReadRequestPacking(GetFamily(), head, packing)) return FALSE;
  const int nBodyStart = packing.nHeaderLength + packing.nOptionLength;
  // The length still counts the clear frame here; a negative result means the header claims more
  // header and option bytes than the frame holds.
  const int nBody = static_cast<int>(pMsg->m_dwLength) - nBodyStart;
  if (nBody < 0) return FALSE;
  // For a clear body of 6400 bytes the slack is 6400 / 64 + 256 = 356, so 6756 bytes are asked for
  // after the header and options.
  const DWORD dwRoom = static_cast<DWORD>(nBodyStart + nBody + PackSlack(nBody));
  // Growing may replace the buffer, so m_pBuf is read afresh below and a new CTAMessage is made in
  // place of head.
  if (pMsg->m_dwCapacity < dwRoom && !GetModel()->GrowMsgBuffer(pMsg, dwRoom, pMsg->m_dwLength)) return FALSE;
  BYTE cCompress = SKEP_COMPRESS_NONE;
  auto cCipher = static_cast<BYTE>(packing.nEncryptType);
  int nPacked = 0;
  {
    std::lock_guard<std::mutex> lock(m_packLock);
    if (!PackBody(pMsg->m_pBuf + nBodyStart, nBody, static_cast<int>(pMsg->m_dwCapacity) - nBodyStart, pTrans->m_wFlags,
                  &cCompress, &cCipher, &nPacked))
      return FALSE;
  }
  // Tested after packing because the limit is on the packed length: a longer clear body may still
  // pass if it compresses to 65535 bytes or fewer.
  if (nPacked > kMaxPacked) return FALSE;
  CTAMessage msg{pMsg->m_pBuf, static_cast<int>(pMsg->m_dwCapacity), nBody};
  // Written after PackBody, which is given the addresses of both modes and of the packed length,
  // so the header states the values as they stand after packing.
  if (!CTAFamily::WritePacking(GetFamily(), msg, cCompress, cCipher, nPacked, nBody)) return FALSE;
  pMsg->m_dwLength = static_cast<DWORD>(nBodyStart + nPacked);
  m_nLastSendMs = NowMs();
  return TRUE;
}

BOOL CTAPeer::UnpackAnswer(SKEP_TRANSACTION* /*pTrans*/, SKEP_MSG* pMsg) {
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr) return FALSE;
  CTAPacking head;
  const std::span<const uint8_t> frame = FrameOf(pMsg);
  if (!CTAFamily::ReadAnswerHeader(GetFamily(), frame, head)) return FALSE;
  // An HTTP body is not unpacked here: the answer passes as it is when its header states no
  // compression and is refused otherwise.
  if (GetFamily() == CTAFamily::kHttp) return head.nCompressMode == 0 ? TRUE : FALSE;
  if (frame.size() < static_cast<size_t>(head.nHeaderLength)) return FALSE;
  const int nBodyStart = head.nHeaderLength + head.nOptionLength;
  if (nBodyStart + head.nPackedLength > static_cast<int>(pMsg->m_dwLength)) return FALSE;
  // The body is unpacked in place, so the buffer must hold the larger of both lengths: 500 packed
  // and 2000 clear bytes need room for 2000 after the header and options.
  const DWORD dwNeed = static_cast<DWORD>(nBodyStart + std::max(head.nBodyLength, head.nPackedLength));
  if (pMsg->m_dwCapacity < dwNeed && !GetModel()->GrowMsgBuffer(pMsg, dwNeed, pMsg->m_dwLength)) return FALSE;
  int nClear = head.nPackedLength;
  // An empty body skips the unpacking and leaves nClear at 0.
  if (head.nPackedLength != 0) {
    std::lock_guard<std::mutex> lock(m_packLock);
    if (!UnpackBody(pMsg->m_pBuf + nBodyStart, head.nPackedLength, static_cast<int>(pMsg->m_dwCapacity) - nBodyStart,
                    static_cast<BYTE>(head.nCompressMode), static_cast<BYTE>(head.nEncryptType), &nClear))
      return FALSE;
  }
  // Cipher blocks may pad the body: the sender's body length says where it ends.
  if (head.nEncryptType != 0 && head.nCompressMode == 0) nClear = std::min(nClear, head.nBodyLength);
  // The frame now holds the clear body: its packed length is the clear one, its fields clear.
  CTAMessage msg{pMsg->m_pBuf, static_cast<int>(pMsg->m_dwCapacity), 0};
  if (!CTAFamily::SetUnpackedLength(GetFamily(), msg, nClear)) return FALSE;
  // In a kInet frame the low half of byte 0 is kept, so 0x53 becomes 0x03; the mask 0xFF leaves
  // the byte unchanged for other families. A kBinary frame has the high half of byte 4 cleared
  // instead.
  pMsg->m_pBuf[0] = static_cast<BYTE>(pMsg->m_pBuf[0] & (GetFamily() == CTAFamily::kInet ? 0x0F : 0xFF));
  if (GetFamily() == CTAFamily::kBinary) pMsg->m_pBuf[4] = static_cast<BYTE>(pMsg->m_pBuf[4] & 0x0F);
  pMsg->m_dwLength = static_cast<DWORD>(nBodyStart + nClear);
  return TRUE;
}

bool CTAPeer::TakeServerSeenAddr(const CLIB_IP& address, WORD wPort) {
  // The exchange tests and marks in one step, so of several threads one stores its address and the
  // others get false. OnConnected opens this again for the next connection.
  if (m_bServerSeenTaken.exchange(true)) return false;
  SetServerSeenAddr(address, wPort);
  return true;
}

void CTAPeer::OnConnected() {
  m_bServerSeenTaken = false;
  // All three times start at the moment of connecting. With an old receive time left in place, the
  // first timer could find the new connection silent and close it.
  const INT64 nNow = NowMs();
  m_nLastRecvMs = nNow;
  m_nLastSendMs = nNow;
  m_nLastBeatMs = nNow;
  CTAPeerBase::OnConnected();
}

BOOL CTAPeer::MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode, LONG* pnAnsValue,
                               DWORD* pdwProgress) {
  // Noted before the matching, so whatever arrives counts as a sign of life, whether or not it
  // belongs to a request.
  m_nLastRecvMs = NowMs();
  return CTAPeerBase::MatchTransaction(pRecv, ppTrans, psAnsCode, pnAnsValue, pdwProgress);
}

// Returns the client with a reference that the caller must drop, or null when the client is of
// another class or now uses another peer. The paths that return null drop the references they
// took.
CTAClient* CTAPeer::CurrentClient() {
  CSkepClient* pSkepClient = GetClient();
  auto* pClient = dynamic_cast<CTAClient*>(pSkepClient);
  if (pClient == nullptr) {
    if (pSkepClient != nullptr) pSkepClient->DelRef(__FILE__, __LINE__);
    return nullptr;
  }
  CTAPeerBase* pCurrent = pClient->GetCurrentPeer();
  const bool bCurrent = pCurrent == this;
  if (pCurrent != nullptr) pCurrent->DelRefCaller();
  if (!bCurrent) {
    pClient->DelRef(__FILE__, __LINE__);
    return nullptr;
  }
  return pClient;
}

void CTAPeer::OnTransaction(IThdCtx* /*pCtx*/, CSkepPeer* /*pPeer*/, SKEP_TRANSACTION* pTrans) {
  if (pTrans == nullptr || (pTrans->m_dwKind != SKEP_KIND_UNSOLICITED && pTrans->m_dwKind != SKEP_KIND_SESSION)) return;
  // A notice from a replaced connection is dropped.
  CTAClient* pClient = CurrentClient();
  if (pClient == nullptr) return;
  // Stays null when no class table is set or a notice carries no answer; DeliverNotice then does
  // nothing.
  const CRTClass* pClass = nullptr;
  if (m_pPushClasses != nullptr) {
    if (pTrans->m_dwKind == SKEP_KIND_SESSION) {
      pClass = m_pPushClasses->Closed();
    } else if (const SKEP_MSG* pAnswer = pTrans->m_pAnsMsg; pAnswer != nullptr) {
      pClass = m_pPushClasses->Find(GetFamily(), static_cast<int>(pAnswer->m_nAnsValue),
                                    static_cast<WORD>(pAnswer->m_sAnsCode));
    }
  }
  DeliverNotice(pClient, pClass, pTrans);
  pClient->DelRef(__FILE__, __LINE__);
}

void CTAPeer::DeliverNotice(CTAClient* pClient, const CRTClass* pClass, SKEP_TRANSACTION* pTrans) {
  CDUZodava* pEngine = pClient->GetEngine();
  // An engine shutting down delivers no more: a notice job made now would wait in a queue
  // nobody reads, holding the peer and with it the engine.
  if (pClass == nullptr || pEngine == nullptr || !pEngine->IsStarted()) return;
  CTAOriginJob* pJob = pEngine->NewJob(pClient, pClass, 0, 0, 0);
  if (pJob == nullptr) return;
  // The job is not executed: it gets the notice directly on this thread, as if it were the answer
  // to a request of its own.
  pJob->OnTransaction(nullptr, this, pTrans);
  pJob->DelRef(__FILE__, __LINE__);
}

// True means that the job was made and Execute was called, not that a heartbeat reached the
// server.
bool CTAPeer::StartHeartbeat(CTAClient* pClient) {
  const CRTClass* pClass = JobClassRecord(FindJobClass("CTAJob_HeartBeat"));
  CDUZodava* pEngine = pClient->GetEngine();
  if (pClass == nullptr || pEngine == nullptr) return false;
  CTAOriginJob* pJob = pEngine->NewJob(pClient, pClass, 0, 0, 0);
  if (pJob == nullptr) return false;
  pJob->Execute();
  pJob->DelRef(__FILE__, __LINE__);
  return true;
}

// With nTimeSpan 30, a beat is due after 30000 ms without traffic in idle mode, or else once 30
// whole seconds have passed since the last beat. The peer counts as silent after 30 * 2000 + 1000
// = 61000 ms without receiving, unless bInetDebug is set.
CTAPeer::HeartbeatVerdict CTAPeer::JudgeHeartbeat(const HeartbeatSettings& settings, const HeartbeatState& state) {
  HeartbeatVerdict verdict;
  const INT64 nSpanMs = INT64{settings.nTimeSpan} * 1000;
  verdict.bDue = settings.bOnIdle ? state.nNowMs - state.nLastTrafficMs >= nSpanMs
                                  : (state.nNowMs - state.nLastBeatMs) / 1000 >= settings.nTimeSpan;
  // A busy connection puts off the beat alone; silence is still judged.
  if (settings.bJustNoQueue && state.bBusy) verdict.bDue = false;
  verdict.bSilent = !settings.bInetDebug && state.nNowMs - state.nLastRecvMs >= INT64{settings.nTimeSpan} * 2000 + 1000;
  return verdict;
}

void CTAPeer::OnHeartBeatTimer(IThdCtx* pCtx) {
  CTAPeerBase::OnHeartBeatTimer(pCtx);
  if (GetState() != SKEP_PEER_OPEN) return;
  HeartbeatState state;
  state.nNowMs = NowMs();
  state.nLastRecvMs = m_nLastRecvMs.load();
  // Sending counts as traffic and puts off an idle beat, but silence is measured from the last
  // receive, so requests that get no reply do not keep a dead connection open.
  state.nLastTrafficMs = std::max(state.nLastRecvMs, m_nLastSendMs.load());
  state.nLastBeatMs = m_nLastBeatMs.load();
  state.bBusy = GetQueuedCount() > 0 || GetInFlightCount() > 0;
  const HeartbeatVerdict verdict = JudgeHeartbeat(m_heartbeat, state);
  ZedivLogPrintf(5, "CTAPeer::OnHeartBeatTimer(),%d", verdict.bDue ? 1 : 0);
  bool bJudgeSilence = true;
  if (verdict.bDue) {
    if (CTAClient* pClient = CurrentClient(); pClient != nullptr) {
      // Lets one heartbeat run at a time: whoever raises the count from 0 starts it, and a later
      // caller takes back its own step. After a successful start the count stays raised, and while
      // it does no further beat begins.
      if (m_nBeating.fetch_add(1) == 0) {
        // Stamped before the start, so outside idle mode a failed start also waits a full span
        // before the next try.
        m_nLastBeatMs = state.nNowMs;
        ZedivLogPrintf(5, "CTAPeer::OnHeartBeatTimer(),0x%p,0x%p,%d", static_cast<void*>(this),
                       static_cast<void*>(static_cast<IClient*>(pClient)), m_heartbeat.nTimeSpan);
        if (!StartHeartbeat(pClient)) {
          // Resetting the count lets a later timer try again. Silence is not judged in this round,
          // since no beat was started that the peer could have answered.
          m_nBeating.store(0);
          bJudgeSilence = false;
        }
      } else {
        m_nBeating.fetch_sub(1);
      }
      pClient->DelRef(__FILE__, __LINE__);
    }
  }
  if (bJudgeSilence && verdict.bSilent) {
    // 杀僵尸 (the silent peer is closed)
    ZedivLogPrintf(5, "\xc9\xb1\xbd\xa9\xca\xac: 0x%p,%u,%u", static_cast<void*>(this),
                   static_cast<unsigned>(state.nNowMs - state.nLastRecvMs),
                   static_cast<unsigned>(m_heartbeat.nTimeSpan * 1000 + 5000));
    Close(joberr::kTypeFramework, kSilentCode, nullptr, FALSE);
  }
}

}  // namespace qor::zediv
