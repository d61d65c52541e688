/*
 * Keeps one login session: the identity it presents, its connection state, and the rules for
 * closing and reconnecting. Getters for type, version and kind read the end of the link chain and
 * fall back to the model; setters write to this client, except connection flags and option, which
 * reach the whole chain. A close moves the state through MoveStateForClose and SetStatus under the
 * recursive client lock, then tells the model through OnPeerBroken. CanReconnect later judges by
 * that state, the last disconnect time and the count of failed re-logins. The timer drives
 * re-keying and the keep-alive.
 */
#include "tcapi/CTcClient.h"

#include "clib/ClibNumberText.h"
#include "clib/ClibVerify.h"
#include "net/CSkepPeer.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcDict.h"
#include "tcapi/TcTextCopy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Members initialise in declaration order, so the dictionary code page can copy the text code page
// only while the header declares the text page first.
CTcClient::CTcClient(CTcCliModel* pModel, DWORD dwOptions)
    : CSkepClient(pModel), m_pTcModel(pModel), m_tCreated(time(nullptr)), m_dwOptions(dwOptions),
      m_nServerTextCodePage(pModel != nullptr ? pModel->m_nNeutralCodePage : 936),
      m_nServerDictCodePage(m_nServerTextCodePage),
      m_profile("ClientConfig", pModel != nullptr ? static_cast<int>(pModel->m_nTerminalCodePage) : 936, FALSE, 0) {
  if (pModel == nullptr) clibAssertFailed(__FILE__, __LINE__, "m_pCliModel != NULL");
  tctext::CopyCut(m_szPid, kDefaultPid);
  // Starting from the current time puts the first re-key a full period away instead of on the
  // first tick.
  m_tLastRekey = pModel != nullptr ? pModel->NowSeconds() : 0;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  ResetSecretsLocked();
  for (DictSlot& slot : m_aCommonDicts) ReplaceDict(slot, nullptr, 0);
  for (DictSlot& slot : m_aFuncDicts) ReplaceDict(slot, nullptr, 0);
}

CTcClient::~CTcClient() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (DictSlot& slot : m_aCommonDicts) {
      if (slot.pDict != nullptr) slot.pDict->Release();
      slot.pDict = nullptr;
    }
    for (DictSlot& slot : m_aFuncDicts) {
      if (slot.pDict != nullptr) slot.pDict->Release();
      slot.pDict = nullptr;
    }
  }
  // The peer has to be detached before the last reference to the client goes.
  if (GetTcPeer() != nullptr) clibAssertFailed(__FILE__, __LINE__, "GetTcPeer() == NULL");
  SetLinkClient(nullptr);
}

// GetPeer hands out a counted reference that is given back at once, so the result is borrowed and
// lives only as long as something else holds the peer.
CSkepPeer* CTcClient::GetTcPeer() {
  CSkepPeer* pPeer = GetPeer(nullptr);
  if (pPeer != nullptr) pPeer->DelRefCaller();
  return pPeer;
}

void CTcClient::SetLinkClient(CTcClient* pLink) {
  if (pLink == this) return;
  // The new link is referenced before the old one is released, so setting the same link again
  // cannot drop its count to zero in between.
  if (pLink != nullptr) pLink->AddRef();
  CTcClient* pOld = m_pLink;
  m_pLink = pLink;
  if (pOld != nullptr) pOld->DelRef();
}

const CTcClient* CTcClient::GetLastClient() const {
  const CTcClient* pClient = this;
  // The walk makes at most 32 hops. Two clients linked to each other therefore end it at the
  // starting client instead of spinning.
  for (int i = 0; i < kMaxLinkDepth && pClient->m_pLink != nullptr; ++i) pClient = pClient->m_pLink;
  return pClient;
}

// ---- identity ------------------------------------------------------------------------------

WORD CTcClient::GetClientType() const {
  const CTcClient* p = GetLastClient();
  return p->m_wClientType != 0 ? p->m_wClientType : m_pTcModel->m_wClientType;
}

float CTcClient::GetClientVersionValue() const {
  const CTcClient* p = GetLastClient();
  // The type decides for version and build too, so all three come from the same source. A last
  // client with a type but version 0 reports 0, not the model's version.
  return p->m_wClientType != 0 ? p->m_fClientVer : m_pTcModel->m_fClientVer;
}

WORD CTcClient::GetClientVersion() const { return clibVersionFromFloat(GetClientVersionValue()); }

WORD CTcClient::GetClientBuild() const {
  const CTcClient* p = GetLastClient();
  return p->m_wClientType != 0 ? p->m_wClientBuild : m_pTcModel->m_wClientBuild;
}

void CTcClient::SetIdentity(WORD wClientType, LPCSTR lpszVersion) {
  m_wClientType = wClientType;
  CTcCliModel::ParseVersion(lpszVersion, &m_fClientVer, &m_wClientBuild);
}

