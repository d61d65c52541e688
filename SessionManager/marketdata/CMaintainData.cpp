/*
 * Keeps one security's quote, chart, tick, K-line and queue answers as raw byte buffers, serves
 * copies of them and asks for new data on timers. The constructor reads the maintenance mode and
 * sets the timers that fit it; OnTimer then copies the state it needs under the data lock and acts
 * after releasing it. Setters store answers that the Copy and Fetch methods hand out. In mode 2 a
 * push subscription is added once quote and ticks are held, and a refused subscription or a silent
 * push channel moves the object to mode 0, where snapshots are polled. Buffers, set flags, mode
 * and timer ids share the one data lock.
 */
#include "marketdata/CMaintainData.h"

#include "marketdata/HQRecordFields.h"
#include "marketdata/HQRecordLayout.h"
#include "appcore/JobClassNames.h"
#include "appcore/XLog.h"
#include "clib/IXTrace.h"
#include "ix/CIXCommon.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace qor::mobile {

// Server types 1 and 3 decide alone; for other types the market decides. Type 0 with market 2
// gives 1, with market 1 or 0 it gives 0.
int GetRedirectTarget(int nServerType, int nDoMain) {
  if (nServerType == 1) return 4;
  if (nServerType == 3) return 3;
  return nDoMain > 1 ? 1 : 0;
}

}  // namespace qor::mobile

using platform::Bytes;

namespace {

constexpr LPCSTR kSelfSend = "{\"SelfSend\":\"1\"}";
constexpr LPCSTR kSent = "发送行情更新";
constexpr size_t kQuoteReq = 42;
constexpr size_t kZSTReq = 40;
constexpr size_t kTickReq = 46;
constexpr size_t kFXTReq = 48;
constexpr size_t kAttach = 120;

// Takes no source length, so a non-null pointer must have n readable bytes behind it.
Bytes Prefix(const BYTE* p, size_t n) { return p ? Bytes(p, p + n) : Bytes{}; }

Bytes WholeBytes(const BYTE* p, int n) { return p && n > 0 ? Bytes(p, p + n) : Bytes{}; }

// The code text of a request at offset 4 (at most 22 bytes, up to its NUL).
std::string RequestCode(const Bytes& req) {
  // The early return also keeps size() - 4 below from wrapping around on a short request.
  if (req.size() <= 4) return {};
  const size_t n = std::min<size_t>(22, req.size() - 4);
  const auto begin = req.begin() + 4;
  return std::string(begin, std::find(begin, begin + static_cast<std::ptrdiff_t>(n), BYTE{0}));
}

int RequestMarket(const Bytes& req) { return platform::ByteReader(req).at<uint16_t>(2); }

}  // namespace

CMaintainData::CMaintainData(qor::mobile::IMaintainDataOwner* pSvr, qor::mobile::IAppCore* pCore, LPCSTR lpszCode,
                             int nDoMain)
    : m_pSvr(pSvr), m_pCore(pCore), m_strCode(lpszCode ? lpszCode : ""), m_nDoMain(nDoMain) {
  // Starts the silence clock that OnTimer checks in mode 2. Left at 0, the gap would look huge and
  // the first chart tick with data held would abandon the push channel.
  m_tLastPush = m_pSvr->Now();
  qor::mobile::ILocalCfg* pCfg = m_pCore->GetSystemCfg();
  int mode = pCfg ? pCfg->GetInt("HQ", "HQMaintainMode", -1, false) : 0;
  // Values above 2 fall back to 0, as does a missing configuration. A negative value stays and
  // starts the chart timer alone.
  if (mode > 2) mode = 0;
  {
    std::lock_guard lock(m_csData);
    m_nHQMaintainMode = mode;
  }
  MLOG_INFO(0, "Create CMaintainData Code=%s,SetCode=%d,Mode=%d", m_strCode.c_str(), m_nDoMain, mode);
  // A timer may tick as soon as it is set, so each id is stored under the lock.
  if (mode == 0 || mode == 2) SetTimerInto(m_nQuoteTimer, 10);
  if (mode == 0) SetTimerInto(m_nRefreshTimer, 1);
  // Set in every mode, because its tick not only updates the chart but also watches for push
  // silence in mode 2.
  SetTimerInto(m_nZSTTimer, 2);
  if (mode == 1) SetTimerInto(m_nMode1Timer, 2);
  // The 60 second period is longer than the 55 second gap Subscribe demands, so a regular tick is
  // not turned away as too early.
  if (mode == 2) SetTimerInto(m_nSubscribeTimer, 60);
}

