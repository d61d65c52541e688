/*
 * Stands in for a TC connection by forwarding its operations to the engine peer set as target.
 * Each forwarded call takes the target through TargetRef, which holds a reference until the call
 * returns, so SetTarget may swap peers on another thread meanwhile. Requests start in NewTalking,
 * get their frame length in BuildRequestHeader and leave through SendTransaction; answers come
 * back through UnpackAnswer, which turns the length back into a body length. Two separate locks
 * guard the target pointer and the address the server saw.
 */
#include "zediv5x/CTcPeerEx.h"

#include "net/CSkepCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv5x/CTAClient5X.h"

#include <cstring>

namespace qor::zediv {

namespace {

// Holds the target with a caller reference for one forwarded call.
class TargetRef {
 public:
  // TakeTarget adds the reference under the target lock, so the peer cannot go away between
  // reading the pointer and using it.
  explicit TargetRef(CTcPeerEx& peer) : m_pPeer(peer.TakeTarget()) {}
  ~TargetRef() {
    if (m_pPeer != nullptr) m_pPeer->DelRefCaller();
  }
  // A copy would drop the same reference twice.
  TargetRef(const TargetRef&) = delete;
  TargetRef& operator=(const TargetRef&) = delete;
  CTAPeerBase* operator->() const { return m_pPeer; }
  explicit operator bool() const { return m_pPeer != nullptr; }
  CTAPeerBase* get() const { return m_pPeer; }

 private:
  CTAPeerBase* m_pPeer;
};

}  // namespace

CTcPeerEx::CTcPeerEx(CTcCliModel* pModel, CTAClient5X* pOwner) : CTcPeer(pModel, kUsage), m_pOwner(pOwner) {
  ZedivLogPrintf(5, "CTcPeerEx(),0x%p", static_cast<void*>(this));
}

CTcPeerEx::~CTcPeerEx() {
  ZedivLogPrintf(5, "~CTcPeerEx(),0x%p", static_cast<void*>(this));
  // Drops the reference still held on the last target.
  SetTarget(nullptr);
}

void CTcPeerEx::SetTarget(CTAPeerBase* pTarget) {
  // The new reference is taken before the old one is dropped, so setting the same peer again never
  // lets its count reach zero in between.
  if (pTarget != nullptr) pTarget->AddRefCaller();
  CTAPeerBase* pOld = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_targetLock);
    pOld = m_pTarget;
    m_pTarget = pTarget;
  }
  // Done outside the lock, since dropping the last reference may run the peer's destructor.
  if (pOld != nullptr) pOld->DelRefCaller();
}

bool CTcPeerEx::IsOpenForRequests() const {
  std::lock_guard<std::mutex> guard(m_targetLock);
  return m_pTarget != nullptr && m_pTarget->GetState() == SKEP_PEER_OPEN;
}

CTAPeerBase* CTcPeerEx::TakeTarget() {
  // Reading the pointer and adding the reference form one step under the lock; otherwise SetTarget
  // could release the peer between the two.
  std::lock_guard<std::mutex> guard(m_targetLock);
  if (m_pTarget != nullptr) m_pTarget->AddRefCaller();
  return m_pTarget;
}

void CTcPeerEx::SetServerSeenAddr(const CLIB_IP& address, WORD wPort) {
  {
    // The lock covers only the local copy and is released before the call into the target.
    std::lock_guard<std::mutex> guard(m_addrLock);
    m_bServerSeen = true;
    m_serverSeen = address;
    m_wServerSeenPort = wPort;
  }
  if (TargetRef target(*this); target) target->SetServerSeenAddr(address, wPort);
}

bool CTcPeerEx::GetServerSeenAddr(CLIB_IP* pAddress, WORD* pwPort) const {
  std::lock_guard<std::mutex> guard(m_addrLock);
  // Until an address has been set, the outputs stay untouched. Either output pointer may be null
  // if the caller does not want it.
  if (!m_bServerSeen) return false;
  if (pAddress != nullptr) *pAddress = m_serverSeen;
  if (pwPort != nullptr) *pwPort = m_wServerSeenPort;
  return true;
}

BOOL CTcPeerEx::SetKeyPair(const BYTE* pPublic, const BYTE* pPrivate) {
  {
    // The pair is stored on this peer even when there is no target, but the result tells only
    // whether the target took it. The two peers' mutexes are held one after the other, never
    // together.
    std::lock_guard<std::recursive_mutex> lock(GetMutex());
    Security().SetKeyPair(pPublic, pPrivate);
  }
  TargetRef target(*this);
  if (!target) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(target->GetMutex());
  return target->Security().SetKeyPair(pPublic, pPrivate);
}

BOOL CTcPeerEx::SetKeyData(const BYTE* pData, int nLength) {
  TargetRef target(*this);
  // Nothing is stored on this peer, so without a target the data goes nowhere and the call fails.
  if (!target) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(target->GetMutex());
  return target->Security().SetKeyData(pData, nLength);
}

void CTcPeerEx::OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) {
  if (TargetRef target(*this); target) target->OnTransaction(pCtx, pPeer, pTrans);
}

