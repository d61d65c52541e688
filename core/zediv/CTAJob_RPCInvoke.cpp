/*
 * Carries one remote call for a user looked up by id. Options fill in the user id, call type, name
 * and body; Execute packs them into m_request through MakeRPCInvokeSequence, which also takes hold
 * of the user, and then runs the base. BuildRequest adds an option block with the call's domain,
 * name and user fields and sends both. From then on the call counts as in flight on its client
 * until an error, the complete answer or EndCall, and EndCall also removes the transaction id and
 * lets go of the user.
 */
#include "zediv/CTAJob_RPCInvoke.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAClientRPC.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CTARequest.h"
#include "zediv/CTARpcUserInfo.h"
#include "zediv/CTARpcUserTable.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"

#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

constexpr char kTextNoUser[] = "RPC check Vritual user";
constexpr char kTextSequence[] = "MakeRPCInvokeSequence Failed";
constexpr size_t kOptionArea = 256;
constexpr size_t kMaxOptionBlock = 254;

// Little-endian integers, NUL-terminated texts and blocks (a 16-bit length, then the bytes).
class Writer {
 public:
  explicit Writer(size_t nLimit) : m_nLimit(nLimit) {}
  void U8(DWORD v) { Int(v, 1); }
  void U16(DWORD v) { Int(v, 2); }
  void U32(DWORD v) { Int(v, 4); }
  // The added 1 takes in the terminator that c_str() guarantees, so "AB" writes 3 bytes and an
  // empty text 1.
  void Text(const std::string& text) { Raw(reinterpret_cast<const BYTE*>(text.c_str()), text.size() + 1); }
  void Block(const std::vector<BYTE>& bytes) {
    // The length field has 16 bits, so 65536 bytes would be announced as 0; such a block marks the
    // writer as not fitting.
    if (bytes.size() > 0xFFFF) m_bFits = false;
    U16(static_cast<DWORD>(bytes.size()));
    Raw(bytes.data(), bytes.size());
  }
  bool Fits() const { return m_bFits; }
  std::vector<BYTE>& Bytes() { return m_bytes; }

 private:
  void Int(DWORD v, size_t n) {
    BYTE b[4] = {};
    // Lowest byte first: U16(0x1234) writes 34 12.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
    Raw(b, n);
  }
  void Raw(const BYTE* p, size_t n) {
    // A write that would pass the limit is dropped whole, and m_bFits stays false from then on. A
    // later, smaller write can still go in, so the bytes mean something only while Fits() is true.
    if (m_bytes.size() + n > m_nLimit) {
      m_bFits = false;
      return;
    }
    m_bytes.insert(m_bytes.end(), p, p + n);
  }

  size_t m_nLimit;
  std::vector<BYTE> m_bytes;
  bool m_bFits = true;
};

}  // namespace

const CRTClass CTAJob_RPCInvoke::classRT = {"CTAJob_RPCInvoke", sizeof(CTAJob_RPCInvoke),
                                            &RTConstruct<CTAJob_RPCInvoke>, &CTABinaryJob::classRT};

CTAJob_RPCInvoke::CTAJob_RPCInvoke() { ZedivLogPrintf(5, "CTAJob_RPCInvoke(),0x%p", static_cast<void*>(this)); }

CTAJob_RPCInvoke::~CTAJob_RPCInvoke() {
  ZedivLogPrintf(5, "~CTAJob_RPCInvoke(),0x%p", static_cast<void*>(this));
  // Covers a call that goes away without EndCall; after EndCall there is no user left and this
  // does nothing.
  DropUser("~CTAJob_RPCInvoke");
}

// Server 0x12 and user 0x34 give "001200000034". The 4 is a minimum width, so a server id above
// 0xFFFF lengthens the text, up to 16 characters for 8 digits, and the limit of 15 then applies.
std::string CTAJob_RPCInvoke::AccessPointId(DWORD dwServerID, DWORD dwVUserID) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04X%08X", static_cast<unsigned>(dwServerID), static_cast<unsigned>(dwVUserID));
  return opt::Cut(text, 15);
}

// 0 stands for an unknown type: the setters then keep the earlier one, and Execute does not start
// a call while the type is 0.
DWORD CTAJob_RPCInvoke::CallTypeOf(LPCSTR lpszText) {
  if (opt::Is(lpszText, "CT_TQL")) return kCallTQL;
  if (opt::Is(lpszText, "CT_TJS")) return kCallTJS;
  if (opt::Is(lpszText, "CT_IX")) return kCallIX;
  return 0;
}

CTAClientRPC* CTAJob_RPCInvoke::RpcClient() const { return dynamic_cast<CTAClientRPC*>(GetTaClient()); }