CMaintainData::~CMaintainData() {
  int ids[5] = {};
  {
    std::lock_guard lock(m_csData);
    MLOG_INFO(0, "~Create CMaintainData Code=%s,SetCode=%d,Mode=%d", m_strCode.c_str(), m_nDoMain, m_nHQMaintainMode);
    ids[0] = std::exchange(m_nZSTTimer, 0);
    ids[1] = std::exchange(m_nMode1Timer, 0);
    ids[2] = std::exchange(m_nQuoteTimer, 0);
    ids[3] = std::exchange(m_nRefreshTimer, 0);
    ids[4] = std::exchange(m_nSubscribeTimer, 0);
  }
  // Killing waits until the data lock is free. The test skips timers that were not set (0) and a
  // refresh timer that was only claimed (-1).
  for (int id : ids)
    if (id > 0) m_pCore->KillTimer(id);
}

// The id arrives after the timer is running, so a tick that comes first matches no id in OnTimer
// and does nothing.
void CMaintainData::SetTimerInto(int& nTimerID, int nSeconds) {
  const int id = m_pCore->SetTimer(nSeconds, this, true);
  std::lock_guard lock(m_csData);
  nTimerID = id;
}

LONG CMaintainData::AddRef() {
  std::lock_guard lock(m_csRef);
  return ++m_nRef;
}

bool CMaintainData::Release() {
  {
    std::lock_guard lock(m_csRef);
    if (--m_nRef != 0) return false;
  }
  // The guard's block has ended by now; the mutex is a member and must not be destroyed while it
  // is held.
  delete this;
  return true;
}

int CMaintainData::GetMode() {
  std::lock_guard lock(m_csData);
  return m_nHQMaintainMode;
}

// Call with the data lock held. Byte 28 equal to 1 announces a block behind the last row: a chart
// with 10 rows has it at 35 + 10 * kRow. A block that is not whole leaves m_attach as it was.
// Chart and tick list share that one buffer, so the later taking wins.
void CMaintainData::TakeAttach(const Bytes& ans, size_t nCountAt, size_t nHead) {
  const platform::ByteReader r(ans);
  if (r.at<uint8_t>(28) != 1) return;
  const auto block = r.sub(nHead + hqlayout::kRow * r.at<uint16_t>(nCountAt), kAttach);
  if (block.size() == kAttach) std::copy(block.begin(), block.end(), m_attach.begin());
}

void CMaintainData::SetZST(const BYTE* pReq, const BYTE* pAns, int nAnsLen) {
  MLOG_INFO(0, "SetZST");
  Bytes req;
  {
    std::lock_guard lock(m_csData);
    // The first answer stays until ClearSetFlags or SwitchToRefresh drops the flag; further calls
    // before that change nothing.
    if (m_bZSTSet) return;
    m_bZSTSet = true;
    if (pReq) m_reqZST = Prefix(pReq, kZSTReq);
    if (pAns) m_ansZST = WholeBytes(pAns, nAnsLen);
    TakeAttach(m_ansZST, 33, 35);
    req = m_reqZST;
  }
  // SetTick ends the same way. Subscribe checks for itself whether enough data is held, so the
  // setters may run in either order. The request was copied so that this call runs without the
  // lock.
  if (GetMode() == 2) Subscribe(m_pSvr->GetServerType(), RequestCode(req).c_str(), RequestMarket(req), false);
}

