/*
 * Runs the three steps of a 5XH conversation on one shared frame. CTA5xhJob asks the concrete job
 * for a payload and a path, has the client build the HTTP request from them, sends it, and passes
 * the content of the complete answer to OnContent. The steps build on each other through state
 * kept for the peer: touch stores the server's public key, shake uses it to send a client key and
 * installs the session key, and function calls are enciphered and deciphered for that same peer.
 */
#include "zediv/CTAJob_5xh.h"

#include "zediv/CTAClient5XH.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/Http5xhCodec.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

// Completion code for a payload that could not be made: no client key text, no body, no padded
// length, or a failed encipherment.
constexpr DWORD kNotBuilt = 10018;
// 错误的连接。
constexpr char kTextWrongClient[] = "\xb4\xed\xce\xf3\xb5\xc4\xc1\xac\xbd\xd3\xa1\xa3";
// 构造HTTP失败
constexpr char kTextNoHttp[] = "\xb9\xb9\xd4\xecHTTP\xca\xa7\xb0\xdc";
// 服务器公钥加密失败
constexpr char kTextNoCipher[] = "\xb7\xfe\xce\xf1\xc6\xf7\xb9\xab\xd4\xbf\xbc\xd3\xc3\xdc\xca\xa7\xb0\xdc";
// 数据长度0
constexpr char kTextZeroLength[] = "\xca\xfd\xbe\xdd\xb3\xa4\xb6\xc8"
                                   "0";
// 计算数据长度错误
constexpr char kTextNoLength[] = "\xbc\xc6\xcb\xe3\xca\xfd\xbe\xdd\xb3\xa4\xb6\xc8\xb4\xed\xce\xf3";
// 密钥交换失败。
constexpr char kTextKeyExchange[] = "\xc3\xdc\xd4\xbf\xbd\xbb\xbb\xbb\xca\xa7\xb0\xdc\xa1\xa3";

// Looks at the first message of the chain only. The smaller of length and capacity bounds the
// span, so a length larger than the buffer cannot carry the reader past its end.
std::span<const uint8_t> FirstFrame(const SKEP_MSG* pMsg) {
  if (pMsg == nullptr || pMsg->m_pBuf == nullptr) return {};
  return {pMsg->m_pBuf, std::min(pMsg->m_dwLength, pMsg->m_dwCapacity)};
}

}  // namespace

void CTA5xhJob::BuildRequest() {
  auto* pClient = dynamic_cast<CTAClient5XH*>(GetTaClient());
  if (pClient == nullptr) {
    CompleteWithEngineError(kNotConnected, kTextWrongClient);
    return;
  }
  CTAPeerBase* pPeer = GetTaPeer();
  platform::Secret<std::vector<BYTE>> payload;
  // BuildPayload has already completed the job when it answers false, so completing it again here
  // would report twice.
  if (!BuildPayload(pClient, pPeer, payload)) return;
  int nError = 0;
  SKEP_TRANSACTION* pTrans = pClient->BuildRequest(pPeer, kCommand, 0, Path(pClient),
                                                   std::span<const BYTE>(payload.data(), payload.size()), &nError);
  if (pTrans == nullptr) {
    // The client's own error code is passed on; only the text is chosen here, with running out of
    // memory told apart from other failures.
    CompleteWithEngineError(static_cast<DWORD>(nError), nError == kNoMemory ? joberr::kTextNoMemory : kTextNoHttp);
    return;
  }
  // The transaction made above is released here once SendTransaction has returned, so it must not
  // be touched after that.
  SendTransaction(pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(pTrans);
}

// The base handles the fragment first. If that completed the job, or the answer is still missing
// parts, there is nothing to read yet. OnContent therefore sees a whole answer of a job that is
// still open, and returns without completing it when all went well.
void CTA5xhJob::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTABinaryJob::OnAnswer(pPeer, pTrans);
  if (GetCompletionCount() != 0 || !IsAnswerComplete()) return;
  auto* pClient = dynamic_cast<CTAClient5XH*>(GetTaClient());
  if (pClient == nullptr) {
    CompleteWithEngineError(kNotConnected, kTextWrongClient);
    return;
  }
  OnContent(pClient, pPeer, Http5xhCodec::ContentOf(FirstFrame(GetFragmentChain())));
}

