/*
 * Builds HTTP requests for a trading gateway, reads its balance and heartbeat answers, and runs
 * the key exchange on the peer's security object. Both request builders go through BuildRequest,
 * which lays the HTTP head, the 5XH head and the payload into one transaction. Keys change in
 * order: a balance answer installs the balance key and drops the key pair, SetServerPublicKey
 * installs the gateway's key, MakeClientKeyText loads our pair and seals its public half, and
 * SetSessionKey opens the reply with the private half. Options sit under the client's own mutex,
 * released before the peer's is taken.
 */
#include "zediv/CTAClient5XH.h"

#include "clib/ClibTextCodec.h"
#include "crypto/Sha256.h"
#include "crypto/TPKI.h"
#include "net/CSkepCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAJob_5xhKeepAlive.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

namespace qor::zediv {

namespace {

constexpr int kBlock = 24;  // triple DES in mode 3 enciphers 24-byte blocks
constexpr int kPeerUnit = 48;  // the unit the peer's session cipher accepts
constexpr int kKeyRoom = 1024;
constexpr int kSessionRoom = 512;

// Reads one text argument, null counting as empty. The caller must not read its args again
// afterwards, since a va_list is indeterminate once a called function has used va_arg on it.
std::string TextArg(va_list args) {
  LPCSTR lpszText = va_arg(args, LPCSTR);
  return lpszText != nullptr ? lpszText : "";
}

// A view into the message's own buffer, not a copy, so it must not outlive the message. The length
// is capped by the capacity: a stated 600 in a buffer of 512 gives 512 bytes.
std::span<const uint8_t> FrameOf(const SKEP_MSG* pMsg) {
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr) return {};
  return {pMsg->m_pBuf, std::min(pMsg->m_dwLength, pMsg->m_dwCapacity)};
}

// Runs the peer's session cipher over whole 24-byte blocks. The peer enciphers in units of
// two blocks, each block on its own, so a scratch copy rounded up to that unit gives the
// same bytes for the blocks asked for.
bool RunSessionCipher(CTAPeerBase* pPeer, BYTE* pData, int nLength, bool bEncipher) {
  // A length that is not a whole number of blocks is refused, not padded: callers size their
  // buffer with PaddedLength first.
  if (pPeer == nullptr || pData == nullptr || nLength <= 0 || nLength % kBlock != 0) return false;
  // 24 bytes run as 48 and 72 as 96; 48 stays 48. The extra block exists in the scratch copy alone
  // and is never copied back.
  const int nUnits = (nLength + kPeerUnit - 1) / kPeerUnit * kPeerUnit;
  platform::Secret<std::vector<BYTE>> scratch(static_cast<size_t>(nUnits));
  std::memcpy(scratch.data(), pData, static_cast<size_t>(nLength));
  std::lock_guard<std::recursive_mutex> lock(pPeer->GetMutex());
  CSkepSecurity& security = pPeer->Security();
  const BOOL bOk =
      bEncipher ? security.SessionEncrypt(scratch.data(), nUnits) : security.SessionDecrypt(scratch.data(), nUnits);
  // pData is written after success only, so a failed run leaves the caller's bytes as they were.
  if (!bOk) return false;
  std::memcpy(pData, scratch.data(), static_cast<size_t>(nLength));
  return true;
}

std::string Sha256Hex(const BYTE* pData, int nLength) {
  Sha256Context context;
  Sha256Starts(&context, 0);
  Sha256Update(&context, pData, nLength);
  unsigned char digest[32];
  Sha256Finish(&context, digest);
  // 32 digest bytes give 64 digits, plus the terminating zero.
  char hex[65] = {};
  clibBinToHex(digest, sizeof(digest), hex, sizeof(hex));
  return hex;
}

}  // namespace

const CRTClass CTAIdentity5XH::classRT = {"CTAIdentity5XH", sizeof(CTAIdentity5XH), &RTConstruct<CTAIdentity5XH>,
                                          &CTAIdentity::classRT};