void CMaintainData::SetTick(const BYTE* pReq, const BYTE* pAns, int nAnsLen) {
  MLOG_INFO(0, "SetTick");
  Bytes req;
  {
    std::lock_guard lock(m_csData);
    if (m_bTickSet) return;
    if (pReq) m_reqTick = Prefix(pReq, kTickReq);
    if (pAns) m_ansTick = WholeBytes(pAns, nAnsLen);
    MLOG_INFO(0, "has_attachinfo=%d", platform::ByteReader(m_ansTick).at<uint8_t>(28));
    TakeAttach(m_ansTick, 29, hqlayout::kTickHead);
    m_bTickSet = true;
    req = m_reqTick;
  }
  if (GetMode() == 2) Subscribe(m_pSvr->GetServerType(), RequestCode(req).c_str(), RequestMarket(req), false);
}

// Unlike chart and ticks, each call replaces the K-line. A null answer empties the buffer with the
// flag set, which readers still see as length 0.
void CMaintainData::SetFXT(const BYTE* pReq, const BYTE* pAns, int nAnsLen) {
  MLOG_INFO(0, "SetFXT");
  std::lock_guard lock(m_csData);
  m_reqFXT = Prefix(pReq, kFXTReq);
  m_ansFXT = WholeBytes(pAns, nAnsLen);
  m_bFXTSet = true;
}

void CMaintainData::SetCombHQ(const BYTE* pReq, int nReqLen, const BYTE* pAns, int nAnsLen) {
  std::lock_guard lock(m_csData);
  // A shorter answer never replaces a longer one: with 300 bytes held, 200 are dropped, while 300
  // or more are taken.
  if (!m_ansCombHQ.empty() && nAnsLen < static_cast<int>(m_ansCombHQ.size())) return;
  m_reqCombHQ = WholeBytes(pReq, nReqLen);
  m_ansCombHQ = WholeBytes(pAns, nAnsLen);
  m_bCombHQSet = true;
}

// The queue has no set flag; FetchQueue treats an empty buffer as nothing held. Empty input
// therefore clears the queue, and the notice still goes out.
void CMaintainData::SetQueue(const BYTE* pData, int nLen) {
  StoreUnderLock(m_queue, pData, nLen);
  Notify("QueueUpdate", "通知买卖队列数据更新");
}

// The target must be one of this object's own buffers, such as ZSTRequest(), or the lock protects
// nothing. Null data or a length of 0 or less empties it.
void CMaintainData::StoreUnderLock(Bytes& target, const BYTE* pData, int nLen) {
  std::lock_guard lock(m_csData);
  target = WholeBytes(pData, nLen);
}

bool CMaintainData::CopyUnderLock(const Bytes& source, Bytes& target) {
  std::lock_guard lock(m_csData);
  target = source;
  return true;
}

// Only the flags fall; the bytes stay. This lets the next SetZST and SetTick take new answers. The
// K-line flag is not touched.
void CMaintainData::ClearSetFlags() {
  std::lock_guard lock(m_csData);
  m_bHQInfoSet = m_bZSTSet = m_bTickSet = m_bCombHQSet = false;
}

// The caller must compare the result with its capacity: 500 bytes held and room for 400 answers
// 500 and copies nothing. A null target just asks for the length. Runs under the caller's lock.
int CMaintainData::CopyHeld(bool bSet, const Bytes& held, BYTE* pTarget, int nCapacity) {
  if (!bSet) return 0;
  const int n = static_cast<int>(held.size());
  if (pTarget && nCapacity >= n && n > 0) std::memcpy(pTarget, held.data(), held.size());
  return n;
}

// Without the flag the target keeps its old content, so callers must go by the returned length.
int CMaintainData::FetchHeld(bool bSet, const Bytes& held, Bytes& target) {
  if (!bSet) return 0;
  target = held;
  return static_cast<int>(held.size());
}

int CMaintainData::CopyHQInfo(const BYTE*, BYTE* pTarget, int nCapacity) {
  std::lock_guard lock(m_csData);
  return CopyHeld(m_bHQInfoSet, m_ansHQInfo, pTarget, nCapacity);
}

int CMaintainData::CopyZST(const BYTE*, BYTE* pTarget, int nCapacity) {
  std::lock_guard lock(m_csData);
  return CopyHeld(m_bZSTSet, m_ansZST, pTarget, nCapacity);
}