// The parent named here is CTABinaryJob, since CTA5xhJob is abstract and has no class record of
// its own.
const CRTClass CTAJob_5xhSSLTouch::classRT = {"CTAJob_5xhSSLTouch", sizeof(CTAJob_5xhSSLTouch),
                                              &RTConstruct<CTAJob_5xhSSLTouch>, &CTABinaryJob::classRT};

CTAJob_5xhSSLTouch::CTAJob_5xhSSLTouch() { ZedivLogPrintf(5, "CTAJob_5xhSSLTouch(),0x%p", static_cast<void*>(this)); }

CTAJob_5xhSSLTouch::~CTAJob_5xhSSLTouch() { ZedivLogPrintf(5, "~CTAJob_5xhSSLTouch(),0x%p", static_cast<void*>(this)); }

// The key type travels only when the identity asks for one: type 2 appends "&spki=2", while 0 or a
// client without an identity sends the plain command.
std::string CTAJob_5xhSSLTouch::Path(CTAClient5XH* pClient) {
  const CTAIdentity* pIdentity = pClient->GetIdentity();
  const unsigned nPKI = pIdentity != nullptr ? pIdentity->GetIdealPKIType() : 0;
  if (nPKI == 0) return "/Session.dll?CMD=ssltouch";
  return "/Session.dll?CMD=ssltouch&spki=" + std::to_string(nPKI);
}

void CTAJob_5xhSSLTouch::OnContent(CTAClient5XH* pClient, CTAPeerBase* pPeer, std::span<const uint8_t> content) {
  const Http5xhTouch touch = Http5xhCodec::ReadTouch(content);
  if (!touch.Ok()) {
    // The gateway's text is passed as an argument of "%s", so a percent sign in it is not taken
    // for a format.
    CompleteWithResult(static_cast<DWORD>(touch.nErrType), static_cast<DWORD>(touch.nErrCode), "%s",
                       touch.strText.c_str());
    return;
  }
  // The key is stored for this peer, where the later shake finds it. Its type and size come from
  // the same answer and must stay together with it.
  if (!pClient->SetServerPublicKey(pPeer, touch.nPKIType, touch.nKeySize, touch.strKey)) {
    CompleteWithEngineError(CTAClient5XH::kKeyExchangeFailed, kTextKeyExchange);
  }
}

const CRTClass CTAJob_5xhSSLShake::classRT = {"CTAJob_5xhSSLShake", sizeof(CTAJob_5xhSSLShake),
                                              &RTConstruct<CTAJob_5xhSSLShake>, &CTABinaryJob::classRT};

CTAJob_5xhSSLShake::CTAJob_5xhSSLShake() { ZedivLogPrintf(5, "CTAJob_5xhSSLShake(),0x%p", static_cast<void*>(this)); }

CTAJob_5xhSSLShake::~CTAJob_5xhSSLShake() { ZedivLogPrintf(5, "~CTAJob_5xhSSLShake(),0x%p", static_cast<void*>(this)); }

