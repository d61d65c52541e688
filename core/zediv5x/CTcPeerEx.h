#pragma once
// The TC peer of a 5X client. It gives the TC client a CTcPeer to work with while the bytes
// travel on the engine peer the 5X client is connected by (its target): requests are made,
// framed, enciphered, sent and matched by the target in packet family 14, and the connection's
// addresses and keys are the target's. The TC bookkeeping (server information and tables)
// stays here.
//
// The TC code and the engine differ in one convention: a TC request holds the body length
// until its header is built, an engine request its whole frame length; and an unpacked TC
// answer holds its body length, an engine answer its frame length. The forwarding below turns
// one into the other. Header building packs nothing here: the target packs when it sends.
//
// The target is held with a caller reference and replaced by the TC call jobs and the
// client's attach; calls without a target fail or answer nothing.

#include "clib/ClibAddress.h"
#include "tcapi/CTcPeer.h"

#include <mutex>

namespace qor::zediv {

class CTAClient5X;
class CTAPeerBase;

class CTcPeerEx : public CTcPeer {
 public:
  static constexpr DWORD kUsage = 2;

  CTcPeerEx(CTcCliModel* pModel, CTAClient5X* pOwner);
  ~CTcPeerEx() override;

  // The engine peer the operations go to; the new one takes a caller reference and the old
  // one's is dropped.
  void SetTarget(CTAPeerBase* pTarget);
  // The target with a caller reference the caller drops, or null.
  CTAPeerBase* TakeTarget();
  CTAClient5X* GetOwner() const { return m_pOwner; }

  // Addresses and keys: kept here and on the target.
  void SetServerSeenAddr(const CLIB_IP& address, WORD wPort);
  bool GetServerSeenAddr(CLIB_IP* pAddress, WORD* pwPort) const;
  BOOL SetKeyPair(const BYTE* pPublic, const BYTE* pPrivate);
  BOOL SetKeyData(const BYTE* pData, int nLength);

  // Forwarded to the target.
  void OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override;
  BOOL BuildRequestHeader(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override;
  BOOL UnpackAnswer(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override;
  DWORD GetPacketLength(DWORD dwCapacity, const BYTE* pBuf, DWORD dwHeld) override;
  BOOL MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode, LONG* pnAnsValue,
                        DWORD* pdwProgress) override;
  void SendTransaction(SKEP_TRANSACTION* pTrans, CSkepCaller* pCaller, BOOL bBound) override;
  void Close(DWORD dwType, DWORD dwCode, LPCSTR lpszText, BOOL bSilence) override;
  LPCSTR GetAddrText() override;
  SKEP_TRANSACTION* NewTalking(DWORD dwTransKind, WORD wCode, DWORD dwSize, BYTE bExtLength, BYTE bEncType,
                               LPCSTR lpszFile, int nLine) override;
  void ReleaseTalking(SKEP_TRANSACTION* pTrans) override;
  // The TC update; when it succeeds the owner's "AfterUpdateServerInfo" callback decides.
  BOOL UpdateServerInfo(CSkepJob* pJob, const BYTE* pBody, DWORD dwLength) override;
  bool IsOpenForRequests() const override;

 private:
  CTAClient5X* m_pOwner;
  mutable std::mutex m_targetLock;
  CTAPeerBase* m_pTarget = nullptr;
  mutable std::mutex m_addrLock;
  bool m_bServerSeen = false;
  CLIB_IP m_serverSeen{};
  WORD m_wServerSeenPort = 0;
};

}  // namespace qor::zediv