int CMaintainData::CopyTick(const BYTE*, BYTE* pTarget, int nCapacity) {
  std::lock_guard lock(m_csData);
  return CopyHeld(m_bTickSet, m_ansTick, pTarget, nCapacity);
}

int CMaintainData::CopyFXT(const BYTE*, BYTE* pTarget, int nCapacity) {
  std::lock_guard lock(m_csData);
  return CopyHeld(m_bFXTSet, m_ansFXT, pTarget, nCapacity);
}

int CMaintainData::CopyCombHQ(const BYTE*, BYTE* pTarget, int nCapacity) {
  std::lock_guard lock(m_csData);
  return CopyHeld(m_bCombHQSet, m_ansCombHQ, pTarget, nCapacity);
}

int CMaintainData::FetchHQInfo(const BYTE*, Bytes& target) {
  std::lock_guard lock(m_csData);
  return FetchHeld(m_bHQInfoSet, m_ansHQInfo, target);
}

int CMaintainData::FetchZST(const BYTE*, Bytes& target) {
  std::lock_guard lock(m_csData);
  return FetchHeld(m_bZSTSet, m_ansZST, target);
}

int CMaintainData::FetchFXT(const BYTE*, Bytes& target) {
  std::lock_guard lock(m_csData);
  return FetchHeld(m_bFXTSet, m_ansFXT, target);
}

int CMaintainData::FetchCombHQ(const BYTE*, Bytes& target) {
  std::lock_guard lock(m_csData);
  return FetchHeld(m_bCombHQSet, m_ansCombHQ, target);
}

int CMaintainData::FetchQueue(Bytes& target) {
  std::lock_guard lock(m_csData);
  return FetchHeld(!m_queue.empty(), m_queue, target);
}

int CMaintainData::FetchTick(const BYTE* pReq, int nReqLen, Bytes& target) {
  std::lock_guard lock(m_csData);
  if (!m_bTickSet) return 0;
  // A null request or a negative length becomes an empty span, so no byte is read through a bad
  // pointer.
  const platform::ByteReader req(std::span<const uint8_t>(pReq, pReq ? static_cast<size_t>(std::max(nReqLen, 0)) : 0));
  const platform::ByteReader held(m_ansTick);
  const size_t wanted = req.at<uint16_t>(34);
  const uint8_t attach = req.at<uint8_t>(36);
  const size_t rows = held.at<uint16_t>(29);
  // The held list is checked at its first taking; a shorter one than its head says is
  // handed back whole rather than cut from bytes it does not have.
  if (wanted >= rows || !held.fits(0, hqlayout::kTickHead + hqlayout::kRow * rows))
    return FetchHeld(true, m_ansTick, target);
  // Builds a shorter list from the head and the last rows. With 100 rows held and 30 wanted, the
  // count becomes 30 and rows 70 to 99 follow, counted from 0.
  target.assign(m_ansTick.begin(), m_ansTick.begin() + hqlayout::kTickHead);
  hqfields::Put<uint16_t>(target, 29, static_cast<uint16_t>(wanted));
  // The flag must match what is appended: it takes the request's value, and the attach block
  // follows only when that is 1.
  target[28] = attach;
  const auto first =
      m_ansTick.begin() + static_cast<std::ptrdiff_t>(hqlayout::kTickHead + hqlayout::kRow * (rows - wanted));
  target.insert(target.end(), first, first + static_cast<std::ptrdiff_t>(hqlayout::kRow * wanted));
  if (attach == 1) target.insert(target.end(), m_attach.begin(), m_attach.end());
  return static_cast<int>(target.size());
}

void CMaintainData::NotifyFor(LPCSTR lpszOperType, LPCSTR lpszText, LPCSTR lpszCode, int nDoMain) {
  MLOG_INFO(0, "%s", lpszText);
  m_pSvr->NotifyHQData(lpszOperType, lpszCode, nDoMain, lpszText);
}

