/*
 * Lets one engine client also act as a TC client over the same connection, by pairing a TC client
 * with a TC peer that forwards to the engine peer. Options are offered to the TC client first and
 * fall back to the base class. Static helpers write and read the probe and load bodies in two
 * layouts, chosen by the engine's ByEPID setting, and report the protocol switch, which the
 * members then store. SetCliModel must run before the TC parts exist, and AttachEnginePeer later
 * binds them to a connection and applies the stored switch.
 */
#include "zediv5x/CTAClient5X.h"

#include "clib/ClibNumberText.h"
#include "foundation/Bytes.h"
#include "net/CSiteFinder.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"
#include "zediv5x/CTcJobEx.h"
#include "zediv5x/CTcPeerEx.h"
#include "zediv5x/TcEngineModel.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

namespace qor::zediv {

namespace {

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutLe32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

void PutLe16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

// 查找最快完成
constexpr char kTextProbed[] = "\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xcd\xea\xb3\xc9";
// 网络通讯繁忙,服务被拒绝。
constexpr char kTextRefused[] =
    "\xcd\xf8\xc2\xe7\xcd\xa8\xd1\xb6\xb7\xb1\xc3\xa6,\xb7\xfe\xce\xf1\xb1\xbb\xbe\xdc\xbe\xf8\xa1\xa3";
// 服务器连接正常。
constexpr char kTextConnected[] = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xac\xbd\xd3\xd5\xfd\xb3\xa3\xa1\xa3";
// 数据包错误。
constexpr char kTextMalformed[] = "\xca\xfd\xbe\xdd\xb0\xfc\xb4\xed\xce\xf3\xa1\xa3";
constexpr int kMalformedCode = 10014;

// Byte 89 of a long enough answer carries the switch in the ByEPID form.
bool SwitchByte89(const BYTE* pBody, int nLength) {
  // The length must reach 93, not just 90, so an answer of 90 to 92 bytes counts as switch off
  // even though byte 89 is there. Callers have already ruled out a null body.
  return nLength >= CTAClient5X::kSwitchMinLength && (pBody[89] & 1) != 0;
}

// Takes the next argument and turns null into an empty text. After a function has read from a
// va_list, the caller may not rely on its position, so call this last or on a copy.
LPCSTR TextArg(va_list args) {
  LPCSTR lpszText = va_arg(args, LPCSTR);
  return lpszText != nullptr ? lpszText : "";
}

// Formats a text into the caller's buffer (buffer, size), as "%s" does.
void FormatOut(va_list args, LPCSTR lpszText) {
  // Buffer first, then size, in the order the caller passed them. A longer text is cut and still
  // ends in a zero byte; a null buffer or a size below 1 writes nothing.
  LPSTR lpBuffer = va_arg(args, LPSTR);
  const int nSize = va_arg(args, int);
  if (lpBuffer != nullptr && nSize > 0) std::snprintf(lpBuffer, static_cast<size_t>(nSize), "%s", lpszText);
}

}  // namespace

const CRTClass CTAIdentity5X::classRT = {"CTAIdentity5X", sizeof(CTAIdentity5X), &RTConstruct<CTAIdentity5X>,
                                         &CTAIdentity::classRT};

CTAIdentity5X::CTAIdentity5X() { ZedivLogPrintf(5, "CTAIdentity5X(),0x%p", static_cast<void*>(this)); }

CTAIdentity5X::~CTAIdentity5X() { ZedivLogPrintf(5, "~CTAIdentity5X(),0x%p", static_cast<void*>(this)); }

const CRTClass CTAClient5X::classRT = {"CTAClient5X", sizeof(CTAClient5X), &RTConstruct<CTAClient5X>,
                                       &CTAClient::classRT};

CTAClient5X::CTAClient5X() {
  ZedivLogPrintf(5, "CTAClient5X(),0x%p", static_cast<void*>(this));
  // Names the class for the client's identity; the TC pointers stay null until SetCliModel.
  m_pIdentityClass = RTCLASS(CTAIdentity5X);
  m_nFamily = CTAFamily::kBinary;
  m_nFamilyVersion = 4;
  m_bHeaderTag = 14;
}

CTAClient5X::~CTAClient5X() {
  ZedivLogPrintf(5, "~CTAClient5X(),0x%p", static_cast<void*>(this));
  // The TC client goes first, through the model that created it, because it may still be attached
  // to the TC peer. The peer is counted, so its target is cleared before the reference is dropped:
  // another holder then no longer reaches the engine peer. The model is borrowed and left alone.
  if (m_pTcClient != nullptr && m_pTcModel != nullptr) m_pTcModel->DestroyClient(m_pTcClient);
  m_pTcClient = nullptr;
  if (m_pTcPeer != nullptr) {
    m_pTcPeer->SetTarget(nullptr);
    m_pTcPeer->DelRefCaller();
    m_pTcPeer = nullptr;
  }
}

void CTAClient5X::SetCliModel(CDUZodava* pEngine, DWORD dwNumber) {
  CTAClient::SetCliModel(pEngine, dwNumber);
  m_pTcModel = TcEngineModel::ModelOf(pEngine);
  if (m_pTcModel == nullptr) return;
  // The peer is made before the client, so a non-null m_pTcClient implies a non-null m_pTcPeer.
  // The option code relies on this and tests only the client.
  m_pTcPeer = new CTcPeerEx(m_pTcModel, this);
  m_pTcClient = m_pTcModel->CreateClient(0);
}

bool CTAClient5X::ByEPID() const { return GetEngine() != nullptr && GetEngine()->GetConfig().byEPID; }

WORD CTAClient5X::EntryPointID() const { return GetIdentity() != nullptr ? GetIdentity()->GetEntryPointID() : 0; }

BOOL CTAClient5X::AfterUpdateServerInfo() {
  // Without a callback the update stands. The callback may get a null engine, and the user pointer
  // is passed back as it was given.
  if (m_pAfterUpdate == nullptr) return TRUE;
  IEngine* pEngine = GetEngine() != nullptr ? GetEngine()->GetFacade() : nullptr;
  return m_pAfterUpdate(pEngine, this, m_pAfterUpdateUser);
}

// ---- Options --------------------------------------------------------------------------------

WORD CTAClient5X::GetKhjyFuncId() const { return m_pTcClient != nullptr ? m_pTcClient->GetKhjyFuncId() : 0; }

int CTAClient5X::_set(LPCSTR lpszName, va_list args) {
  if (m_pTcClient == nullptr || lpszName == nullptr) return CTAClient::_set(lpszName, args);
  // A name SetTcOption does not know must leave args unread, because the base then reads them from
  // the start. A handled option returns 0, even where the base was called as well and its result
  // dropped.
  return SetTcOption(lpszName, args) ? 0 : CTAClient::_set(lpszName, args);
}

bool CTAClient5X::SetTcOption(LPCSTR lpszName, va_list args) {
  CTcClient* pTc = m_pTcClient;
  if (opt::Is(lpszName, "BranchID") || opt::Is(lpszName, "EntryPointID")) {
    // Values narrower than int arrive as int in a variable argument list, so they are read as int
    // and then narrowed.
    pTc->SetBranchId(static_cast<WORD>(va_arg(args, int)));
  } else if (opt::Is(lpszName, "QSID")) {
    // The number is taken into a local first: the order in which call arguments are evaluated is
    // not fixed, and the text could otherwise be read before it. ClientType and ClientLong do the
    // same.
    const auto dwQsid = va_arg(args, DWORD);
    pTc->SetQsid(dwQsid, TextArg(args));
  } else if (opt::Is(lpszName, "PID")) {
    pTc->SetPid(TextArg(args));
  } else if (opt::Is(lpszName, "IDGRP")) {
    pTc->SetGroupId(va_arg(args, DWORD));
  } else if (opt::Is(lpszName, "InitQueryOn")) {
    const int nOn = va_arg(args, int);
    // The flag sits on the model, not on this client, so it applies to whatever else uses that
    // model. Without a model the option still counts as handled.
    if (pTc->GetCliModel() != nullptr) pTc->GetCliModel()->m_bStepOption100 = nOn != 0 ? 1 : 0;
  } else if (opt::Is(lpszName, "ClientType")) {
    const auto wType = static_cast<WORD>(va_arg(args, int));
    pTc->SetIdentity(wType, TextArg(args));
  } else if (opt::Is(lpszName, "ClientLong")) {
    const int nKind = va_arg(args, int);
    pTc->SetClientText(nKind, TextArg(args));
  } else if (opt::Is(lpszName, "CliType")) {
    pTc->SetCliKind(static_cast<BYTE>(va_arg(args, int)));
  } else if (opt::Is(lpszName, "FuncID_KHJY")) {
    // Only the low byte is kept: 0x1234 is stored as 0x34, and 0x100 becomes 0.
    pTc->SetKhjyFuncId(static_cast<WORD>(va_arg(args, DWORD) & 0xFF));
  } else if (opt::Is(lpszName, "MobileMachineInfo")) {
    LPCSTR lpszTemplate = TextArg(args);
    ZedivLogPrintf(5, "CTAClient5X::_set %s,%s", lpszName, lpszTemplate);
    pTc->BuildMobileMachineInfo(lpszTemplate, nullptr);
  } else if (opt::Is(lpszName, "AfterUpdateServerInfo")) {
    ZedivLogPrintf(5, "CTAClient5X::_set %s", lpszName);
    // Both pointers are kept as given, so they must stay valid until they are replaced or the
    // client is gone.
    m_pAfterUpdate = va_arg(args, AfterUpdateFn);
    m_pAfterUpdateUser = va_arg(args, void*);
  } else if (opt::Is(lpszName, "Options")) {
    pTc->SetClientText(0, std::to_string(va_arg(args, DWORD)).c_str());
  } else if (opt::Is(lpszName, "TradeVer")) {
    m_pTcPeer->SetUsage(va_arg(args, DWORD));
  } else if (opt::Is(lpszName, "MachineInfoItem")) {
    // The text is read from a copy because the base reads the same argument from args afterwards.
    // The pointer stays usable after va_end, as it points to the caller's text.
    va_list copy;
    va_copy(copy, args);
    LPCSTR lpszJson = TextArg(copy);
    va_end(copy);
    ZedivLogPrintf(5, "CTAClient5X::_set %s,%s", lpszName, lpszJson);
    pTc->SetMachineSource(lpszJson);
    CTAClient::_set(lpszName, args);
  } else if (opt::Is(lpszName, "IdentityInfo")) {
    // The base goes first so that the identity already holds the new type and version when they
    // are copied to the TC client.
    CTAClient::_set(lpszName, args);
    if (GetIdentity() != nullptr) {
      char szVersion[64] = {};
      clibFormatPackedVersion(GetIdentity()->GetClientVer(), szVersion, sizeof(szVersion));
      pTc->SetIdentity(GetIdentity()->GetClientType(), szVersion);
    }
  } else if (opt::Is(lpszName, "QorPName") || opt::Is(lpszName, "QorUName") || opt::Is(lpszName, "QorUToken")) {
    va_list copy;
    va_copy(copy, args);
    const std::string text = TextArg(copy);
    va_end(copy);
    CTAClient::_set(lpszName, args);
    // Each name has its own text slot: QorPName 2, QorUName 3, QorUToken 4. Slot 0 is filled by
    // "Options".
    pTc->SetClientText(opt::Is(lpszName, "QorPName") ? 2 : opt::Is(lpszName, "QorUName") ? 3 : 4, text.c_str());
  } else {
    return false;
  }
  return true;
}

int CTAClient5X::_get(LPCSTR lpszName, va_list args) {
  if (m_pTcClient == nullptr || lpszName == nullptr) return CTAClient::_get(lpszName, args);
  return GetTcOption(lpszName, args) ? 0 : CTAClient::_get(lpszName, args);
}

// Numbers go out through a DWORD pointer from the caller, texts through a buffer and its size. As
// in SetTcOption, an unknown name returns false before any argument is read.
bool CTAClient5X::GetTcOption(LPCSTR lpszName, va_list args) {
  CTcClient* pTc = m_pTcClient;
  if (opt::Is(lpszName, "ClientType")) {
    *va_arg(args, DWORD*) = pTc->GetClientType();
  } else if (opt::Is(lpszName, "ClientVer")) {
    *va_arg(args, DWORD*) = pTc->GetClientVersion();
  } else if (opt::Is(lpszName, "SessionID")) {
    *va_arg(args, DWORD*) = m_pTcPeer->GetSessionNumber();
  } else if (opt::Is(lpszName, "ProtocolFlags")) {
    *va_arg(args, DWORD*) = pTc->GetLastClient()->GetProtocolFlags();
  } else if (opt::Is(lpszName, "MobileMachineInfoFmt")) {
    FormatOut(args, CTcClient::GetMobileMachineInfoFmt());
  } else if (opt::Is(lpszName, "MobileMachineInfo")) {
    FormatOut(args, pTc->GetMobileMachineInfo());
  } else {
    return false;
  }
  return true;
}

// ---- Probe and load ---------------------------------------------------------------------------

bool CTAClient5X::BuildProbeBody(bool bByEPID, WORD wEntryPoint, BYTE* pBuffer, int nRoom, int* pnCommand,
                                 int* pnLength) {
  // Room for 48 bytes is required in both layouts, though the ByEPID one fills only 2. On failure
  // the command and length are left unset.
  if (pBuffer == nullptr || nRoom < kLoadBodyLength) return false;
  if (bByEPID) {
    PutLe16(pBuffer, wEntryPoint);
    *pnCommand = kProbeCommandByEPID;
    *pnLength = 2;
    return true;
  }
  std::memset(pBuffer, 0, kLoadBodyLength);
  // Offset 40 is where WriteLoadBody puts the connect mode; the probe puts a fixed 1 there.
  PutLe32(pBuffer + 40, 1);
  *pnCommand = kProbeCommand;
  *pnLength = kLoadBodyLength;
  return true;
}

bool CTAClient5X::ReadProbeAnswer(bool bByEPID, const BYTE* pBody, int nLength, SITE_FIND_INFO& info, bool* pbSwitch) {
  // Status and error are set before the length check, so an answer that is too short also leaves
  // this text and error 0; only the return value tells it apart.
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", kTextProbed);
  info.nError = 0;
  if (pBody == nullptr || nLength < 12) return false;
  const platform::ByteReader body(std::span<const uint8_t>(pBody, static_cast<size_t>(nLength)));
  info.nCur = static_cast<int>(body.at<uint32_t>(0));
  info.nMax = static_cast<int>(body.at<uint32_t>(4));
  if (bByEPID) {
    // All ones here marks an exception rather than a delay, and nBeDelay then reads -1. A value of
    // 30 gives a delay of 30 and no exception.
    const DWORD dwDelay = body.at<uint32_t>(8);
    info.bFExcp = dwDelay == 0xFFFFFFFFu ? 1 : 0;
    info.bBExcp = 0;
    info.nBeDelay = static_cast<int>(dwDelay);
    if (SwitchByte89(pBody, nLength)) *pbSwitch = true;
    return true;
  }
  info.bFExcp = 0;
  // Byte 8 holds flags in this layout: a value of 3 sets bBExcp through bit 0 and the switch
  // through bit 1. The switch is only ever set to true here, so the caller must start it at false.
  info.bBExcp = pBody[8] & 1;
  info.nBeDelay = 0;
  if ((pBody[8] & 2) != 0) *pbSwitch = true;
  return true;
}

void CTAClient5X::WriteLoadBody(bool bByEPID, WORD wEntryPoint, DWORD dwConnectMode, BYTE* pBody) {
  // Unlike the probe, the load request has 48 bytes in both layouts, and the caller must provide
  // them all. Entry point 3010 starts the body with C2 0B; without ByEPID those two bytes stay
  // zero.
  std::memset(pBody, 0, kLoadBodyLength);
  PutLe16(pBody, bByEPID ? wEntryPoint : 0);
  PutLe32(pBody + 40, dwConnectMode);
}

void CTAClient5X::ReadLoadAnswer(bool bByEPID, const BYTE* pBody, int nLength, CTAHostTry& attempt, bool* pbSwitch) {
  auto fail = [&attempt](int nCode, LPCSTR lpszText) {
    attempt.nErrType = 7;
    attempt.nErrCode = nCode;
    attempt.strText = lpszText;
    attempt.bSuccess = false;
    attempt.bExcluded = true;
  };
  // A short answer cannot say the host is willing: the host is left out.
  if (pBody == nullptr || nLength < 12) return fail(kMalformedCode, kTextMalformed);
  const platform::ByteReader body(std::span<const uint8_t>(pBody, static_cast<size_t>(nLength)));
  const DWORD dwFlags = body.at<uint32_t>(8);
  // ByEPID refuses with all ones at offset 8, the other layout with bit 0 of byte 8.
  const bool bRefused = bByEPID ? dwFlags == 0xFFFFFFFFu : (pBody[8] & 1) != 0;
  if (bRefused) {
    fail(kRefusedCode, kTextRefused);
  } else {
    attempt.bSuccess = true;
    attempt.strText = kTextConnected;
    attempt.bExcluded = false;
  }
  // Reached for a refusal too, so its load figures, delay and switch are still taken over. An
  // answer under 12 bytes has returned above and leaves these fields as they were.
  attempt.nLoadNow = body.at<uint32_t>(0);
  attempt.nLoadMax = body.at<uint32_t>(4);
  // A ByEPID answer brings its own delay, which is -1 on a refusal; the other layout has none and
  // gets a fixed 100.
  attempt.nExtraDelay = bByEPID ? static_cast<int>(dwFlags) : 100;
  if (bByEPID ? SwitchByte89(pBody, nLength) : (pBody[8] & 2) != 0) *pbSwitch = true;
}

bool CTAClient5X::SiteProbeRequestBuilder(const CLIB_IP& /*localIP*/, UINT64 /*u64Mac*/, BYTE* pBuffer, int nRoom,
                                          int* pnCommand, int* pnLength) {
  return BuildProbeBody(ByEPID(), EntryPointID(), pBuffer, nRoom, pnCommand, pnLength);
}

bool CTAClient5X::SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) {
  bool bSwitch = false;
  const bool bOk = ReadProbeAnswer(ByEPID(), pBody, nLength, info, &bSwitch);
  // The static reader only reports the switch. It is stored even if the answer was otherwise
  // judged bad, and nothing here turns it off again.
  if (bSwitch) SwitchOn();
  return bOk;
}