CTAIdentity5XH::CTAIdentity5XH() { ZedivLogPrintf(5, "CTAIdentity5XH(),0x%p", static_cast<void*>(this)); }

CTAIdentity5XH::~CTAIdentity5XH() { ZedivLogPrintf(5, "~CTAIdentity5XH(),0x%p", static_cast<void*>(this)); }

const CRTClass CTAClient5XH::classRT = {"CTAClient5XH", sizeof(CTAClient5XH), &RTConstruct<CTAClient5XH>,
                                        &CTAClient::classRT};

CTAClient5XH::CTAClient5XH() {
  // The engine reads these base members to make the identity and to fill in the client's peers, so
  // they are set at construction, before any engine can ask.
  m_pIdentityClass = RTCLASS(CTAIdentity5XH);
  m_nFamily = CTAFamily::kHttp;
  m_nFamilyVersion = 4;
  m_bHeaderTag = 14;
  ZedivLogPrintf(5, "CTAClient5XH(),0x%p", static_cast<void*>(this));
}

CTAClient5XH::~CTAClient5XH() { ZedivLogPrintf(5, "~CTAClient5XH(),0x%p", static_cast<void*>(this)); }

int CTAClient5XH::_set(LPCSTR lpszName, va_list args) {
  // SetOwnOption has dropped its lock by the time the base runs. For an unknown name it has not
  // touched args, so the base still finds its first argument there.
  return SetOwnOption(lpszName, args) ? 0 : CTAClient::_set(lpszName, args);
}

bool CTAClient5XH::SetOwnOption(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  if (opt::Is(lpszName, "SessionID")) {
    m_u64SessionID = va_arg(args, UINT64);
  } else if (opt::Is(lpszName, "BranchID")) {
    m_nBranchID = va_arg(args, int);
  } else if (opt::Is(lpszName, "HttpReqIP")) {
    m_strHttpReqIP = TextArg(args);
  } else if (opt::Is(lpszName, "HttpReqMAC")) {
    m_strHttpReqMAC = TextArg(args);
  } else if (opt::Is(lpszName, "Separator")) {
    // A BYTE passed through variadic arguments arrives promoted to int and has to be read as one.
    m_bSeparator = static_cast<BYTE>(va_arg(args, int));
  } else if (opt::Is(lpszName, "BalanceKey")) {
    LPCSTR lpszKey = va_arg(args, LPCSTR);
    // Null or empty text brings the default back, so the balance key is never empty.
    m_balanceKey = lpszKey != nullptr && *lpszKey != 0 ? lpszKey : kDefaultBalanceKey;
  } else if (opt::Is(lpszName, "GatewayKeyPin")) {
    // Empty text switches the pin check in SetServerPublicKey off.
    m_strKeyPin = TextArg(args);
  } else {
    return false;
  }
  return true;
}

int CTAClient5XH::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return CTAClient::_get(lpszName, args);
  ZedivLogPrintf(5, "CTAClient5XH::_get, %s", lpszName);
  return GetOwnOption(lpszName, args) ? 0 : CTAClient::_get(lpszName, args);
}

bool CTAClient5XH::GetOwnOption(LPCSTR lpszName, va_list args) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (opt::Is(lpszName, "SessionID")) {
    auto* p = va_arg(args, UINT64*);
    if (p != nullptr) *p = m_u64SessionID;
  } else if (opt::Is(lpszName, "BranchID") || opt::Is(lpszName, "Separator")) {
    int* pn = va_arg(args, int*);
    // Both values go out through an int pointer, the separator too although it is stored as a
    // BYTE.
    if (pn != nullptr) *pn = opt::Is(lpszName, "BranchID") ? m_nBranchID : m_bSeparator;
  } else if (opt::Is(lpszName, "HttpReqIP")) {
    opt::CopyUnterminated(m_strHttpReqIP, args);
  } else if (opt::Is(lpszName, "HttpReqMAC")) {
    opt::CopyUnterminated(m_strHttpReqMAC, args);
  } else {
    // BalanceKey and GatewayKeyPin have no branch above, so a request to read either goes on to
    // the base like any foreign name.
    return false;
  }
  return true;
}