void CMaintainData::Notify(LPCSTR lpszOperType, LPCSTR lpszText) {
  NotifyFor(lpszOperType, lpszText, m_strCode.c_str(), m_nDoMain);
}

void CMaintainData::NotifyUpdates(bool bCombined, LPCSTR lpszCode, int nDoMain, const BYTE* pAns, int nAnsLen,
                                  bool bTickAdded) {
  if (bCombined) NotifyFor("CombHQUpdate", "掩码行情数据更新", lpszCode, nDoMain);
  // The length test comes first so that byte 5 is inside the answer. A zero there suppresses this
  // notice only; the chart notice below goes out in any case.
  if (pAns && nAnsLen > 5 && pAns[5] != 0) NotifyFor("HQINFOUpdate", "基本行情数据更新", lpszCode, nDoMain);
  if (bTickAdded) NotifyFor("TickUpdate", "通知分笔数据更新", lpszCode, nDoMain);
  NotifyFor("ZSTUpdate", "通知走势图更新", lpszCode, nDoMain);
}

// True means the job was handed to the session, not that it succeeded. The market only selects the
// target; it is not written into the body.
bool CMaintainData::SendRedirect(int nReqNo, const Bytes& body, bool bSelfSend, int nDoMain) {
  qor::mobile::ISession* pISession = m_pSvr->GetClientSession();
  if (!pISession) return false;
  qor::zediv::IJob* pIJob = pISession->CreateJob(jobclass::kRedirect, 0, 5);
  if (!pIJob) return false;
  pIJob->Set("ReqNo", nReqNo);
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  if (bSelfSend) pIJob->Set("JobDataString", kSelfSend);
  pIJob->Set("Target", qor::mobile::GetRedirectTarget(m_pSvr->GetServerType(), nDoMain));
  pISession->Execute(pIJob);
  pIJob->Release();
  return true;
}

// Needs 42 readable bytes, and takes the market for the target from bytes 2 and 3 of them.
void CMaintainData::RequestHQInfo(const BYTE* pReq42) {
  const Bytes req = Prefix(pReq42, kQuoteReq);
  if (SendRedirect(4650, req, true, RequestMarket(req))) MLOG_INFO(0, "%s", kSent);
}

CMaintainData::Bytes CMaintainData::BuildSnapshotRequest() const {
  Bytes b(37, 0);
  hqfields::Put<uint16_t>(b, 0, 4680);
  hqfields::Put<uint16_t>(b, 2, static_cast<uint16_t>(m_nDoMain));
  // At most 21 bytes go to offsets 4 to 24, so byte 25 stays 0 and even a longer code ends with a
  // NUL.
  std::memcpy(b.data() + 4, m_strCode.data(), std::min<size_t>(m_strCode.size(), 21));
  b[26] = m_pSvr->GetServerType() == 1 ? 10 : 5;
  return b;
}

void CMaintainData::RequestSnapshot() { SendRedirect(4680, BuildSnapshotRequest(), false, m_nDoMain); }

bool CMaintainData::ClaimRefreshTimer() {
  if (m_nRefreshTimer != 0) return false;
  m_nRefreshTimer = kTimerStarting;
  return true;
}

void CMaintainData::StartRefreshTimer(bool bClaimed) {
  if (bClaimed) SetTimerInto(m_nRefreshTimer, 2);
}