SKEP_TRANSACTION* CTAClient5X::LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwKind) {
  if (pPeer == nullptr) return nullptr;
  const bool bByEPID = ByEPID();
  SKEP_TRANSACTION* pTrans =
      pPeer->NewRequest(bByEPID ? kProbeCommandByEPID : kProbeCommand, 0, kLoadBodyLength, dwKind);
  if (pTrans == nullptr) return nullptr;
  BYTE* pBody = nullptr;
  int nBody = 0;
  // WriteLoadBody clears 48 bytes without asking for the size, so a smaller body must be turned
  // away here. The transaction is then released, since the caller gets null and could not do it.
  if (!pPeer->GetRequestParts(pTrans, nullptr, &pBody, &nBody) || nBody < kLoadBodyLength) {
    pPeer->GetModel()->ReleaseTransaction(pTrans);
    return nullptr;
  }
  WriteLoadBody(bByEPID, EntryPointID(), static_cast<DWORD>(pPeer->GetConnectMode()), pBody);
  return pTrans;
}

void CTAClient5X::LoaderAnswerParser(CTAPeerBase* pPeer, const SKEP_MSG* pAnswer, CTAHostTry& attempt) {
  const BYTE* pBody = nullptr;
  int nBody = 0;
  // An answer that cannot be split is passed on as an empty body, so ReadLoadAnswer still gives a
  // verdict: malformed, and the host is left out.
  if (pPeer == nullptr || pAnswer == nullptr || !pPeer->GetAnswerParts(pAnswer, nullptr, nullptr, &pBody, &nBody)) {
    pBody = nullptr;
    nBody = 0;
  }
  bool bSwitch = false;
  ReadLoadAnswer(ByEPID(), pBody, nBody, attempt, &bSwitch);
  if (bSwitch) SwitchOn();
}