BYTE CTcClient::GetCliKind() const {
  const BYTE b = GetLastClient()->m_bCliKind;
  return b != 0 ? b : m_pTcModel->m_byClientFlag;
}

BYTE CTcClient::GetCliSubKind() const {
  const BYTE b = GetLastClient()->m_bCliSubKind;
  // Here 255 marks an unset value, so a sub kind of 0 is a real one, unlike the kind above.
  return b != 255 ? b : m_pTcModel->m_byClientFlag;
}

void CTcClient::SetQsid(DWORD dwQsid, LPCSTR lpszText) {
  m_dwQsid = dwQsid;
  tctext::CopyCut(m_szQsid, lpszText);
}

void CTcClient::SetPid(LPCSTR lpszPid) { tctext::CopyCut(m_szPid, lpszPid); }

WORD CTcClient::GetBranchOrEntryId() const {
  const CTcClient* p = GetLastClient();
  return p->m_wBranchId != 0 ? p->m_wBranchId : p->m_wEntryId;
}

BOOL CTcClient::SetClientText(int nKind, LPCSTR lpszText) {
  if (nKind == 0) {
    // For kind 0 the pointer argument carries the option number itself and is not dereferenced.
    m_dwOptions = static_cast<DWORD>(reinterpret_cast<uintptr_t>(lpszText));
    return TRUE;
  }
  if (nKind == 1) {
    tctext::CopyCut(m_szPresetMachineInfo, lpszText);
    return TRUE;
  }
  if (nKind >= 2 && nKind <= 6) {
    tctext::CopyCut(m_aszClientTexts[nKind - 2], lpszText);
    return TRUE;
  }
  return FALSE;
}

LPCSTR CTcClient::GetClientText(int nKind) {
  if (nKind == 0) {
    // The text lives in a member, so the returned pointer holds only until the next kind 0 call
    // rewrites it.
    m_strClientTextValue = std::to_string(m_dwOptions);
    return m_strClientTextValue.c_str();
  }
  if (nKind == 1) return m_szPresetMachineInfo;
  if (nKind >= 2 && nKind <= 4) return m_aszClientTexts[nKind - 2];
  return nullptr;
}

void CTcClient::SetNetInfo(const CLIB_IP& ip, WORD wPort, const BYTE abMac[6]) {
  m_inetIp = ip;
  m_wInetPort = wPort;
  if (abMac != nullptr) std::memcpy(m_abLocalMac, abMac, sizeof(m_abLocalMac));
}

void CTcClient::GetInternetInfo(const TC_PEER_FACTS* pPeer, CLIB_IP* pIp, WORD* pwPort) const {
  const CTcClient* p = GetLastClient();
  CLIB_IP ip = p->m_inetIp;
  WORD wPort = p->m_wInetPort;
  static const CLIB_IP kZero = {};
  // Address and port are replaced as a pair: a port set without an address gives way to the peer's
  // port. With no peer facts the zero address stays.
  if (std::memcmp(&ip, &kZero, sizeof(ip)) == 0 && pPeer != nullptr) {
    ip = pPeer->inetIp;
    wPort = pPeer->wInetPort;
  }
  if (pIp != nullptr) *pIp = ip;
  if (pwPort != nullptr) *pwPort = wPort;
}

void CTcClient::GetLocalMac(const TC_PEER_FACTS* pPeer, BYTE abMac[6]) const {
  const CTcClient* p = GetLastClient();
  static const BYTE kZero[6] = {};
  if (std::memcmp(p->m_abLocalMac, kZero, 6) == 0 && pPeer != nullptr) {
    std::memcpy(abMac, pPeer->abLocalMac, 6);
  } else {
    std::memcpy(abMac, p->m_abLocalMac, 6);
  }
}

void CTcClient::SetQosInfo(DWORD dwBestSite, DWORD dwNetDelay, DWORD dwBackEndDelay, DWORD dwConnNum,
                           DWORD dwMaxConnNum, DWORD dwWeight) {
  const DWORD adw[6] = {dwBestSite, dwNetDelay, dwBackEndDelay, dwConnNum, dwMaxConnNum, dwWeight};
  std::memcpy(m_adwQos, adw, sizeof(m_adwQos));
  m_nQosTimeMs = m_pTcModel->Now();
}

void CTcClient::SetServerCodePages(UINT nTextPage, UINT nDictPage) {
  m_nServerTextCodePage = nTextPage;
  m_nServerDictCodePage = nDictPage;
}