// Takes the non-recursive client lock, as the other getters do, so none of them may be called
// while that lock is held.
UINT64 CTAClient5XH::GetSessionID() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_u64SessionID;
}

void CTAClient5XH::SetSessionID(UINT64 u64SessionId) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_u64SessionID = u64SessionId;
}

int CTAClient5XH::GetBranchID() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_nBranchID;
}

BYTE CTAClient5XH::GetSeparator() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bSeparator;
}

std::string CTAClient5XH::GetHttpReqIP() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_strHttpReqIP;
}

std::string CTAClient5XH::GetHttpReqMAC() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_strHttpReqMAC;
}

// Without an engine the switch counts as off.
bool CTAClient5XH::UsesSSLBalance() const { return GetEngine() != nullptr && GetEngine()->GetConfig().sslBalance; }

bool CTAClient5XH::SiteProbeRequestBuilder(const CLIB_IP& /*localIP*/, UINT64 /*u64Mac*/, BYTE* /*pBuffer*/,
                                           int /*nRoom*/, int* /*pnCommand*/, int* /*pnLength*/) {
  return false;
}

bool CTAClient5XH::SiteProbeAnswerParser(const BYTE* /*pBody*/, int /*nLength*/, SITE_FIND_INFO& /*info*/) {
  return false;
}

// Gives empty text and leaves *pnPort untouched when the peer has no remote address.
std::string CTAClient5XH::HostText(CTAPeerBase* pPeer, int* pnPort) const {
  CLIB_IP address{};
  WORD wPort = 0;
  if (!pPeer->GetRemoteAddr(&address, &wPort)) return {};
  *pnPort = wPort;
  return CTAPeerBase::AddressText(address);
}

// Sizes the whole request first, then gets a transaction of exactly that size and fills it front
// to back. The caller owns the returned transaction.
SKEP_TRANSACTION* CTAClient5XH::BuildRequest(CTAPeerBase* pPeer, int nCommand, DWORD dwKind, const std::string& path,
                                             std::span<const BYTE> payload, int* pnError) {
  constexpr int kNoMemory = 10002;
  constexpr int kNotBuilt = 10018;
  constexpr int kBodyRoom = 0xFFFF;
  *pnError = kNoMemory;
  if (pPeer == nullptr) return nullptr;
  int nPort = 0;
  const std::string host = HostText(pPeer, &nPort);
  // The content length covers the 5XH head and the payload but not the HTTP head, which is added
  // for the transaction's size: a 200-byte HTTP head and a 24-byte payload need 224 + kHeadSize
  // bytes.
  const int nContent = Http5xhCodec::kHeadSize + static_cast<int>(payload.size());
  const std::string head =
      Http5xhCodec::FormatHttpHead(path, host, nPort, IsKeepAlive(), nContent, kBodyRoom, nContent);
  if (head.empty()) {
    *pnError = kNotBuilt;
    return nullptr;
  }
  const int nLength = static_cast<int>(head.size()) + nContent;
  SKEP_TRANSACTION* pTrans = pPeer->NewRequest(nCommand, 0, nLength, dwKind);
  BYTE* pBody = nullptr;
  if (pTrans == nullptr || !pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr)) {
    // The transaction exists but its body cannot be reached, so it is given back here; the caller
    // sees null and could not release it.
    if (pTrans != nullptr) pPeer->GetModel()->ReleaseTransaction(pTrans);
    return nullptr;
  }
  std::memcpy(pBody, head.data(), head.size());
  // Written after NewRequest because the sequence id that goes into this head comes from the new
  // transaction.
  Http5xhCodec::WriteHead(pBody + head.size(), pTrans->m_dwSeqId, GetSessionID(), GetSeparator());
  if (!payload.empty()) {
    std::memcpy(pBody + head.size() + Http5xhCodec::kHeadSize, payload.data(), payload.size());
  }
  *pnError = 0;
  return pTrans;
}