// Ends push mode: sets mode 0, makes sure the refresh timer runs, then asks for chart and ticks
// again and cancels the subscription. The requests are copied under the lock and sent after it.
// Without a held chart request only mode and timer change.
void CMaintainData::SwitchToRefresh() {
  Bytes reqZST, reqTick;
  bool bStartTimer = false;
  {
    std::lock_guard lock(m_csData);
    m_nHQMaintainMode = 0;
    bStartTimer = ClaimRefreshTimer();
    // Dropping the flags matters, since SetZST and SetTick would otherwise ignore the answers to
    // the requests sent below.
    m_bZSTSet = false;
    reqZST = m_reqZST;
    if (!reqZST.empty()) {
      m_bTickSet = false;
      if (!m_reqTick.empty()) {
        // Changes the held request itself, not just the copy sent. It needs at least 34 bytes;
        // SetTick stores 46.
        std::fill_n(m_reqTick.begin() + 30, 4, BYTE{0});
        reqTick = m_reqTick;
      }
    }
  }
  StartRefreshTimer(bStartTimer);
  if (reqZST.empty()) return;
  if (SendRedirect(4653, reqZST, true, RequestMarket(reqZST))) MLOG_INFO(0, "%s", kSent);
  if (reqTick.empty()) return;
  if (SendRedirect(4655, reqTick, true, RequestMarket(reqTick))) MLOG_INFO(0, "%s", kSent);
  // Passing true skips the conditions in Subscribe, which would fail here because the mode is
  // already 0.
  Subscribe(m_pSvr->GetServerType(), RequestCode(reqTick).c_str(), RequestMarket(reqTick), true);
}

void CMaintainData::Subscribe(int nServerType, LPCSTR lpszCode, int nDoMain, bool bIfUnSubscribe) {
  const INT64 now = m_pSvr->Now();
  bool bGoes = false;
  {
    std::lock_guard lock(m_csData);
    MLOG_INFO(0, "个股推送行情订阅(bHQInfoSet=%d,bTickSet=%d,nHQMaintainMode=%d,GapTime=%d)", m_bHQInfoSet, m_bTickSet,
              m_nHQMaintainMode, static_cast<int>(now - m_tSubscribe));
    // A cancellation always passes. A subscription needs mode 2, a quote, ticks unless this is an
    // index, and 55 seconds since the last one sent: a call after 10 seconds is dropped, the 60
    // second timer gets through.
    bGoes = bIfUnSubscribe ||
        (m_bHQInfoSet && (m_bTickSet || m_bIndex) && m_nHQMaintainMode == 2 && now - m_tSubscribe >= 55);
  }
  if (!bGoes) return;
  const int nTarget = qor::mobile::GetRedirectTarget(nServerType, m_nDoMain);
  // For these stocks the owner gets a notice instead of a job, for subscribing and cancelling
  // alike, and the subscription time is not moved.
  if (m_pSvr->IsCloudLevel2Stock(nTarget, m_nDoMain, m_strCode.c_str())) {
    NotifyFor("SZYL2Subscribe", "上证云行情订阅", lpszCode, nDoMain);
    return;
  }
  std::vector<BYTE> buffer(8192);
  CIXCommon IXReq(nullptr, nullptr);
  IXReq.CreateStructToNodeWrite("VedoRO.Subscribe", buffer.data(), static_cast<DWORD>(buffer.size()));
  IXReq.ModifyPkgOpt(512, 0);
  IXReq.InitBuffer();
  if (!IXReq.SetItemValue("CODE", m_strCode.c_str()))
    IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemValue(\"CODE\", m_strCode.Str())");
  if (!IXReq.SetItemLongValue("SC", m_nDoMain))
    IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"SC\", m_nDoMain)");
  if (!IXReq.SetItemLongValue("LX", nTarget)) IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"LX\", nLX)");
  if (!IXReq.SetItemLongValue("PkgType", 0))
    IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"PkgType\", 0)");
  if (!IXReq.SetItemLongValue("OperType", bIfUnSubscribe ? 0 : 1))
    IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"OperType\",bIfUnSubscribe?0:1)");
  if (!IXReq.SetItemLongValue("PushType", 3))
    IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"PushType\", 3)");
  IXReq.AddEOL();
  IXReq.SetEOR();
  qor::mobile::ISession* pISession = m_pSvr->GetOwnSession();
  qor::zediv::IJob* pIJob = pISession ? pISession->CreateJob("CTAJob_InetTQL", 0, 5) : nullptr;
  if (!pIJob) return;
  pIJob->Set("Name", "VedoRO.Subscribe");
  pIJob->Set("Body", static_cast<LPCVOID>(IXReq.GetIXBuffer()), static_cast<int>(IXReq.GetIXSize()));
  // Code and market joined by a comma, so 600000 in market 1 gives "600000,1". The tag is set
  // before Execute so that the job carries it when it leaves.
  const std::string tag = m_strCode + "," + std::to_string(m_nDoMain);
  m_pSvr->SetJobTag(pIJob, tag.c_str());
  pISession->Execute(pIJob);
  pIJob->Release();
  // Only a subscription handed to the session starts the 55 second wait. The early returns above
  // leave the time alone, so a failed try can be repeated at once, and a cancellation does not
  // delay the next subscription.
  if (!bIfUnSubscribe) {
    std::lock_guard lock(m_csData);
    m_tSubscribe = now;
  }
}

