// The options of a session, set and read by key.
#include "session/CQORSession.h"

#include "appcore/XLog.h"
#include "clib/CAutoLock.h"
#include "session/ISessionHostMemory.h"
#include "session/SessionText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor::mobile {

namespace sm = sessionsm;
using sessiontext::CopyCut;

namespace {

// FindTwin and SetBackgroundBalance both build the twin's name with this suffix, so a session
// "Main" pairs with "Main_BG"; if they differed, the twin would not be found.
constexpr LPCSTR kTwinSuffix = "_BG";

// Parsing stops at the first character that is no digit: "12a" gives 12, while null or text
// without a leading number gives 0.
int TextNumber(LPCSTR lpszText) { return lpszText ? static_cast<int>(strtol(lpszText, nullptr, 10)) : 0; }

// The size is checked before the cast because a negative int would become a huge size_t. Longer
// text is cut but still terminated: "12345" into 4 bytes leaves "123".
void PutText(LPSTR lpszBuffer, int nSize, LPCSTR lpszText) {
  if (!lpszBuffer || nSize <= 0) return;
  snprintf(lpszBuffer, static_cast<size_t>(nSize), "%s", lpszText ? lpszText : "");
}

void PutNumber(LPSTR lpszBuffer, int nSize, long long nValue) {
  if (!lpszBuffer || nSize <= 0) return;
  snprintf(lpszBuffer, static_cast<size_t>(nSize), "%lld", nValue);
}

}  // namespace

int CQORSession::SetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  const int nResult = SetOptV(lpszKey, args);
  va_end(args);
  return nResult;
}

// The key decides which argument types are read from args, so a caller must pass exactly what its
// branch takes. Branches change fields under the session lock and note an event in nPost; those
// that call methods taking the lock themselves release it first. The result is 0 for every key.
int CQORSession::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  MLOG_INFO(0, "CQORSession SetOpt Session=%p,Client=%p,Key=%s", static_cast<void*>(this),
            static_cast<void*>(m_pIClient), key.c_str());
  int nPost = sm::Event_None;
  CAutoLock lock(&m_csSession);
  if (key == "ConnOption") {
    m_nConnOption = va_arg(args, int);
  } else if (key == "HostID") {
    char szHost[32];
    CopyCut(szHost, va_arg(args, LPCSTR));
    char szOld[sizeof(m_szHostID)];
    CopyCut(szOld, m_szHostID);
    CopyCut(m_szHostID, szHost);
    m_nHostID = TextNumber(szHost);
    m_bUseBalance = false;
    m_bHostFixed = true;
    // The comparison comes after the copy, so stored text meets stored text. Setting "12" over
    // "12" still fixes the host but posts no switch.
    if (strcmp(szOld, m_szHostID) != 0) nPost = sm::Event_SwitchHost;
  } else if (key == "TODisCon") {
    nPost = sm::Event_Dormancy;
  } else if (key == "DisConnect") {
    nPost = sm::Event_SwitchHost;
  } else if (key == "ChangeNet") {
    // The argument is read only while not connected; a connected session ignores the key.
    if (!m_bConnected && va_arg(args, int) != 0) nPost = sm::Event_SwitchHost;
  } else if (key == "LazyTimeOut") {
    const int nSeconds = va_arg(args, int);
    // Zero selects 60; other values, negative ones included, are stored as given.
    m_nLazyTimeOut = nSeconds == 0 ? 60 : nSeconds;
  } else if (key == "MaxReConTimes") {
    m_wMaxReConTimes = static_cast<WORD>(va_arg(args, int));
  } else if (key == "ClientInfo") {
    SetClientInfo(args);
    lock.Unlock();
    ApplyIdentity();
  } else if (key == "SessionName") {
    CopyCut(m_szSessionName, va_arg(args, LPCSTR));
  } else if (key == "OpenJobName") {
    CopyCut(m_szOpenJobName, va_arg(args, LPCSTR));
  } else if (key == "YYS") {
    CopyCut(m_szYYS, va_arg(args, LPCSTR));
  } else if (key == "ClassName") {
    CopyCut(m_szClassName, va_arg(args, LPCSTR));
  } else if (key == "ClusterID") {
    // The text is copied before unlocking. SetClusterOption takes the lock and lets it go around
    // its call to the twin, so it must not be entered with the lock held.
    char szCluster[32];
    CopyCut(szCluster, va_arg(args, LPCSTR));
    lock.Unlock();
    SetClusterOption(szCluster);
  } else if (key == "Separator") {
    // A char passed through variable arguments is promoted to int, so it must be read as int and
    // narrowed.
    m_cSeparator = static_cast<char>(va_arg(args, int));
  } else if (key == "TimingReConn") {
    m_bTimingReConn = va_arg(args, int) != 0;
  } else if (key == "TimingTime") {
    m_nTimingTime = va_arg(args, int);
  } else if (key == "UseBalance") {
    // Exactly 1 turns this on, whereas UseIPV6 tests the low bit: 3 means off here and on there.
    // Whatever the value, the fixed host is dropped and a switch posted.
    m_bUseBalance = va_arg(args, int) == 1;
    m_bHostFixed = false;
    m_nHostID = 0;
    nPost = sm::Event_SwitchHost;
  } else if (key == "PushQueueTag") {
    m_wPushQueueTag = static_cast<WORD>(va_arg(args, int));
  } else if (key == "UseJobCache") {
    m_bUseJobCache = va_arg(args, int) == 1;
  } else if (key == "JobTimeOut") {
    m_nJobTimeOut = va_arg(args, int);
  } else if (key == "MaxTimeOutTimes") {
    m_wMaxTimeOutTimes = static_cast<WORD>(va_arg(args, int));
  } else if (key == "UseIPV6") {
    m_bUseIPV6 = (va_arg(args, int) & 1) != 0;
  } else if (key == "UseBGBalance") {
    const int nValue = va_arg(args, int);
    lock.Unlock();
    SetBackgroundBalance(nValue);
  } else if (key == "SetBestHost") {
    // Cluster and host are read under one lock so that they belong together; the host memory is
    // then called without it.
    const int nCluster = TextNumber(m_szClusterID);
    const int nHost = m_nHostID;
    lock.Unlock();
    if (ISessionHostMemory* pIMemory = HostMemory()) pIMemory->AddBestHost(nCluster, nHost);
  } else if (key == "ShortLink") {
    m_bShortLink = true;
  } else if (key == "LastExecTime") {
    m_tLastExec = Now();
  } else if (key == "DelIMsgNotify") {
    // The session lock is released first, so this branch does not hold both locks at once.
    lock.Unlock();
    CAutoLock notifyLock(&m_csNotify);
    m_pIMsgNotify = nullptr;
  } else if (key == "LoginStateNoChangeHost") {
    m_bLoginStateNoChangeHost = (va_arg(args, int) & 1) != 0;
  } else {
    // A key not listed above must come with a string argument; null is stored as "".
    LPCSTR lpszText = va_arg(args, LPCSTR);
    m_mapOption[key] = lpszText ? lpszText : "";
  }
  lock.Unlock();
  // Posting waits until the lock is released, so PostEvent is not entered with it held by this
  // method.
  if (nPost != sm::Event_None) PostEvent(nPost, nullptr);
  return 0;
}