SKEP_TRANSACTION* CTAClient5XH::LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwKind) {
  ZedivLogPrintf(5, "CTAClient5XH::LoaderRequestBuilderAS,0x%p", static_cast<void*>(pPeer));
  const std::string path = UsesSSLBalance() ? "/Session.dll?CMD=sslbalance" : "/Trade.dll?FUNCTYPE=0&FUNCID=0";
  int nError = 0;
  // The error code is dropped; null is the caller's sign of failure.
  return BuildRequest(pPeer, kLoaderCommand, dwKind, path, {}, &nError);
}

// The keys are reset before the answer is looked at, so this happens even when SSLBalance is off
// or the answer is unusable. The preset text stands when SSLBalance is off; otherwise the result
// of ReadBalance replaces the whole attempt.
void CTAClient5XH::LoaderAnswerParser(CTAPeerBase* pPeer, const SKEP_MSG* pAnswer, Http5xhBalance& attempt) {
  attempt = Http5xhBalance();
  // 服务器连接正常。
  attempt.strText = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xac\xbd\xd3\xd5\xfd\xb3\xa3\xa1\xa3";
  if (pPeer != nullptr) {
    platform::Secret<std::string> key;
    {
      // The key is copied in a scope of its own so that the client lock is gone before the peer's
      // mutex is taken; the two are never nested.
      std::lock_guard<std::mutex> lock(m_lock);
      key = m_balanceKey.copy();
    }
    std::lock_guard<std::recursive_mutex> lock(pPeer->GetMutex());
    pPeer->Security().SetSessionCipherKey(key.c_str(), kCipherMode);
    // A pair left from an earlier exchange must not outlive the reset; MakeClientKeyText loads one
    // again.
    pPeer->Security().SetKeyPair(nullptr, nullptr);
  }
  if (!UsesSSLBalance()) return;
  attempt = Http5xhCodec::ReadBalance(Http5xhCodec::ContentOf(FrameOf(pAnswer)), GetSeparator());
}

SKEP_TRANSACTION* CTAClient5XH::HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  ZedivLogPrintf(5, "CTAClient5XH::HeartBeatRequestBuilder,0x%p", static_cast<void*>(pPeer));
  int nError = 0;
  // Same command and path as the balance request with SSLBalance off, so the answers must be told
  // apart by who asked, not by the command.
  return BuildRequest(pPeer, kLoaderCommand, dwKind, "/Trade.dll?FUNCTYPE=0&FUNCID=0", {}, &nError);
}

void CTAClient5XH::HeartBeatAnswerParser(CTAPeerBase* /*pPeer*/, const SKEP_MSG* pAnswer) {
  const Http5xhHeartbeat beat = Http5xhCodec::ReadHeartbeat(Http5xhCodec::ContentOf(FrameOf(pAnswer)));
  // A live heartbeat needs no report, and without an engine there is nothing to make the job with.
  if (beat.bAlive || GetEngine() == nullptr) return;
  CTAOriginJob* pJob = GetEngine()->NewJob(this, RTCLASS(CTAJob_5xhKeepAlive), 0, 0, 0);
  if (pJob == nullptr) return;
  pJob->Set("ErrCode", beat.nCode);
  pJob->Set("ErrInfo", beat.strWord.c_str());
  pJob->Execute();
  // Drops the reference held here once the job has been handed to Execute.
  pJob->Release();
}

bool CTAClient5XH::Encipher(CTAPeerBase* pPeer, BYTE* pData, int nLength) {
  return RunSessionCipher(pPeer, pData, nLength, true);
}