// Sends "skey=" and the client key text, enciphered for the peer. It needs the public key the
// touch installed, so it has to run after it.
bool CTAJob_5xhSSLShake::BuildPayload(CTAClient5XH* pClient, CTAPeerBase* pPeer,
                                      platform::Secret<std::vector<BYTE>>& out) {
  constexpr int kRoom = 1024;
  platform::Secret<std::string> keyText;
  const bool bKey = pClient->MakeClientKeyText(pPeer, keyText);
  // The 5 is the length of "skey=", so a key text of 200 characters gives 205. The cap of 1,023
  // leaves room for the terminator within kRoom. Without a key the length stays 0, which also
  // makes nPadded 0 and ends in the failure below.
  const int nText = bKey ? std::min<int>(static_cast<int>(keyText.size()) + 5, kRoom - 1) : 0;
  const int nPadded = nText > 0 ? CTAClient5XH::PaddedLength(pPeer, nText) : 0;
  if (nPadded <= 0) {
    CompleteWithEngineError(kNotBuilt, kTextNoCipher);
    return false;
  }
  // At least kRoom bytes, because snprintf below is bounded by kRoom and not by the padded length;
  // more when the padding needs it.
  out = platform::Secret<std::vector<BYTE>>(static_cast<size_t>(std::max(nPadded, kRoom)));
  std::snprintf(reinterpret_cast<char*>(out.data()), kRoom, "skey=%s", keyText.c_str());
  out.data()[nText] = 0;
  if (!CTAClient5XH::Encipher(pPeer, out.data(), nPadded)) {
    CompleteWithEngineError(kNotBuilt, kTextNoCipher);
    return false;
  }
  // Only the enciphered part may go out. If the padded length were 256, the working buffer would
  // still hold 1,024 bytes, so the first 256 are copied into a buffer of exact size that replaces
  // it.
  platform::Secret<std::vector<BYTE>> payload(out.data(), static_cast<size_t>(nPadded));
  out = std::move(payload);
  return true;
}

void CTAJob_5xhSSLShake::OnContent(CTAClient5XH* pClient, CTAPeerBase* pPeer, std::span<const uint8_t> content) {
  const Http5xhShake shake = Http5xhCodec::ReadShake(content, pClient->GetSeparator());
  if (!shake.Ok()) {
    CompleteWithResult(static_cast<DWORD>(shake.nErrType), static_cast<DWORD>(shake.nErrCode), "%s",
                       shake.strText.c_str());
    return;
  }
  // The key must be in place before the client is marked as exchanged. On either failure the
  // method returns early and leaves that mark unset by this job.
  if (!pClient->SetSessionKey(pPeer, shake.key)) {
    CompleteWithEngineError(CTAClient5XH::kKeyExchangeFailed, kTextKeyExchange);
    return;
  }
  pClient->SetKeyExchanged(true);
}

const CRTClass CTAJob_5xHttp::classRT = {"CTAJob_5xHttp", sizeof(CTAJob_5xHttp), &RTConstruct<CTAJob_5xHttp>,
                                         &CTABinaryJob::classRT};

CTAJob_5xHttp::CTAJob_5xHttp() { ZedivLogPrintf(5, "CTAJob_5xHttp(),0x%p", static_cast<void*>(this)); }

CTAJob_5xHttp::~CTAJob_5xHttp() { ZedivLogPrintf(5, "~CTAJob_5xHttp(),0x%p", static_cast<void*>(this)); }

// Both numbers are read as int and kept in 16 bits. Other names, and null, go on to the base with
// the argument list still unread.
int CTAJob_5xHttp::_set(LPCSTR lpszName, va_list args) {
  if (lpszName != nullptr && (opt::Is(lpszName, "FuncID") || opt::Is(lpszName, "FuncType"))) {
    const auto wValue = static_cast<WORD>(va_arg(args, int));
    (opt::Is(lpszName, "FuncID") ? m_wFuncID : m_wFuncType) = wValue;
    return 0;
  }
  return CTABinaryJob::_set(lpszName, args);
}

int CTAJob_5xHttp::_get(LPCSTR lpszName, va_list args) {
  // Null is passed on before the log line, which would otherwise print it as a text.
  if (lpszName == nullptr) return CTABinaryJob::_get(lpszName, args);
  ZedivLogPrintf(5, "CTAJob_5xHttp::_get, %s", lpszName);
  if (opt::Is(lpszName, "SessionID")) {
    auto* p = va_arg(args, UINT64*);
    // Stays 0 until a function answer has been read successfully.
    if (p != nullptr) *p = m_u64SessionID;
    return 0;
  }
  if (opt::Is(lpszName, "FuncID") || opt::Is(lpszName, "FuncType")) {
    int* pn = va_arg(args, int*);
    // The stored value is 16 bits wide but is written as a full int, so the caller must supply an
    // int.
    if (pn != nullptr) *pn = opt::Is(lpszName, "FuncID") ? m_wFuncID : m_wFuncType;
    return 0;
  }
  return CTABinaryJob::_get(lpszName, args);
}

