/*
 * Builds and sends the three fixed-size connect requests of an RPC relay.
 * CTARpcStepJob::BuildRequest asks the derived job for its encryption wish, body and command,
 * copies the body into an opened request, wipes its own copy and sends. Bodies start as
 * zero-filled strings and the Put helpers overwrite bytes at fixed offsets, so a field without a
 * value stays zero and the size does not change. The touch and session key steps also hand the
 * address found in their answer to the peer.
 */
#include "zediv/CTAJob_RPCConnect.h"

#include "foundation/Secret.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClientRPC.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeer.h"
#include "zediv/CTARequest.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/SafeMemoryString.h"

#include <array>
#include <cstring>

namespace qor::zediv {

namespace {

// Written as escapes so that the bytes don't depend on the encoding of the source file.
constexpr char kTextTooLong[] = "\xb2\xce\xca\xfd\xcc\xab\xb4\xf3\xa1\xa3";  // 参数太大。
constexpr size_t kTextField = 16;
constexpr size_t kAddressSize = 16;
constexpr size_t kMacSize = 6;
// Room for any password the identity stores, so the whole text comes back and its length
// decides; with none stored the buffer stays empty.
constexpr int kPasswordBuffer = SafeMemoryString::kMaxStored + 1;

// A text into a 16-byte field: at most 15 characters, NUL-padded.
void PutText(std::string& body, size_t nAt, LPCSTR lpszText) {
  // Exactly as many bytes are replaced as are written, so later fields keep their offsets: a
  // 20-character text leaves 15 characters and the zero already in the body. A null text leaves
  // the field zero.
  if (lpszText == nullptr) return;
  const size_t n = strnlen(lpszText, kTextField - 1);
  body.replace(nAt, n, lpszText, n);
}

// Lowest byte first: 0x12345 in 4 bytes becomes 45 23 01 00, and in 2 bytes 45 23, the upper bits
// being dropped. nBytes must not exceed 4, as a shift by 32 or more is undefined for a DWORD.
void PutLE(std::string& body, size_t nAt, DWORD dwValue, size_t nBytes) {
  for (size_t i = 0; i < nBytes; ++i) body[nAt + i] = static_cast<char>((dwValue >> (8 * i)) & 0xFF);
}

void PutAddress(std::string& body, size_t nAt, const CLIB_IP& address) {
  body.replace(nAt, kAddressSize, reinterpret_cast<const char*>(address.b), kAddressSize);
}

CTAIdentity* IdentityOf(const CTAOriginJob& job) {
  CTAClient* pClient = job.GetTaClient();
  return pClient != nullptr ? pClient->GetIdentity() : nullptr;
}

}  // namespace

const CRTClass CTAJob_RPCTouch::classRT = {"CTAJob_RPCTouch", sizeof(CTAJob_RPCTouch), &RTConstruct<CTAJob_RPCTouch>,
                                           &CTABinaryJob::classRT};
const CRTClass CTAJob_RPCSessionKey::classRT = {"CTAJob_RPCSessionKey", sizeof(CTAJob_RPCSessionKey),
                                                &RTConstruct<CTAJob_RPCSessionKey>, &CTABinaryJob::classRT};
const CRTClass CTAJob_RPCLogin::classRT = {"CTAJob_RPCLogin", sizeof(CTAJob_RPCLogin), &RTConstruct<CTAJob_RPCLogin>,
                                           &CTABinaryJob::classRT};

void CTARpcStepJob::BuildRequest() {
  CTAPeerBase* pPeer = GetTaPeer();
  if (pPeer == nullptr) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  const int nWish = EncryptWish();
  std::optional<std::string> body = MakeBody(pPeer);
  // Without a body the job already carries its error, and completing it again here would give it a
  // second result.
  if (!body) return;
  const int nBody = static_cast<int>(body->size());
  const std::optional<CTARequest> request = CTARequest::Open(pPeer, Command(), 0, nBody, nWish);
  if (request) std::memcpy(request->pBody, body->data(), body->size());
  // Wiped before the request is tested, so the copy, which holds the password in a login, is
  // cleared on the failure path too.
  platform::secureWipe(body->data(), body->size());
  if (!request) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  SendTransaction(request->pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(request->pTrans);
}

void CTARpcStepJob::TakeSeenAddress(CTAPeerBase* pPeer) {
  if (GetErrorType() != 0 || !IsAnswerComplete()) return;
  // A complete answer shorter than 16 bytes is logged only; the job's result stays as the base set
  // it.
  if (GetBody() == nullptr || GetBodyLength() < static_cast<int>(kAddressSize)) {
    ZedivLogPrintf(1, "Must be True: ansp != NULL");
    return;
  }
  CLIB_IP seen;
  std::memcpy(seen.b, GetBody(), kAddressSize);
  // Kept only while the peer knows no address the server sees.
  if (auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer); pTaPeer != nullptr) pTaPeer->TakeServerSeenAddr(seen, 0);
}

CTAJob_RPCTouch::CTAJob_RPCTouch() { ZedivLogPrintf(5, "CTAJob_RPCTouch(),0x%p", static_cast<void*>(this)); }
CTAJob_RPCTouch::~CTAJob_RPCTouch() { ZedivLogPrintf(5, "~CTAJob_RPCTouch(),0x%p", static_cast<void*>(this)); }

// Layout: device text at 0, local address at 16, hardware address at 32, build name at 38, client
// type at 54 (2 bytes), client version at 56 (4 bytes). That makes 60; the 61st byte stays zero.
std::optional<std::string> CTAJob_RPCTouch::MakeBody(CTAPeerBase* pPeer) {
  std::string body(kBodySize, '\0');
  const CTAIdentity* pIdentity = IdentityOf(*this);
  CLIB_IP local{};
  pPeer->GetLocalAddr(&local, nullptr);
  PutAddress(body, kTextField, local);
  // The hardware address of the interface the connection leaves by.
  BYTE abMac[kMacSize] = {};
  // Needs the local address fetched above to pick the interface; without a client or engine six
  // zero bytes are sent.
  if (CTAClient* pClient = GetTaClient(); pClient != nullptr && pClient->GetEngine() != nullptr) {
    pClient->GetEngine()->LocalMacFor(local, abMac);
  }
  body.replace(kTextField + kAddressSize, kMacSize, reinterpret_cast<const char*>(abMac), kMacSize);
  const size_t nBuild = kTextField * 2 + kMacSize;
  if (pIdentity != nullptr) {
    PutText(body, 0, pIdentity->GetDevice());
    PutText(body, nBuild, pIdentity->GetBuildName());
    PutLE(body, nBuild + kTextField, pIdentity->GetClientType(), 2);
    PutLE(body, nBuild + kTextField + 2, pIdentity->GetClientVer(), 4);
  }
  return body;
}

void CTAJob_RPCTouch::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  // The base runs first because the error type and completeness tested next are its outcome.
  CTABinaryJob::OnAnswer(pPeer, pTrans);
  if (GetErrorType() != 0 || !IsAnswerComplete()) return;
  // Reached only with a complete, error-free answer, so a refused or partial touch does not mark
  // the client opened.
  if (CTAClient* pClient = GetTaClient(); pClient != nullptr) pClient->SetOpened();
  TakeSeenAddress(pPeer);
}