bool CTAClient5XH::Decipher(CTAPeerBase* pPeer, BYTE* pData, int nLength) {
  return RunSessionCipher(pPeer, pData, nLength, false);
}

int CTAClient5XH::PaddedLength(CTAPeerBase* pPeer, int nLength) {
  if (nLength < 0) return 0;
  // A trial run tells whether the peer holds a session cipher at all.
  std::array<BYTE, kBlock> probe{};
  if (!RunSessionCipher(pPeer, probe.data(), kBlock, true)) return 0;
  // 30 becomes 48 and 48 stays 48. A length of 0 also gives 0, the same result as a missing
  // session cipher.
  return (nLength + kBlock - 1) / kBlock * kBlock;
}

bool CTAClient5XH::SetServerPublicKey(CTAPeerBase* pPeer, int nPKIType, int nKeySize, const std::string& strKey) {
  if (pPeer == nullptr) return false;
  std::array<char, kSessionRoom> base64{};
  const int nBase64 = clibUrlDecode(strKey.c_str(), base64.data(), static_cast<int>(base64.size()));
  // The Base64 decoder below gets the text without a length, so it needs its terminating zero: 511
  // characters pass, a full 512 do not.
  if (!(nBase64 > 0 && static_cast<size_t>(nBase64) < base64.size())) {
    ZedivLogPrintf(1, "Must be True: cbBase64Key>0&&(size_t)cbBase64Key<sizeof(szBase64Key)");
    return false;
  }
  std::array<BYTE, kKeyRoom> key{};
  const int nKey = clibBase64Decode(base64.data(), key.data(), static_cast<int>(key.size()));
  if (nKey < 1) {
    ZedivLogPrintf(1, "Must be True: cbSvrPubKey>0");
    return false;
  }
  std::string pin;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    pin = m_strKeyPin;
  }
  // The pin is compared with the hash of the decoded key bytes, upper or lower case alike, and
  // before the peer's security is touched, so a mismatch leaves the present keys in place.
  if (!pin.empty() && strcasecmp(pin.c_str(), Sha256Hex(key.data(), nKey).c_str()) != 0) {
    ZedivLogPrintf(2, "CTAClient5XH::SetServerPublicKey, the gateway's key is not the pinned one");
    return false;
  }
  const int nSizeCode = TPKI::SizeIndexOf(static_cast<unsigned>(nPKIType), nKeySize);
  std::lock_guard<std::recursive_mutex> lock(pPeer->GetMutex());
  CSkepSecurity& security = pPeer->Security();
  // The type and size code go in before the key data. MakeClientKeyText later reads both back to
  // pick a client pair of the same kind.
  security.SetSecurity(static_cast<DWORD>(nPKIType), static_cast<BYTE>(nSizeCode), 0, 0, 0, 0, 0, nullptr);
  if (!security.SetKeyData(key.data(), nKey)) return false;
  // The client pair belongs to the previous gateway key and is dropped with it.
  security.SetKeyPair(nullptr, nullptr);
  return true;
}