// Runs under the caller's session lock. The nine arguments are read in this fixed order, and
// SetBackgroundBalance passes them in the same order, so both must change together.
void CQORSession::SetClientInfo(va_list args) {
  CopyCut(m_Identity.Device, va_arg(args, LPCSTR));
  CopyCut(m_Identity.BuildName, va_arg(args, LPCSTR));
  m_Identity.ClientType = va_arg(args, int);
  CopyCut(m_Identity.ClientVer, va_arg(args, LPCSTR));
  m_Identity.IdealPKIType = va_arg(args, int);
  CopyCut(m_Identity.OEMName, va_arg(args, LPCSTR));
  CopyCut(m_Identity.LoginID, va_arg(args, LPCSTR));
  CopyCut(m_Identity.LoginPass, va_arg(args, LPCSTR));
  m_Identity.EncryptLv = va_arg(args, int);
}

// Expects a buffer and its int size after the key, and writes numbers as decimal text. An unknown
// key leaves the buffer untouched and still returns 0, so callers should preset the buffer.
int CQORSession::GetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  LPSTR lpszBuffer = va_arg(args, LPSTR);
  const int nSize = va_arg(args, int);
  va_end(args);
  if (!lpszBuffer) return 0;
  const std::string key = lpszKey ? lpszKey : "";
  CAutoLock lock(&m_csSession);
  if (key == "ConnOption") {
    PutNumber(lpszBuffer, nSize, m_nConnOption);
  } else if (key == "HostID") {
    PutText(lpszBuffer, nSize, m_szHostID);
  } else if (key == "LazyTimeOut") {
    PutNumber(lpszBuffer, nSize, m_nLazyTimeOut);
  } else if (key == "MaxReConTimes") {
    PutNumber(lpszBuffer, nSize, m_wMaxReConTimes);
  } else if (key == "ServerNow") {
    const INT64 tNow = Now();
    const INT64 tServer = tNow + m_nServerTimeDiff;
    // With Now() at 1000, a difference of 5 gives 1005; a difference of -1000 sums to 0, and the
    // local 1000 is returned instead.
    PutNumber(lpszBuffer, nSize, tServer == 0 ? tNow : tServer);
  } else if (key == "ClusterID") {
    PutText(lpszBuffer, nSize, m_szClusterID);
  } else {
    const auto it = m_mapOption.find(key);
    if (it != m_mapOption.end()) PutText(lpszBuffer, nSize, it->second.c_str());
  }
  return 0;
}