// ---- Heartbeat and attach ---------------------------------------------------------------------

SKEP_TRANSACTION* CTAClient5X::HeartBeatRequestBuilder(CTAPeerBase* /*pPeer*/, DWORD /*dwKind*/) {
  if (m_pTcClient == nullptr || m_pTcModel == nullptr) return nullptr;
  // The job is a vehicle for building the request: RunStep makes it and the job keeps it. TakeKept
  // must come before Discard, so that the request leaves the job first; DelRef then gives up the
  // reference from creation. The caller receives the transaction.
  auto* pJob = new CTcJobEx(m_pTcModel, m_pTcClient, CTcJob::kHeartBeat, nullptr, CTcJob::kDeferRun);
  pJob->RunStep();
  SKEP_TRANSACTION* pTrans = pJob->TakeKept();
  pJob->Discard();
  pJob->DelRef(__FILE__, __LINE__);
  return pTrans;
}

void CTAClient5X::AttachEnginePeer(CTAPeerBase* pPeer) {
  if (m_pTcClient == nullptr) return;
  if (pPeer != nullptr) {
    // The TC peer gets its target and its client before the TC client is attached to it, so the
    // attach already finds a peer that leads to the connection.
    m_pTcPeer->SetTarget(pPeer);
    m_pTcPeer->SetClient(m_pTcClient);
    m_pTcClient->AttachPeer(m_pTcPeer, nullptr);
  } else {
    m_pTcClient->AttachPeer(nullptr, nullptr);
    m_pTcPeer->SetClient(nullptr);
  }
  // Set after both attaching and detaching.
  m_pTcClient->SetStatus(CTcClient::kRelogging);
  // Read only here, so a switch found while a connection is already attached takes effect at the
  // next call.
  if (IsProtocolSwitchOn()) m_pTcClient->SetProtocolFlagsUnmasked(1);
}

}  // namespace qor::zediv