// Makes nB agree with nA before storing, and falls back to bit 0x1 when nothing usable remains.
// With nA 0x6 and nB 0xE, the first step leaves 0x2, the second clears it, and the result is 0x1.
void CTcClient::SetConnFlags(int nA, int nB) {
  if ((nA & 0x2) != 0 || (nA & 0x8) != 0) {
    nB &= ~0xC;
    if ((nB & 0x3) == 0) nB |= 0x1;
  }
  if ((nA & 0x4) != 0) {
    nB &= ~0x2;
    if ((nB & 0xD) == 0) nB |= 0x1;
  }
  CTcClient* p = this;
  // The inclusive bound covers this client plus 32 links, the same reach as GetLastClient.
  for (int i = 0; i <= kMaxLinkDepth && p != nullptr; ++i, p = p->m_pLink) clibSetConnFlags(&p->m_connFlags, nA, nB);
}

void CTcClient::SetConnOption(int nValue) {
  CTcClient* p = this;
  // The mask turns -1 into 255, so the initial -1 cannot be restored through this setter.
  for (int i = 0; i <= kMaxLinkDepth && p != nullptr; ++i, p = p->m_pLink) p->m_nConnOption = nValue & 0xFF;
}

void CTcClient::CopySettings(CTcClient& other) {
  if (&other == this) return;
  // Both locks are taken together without deadlock, even if two threads copy in opposite
  // directions.
  std::scoped_lock lock(m_lock, other.m_lock);
  std::memcpy(m_szPresetMachineInfo, other.m_szPresetMachineInfo, sizeof(m_szPresetMachineInfo));
  std::memcpy(m_aszClientTexts, other.m_aszClientTexts, sizeof(m_aszClientTexts));
  m_dwQsid = other.m_dwQsid;
  std::memcpy(m_szQsid, other.m_szQsid, sizeof(m_szQsid));
  std::memcpy(m_szPid, other.m_szPid, sizeof(m_szPid));
  m_dwGroupId = other.m_dwGroupId;
  m_wBranchId = other.m_wBranchId;
  m_wEntryId = other.m_wEntryId;
  m_inetIp = other.m_inetIp;
  m_wInetPort = other.m_wInetPort;
  std::memcpy(m_abLocalMac, other.m_abLocalMac, sizeof(m_abLocalMac));
  m_connFlags = other.m_connFlags;
  m_nConnOption = other.m_nConnOption;
  m_wClientType = other.m_wClientType;
  m_fClientVer = other.m_fClientVer;
  m_wClientBuild = other.m_wClientBuild;
  m_bCliKind = other.m_bCliKind;
  m_bCliSubKind = other.m_bCliSubKind;
  m_bHasParams = other.m_bHasParams;
  m_defaultParams = other.m_defaultParams;
  m_bProtocolUnmasked = other.m_bProtocolUnmasked;
  m_bReconnEnabled = other.m_bReconnEnabled;
  m_wKhjyFuncId = other.m_wKhjyFuncId;
  m_strMachineSource = other.m_strMachineSource;
  // Goes through the setter so that this client takes its own reference and releases its former
  // link.
  SetLinkClient(other.m_pLink);
}

void CTcClient::SetDefaultParameterSet(const CTcParameterSet* pSet) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_defaultParams.CopyFrom(pSet);
  m_bHasParams = pSet != nullptr ? 1 : 0;
}

const CTcParameterSet* CTcClient::GetDefaultParameterSet() const {
  const CTcClient* p = GetLastClient();
  // The flag starts as 1, so a client that was never given a set answers its default-constructed
  // one, not null.
  return p->m_bHasParams ? &p->m_defaultParams : nullptr;
}

// ---- state and reconnection -------------------------------------------------------------

void CTcClient::SetStatus(int nState) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const int nOld = m_nState.load();
  // Repeating a state neither notifies the model nor counts another failure.
  if (nOld == nState) return;
  // This count is what CanReconnect compares with the model's limit. Only a successful login
  // clears it, so it survives the re-login attempts in between.
  if (nState == kReloginFailed) ++m_nState8Count;
  if (nState == kLoggedIn) m_nState8Count = 0;
  m_nState = nState;
  m_pTcModel->NotifyClientState(this, nOld, nState);
}

int CTcClient::MoveStateForClose(DWORD dwCloseKind, DWORD dwCloseCode, bool* pbRequested) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const int nOld = m_nState.load();
  int nNew;
  *pbRequested = false;
  if (nOld == kLoggedOut) {
    nNew = kLoggedOut;
  } else if (nOld == kLoggingIn || nOld == kRelogging || nOld == kLoggingOut) {
    // A close during a login or logout is never reported as requested, even with the codes 2 and 6
    // that Disconnect uses.
    nNew = kLostInTransition;
  } else {
    *pbRequested = (dwCloseKind == 2 || dwCloseKind == 3) && dwCloseCode == 6;
    nNew = *pbRequested ? kClosedOnRequest : kLost;
  }
  SetStatus(nNew);
  return nOld;
}