// Returns null without a manager or a twin; otherwise the caller owns the added reference and must
// Release it. The lock covers just the name copy, not the manager's search.
ISession* CQORSession::FindTwin() {
  if (!m_pSSManager) return nullptr;
  std::string name;
  {
    CAutoLock lock(&m_csSession);
    name = std::string(m_szSessionName) + kTwinSuffix;
  }
  ISession* pITwin = m_pSSManager->FindSession(name.c_str());
  if (pITwin) pITwin->AddRef();
  return pITwin;
}

// Records the wanted cluster, forwards it to the twin, then makes it current unless an open is
// pending. In that case m_szClusterID stays as it was and the request remains in
// m_szChangeClusterID.
void CQORSession::SetClusterOption(LPCSTR lpszClusterID) {
  CAutoLock lock(&m_csSession);
  CopyCut(m_szChangeClusterID, lpszClusterID);
  MLOG_INFO(0, "切换主站到(%s)[OpenPending=%d]", m_szChangeClusterID, m_bOpenPending);
  if (!m_bBackground && m_bUseBGBalance) {
    // A local copy is needed because the member may change once the lock is released for the
    // twin's own SetOpt.
    char szChange[sizeof(m_szChangeClusterID)];
    CopyCut(szChange, m_szChangeClusterID);
    lock.Unlock();
    if (ISession* pITwin = FindTwin()) {
      pITwin->SetOpt("ClusterID", static_cast<LPCSTR>(szChange));
      pITwin->Release();
    }
    // Locked again before m_bOpenPending is tested, so the test and the copy below see one state,
    // including a newer request made meanwhile.
    lock.Lock(&m_csSession);
  }
  if (m_bOpenPending) return;
  MLOG_INFO(0, "切换主站到2(%s)[OpenPending=%d]", m_szChangeClusterID, m_bOpenPending);
  CopyCut(m_szClusterID, m_szChangeClusterID);
  m_mapOption["ClusterID"] = m_szClusterID;
  const int nCluster = TextNumber(m_szClusterID);
  const bool bMain = !m_bBackground;
  lock.Unlock();
  if (m_pIClient) m_pIClient->Set("ClusterID", nCluster);
  if (bMain) PostEvent(sm::Event_SwitchHost, nullptr);
}

// Switches background balancing by the low bit of nValue and, when on, creates and starts the
// twin. Everything the twin needs is copied under the locks, which are taken one after the other
// and released before the manager or twin is called.
void CQORSession::SetBackgroundBalance(int nValue) {
  std::string twinName;
  char szOpenJobName[sizeof(m_szOpenJobName)];
  char szClassName[sizeof(m_szClassName)];
  char szClusterID[sizeof(m_szClusterID)];
  CLIENTIDENTITY identity;
  {
    CAutoLock lock(&m_csSession);
    m_bUseBGBalance = (nValue & 1) != 0;
    m_bBackground = false;
    if (!m_bUseBGBalance) return;
    // Set even when the method returns just below for lack of a cluster.
    m_wMaxReConTimes = 2;
    // Before Init the cluster is not known yet: Init makes the twin then.
    if (!m_szClusterID[0]) return;
    twinName = std::string(m_szSessionName) + kTwinSuffix;
    CopyCut(szOpenJobName, m_szOpenJobName);
    CopyCut(szClassName, m_szClassName);
    CopyCut(szClusterID, m_szClusterID);
    identity = m_Identity;
  }
  IMsgNotify* pINotify;
  {
    CAutoLock lock(&m_csNotify);
    pINotify = m_pIMsgNotify;
  }
  ISession* pITwin = m_pSSManager ? m_pSSManager->CreateSession(twinName.c_str(), true) : nullptr;
  if (!pITwin) return;
  pITwin->AddRef();
  // Job name, class name and identity are set before Init, so the twin already has them when it
  // starts.
  pITwin->SetOpt("OpenJobName", static_cast<LPCSTR>(szOpenJobName));
  pITwin->SetOpt("ClassName", static_cast<LPCSTR>(szClassName));
  pITwin->SetOpt("ClientInfo", static_cast<LPCSTR>(identity.Device), static_cast<LPCSTR>(identity.BuildName),
                 identity.ClientType, static_cast<LPCSTR>(identity.ClientVer), identity.IdealPKIType,
                 static_cast<LPCSTR>(identity.OEMName), static_cast<LPCSTR>(identity.LoginID),
                 static_cast<LPCSTR>(identity.LoginPass), identity.EncryptLv);
  pITwin->Init(pINotify, CO_BACKGROUND, szClusterID);
  pITwin->Release();
}

}  // namespace qor::mobile
