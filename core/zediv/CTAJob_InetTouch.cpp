/*
 * Opens the client's session with the touch request. BuildRequest sends the identity, the local
 * address, a MAC address and, if the identity wants one, a weak key; OnAnswer marks the client
 * opened and takes over the server's time, security settings and the address the server saw. The
 * weak key is kept in m_strWeakKey because both steps may have to switch the peer to it. The
 * server's signature is checked before its key data is used.
 */
#include "zediv/CTAJob_InetTouch.h"

#include "net/CSkepCliModel.h"
#include "net/NetAdapters.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv/InetTouchCodec.h"
#include "zediv/JobErrors.h"

#include <cstring>

namespace qor::zediv {

namespace {

constexpr char kTextBadServer[] = "\xb4\xed\xce\xf3\xb5\xc4\xb7\xfe\xce\xf1\xc6\xf7\xa1\xa3";  // 错误的服务器。
constexpr DWORD kCodeTouchRefused = 10016;

}  // namespace

const CRTClass CTAJob_InetTouch::classRT = {"CTAJob_InetTouch", sizeof(CTAJob_InetTouch),
                                            &RTConstruct<CTAJob_InetTouch>, &CTABinaryJob::classRT};

CTAJob_InetTouch::CTAJob_InetTouch() { ZedivLogPrintf(5, "CTAJob_InetTouch(),0x%p", static_cast<void*>(this)); }

CTAJob_InetTouch::~CTAJob_InetTouch() { ZedivLogPrintf(5, "~CTAJob_InetTouch(),0x%p", static_cast<void*>(this)); }

int CTAJob_InetTouch::_get(LPCSTR lpszName, va_list args) {
  if (lpszName != nullptr && std::strcmp(lpszName, "ServerNow") == 0) {
    int* pn = va_arg(args, int*);
    // A null pointer is tolerated: nothing is written and the call still returns 0.
    if (pn != nullptr) *pn = static_cast<int>(m_dwServerNow);
    return 0;
  }
  return CTABinaryJob::_get(lpszName, args);
}

void CTAJob_InetTouch::BuildRequest() {
  CTAClient* pClient = GetTaClient();
  CTAPeerBase* pPeer = GetTaPeer();
  CTAIdentity* pIdentity = pClient != nullptr ? pClient->GetIdentity() : nullptr;
  if (pClient == nullptr || pPeer == nullptr || pIdentity == nullptr) {
    CompleteWithEngineError(kNotConnected, joberr::kTextNoMemory);
    return;
  }
  // A touch answer can call ExchangeSessionKey without a key and clear the key pair, so a client
  // that has already exchanged keys is refused before any request is made.
  if (pClient->IsKeyExchanged()) {
    CompleteWithEngineError(kCodeTouchRefused, joberr::kTextNotAllowed);
    return;
  }
  auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer);
  // The encryption level is 0 here, since it is this job's answer that brings the security
  // settings.
  SKEP_TRANSACTION* pTrans = pTaPeer != nullptr ? pTaPeer->NewRequestEx(kCommand, 0, inettouch::kTouchRequestSize, 0, 0)
                                                : pPeer->NewRequest(kCommand, 0, inettouch::kTouchRequestSize, 0);
  if (pTrans == nullptr) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  CLIB_IP local{};
  pPeer->GetLocalAddr(&local, nullptr);
  BYTE abMac[6] = {};
  // The adapter that holds the local address is preferred and the first adapter is the fallback.
  // The array starts as zeros.
  if (!GetMACByIP(local, abMac)) GetFirstAdapterMAC(abMac);
  // An identity that does not ask for a weak key leaves this empty, which turns off the key switch
  // both below and in OnAnswer.
  m_strWeakKey = pIdentity->GetWeakAlgoRirm() ? inettouch::MakeWeakKey() : std::string();
  const std::string& weakKey = m_strWeakKey;
  const auto body = inettouch::BuildTouchRequest(*pIdentity, local.b, abMac, weakKey);
  BYTE* pBody = nullptr;
  pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr);
  // The transaction was made for kTouchRequestSize bytes, so the encoded request must not be
  // longer than that.
  std::memcpy(pBody, body.data(), body.size());
  SendTransaction(pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(pTrans);
  // The server takes the key from the request; requests that ask for Blowfish use it now.
  if (!weakKey.empty() && pTaPeer != nullptr) pTaPeer->SetBlowfishText(weakKey.c_str());
}