int CTAJob_RPCInvoke::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "Body")) {
    // The five arguments are read in the order they were passed, before any test, as each va_arg
    // depends on the one before. With an unknown call type nothing is stored and the earlier call
    // stays as it was.
    const DWORD dwUser = va_arg(args, DWORD);
    const DWORD dwType = CallTypeOf(va_arg(args, LPCSTR));
    LPCSTR lpszCall = va_arg(args, LPCSTR);
    const void* pBody = va_arg(args, const void*);
    const DWORD dwLength = va_arg(args, DWORD);
    if (dwType == 0) return 0;
    m_dwVUserID = dwUser;
    m_dwCallType = dwType;
    SetName(opt::Cut(lpszCall, kMaxName).c_str());
    SetBody(pBody, static_cast<int>(dwLength));
    return 0;
  }
  if (opt::Is(lpszName, "VUserID")) {
    m_dwVUserID = va_arg(args, DWORD);
    return 0;
  }
  if (opt::Is(lpszName, "CallType")) {
    if (const DWORD dwType = CallTypeOf(va_arg(args, LPCSTR)); dwType != 0) m_dwCallType = dwType;
    return 0;
  }
  if (opt::Is(lpszName, "InvokeName")) {
    SetName(opt::Cut(va_arg(args, LPCSTR), kMaxName).c_str());
    return 0;
  }
  if (opt::Is(lpszName, "JNIBody")) {
    const void* pBody = va_arg(args, const void*);
    SetBody(pBody, static_cast<int>(va_arg(args, DWORD)));
    return 0;
  }
  return CTAJob_InetTQL::_set(lpszName, args);
}

int CTAJob_RPCInvoke::_get(LPCSTR lpszName, va_list args) {
  ZedivLogPrintf(5, "CTAJob_RPCInvoke::_get, %s", lpszName != nullptr ? lpszName : "");
  if (opt::Is(lpszName, "VUserID")) {
    auto* pdw = va_arg(args, DWORD*);
    if (pdw != nullptr) *pdw = m_dwVUserID;
    return 0;
  }
  return CTAJob_InetTQL::_get(lpszName, args);
}

void CTAJob_RPCInvoke::Execute() {
  if (m_dwCallType == 0 || GetName().empty()) return;
  ZedivLogPrintf(5, "CTAJob_RPCInvoke::Execute(), %u,%u,%s", static_cast<unsigned>(m_dwVUserID),
                 static_cast<unsigned>(m_dwCallType), GetName().c_str());
  ZedivLogPrintf(5, "CTAJob_RPCInvoke::Execute() body of %d bytes", GetBodyLength());
  // A call that could not be put together has been delivered with its error already; running
  // it on would leave a synchronous caller waiting for a completion that has passed.
  if (!MakeRPCInvokeSequence() && GetCompletionCount() != 0) return;
  ZedivLogPrintf(5, "CTAJob_RPCInvoke::Execute()");
  // Also reached when there was no engine or RPC client, with nothing delivered yet. m_pUser is
  // null then, so BuildRequest completes the job with an error instead of sending.
  CTAOriginJob::Execute();
}

// Clearing the pointer makes a second drop do nothing, so EndCall, a new sequence and the
// destructor can each call this without releasing the user twice.
void CTAJob_RPCInvoke::DropUser(LPCSTR lpszWhy) {
  if (m_pUser == nullptr) return;
  m_pUser->DelRef(lpszWhy);
  m_pUser = nullptr;
}

bool CTAJob_RPCInvoke::MakeRPCInvokeSequence() {
  // A job that is run again must not keep the bytes or the user of its earlier run.
  m_request.clear();
  DropUser("MakeRPCInvokeSequence");
  CTAClientRPC* pClient = RpcClient();
  CDUZodava* pEngine = GetEngine();
  if (pEngine == nullptr || pClient == nullptr) return false;
  // Kept until DropUser, not just for this method: BuildRequest reads the zone, entry point and
  // organisation from it.
  m_pUser = pEngine->RpcUsers().FindUser(m_dwVUserID);
  if (m_pUser == nullptr) {
    CompleteWithEngineError(kCheckFailed, kTextNoUser);
    return false;
  }
  std::vector<BYTE> user(kSequenceSize);
  int nUser = 0;
  Writer out(kSequenceSize);
  if (!CTARpcUserInfo::SerializeUserW(*m_pUser, user.data(), static_cast<int>(user.size()), &nUser)) {
    ZedivLogPrintf(1, "Must be True: pRpcUserInfo->SerializeUserW(pRest,cbRest,cbUserSection)");
    CompleteWithEngineError(kCheckFailed, kTextSequence);
    return false;
  }
  // The buffer was made at full size for the serializer; cut to the bytes used, it gives Block the
  // right length.
  user.resize(static_cast<size_t>(nUser));
  out.Block(user);
  // Gathered in a writer of its own because its length must stand before it. m_request ends up as
  // three blocks, user, call and body: sections of 40, 60 and 100 bytes make 42 + 62 + 102 = 206.
  Writer call(kSequenceSize);
  call.U8(pClient->GetFromExtern());
  call.Text(pClient->GetDomain());
  call.Text(AccessPointId(pClient->GetServerID(), m_dwVUserID));
  call.U8(m_dwCallType);
  call.U8(pClient->GetPartition());
  call.U8(pClient->GetMSFlag());
  call.Text(GetName());
  call.U32(m_pUser->GetCodePage());
  call.U32(0);
  call.U32(0);
  call.Text(OptionText());
  out.Block(call.Bytes());
  out.Block(std::vector<BYTE>(GetBody(), GetBody() + GetBodyLength()));
  // Both writers are tested: an overrun in call leaves a block that is well formed in out but
  // lacks fields.
  if (!call.Fits() || !out.Fits()) {
    CompleteWithEngineError(kCheckFailed, kTextSequence);
    return false;
  }
  m_request = std::move(out.Bytes());
  return true;
}