// Type 2, function 301 and branch 8 without address texts give
// "FUNCTYPE=2&FUNCID=301&BRANCHID=8&", 33 characters. The address texts are added without a name
// of their own, so they must already carry it. The closing "&" joins the caller's body, which
// follows directly.
std::string CTAJob_5xHttp::ParameterText(int nFuncType, int nFuncID, int nBranchID, const std::string& strIP,
                                         const std::string& strMAC) {
  std::string text = "FUNCTYPE=" + std::to_string(nFuncType) + "&FUNCID=" + std::to_string(nFuncID) +
      "&BRANCHID=" + std::to_string(nBranchID);
  if (!strIP.empty()) text += "&" + strIP;
  if (!strMAC.empty()) text += "&" + strMAC;
  text += "&";
  if (text.size() > static_cast<size_t>(kMaxParameterText)) text.resize(kMaxParameterText);
  return text;
}

bool CTAJob_5xHttp::BuildPayload(CTAClient5XH* pClient, CTAPeerBase* pPeer, platform::Secret<std::vector<BYTE>>& out) {
  const std::string text =
      ParameterText(m_wFuncType, m_wFuncID, pClient->GetBranchID(), pClient->GetHttpReqIP(), pClient->GetHttpReqMAC());
  if (GetBody() == nullptr || GetBodyLength() <= 0) {
    CompleteWithEngineError(kNotBuilt, kTextZeroLength);
    return false;
  }
  // A parameter text of 33 characters and a body of 100 bytes make 133 clear bytes. The copies
  // below rely on a positive padded length being no smaller than this sum.
  const int nClear = static_cast<int>(text.size()) + GetBodyLength();
  const int nPadded = CTAClient5XH::PaddedLength(pPeer, nClear);
  if (nPadded <= 0) {
    CompleteWithEngineError(kNotBuilt, kTextNoLength);
    return false;
  }
  out = platform::Secret<std::vector<BYTE>>(static_cast<size_t>(nPadded));
  std::memcpy(out.data(), text.data(), text.size());
  std::memcpy(out.data() + text.size(), GetBody(), static_cast<size_t>(GetBodyLength()));
  // Enciphers the whole padded length in the buffer itself, so the clear text is overwritten and
  // out can be sent as it stands.
  if (!CTAClient5XH::Encipher(pPeer, out.data(), nPadded)) {
    CompleteWithEngineError(kNotBuilt, kTextNoCipher);
    return false;
  }
  return true;
}

void CTAJob_5xHttp::OnContent(CTAClient5XH* pClient, CTAPeerBase* pPeer, std::span<const uint8_t> content) {
  // The codec receives deciphering as a callback bound to this peer, so it can parse the answer
  // without knowing about peers or keys. The peer is captured as a pointer and used only during
  // this call.
  const Http5xhFunction answer =
      Http5xhCodec::ReadFunction(content, pClient->GetSeparator(), [pPeer](BYTE* pData, int nLength) {
        return CTAClient5XH::Decipher(pPeer, pData, nLength);
      });
  if (!answer.Ok()) {
    CompleteWithResult(static_cast<DWORD>(answer.nErrType), static_cast<DWORD>(answer.nErrCode), "%s",
                       answer.strText.c_str());
    return;
  }
  // Kept twice: in the job, for the caller to read as "SessionID", and in the client, for the
  // requests that follow.
  m_u64SessionID = answer.u64SessionId;
  pClient->SetSessionID(answer.u64SessionId);
  // The answer's bytes take the place of the request body the caller had set, and are then read
  // back as "Body". They are copied, since answer ends with this method.
  SetBody(answer.body.data(), static_cast<int>(answer.body.size()));
}

}  // namespace qor::zediv