// Needs SetServerPublicKey to have run on this peer: the key type, the size code and the sealing
// key all come from there. out is written at the very end, so a failure leaves it unchanged.
bool CTAClient5XH::MakeClientKeyText(CTAPeerBase* pPeer, platform::Secret<std::string>& out) {
  if (pPeer == nullptr) return false;
  // Accepts 1 to 1023. The buffers start zeroed, so a length below 1024 leaves a zero behind the
  // text for the next step, which takes no length.
  auto check = [](int nLength) {
    if (nLength > 0 && nLength < kKeyRoom) return true;
    ZedivLogPrintf(1, "Must be True: cbTemp>0&&static_cast<size_t>(cbTemp)<size_of(szBase64Key)");
    return false;
  };
  std::array<BYTE, CSkepSecurity::kPublicSize> publicKey{};
  platform::Secret<std::array<BYTE, CSkepSecurity::kPrivateSize>> privateKey;
  // Held to the end, so no other thread can change the key type or the gateway's key between
  // loading the pair and sealing with it.
  std::lock_guard<std::recursive_mutex> lock(pPeer->GetMutex());
  CSkepSecurity& security = pPeer->Security();
  const DWORD dwType = security.GetPKIType();
  const BYTE cSize = security.GetKeySizeCode();
  if (!pPeer->GetModel()->KeyStore().LoadPkiKeys(dwType, cSize, publicKey.data(), privateKey.get().data())) {
    return false;
  }
  // The pair stays on the peer after this call; SetSessionKey needs its private half to open the
  // gateway's reply.
  security.SetKeyPair(publicKey.data(), privateKey.get().data());
  const int nPublic = TPKI::KeyBufferSize(dwType, cSize, 1);
  std::array<char, kKeyRoom> text{};
  int nText = clibBase64Encode(publicKey.data(), nPublic, text.data(), static_cast<int>(text.size()));
  if (!check(nText)) return false;
  std::array<BYTE, kKeyRoom> sealed{};
  std::memcpy(sealed.data(), text.data(), static_cast<size_t>(nText));
  // Enciphers in place; the result may be longer than the text, hence the full room as the last
  // argument.
  const int nSealed = security.PublicEncrypt(sealed.data(), nText, static_cast<int>(sealed.size()));
  if (!check(nSealed)) return false;
  // Wipes the first Base64 text so that none of it can trail the second one, which is read up to
  // its zero.
  text.fill(0);
  nText = clibBase64Encode(sealed.data(), nSealed, text.data(), static_cast<int>(text.size()));
  if (!check(nText)) return false;
  std::array<char, kKeyRoom> encoded{};
  // Base64 uses '+', '/' and '=', which have meanings of their own in a URL.
  const int nEncoded = clibUrlEncode(text.data(), encoded.data(), static_cast<int>(encoded.size()));
  if (!check(nEncoded)) return false;
  out = std::string_view(encoded.data(), static_cast<size_t>(nEncoded));
  return true;
}

// Must follow MakeClientKeyText on the same peer, with no balance answer or new gateway key in
// between, since both clear the private key used here.
bool CTAClient5XH::SetSessionKey(CTAPeerBase* pPeer, const platform::Secret<std::string>& key) {
  if (pPeer == nullptr) return false;
  platform::Secret<std::array<char, kSessionRoom>> base64;
  const int nBase64 = clibUrlDecode(key.c_str(), base64.get().data(), kSessionRoom);
  if (!(nBase64 > 0 && nBase64 < kSessionRoom)) {
    ZedivLogPrintf(1, "Must be True: cbBase64Key>0&&(size_t)cbBase64Key<sizeof(szBase64Key)");
    return false;
  }
  // One byte more than the room, so the deciphered text is always terminated.
  platform::Secret<std::array<BYTE, kSessionRoom + 1>> sealed;
  const int nSealed = clibBase64Decode(base64.get().data(), sealed.get().data(), kSessionRoom);
  if (nSealed < 1) {
    ZedivLogPrintf(1, "Must be True: cbDes3Key>0");
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(pPeer->GetMutex());
  CSkepSecurity& security = pPeer->Security();
  const int nKey = security.PrivateDecrypt(sealed.get().data(), nSealed, kSessionRoom);
  // 511 bytes is the longest key accepted; 512 would fill the room and is refused.
  if (nKey < 1 || nKey >= kSessionRoom) return false;
  sealed.get()[static_cast<size_t>(nKey)] = 0;
  const auto* pKey = reinterpret_cast<const char*>(sealed.get().data());
  // The key is passed on without a length, so it ends at its first zero byte; one that starts with
  // a zero counts as empty.
  if (std::strlen(pKey) == 0) return false;
  // The last step, so any earlier failure leaves the cipher key already on the peer in force.
  security.SetSessionCipherKey(pKey, kCipherMode);
  return true;
}

}  // namespace qor::zediv