BOOL CTcPeerEx::BuildRequestHeader(SKEP_TRANSACTION* /*pTrans*/, SKEP_MSG* pMsg) {
  // The TC body length becomes the engine's frame length; the target packs when it sends.
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr || pMsg->m_dwCapacity < kRequestHeader) return FALSE;
  // Byte 5 of the head holds the length of the extension that lies between the head and the body.
  const DWORD dwExt = pMsg->m_pBuf[5];
  const DWORD dwBody = pMsg->m_dwLength;
  // An empty body is refused. The subtraction cannot wrap because a capacity below the head size
  // was rejected above.
  if (dwBody == 0 || dwExt + dwBody > pMsg->m_dwCapacity - kRequestHeader) return FALSE;
  // With an extension of 8 and a body of 100 the length becomes kRequestHeader + 108. Running this
  // twice on one message would add the head and extension twice.
  pMsg->m_dwLength = kRequestHeader + dwExt + dwBody;
  return TRUE;
}

BOOL CTcPeerEx::UnpackAnswer(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) {
  TargetRef target(*this);
  if (!target || !target->UnpackAnswer(pTrans, pMsg)) return FALSE;
  // The TC readers take the body length; the body follows the 16-byte head.
  if (pMsg->m_dwLength < kAnswerHeader) return FALSE;
  // A frame of 116 bytes leaves a body length of 100, and one of exactly 16 leaves 0, which still
  // counts as success.
  pMsg->m_dwLength -= kAnswerHeader;
  return TRUE;
}

DWORD CTcPeerEx::GetPacketLength(DWORD dwCapacity, const BYTE* pBuf, DWORD dwHeld) {
  TargetRef target(*this);
  return target ? target->GetPacketLength(dwCapacity, pBuf, dwHeld) : 0;
}

BOOL CTcPeerEx::MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode,
                                 LONG* pnAnsValue, DWORD* pdwProgress) {
  TargetRef target(*this);
  // Without a target nothing matches and the output arguments are not written.
  return target ? target->MatchTransaction(pRecv, ppTrans, psAnsCode, pnAnsValue, pdwProgress) : FALSE;
}

void CTcPeerEx::SendTransaction(SKEP_TRANSACTION* pTrans, CSkepCaller* pCaller, BOOL /*bBound*/) {
  TargetRef target(*this);
  if (!target) {
    // The connection went between making the request and sending it: the job's time-out
    // ends the call.
    ZedivLogPrintf(3, "CTcPeerEx::SendTransaction without a peer, 0x%p", static_cast<void*>(pTrans));
    return;
  }
  // The engine's send: the header is built (transaction id, packing) as the frame goes out.
  target->ResetTransaction(pTrans, pCaller);
}

void CTcPeerEx::Close(DWORD dwType, DWORD dwCode, LPCSTR lpszText, BOOL bSilence) {
  if (TargetRef target(*this); target) target->Close(dwType, dwCode, lpszText, bSilence);
}

LPCSTR CTcPeerEx::GetAddrText() {
  TargetRef target(*this);
  // The text lives in the target, which the client keeps while it is its peer.
  return target ? target->GetAddrText() : "";
}

SKEP_TRANSACTION* CTcPeerEx::NewTalking(DWORD dwTransKind, WORD wCode, DWORD dwSize, BYTE bExtLength, BYTE bEncType,
                                        LPCSTR /*lpszFile*/, int /*nLine*/) {
  TargetRef target(*this);
  // The size must cover head and extension, or the unsigned subtraction below would wrap to a huge
  // body length.
  if (!target || dwSize < kRequestHeader + bExtLength) return nullptr;
  const int nBody = static_cast<int>(dwSize - kRequestHeader - bExtLength);
  SKEP_TRANSACTION* pTrans = nullptr;
  // Only CTAPeer offers the request form that takes an encryption type; for other peers bEncType
  // is not passed on.
  if (auto* pEnginePeer = dynamic_cast<CTAPeer*>(target.get()); pEnginePeer != nullptr) {
    // The mask keeps the low three bits, so 0x1A is passed as 2.
    pTrans = pEnginePeer->NewRequestEx(wCode, bExtLength, nBody, dwTransKind, bEncType & 7);
  } else {
    pTrans = target->NewRequest(wCode, bExtLength, nBody, dwTransKind);
  }
  if (pTrans == nullptr) return nullptr;
  // The TC code writes its body after the head and sets the body length itself.
  SKEP_MSG* pReq = pTrans->m_pReqMsg;
  const DWORD dwStart = kRequestHeader + bExtLength;
  // Clears from the body's start to the end of the buffer and leaves the head and extension as the
  // target wrote them.
  if (pReq->m_dwCapacity > dwStart) std::memset(pReq->m_pBuf + dwStart, 0, pReq->m_dwCapacity - dwStart);
  // If the TC code never sets a body length, this 0 makes BuildRequestHeader refuse the request.
  pReq->m_dwLength = 0;
  pReq->m_sAnsCode = static_cast<short>(wCode);
  return pTrans;
}

void CTcPeerEx::ReleaseTalking(SKEP_TRANSACTION* pTrans) {
  if (pTrans == nullptr) return;
  TargetRef target(*this);
  // Requests come from the engine peers, which all share the engine's model.
  if (target) {
    target->GetModel()->ReleaseTransaction(pTrans);
  } else if (m_pOwner != nullptr && m_pOwner->GetEngine() != nullptr) {
    // With the target gone, the owner's engine can still take the request back.
    m_pOwner->GetEngine()->ReleaseTransaction(pTrans);
  }
}

BOOL CTcPeerEx::UpdateServerInfo(CSkepJob* pJob, const BYTE* pBody, DWORD dwLength) {
  // The owner's callback runs only after the TC update has succeeded, and it can still turn the
  // result into a failure.
  if (!CTcPeer::UpdateServerInfo(pJob, pBody, dwLength)) return FALSE;
  return m_pOwner != nullptr ? m_pOwner->AfterUpdateServerInfo() : TRUE;
}

}  // namespace qor::zediv