// Moves the state without checking or detaching a peer; OnPeerClosed does both for a notice from a
// particular peer.
void CTcClient::OnConnectionClosed(DWORD dwCloseKind, DWORD dwCloseCode) {
  bool bRequested = false;
  const int nOld = MoveStateForClose(dwCloseKind, dwCloseCode, &bRequested);
  // The owner hears of the close outside the client lock: its callbacks may call back in.
  m_pTcModel->OnPeerBroken(this, nOld, bRequested ? 1 : 0, dwCloseKind, dwCloseCode);
}

bool CTcClient::OnPeerClosed(CSkepPeer* pPeer, DWORD dwCloseKind, DWORD dwCloseCode) {
  int nOld;
  bool bRequested = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (pPeer == nullptr || GetTcPeer() != pPeer) return false;
    // Detaching comes first, so the state notification already finds the client without this peer.
    DetachPeer();
    nOld = MoveStateForClose(dwCloseKind, dwCloseCode, &bRequested);
  }
  m_pTcModel->OnPeerBroken(this, nOld, bRequested ? 1 : 0, dwCloseKind, dwCloseCode);
  return true;
}

bool CTcClient::CanReconnect(int nKind, INT64 tNow) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_bReconnEnabled || nKind < 0 || nKind > 5) return false;
  const int s = m_nState.load();
  const bool bLostOrFailed = s == kLost || s == kClosedOnRequest || s == kReloginFailed;
  switch (nKind) {
  case 0: return bLostOrFailed && m_pTcModel->m_bReconnKind0 != 0;
  case 1:
    // A close on request is left out here. With a last disconnect at 1000 and an interval of 30,
    // the answer turns true at 1030; a limit of 3 admits counts 0 to 2, and a limit of 0 means no
    // limit.
    return (s == kLost || s == kReloginFailed) && tNow >= m_tLastDisconnect + m_pTcModel->m_nReconnInterval &&
        (m_pTcModel->m_nReconnLimit == 0 || m_nState8Count < m_pTcModel->m_nReconnLimit);
  case 2:
    return (bLostOrFailed || (s == kRelogging && m_pTcModel->m_bReconnQueued != 0)) && m_pTcModel->m_bReconnKind2 != 0;
  case 3: return bLostOrFailed;
  default:  // 4 and 5 consume one request
    // The exchange clears the whole count, so three pending requests grant one reconnect. It runs
    // only when the state allows it, so a refusal for the state keeps the requests.
    return bLostOrFailed && m_nReconnRequests.exchange(0) != 0;
  }
}

void CTcClient::MarkDisconnected(INT64 tNow) {
  m_nReconnRequests = 0;
  m_tLastDisconnect = tNow;
}

void CTcClient::Disconnect() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CSkepPeer* pPeer = GetPeer(nullptr);
  if (pPeer == nullptr) return;
  pPeer->Close(2, 6, nullptr, FALSE);
  pPeer->DelRefCaller();
  // Drops pending reconnect requests and restarts the interval that kind 1 waits for. Without a
  // peer this point is not reached.
  MarkDisconnected(m_pTcModel->NowSeconds());
}

bool CTcClient::Reconnect(const CTcParameterSet* pParams) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!CanRelogin()) return false;
    CTcClient* pLast = GetLastClient();
    // Without a link this is the same mutex again, which works only because it is recursive.
    std::lock_guard<std::recursive_mutex> lastLock(pLast->m_lock);
    if (pLast->m_bHasParams && pParams != nullptr) pLast->m_defaultParams.CopyFrom(pParams);
  }
  // The model may start the re-login job at once, which takes this client's lock itself.
  m_pTcModel->RequestReconnect(this, 3, m_pTcModel->NowSeconds());
  return true;
}

DWORD CTcClient::NextConnectSeq() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  ++m_dwConnectSeq;
  // After 0xFFFFFFFF the increment wraps to 0, which is skipped in favour of 1.
  if (m_dwConnectSeq == 0) m_dwConnectSeq = 1;
  return m_dwConnectSeq;
}

// ---- timer ----------------------------------------------------------------------------------

void CTcClient::OnClientTimer(IThdCtx* /*pCtx*/) {
  const INT64 nNowMs = m_pTcModel->Now();
  // RunTimer counts in seconds while KeepAlive takes milliseconds; both use the one clock reading.
  RunTimer(nNowMs / 1000);
  KeepAlive(nNowMs);
}

void CTcClient::RunTimer(INT64 tNow) {
  // The comparison is strict: after a re-key at 1000, a tick at 1900 does nothing and one at 1901
  // re-keys. The next period counts from that tick, so late ticks do not pile up.
  if (tNow - m_tLastRekey > kRekeySeconds) {
    m_tLastRekey = tNow;
    Rekey();
  }
}

LPCSTR TcLibGetBuildTag() { return "5,Jan 12 2021,10:05:33,std.macosx.x64.shared"; }