void CMaintainData::OnSubscribeAns(int nErrType, const BYTE* pAns, int nAnsLen) {
  MLOG_INFO(0, "推送行情订阅应答");
  CIXCommon IXAns(nullptr, nullptr);
  const bool bRead =
      pAns && nAnsLen > 0 && IXAns.CreateStructToNodeRead("VedoRO.Subscribe", pAns, static_cast<DWORD>(nAnsLen));
  // The return number is read only from an answer that was parsed. An error, an unreadable answer
  // or a nonzero number all lead to refresh mode; unlike SwitchToRefresh, this keeps the set flags
  // and sends no requests.
  if (nErrType == 0 && bRead && IXAns.GetReturnNo() == 0) return;
  bool bStartTimer = false;
  {
    std::lock_guard lock(m_csData);
    m_nHQMaintainMode = 0;
    bStartTimer = ClaimRefreshTimer();
  }
  StartRefreshTimer(bStartTimer);
  MLOG_INFO(0, "推送行情订阅失败,切换为刷新行情");
}

void CMaintainData::OnTimer(int nTimerID) {
  std::string code;
  int nDoMain = 0;
  Bytes req(kQuoteReq, 0);
  bool bHQ = false, bZST = false;
  int mode = 0;
  INT64 tLastPush = 0;
  int ids[5] = {};
  {
    std::lock_guard lock(m_csData);
    // With this flag set, all timers keep ticking but do no work.
    if (m_bOtherMarket) return;
    ids[0] = m_nZSTTimer;
    ids[1] = m_nMode1Timer;
    ids[2] = m_nQuoteTimer;
    ids[3] = m_nRefreshTimer;
    ids[4] = m_nSubscribeTimer;
    code = m_strCode;
    nDoMain = m_nDoMain;
    bHQ = m_bHQInfoSet;
    bZST = m_bZSTSet;
    mode = m_nHQMaintainMode;
    tLastPush = m_tLastPush;
    // A held request shorter than 42 bytes is padded by the zeros already in req.
    if (bHQ) std::copy_n(m_reqHQInfo.begin(), std::min(kQuoteReq, m_reqHQInfo.size()), req.begin());
  }
  // Each branch tests the mode again, because it can change after the timers were set: after a
  // switch from 2 to 0 the subscribe timer still ticks but does nothing.
  if (nTimerID == ids[0] && bHQ && bZST) {
    if (UpdateZST(false)) Notify("ZSTUpdate", "通知走势图更新");
    // A gap of 10 still counts as live; 11 switches to refresh.
    if (mode == 2 && m_pSvr->Now() - tLastPush >= 11) {
      MLOG_INFO(0, "10s没有接到行情推送,切换到刷新模式");
      SwitchToRefresh();
    }
  } else if (nTimerID == ids[1] && bHQ && mode == 1) {
    RequestHQInfo(req.data());
  } else if (nTimerID == ids[2] && bHQ && (mode == 0 || mode == 2)) {
    // Mode 2 polls the quote as well, next to the push channel.
    RequestHQInfo(req.data());
  } else if (nTimerID == ids[3] && mode == 0) {
    // Needs no held quote, since the request is built from code and market alone; snapshots are
    // thus requested even before the first answer.
    RequestSnapshot();
    MLOG_INFO(0, "定时发送4680行情更新");
  } else if (nTimerID == ids[4] && bHQ && mode == 2) {
    Subscribe(m_pSvr->GetServerType(), code.c_str(), nDoMain, false);
  }
}