void CTAJob_RPCInvoke::BuildRequest() {
  CTAClientRPC* pClient = RpcClient();
  CTAPeerBase* pPeer = GetTaPeer();
  if (pClient == nullptr || m_pUser == nullptr || pPeer == nullptr) {
    CompleteWithEngineError(kCheckFailed, kTextNoUser);
    return;
  }
  Writer option(kOptionArea);
  Writer fields(kOptionArea);
  fields.Text(pClient->GetDomain());
  fields.Text(GetName());
  fields.U8(m_pUser->GetZoneID());
  fields.U16(m_pUser->GetEntryPoint());
  fields.U32(m_pUser->GetUOrgID());
  option.Block(fields.Bytes());
  // Block puts 2 length bytes before the fields, so 252 bytes of fields make 254 and pass, while
  // 253 are refused.
  if (!fields.Fits() || !option.Fits() || option.Bytes().size() > kMaxOptionBlock) {
    CompleteWithEngineError(kOptionTooLarge, joberr::kTextParamsTooLarge);
    return;
  }
  const int nOption = static_cast<int>(option.Bytes().size());
  const int nBody = static_cast<int>(m_request.size());
  // Equality is refused too: header, option and body together must stay below kMaxBody.
  if (nBody >= kMaxBody - CTAFamily::kInetHeader - nOption) {
    CompleteWithEngineError(kBodyTooLarge, joberr::kTextOptionsTooLarge);
    return;
  }
  const int nWish = pClient->GetIdentity() != nullptr ? pClient->GetIdentity()->GetEncryptLv() : 0;
  const std::optional<CTARequest> request = CTARequest::Open(pPeer, kCommand, nOption, nBody, nWish);
  if (!request) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  SKEP_TRANSACTION* pTrans = request->pTrans;
  // Copied without a length test because the option is never empty: two terminators, 7 bytes of
  // numbers and the length field make at least 11.
  std::memcpy(request->pOption, option.Bytes().data(), option.Bytes().size());
  if (nBody > 0) std::memcpy(request->pBody, m_request.data(), m_request.size());
  // Counted and bound before sending: the answer may come back on another thread at once.
  m_bInFlight = true;
  pClient->InvokeSent();
  // Kept in the job because EndCall needs the id after the transaction has been released.
  m_dwTransId = pTrans->m_dwSeqId;
  if (GetEngine() != nullptr) GetEngine()->RpcUsers().NewTransID(m_dwTransId, m_dwVUserID);
  SendTransaction(pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(pTrans);
}

void CTAJob_RPCInvoke::EndInFlight() {
  // The exchange lets one caller through when the answer and EndCall meet on different threads, so
  // a sent call is taken off the client's count once.
  if (!m_bInFlight.exchange(false)) return;
  if (CTAClientRPC* pClient = RpcClient(); pClient != nullptr) pClient->InvokeEnded();
}

void CTAJob_RPCInvoke::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTAJob_InetTQL::OnAnswer(pPeer, pTrans);
  // A partial answer without error or completion leaves the call in flight, waiting for the rest.
  if (GetErrorType() != 0 || IsAnswerComplete() || GetCompletionCount() != 0) EndInFlight();
}

// May follow an OnAnswer that already ended the count, or a call that was never sent: each part
// checks its own state. Setting the id to 0 keeps a second EndCall from removing it again.
void CTAJob_RPCInvoke::EndCall(LPCSTR lpszWhy) {
  EndInFlight();
  DropUser(lpszWhy);
  if (m_dwTransId != 0 && GetEngine() != nullptr) GetEngine()->RpcUsers().RemoveTransID(m_dwTransId);
  m_dwTransId = 0;
}

}  // namespace qor::zediv