CTAJob_RPCSessionKey::CTAJob_RPCSessionKey() {
  ZedivLogPrintf(5, "CTAJob_RPCSessionKey(),0x%p", static_cast<void*>(this));
}
CTAJob_RPCSessionKey::~CTAJob_RPCSessionKey() {
  ZedivLogPrintf(5, "~CTAJob_RPCSessionKey(),0x%p", static_cast<void*>(this));
}

// The address fills bytes 0 to 15 and byte 16 stays zero.
std::optional<std::string> CTAJob_RPCSessionKey::MakeBody(CTAPeerBase* pPeer) {
  std::string body(kBodySize, '\0');
  CLIB_IP best{};
  pPeer->GetBestInetAddr(&best, nullptr);
  PutAddress(body, 0, best);
  return body;
}

void CTAJob_RPCSessionKey::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTABinaryJob::OnAnswer(pPeer, pTrans);
  // Called without a test because TakeSeenAddress itself turns away errors and incomplete answers.
  TakeSeenAddress(pPeer);
}

CTAJob_RPCLogin::CTAJob_RPCLogin() { ZedivLogPrintf(5, "CTAJob_RPCLogin(),0x%p", static_cast<void*>(this)); }
CTAJob_RPCLogin::~CTAJob_RPCLogin() { ZedivLogPrintf(5, "~CTAJob_RPCLogin(),0x%p", static_cast<void*>(this)); }

// The other two steps keep the base's wish of 0; this one, whose body carries the password, asks
// for the identity's level.
int CTAJob_RPCLogin::EncryptWish() const {
  const CTAIdentity* pIdentity = IdentityOf(*this);
  return pIdentity != nullptr ? pIdentity->GetEncryptLv() : 0;
}

// Layout: ServerID at 0 (4 bytes), login id at 4, password at 20, and a last zero byte at 36. A
// client that is not an RPC client gives ServerID 0.
std::optional<std::string> CTAJob_RPCLogin::MakeBody(CTAPeerBase* /*pPeer*/) {
  std::string body(kBodySize, '\0');
  auto* pClient = dynamic_cast<CTAClientRPC*>(GetTaClient());
  CTAIdentity* pIdentity = IdentityOf(*this);
  PutLE(body, 0, pClient != nullptr ? pClient->GetServerID() : 0, 4);
  std::array<char, kPasswordBuffer> password{};
  if (pIdentity != nullptr) {
    int nPassword = kPasswordBuffer;
    pIdentity->GetLoginPass(password.data(), &nPassword);
  }
  // Measured on the whole texts, since PutText would silently cut them: 15 characters pass, 16 are
  // refused. strnlen keeps the password scan inside the buffer.
  const bool bTooLong = (pIdentity != nullptr && std::strlen(pIdentity->GetLoginID()) > kMaxText) ||
      strnlen(password.data(), kPasswordBuffer) > kMaxText;
  if (!bTooLong) {
    PutText(body, 4, pIdentity != nullptr ? pIdentity->GetLoginID() : nullptr);
    PutText(body, 4 + kTextField, password.data());
  }
  // Done before the branch, so a refused login clears its password copy as well.
  platform::secureWipe(password.data(), password.size());
  if (bTooLong) {
    CompleteWithEngineError(kTooLong, kTextTooLong);
    return std::nullopt;
  }
  return body;
}

}  // namespace qor::zediv
