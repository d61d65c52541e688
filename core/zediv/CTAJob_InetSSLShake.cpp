/*
 * Agrees on a session key with the server. BuildRequest loads a key pair, gives it to the peer's
 * security object and sends the two blocks that object builds, along with an address; OnAnswer
 * feeds the returned key to the same object and then marks the client. The PKI type and key size
 * are read from the security object, where the answer to CTAJob_InetTouch puts them, so the touch
 * has to come first.
 */
#include "zediv/CTAJob_InetSSLShake.h"

#include "net/CSkepCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv/InetTouchCodec.h"
#include "zediv/JobErrors.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace qor::zediv {

namespace {

constexpr char kTextNoKeyPair[] =
    "\xc9\xfa\xb3\xc9\xc3\xdc\xd4\xbf\xb6\xd4\xca\xa7\xb0\xdc\xa1\xa3";  // 生成密钥对失败。
constexpr char kTextExchangeFailed[] = "\xc3\xdc\xd4\xbf\xbd\xbb\xbb\xbb\xca\xa7\xb0\xdc\xa1\xa3";  // 密钥交换失败。
constexpr DWORD kCodeNoKeyPair = 10016;
constexpr DWORD kCodeExchangeFailed = 10017;
constexpr int kBlockARoom = 8192;
constexpr int kBlockBRoom = 1024;

// Appends a 16-bit length, low byte first, and then the data: 300 bytes (0x012C) get the prefix 2C
// 01. Lengths must not exceed 65535, since higher bits are dropped.
void PutBlock(std::vector<BYTE>& out, const BYTE* pData, size_t nLength) {
  out.push_back(static_cast<BYTE>(nLength));
  out.push_back(static_cast<BYTE>(nLength >> 8));
  out.insert(out.end(), pData, pData + nLength);
}

}  // namespace

const CRTClass CTAJob_InetSSLShake::classRT = {"CTAJob_InetSSLShake", sizeof(CTAJob_InetSSLShake),
                                               &RTConstruct<CTAJob_InetSSLShake>, &CTABinaryJob::classRT};

CTAJob_InetSSLShake::CTAJob_InetSSLShake() {
  ZedivLogPrintf(5, "CTAJob_InetSSLShake(),0x%p", static_cast<void*>(this));
}

CTAJob_InetSSLShake::~CTAJob_InetSSLShake() {
  ZedivLogPrintf(5, "~CTAJob_InetSSLShake(),0x%p", static_cast<void*>(this));
}

void CTAJob_InetSSLShake::BuildRequest() {
  CTAClient* pClient = GetTaClient();
  auto* pPeer = dynamic_cast<CTAPeer*>(GetTaPeer());
  CTAIdentity* pIdentity = pClient != nullptr ? pClient->GetIdentity() : nullptr;
  // A missing identity ends the job as a success too. The client is not marked as key-exchanged on
  // this path.
  if (pIdentity == nullptr || pIdentity->GetEncryptLv() < 2) {
    CompleteWithResult(0, 0, "%s", "");
    return;
  }
  if (pPeer == nullptr) {
    CompleteWithEngineError(kCodeExchangeFailed, kTextExchangeFailed);
    return;
  }
  const auto [dwPKIType, cKeySize] = pPeer->WithSecurity(
      [](CSkepSecurity& security) { return std::pair(security.GetPKIType(), security.GetKeySizeCode()); });
  std::array<BYTE, CSkepSecurity::kPublicSize> publicKey{};
  platform::Secret<std::array<BYTE, CSkepSecurity::kPrivateSize>> privateKey;
  if (!GetEngine()->KeyStore().LoadPkiKeys(dwPKIType, cKeySize, publicKey.data(), privateKey.get().data())) {
    CompleteWithEngineError(kCodeNoKeyPair, kTextNoKeyPair);
    return;
  }
  std::vector<BYTE> blockA(kBlockARoom);
  std::vector<char> blockB(kBlockBRoom);
  // Both lengths go in as the room available and come back as the bytes used; only that many are
  // packed below.
  auto wA = static_cast<WORD>(blockA.size());
  int nB = static_cast<int>(blockB.size());
  const bool bBuilt = pPeer->WithSecurity([&](CSkepSecurity& security) {
    // The pair has to be set before BuildKeyExchange, which is given no keys of its own.
    security.SetKeyPair(publicKey.data(), privateKey.get().data());
    return security.BuildKeyExchange(blockA.data(), &wA, blockB.data(), &nB) != FALSE;
  });
  if (!bBuilt) {
    CompleteWithEngineError(kCodeExchangeFailed, kTextExchangeFailed);
    return;
  }
  // The key block is a type byte and two prefixed blocks, and is itself nested in the body as a
  // prefixed block. With wA = 100 and nB = 50 it has 1 + 102 + 52 = 155 bytes, so the body holds 1
  // + 157 = 158 bytes before the address block.
  std::vector<BYTE> keyBlock = {static_cast<BYTE>(dwPKIType)};
  PutBlock(keyBlock, blockA.data(), wA);
  PutBlock(keyBlock, reinterpret_cast<const BYTE*>(blockB.data()), static_cast<size_t>(nB));
  CLIB_IP best{};
  pPeer->GetBestInetAddr(&best, nullptr);
  std::vector<BYTE> body = {0};
  PutBlock(body, keyBlock.data(), keyBlock.size());
  PutBlock(body, best.b, sizeof(best.b));
  SKEP_TRANSACTION* pTrans = pPeer->NewRequestEx(kCommand, 0, static_cast<int>(body.size()), 0, 1);
  if (pTrans == nullptr) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  BYTE* pBody = nullptr;
  pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr);
  // The transaction was requested with body.size() bytes of body, which is what this copy fills.
  std::memcpy(pBody, body.data(), body.size());
  SendTransaction(pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(pTrans);
}

void CTAJob_InetSSLShake::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTABinaryJob::OnAnswer(pPeer, pTrans);
  if (GetCompletionCount() != 0 || !IsAnswerComplete()) return;
  auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer);
  CTAClient* pClient = GetTaClient();
  if (pTaPeer == nullptr || pClient == nullptr) return;
  const auto key = inettouch::ReadKeyExchangeAnswer({GetBody(), static_cast<size_t>(GetBodyLength())});
  if (!key) {
    CompleteWithEngineError(inettouch::kCodeBadPacket, joberr::kTextBadPacket);
    return;
  }
  std::vector<BYTE> sealed = *key;
  // An empty key differs from an unreadable answer: it passes the check above and is handed on as
  // null with length 0, since data() of an empty vector need not be null.
  const BOOL bInstalled = pTaPeer->WithSecurity([&sealed](CSkepSecurity& security) {
    return sealed.empty() ? security.ExchangeSessionKey(nullptr, 0)
                          : security.ExchangeSessionKey(sealed.data(), static_cast<int>(sealed.size()));
  });
  // Wiped before the result is tested, so a failed installation clears this copy as well.
  platform::secureWipe(sealed.data(), sealed.size());
  if (!bInstalled) {
    // Without the key later requests would fall back to Blowfish unseen: the job fails.
    CompleteWithEngineError(kCodeExchangeFailed, kTextExchangeFailed);
    return;
  }
  // Set last, once the key is installed. The touch job refuses to run while IsKeyExchanged reports
  // true.
  pClient->SetKeyExchanged(true);
}

}  // namespace qor::zediv