void CTAJob_InetTouch::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTABinaryJob::OnAnswer(pPeer, pTrans);
  if (GetCompletionCount() != 0 || !IsAnswerComplete()) return;
  CTAClient* pClient = GetTaClient();
  CTAIdentity* pIdentity = pClient != nullptr ? pClient->GetIdentity() : nullptr;
  if (pIdentity == nullptr) return;
  // Set before the body is read, so the client counts as opened even if a check below fails the
  // job. CTAJob_Close asks IsOpened to decide whether to send a close request.
  pClient->SetOpened();
  const BYTE bLevel = pIdentity->GetEncryptLv();
  const std::span<const BYTE> body(GetBody(), static_cast<size_t>(GetBodyLength()));
  const inettouch::TouchAnswer answer = inettouch::ReadTouchAnswer(body, bLevel);
  m_dwServerNow = answer.dwServerNow;
  auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer);
  // The answer can overtake the sending thread between the send and the key switch above;
  // the caller's next request must already go under the new key.
  if (!m_strWeakKey.empty() && pTaPeer != nullptr) pTaPeer->SetBlowfishText(m_strWeakKey.c_str());
  if (answer.bSecurity && pTaPeer != nullptr) {
    const inettouch::TouchSecurity& s = answer.security;
    if (s.bHint) ZedivLogPrintf(5, "CTAJob_InetTouch hint %u,%s", s.bHintKind, s.strHintText.c_str());
    pTaPeer->WithSecurity([&s](CSkepSecurity& security) {
      // CTAJob_InetSSLShake later reads the PKI type and key size back from this object to choose
      // the pair it loads.
      security.SetSecurity(s.bPKIType, s.bKeySizeCode, s.bCipherId, s.bFourth, s.bHashAppend, s.bHashCheck, s.bHashId,
                           nullptr);
      security.ExchangeSessionKey(nullptr, 0);
    });
    // A failed check returns here, before the key data and the reported address are taken over.
    if (!inettouch::CheckServerSignature(GetEngine()->KeyStore(), pClient->GetVerifySignOfServ(),
                                         pIdentity->GetOEMName(), s.keyBlock, s.signature)) {
      CompleteWithEngineError(inettouch::kCodeBadServer, kTextBadServer);
      return;
    }
    const auto keyData = s.UsableKeyData();
    pTaPeer->WithSecurity([&keyData](CSkepSecurity& security) {
      security.SetKeyData(keyData.data(), static_cast<int>(keyData.size()));
      // The key pair is cleared here; CTAJob_InetSSLShake sets one from the key store before it
      // builds its exchange.
      security.SetKeyPair(nullptr, nullptr);
    });
  }
  if (answer.bAddressTaken) {
    CLIB_IP seen{};
    // The copy length comes from the destination, so abAddress must hold at least that many bytes.
    std::memcpy(seen.b, answer.abAddress, sizeof(seen.b));
    if (pTaPeer != nullptr) {
      pTaPeer->TakeServerSeenAddr(seen, answer.wPort);
    } else {
      pPeer->SetServerSeenAddr(seen, answer.wPort);
    }
  }
  // Reported last, so the parts of a faulty answer that could be read have already been applied.
  if (answer.nError != 0) CompleteWithEngineError(inettouch::kCodeBadPacket, joberr::kTextBadPacket);
}

}  // namespace qor::zediv
