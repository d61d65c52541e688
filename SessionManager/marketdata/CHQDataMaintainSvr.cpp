/*
 * Keeps one reference-counted CMaintainData per subscribed stock and turns the views' multi-stock
 * lists into subscription requests. SetOptV and GetOptV read the variable arguments that belong to
 * a key and pass them on. MoreSubscribeStock replaces a view's share of the wanted map; a later
 * OnTimer tick has TakeMoreChanges compare it with the sent map, and Send puts the difference into
 * one job. Each such job gets a tag, by which its answer finds the stock it belongs to. Rows are
 * built under m_csLock and sent after it is released.
 */
#include "marketdata/CHQDataMaintainSvr.h"

#include "marketdata/HQStockKey.h"
#include "marketdata/TradeTimeTable.h"
#include "appcore/XLog.h"
#include "clib/IXTrace.h"
#include "docs/CJsonRef.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/XmlCodePages.h"
#include "ix/CIXCommon.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;

namespace {

// The default tag of a multi-stock job. It has no comma and so matches no "code,market" key: the
// answer is recognised as a subscription answer but goes to no stock.
constexpr LPCSTR kMoreTag = "MoreSubscribeStock";
constexpr LPCSTR kMaintainView = "CMaintainData";
const LPCSTR kStockServices[] = {"MoreLinkSvc", "PageReqPartitionSvc", "DataCache"};

// The callers switch a feature on only when the value is exactly 1, so both the 0 returned without
// a system configuration and the default of -1 leave it off.
int ReadSystemInt(IAppCore* pCore, LPCSTR lpszKey) {
  qor::mobile::ILocalCfg* pCfg = pCore->GetSystemCfg();
  return pCfg ? pCfg->GetInt("Public", lpszKey, -1, false) : 0;
}

}  // namespace

// One "VedoRO.Subscribe" data set under construction, with field names.
class CHQDataMaintainSvr::SubscribeRows {
 public:
  // The writer gets a raw pointer into m_buffer, so the vector must not be resized afterwards. It
  // is declared before m_ix and therefore is built earlier and destroyed later than the writer
  // that uses it.
  SubscribeRows() : m_buffer(8192), m_ix(nullptr, nullptr) {
    m_ix.CreateStructToNodeWrite("VedoRO.Subscribe", m_buffer.data(), static_cast<DWORD>(m_buffer.size()));
    m_ix.ModifyPkgOpt(0x200, 0);
    m_ix.InitBuffer();
  }
  // Writes one row: nOperType 1 subscribes and 0 unsubscribes. A field that fails goes to
  // IXVerifyFailed and there is no early exit here, so m_nRows counts rows begun, not rows proven
  // complete.
  void Add(const MoreItem& item, int nOperType, int nPushType) {
    if (!m_ix.SetItemValue("CODE", item.code.c_str()))
      IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemValue(\"CODE\", jsonItem[\"CODE\"].AsStr())");
    if (!m_ix.SetItemValue("SC", item.sc.c_str()))
      IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemValue(\"SC\", jsonItem[\"SC\"].AsStr())");
    if (!m_ix.SetItemLongValue("LX", item.lx))
      IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"LX\", jsonItem[\"LX\"].AsInteger())");
    if (!m_ix.SetItemLongValue("PkgType", 0))
      IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"PkgType\", 0)");
    if (!m_ix.SetItemLongValue("OperType", nOperType))
      IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"OperType\", nOperType)");
    if (!m_ix.SetItemLongValue("PushType", nPushType))
      IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetItemLongValue(\"PushType\", nPushType)");
    m_ix.AddEOL();
    ++m_nRows;
  }
  // Closes the data set. It belongs after the last Add and before Data or Size is read; both
  // builders call it even when they added no row.
  void End() {
    if (!m_ix.SetEOR()) IXVerifyFailed(__FILE__, __LINE__, "IXReq.SetEOR()");
  }
  int Rows() const { return m_nRows; }
  const BYTE* Data() const { return m_ix.GetIXBuffer(); }
  int Size() const { return static_cast<int>(m_ix.GetIXSize()); }

 private:
  std::vector<BYTE> m_buffer;
  CIXCommon m_ix;
  int m_nRows = 0;
};

const qor::mobile::DataServiceClassInfo CHQDataMaintainSvr::kInfo = {
    "CHQDataMaintainSvr", "HQDataMaintainSvr", sizeof(CHQDataMaintainSvr), 1, &CHQDataMaintainSvr::Create};

qor::mobile::IDataService* CHQDataMaintainSvr::Create(IMBClient* pIOwner, IAppCore* pICore) {
  return new CHQDataMaintainSvr(pIOwner, pICore);
}

// The hook and the timer exist only with "UseHQDataMaintain" set to 1. Without them single-stock
// subscriptions return at once, and multi-stock lists are collected with no tick to send them.
CHQDataMaintainSvr::CHQDataMaintainSvr(IMBClient* pIOwner, IAppCore* pICore, Clock clock)
    : CDataServiceBase(pIOwner, pICore, "HQDataMaintainSvr", 1), m_clock(std::move(clock)) {
  // An empty std::function throws when called, so the default must be in place before the next
  // line reads the clock.
  if (!m_clock) m_clock = [] { return static_cast<INT64>(std::time(nullptr)); };
  m_tTimeLocal = m_tStartTimeServer = m_clock();
  LoadTradeTimeCfg(pICore->GetHomePath());
  m_bUseHQDataMaintain = ReadSystemInt(pICore, "UseHQDataMaintain") == 1;
  if (m_bUseHQDataMaintain) {
    pICore->AddEventHook(this);
    if (m_nTimerID == 0) m_nTimerID = pICore->SetTimer(1, this, true);
  }
  // This flag is a condition of IsCloudLevel2Stock, which answers false for every stock while it
  // is off.
  m_bUserSZYL2 = ReadSystemInt(pICore, "UserSZYL2") == 1;
  if (m_bUserSZYL2) pICore->GetDataService(pIOwner, "ProtocolSZSDK2QORSrc");
}

// The hook goes first, then the maps are emptied under the lock. The timer id and the stocks move
// to locals, so that KillTimer and the final Release calls run with the lock free.
CHQDataMaintainSvr::~CHQDataMaintainSvr() {
  if (m_bUseHQDataMaintain) m_pIAppCore->RemoveEventHook(this);
  std::map<std::string, CMaintainData*> stocks;
  int nTimerID = 0;
  {
    std::lock_guard lock(m_csLock);
    m_mapStockViews.clear();
    m_mapMoreWanted.clear();
    m_mapMoreSent.clear();
    // Zeroing the id also stops a tick that is already waiting for the lock: TakeMoreChanges
    // compares its id with this field and returns false.
    nTimerID = std::exchange(m_nTimerID, 0);
    stocks.swap(m_mapMaintainData);
  }
  if (nTimerID != 0) m_pIAppCore->KillTimer(nTimerID);
  for (auto& [key, pData] : stocks) pData->Release();
}

int CHQDataMaintainSvr::GetServerType() {
  std::lock_guard lock(m_csLock);
  return m_nServerType;
}

// Takes the lock itself; the caller need not hold it, but may, because the mutex is recursive.
int CHQDataMaintainSvr::GetCurSetCodeLocked() {
  std::lock_guard lock(m_csLock);
  return m_nCurSetCode;
}

int CHQDataMaintainSvr::GetClockOffset() {
  std::lock_guard lock(m_csLock);
  return m_nOffSet;
}

// Null until a client is known; AdoptSession looks it up from a session when none has been set.
ISession* CHQDataMaintainSvr::GetClientSession() { return m_pIMBClient ? m_pIMBClient->GetSession() : nullptr; }

// Must run before the job is executed, since the answer can arrive on another thread and looks for
// its tag at once. A second call for the same pointer replaces the tag.
void CHQDataMaintainSvr::SetJobTag(qor::zediv::IJob* pIJob, LPCSTR lpszTag) {
  std::lock_guard lock(m_csLock);
  m_mapJobTag[pIJob] = lpszTag ? lpszTag : "";
}

// The entry is removed as it is read, so a later job that happens to get the same address does not
// inherit the tag.
std::string CHQDataMaintainSvr::TakeJobTag(qor::zediv::IJob* pIJob) {
  std::lock_guard lock(m_csLock);
  auto it = m_mapJobTag.find(pIJob);
  if (it == m_mapJobTag.end()) return {};
  std::string tag = std::move(it->second);
  m_mapJobTag.erase(it);
  return tag;
}

// The number range and the first digit must both fit. With the flag on, market 1 and target 4,
// "600000" and "900901" pass, "000001" fails as 1 is below 1000, and "990001" fails as it is above
// 989999. A null code becomes "" and gives 0, which fails too.
bool CHQDataMaintainSvr::IsCloudLevel2Stock(int nTarget, int nDoMain, LPCSTR lpszCode) {
  const std::string code = lpszCode ? lpszCode : "";
  const long number = std::strtol(code.c_str(), nullptr, 10);
  return m_bUserSZYL2 && nDoMain == 1 && number >= 1000 && number <= 989999 &&
      (code.starts_with("6") || code.starts_with("9")) && nTarget == 4;
}

// Each child is released right after it is set and the content after AsyncNotify, so this method
// keeps no reference of its own. A null code is sent as "".
void CHQDataMaintainSvr::NotifyHQData(LPCSTR lpszOperType, LPCSTR lpszCode, int nSetCode, LPCSTR lpszText) {
  CJsonVariant* pContent = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  auto set = [pContent](LPCSTR lpszKey, CJsonVariant* pValue) {
    CJsonVariant::SetItem(pContent, lpszKey, pValue);
    CJsonVariant::Release(pValue);
  };
  set("OperType", CJsonVariant::NewString(lpszOperType));
  set("Code", CJsonVariant::NewString(lpszCode ? lpszCode : ""));
  set("SetCode", CJsonVariant::NewInteger(nSetCode));
  AsyncNotify(pContent, "HQDataNotify", "0", 0, lpszText, true);
  CJsonVariant::Release(pContent);
}

// The reference is added while the lock is still held; otherwise UnSubscribeStock on another
// thread could drop the last one between the lookup and the use. Every caller must Release a
// non-null result.
CMaintainData* CHQDataMaintainSvr::FindMaintainData(const std::string& strKey) {
  std::lock_guard lock(m_csLock);
  auto it = m_mapMaintainData.find(strKey);
  if (it == m_mapMaintainData.end()) return nullptr;
  it->second->AddRef();
  return it->second;
}

// Reads two fields that change together, without locking, so the caller must hold m_csLock.
std::string CHQDataMaintainSvr::CurrentStockKey() const { return hqstock::Key(m_strCurRegStock, m_nCurSetCode); }

// The receiver reads variable arguments by key, so the argument list has to match it:
// "OneStockStart" carries the server type and the extra text, the other key just code and market.
// Services that are not found are passed over.
void CHQDataMaintainSvr::TellServices(LPCSTR lpszKey, LPCSTR lpszCode, int nDoMain, int nServerType, LPCSTR lpszExtra) {
  for (LPCSTR lpszName : kStockServices) {
    qor::mobile::IDataService* pService = m_pIAppCore->GetDataService(nullptr, lpszName);
    if (!pService) continue;
    if (std::strcmp(lpszKey, "OneStockStart") == 0) {
      pService->SetOpt(lpszKey, lpszCode, nDoMain, nServerType, lpszExtra);
    } else {
      pService->SetOpt(lpszKey, lpszCode, nDoMain);
    }
  }
}

// A stock that is already held is subscribed again with the new server type, and the method
// returns there: the current stock and the three services are left as they are. A new stock
// becomes the current one and is announced to the services.
void CHQDataMaintainSvr::SubscribeStock(LPCSTR lpszCode, int nDoMain, int nServerType, LPCSTR lpszExtra) {
  if (!m_bUseHQDataMaintain) return;
  const std::string code = lpszCode ? lpszCode : "";
  {
    std::lock_guard lock(m_csLock);
    m_nServerType = nServerType;
  }
  if (CMaintainData* pData = FindMaintainData(hqstock::Key(code, nDoMain))) {
    pData->Subscribe(nServerType, code.c_str(), nDoMain, false);
    pData->Release();
    return;
  }
  auto* pData = new CMaintainData(this, m_pIAppCore, code.c_str(), nDoMain);
  // This is the map's reference. UnSubscribeStock or the destructor gives it back after taking the
  // stock out of the map.
  pData->AddRef();
  {
    std::lock_guard lock(m_csLock);
    m_strCurRegStock = code;
    m_nCurSetCode = nDoMain;
    // The next 4650 answer for this stock will set the clock offset anew.
    m_bTimeSyncPending = true;
    m_mapMaintainData[hqstock::Key(code, nDoMain)] = pData;
  }
  TellServices("OneStockStart", code.c_str(), nDoMain, nServerType, lpszExtra ? lpszExtra : "");
}

// Two references are in play: the one FindMaintainData adds and the one the map owns. The page
// stocks are cleared and the services told even when the stock was not held.
void CHQDataMaintainSvr::UnSubscribeStock(LPCSTR lpszCode, int nDoMain) {
  if (!m_bUseHQDataMaintain) return;
  const std::string code = lpszCode ? lpszCode : "";
  const std::string key = hqstock::Key(code, nDoMain);
  if (CMaintainData* pData = FindMaintainData(key)) {
    pData->Subscribe(0, code.c_str(), nDoMain, true);
    CMaintainData* pHeld = nullptr;
    {
      std::lock_guard lock(m_csLock);
      m_strCurRegStock.clear();
      m_nCurSetCode = -1;
      // The key is searched again because the lock was free during Subscribe and another thread
      // may have removed the stock. Then pHeld stays null and the map's reference is not released
      // twice.
      auto it = m_mapMaintainData.find(key);
      if (it != m_mapMaintainData.end()) {
        pHeld = it->second;
        m_mapMaintainData.erase(it);
      }
    }
    pData->Release();
    if (pHeld) pHeld->Release();
  }
  {
    std::lock_guard lock(m_csLock);
    m_mapPageStocks.clear();
  }
  TellServices("OneStockEnd", code.c_str(), nDoMain, 0, "");
}

// Text that is not a JSON array gives an empty list, and elements that are not objects are
// skipped. The market is kept both as text for the request and as a number for the keys.
std::vector<CHQDataMaintainSvr::MoreItem> CHQDataMaintainSvr::ParseSubData(LPCSTR lpszSubData) {
  std::vector<MoreItem> items;
  CJsonVariant* pRoot = CJson::ParseText(lpszSubData ? lpszSubData : "", XMLCP_GBK, XMLCP_GBK);
  const int n = CJsonVariant::GetType(pRoot) == JT_ARRAY ? CJsonVariant::GetCount(pRoot) : 0;
  for (int i = 0; i < n; ++i) {
    const CJsonRef entry = JsonItem(pRoot, i);
    CJsonVariant* pItem = entry.get();
    if (CJsonVariant::GetType(pItem) != JT_OBJECT) continue;
    MoreItem item;
    item.code = CJsonVariant::AsStr(JsonItem(pItem, "CODE").get(), TRUE).GetString();
    item.sc = CJsonVariant::AsStr(JsonItem(pItem, "SC").get(), TRUE).GetString();
    item.nSC = std::atoi(item.sc.c_str());
    item.lx = CJsonVariant::AsInteger(JsonItem(pItem, "LX").get());
    // The presence and null tests keep a missing or null flag from counting as 0: {"PushFlag":0}
    // means no push, while {"PushFlag":1} or no flag at all means push.
    const CJsonRef flag = JsonItem(pItem, "PushFlag");
    item.bNoPush = flag && CJsonVariant::GetType(flag.get()) != JT_NULL && CJsonVariant::AsInteger(flag.get()) == 0;
    item.viewID = CJsonVariant::AsStr(JsonItem(pItem, "ViewID").get(), TRUE).GetString();
    item.text = CJsonVariant::ToText(pItem).GetString();
    items.push_back(std::move(item));
  }
  CJsonVariant::Release(pRoot);
  return items;
}

// The list is the view's whole wish, not an addition: its earlier entries go first, so an empty
// list ends its subscriptions. Views starting with "GGVIEW" just add to the page stocks and
// request nothing.
void CHQDataMaintainSvr::MoreSubscribeStock(LPCSTR lpszViewID, LPCSTR lpszSubData) {
  const std::string view = lpszViewID ? lpszViewID : "";
  std::lock_guard lock(m_csLock);
  MLOG_INFO(0, "CHQDataMaintainSvr MoreSubscribeStock ViewID=%s,SubData=%s", view.c_str(),
            lpszSubData ? lpszSubData : "");
  const std::vector<MoreItem> items = ParseSubData(lpszSubData);
  if (view.starts_with("GGVIEW") || view.starts_with("MaintainData")) {
    for (const MoreItem& item : items) m_mapPageStocks.insert(hqstock::Key(item.code, item.nSC));
    if (view.starts_with("GGVIEW")) return;
  }
  m_bMoreDirty = true;
  for (auto it = m_mapMoreWanted.begin(); it != m_mapMoreWanted.end();)
    it = it->first.starts_with(view) ? m_mapMoreWanted.erase(it) : std::next(it);
  for (MoreItem item : items) {
    if (item.code.empty()) continue;
    // The caller's view replaces the "ViewID" of the element, because TakeMoreChanges compares
    // this field with kMaintainView.
    item.viewID = view;
    // View "V" with code 600000 and market 1 gives "V,600000,1". The same stock twice in one list
    // leaves the later element. The key is split again at its first comma, so a view name must not
    // contain one.
    m_mapMoreWanted[view + "," + item.code + "," + std::to_string(item.nSC)] = item;
  }
  // Each call restarts the wait. With changes at seconds 100 and 101, a tick at 102 sees a
  // difference of 1 and waits; a tick at 103 sends both together.
  m_tMoreChange = m_clock();
}

// Expects rows already closed by End and m_csLock free. Without a session or a job it returns
// quietly.
void CHQDataMaintainSvr::Send(SubscribeRows& rows, const std::string& tag) {
  ISession* pISession = m_pISession;
  qor::zediv::IJob* pIJob = pISession ? pISession->CreateJob("CTAJob_InetTQL", 0, 5) : nullptr;
  if (!pIJob) return;
  pIJob->Set("Name", "VedoRO.Subscribe");
  pIJob->Set("Body", static_cast<LPCVOID>(rows.Data()), rows.Size());
  // Tagged before Execute, so that the answer finds its tag however fast it comes.
  SetJobTag(pIJob, tag.c_str());
  pISession->Execute(pIJob);
  pIJob->Release();
}

void CHQDataMaintainSvr::OnTimer(int nTimerID) {
  SubscribeRows rows;
  std::string tag = kMoreTag;
  if (!TakeMoreChanges(nTimerID, rows, tag)) return;
  // Changes may leave no row at all, for example when they concern just the current stock or items
  // without push; then no job is made.
  if (rows.Rows() > 0 && rows.Size() > 0) Send(rows, tag);
  MLOG_INFO(0, "CHQDataMaintainSvr MoreSubscribeStock 发送数据 ViewID=%s,SubData=%s", tag.c_str(),
            reinterpret_cast<const char*>(rows.Data()));
}

bool CHQDataMaintainSvr::TakeMoreChanges(int nTimerID, SubscribeRows& rows, std::string& tag) {
  std::lock_guard lock(m_csLock);
  // The dirty flag is cleared only past this test, so changes made before a session is known wait
  // for the first tick that has one.
  if (nTimerID != m_nTimerID || m_clock() - m_tMoreChange < 2 || !m_bMoreDirty || !m_pISession) return false;
  m_bMoreDirty = false;
  // The differences are collected first because the loops below change the sent and wanted maps.
  // Wanted A and B against sent A and C gives B as added and C as removed.
  std::vector<std::string> added, removed;
  for (const auto& [key, item] : m_mapMoreWanted)
    if (!m_mapMoreSent.count(key)) added.push_back(key);
  for (const auto& [key, item] : m_mapMoreSent)
    if (!m_mapMoreWanted.count(key)) removed.push_back(key);
  const std::string current = CurrentStockKey();
  std::set<std::string> written;
  // Additions run before removals. When a stock moves from view V to view W in one tick, W joins
  // its set before V leaves, the set never becomes empty, and no unsubscription goes out.
  for (const std::string& key : added) {
    const size_t comma = key.find(',');
    const std::string view = key.substr(0, comma), stock = key.substr(comma + 1);
    // The current stock is left to its own CMaintainData. Its key stays out of the sent map, so it
    // is looked at again as added at the next change.
    if (stock == current) continue;
    MLOG_INFO(0, "CHQDataMaintainSvr MoreSubscribeStock Add strKey=%s", key.c_str());
    // The view is recorded before the duplicate test: if V and W both want one stock, a single row
    // is written but OnPush copies the pushes to both.
    m_mapStockViews[stock].insert(view);
    if (!written.insert(stock).second) continue;
    const MoreItem& item = m_mapMoreWanted[key];
    if (item.bNoPush) continue;
    m_mapMoreSent[key] = item;
    const bool bMaintain = item.viewID == kMaintainView;
    // The stock's key as tag sends the answer to its OnSubscribeAns. A job has one tag, so with
    // several such items the last one decides.
    if (bMaintain) tag = hqstock::Key(item.code, item.nSC);
    rows.Add(item, 1, bMaintain ? 0 : 1);
  }
  std::set<std::string> unwritten;
  for (const std::string& key : removed) {
    const size_t comma = key.find(',');
    const std::string view = key.substr(0, comma), stock = key.substr(comma + 1);
    if (stock == current) continue;
    // Copied before the erase, because the unsubscription row still needs its fields.
    const MoreItem item = m_mapMoreSent[key];
    m_mapMoreSent.erase(key);
    m_mapMoreWanted.erase(key);
    MLOG_INFO(0, "CHQDataMaintainSvr MoreSubscribeStock UnAdd strKey=%s", key.c_str());
    auto views = m_mapStockViews.find(stock);
    if (views != m_mapStockViews.end()) {
      views->second.erase(view);
      // Another view still shows the stock, so the server must go on pushing it; the row with
      // operation 0 waits for the last view to leave.
      if (!views->second.empty()) continue;
      m_mapStockViews.erase(views);
    }
    if (!unwritten.insert(stock).second) continue;
    if (item.bNoPush) {
      MLOG_INFO(0, "CHQDataMaintainSvr MoreSubscribeStock UnAdd strKey=%s jsonValue=%s", key.c_str(),
                item.text.c_str());
      continue;
    }
    rows.Add(item, 0, 1);
  }
  rows.End();
  return true;
}

// The sent map itself is not changed, so a call with 0 can be followed by one with 1 that restores
// the same set. The call with 0 leaves the view sets empty, and pushes that still arrive are
// copied to no view.
void CHQDataMaintainSvr::ResendMoreSubscriptions(int nOperType) {
  SubscribeRows rows;
  std::string tag = kMoreTag;
  {
    std::lock_guard lock(m_csLock);
    m_mapStockViews.clear();
    for (const auto& [key, item] : m_mapMoreSent) {
      const size_t comma = key.find(',');
      const std::string view = key.substr(0, comma), stock = key.substr(comma + 1);
      if (nOperType == 1) {
        auto views = m_mapStockViews.find(stock);
        // The stock already has its row from an earlier view; this view is just added to those
        // that receive the pushes.
        if (views != m_mapStockViews.end()) {
          views->second.insert(view);
          continue;
        }
        m_mapStockViews[stock].insert(view);
      }
      if (item.bNoPush) continue;
      const bool bMaintain = item.viewID == kMaintainView;
      if (bMaintain) tag = hqstock::Key(item.code, item.nSC);
      rows.Add(item, nOperType, bMaintain ? 3 : 1);
    }
  }
  rows.End();
  if (m_pISession) Send(rows, tag);
}

// Logins of sessions other than the service's own are ignored. Whether there is anything to send
// again is decided under the lock, the sending is done after it.
int CHQDataMaintainSvr::OnSessionLoginSuccess(ISession* pISession) {
  if (!pISession || pISession != m_pISession) return 0;
  bool bResend = false;
  {
    std::lock_guard lock(m_csLock);
    for (auto& [key, pData] : m_mapMaintainData) pData->ClearSetFlags();
    bResend = !m_mapMoreSent.empty();
  }
  if (bResend) ResendMoreSubscriptions(1);
  return 0;
}

// Each key fixes the number, order and types of its arguments. They are read into locals one by
// one, since the evaluation order of va_arg calls inside one argument list is not defined.
int CHQDataMaintainSvr::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "SubscribeStock" || key == "SubscribeStockEx") {
    LPCSTR lpszCode = va_arg(args, LPCSTR);
    const int nDoMain = va_arg(args, int);
    const int nServerType = va_arg(args, int);
    LPCSTR lpszExtra = key == "SubscribeStockEx" ? va_arg(args, LPCSTR) : "";
    SubscribeStock(lpszCode, nDoMain, nServerType, lpszExtra);
    return 0;
  }
  if (key == "UnSubscribeStock") {
    LPCSTR lpszCode = va_arg(args, LPCSTR);
    const int nDoMain = va_arg(args, int);
    UnSubscribeStock(lpszCode, nDoMain);
    return 0;
  }
  if (key == "MoreSubscribeStock") {
    LPCSTR lpszViewID = va_arg(args, LPCSTR);
    LPCSTR lpszSubData = va_arg(args, LPCSTR);
    MoreSubscribeStock(lpszViewID, lpszSubData);
    return 0;
  }
  // "SetQueue" is applied as type 112 whatever number the caller passes; "SetPushHQ" uses that
  // number as the type. A null record or a length of 0 or less is ignored.
  if (key == "SetPushHQ" || key == "SetQueue") {
    const BYTE* pRecord = va_arg(args, const BYTE*);
    const int nLen = va_arg(args, int);
    const int nFuncID = va_arg(args, int);
    if (!pRecord || nLen <= 0) return 0;
    const std::span<const uint8_t> record(pRecord, static_cast<size_t>(nLen));
    if (key == "SetQueue") {
      ApplyRecord(112, record, false);
    } else {
      ApplyRecord(nFuncID, record, false);
    }
    return 0;
  }
  if (key == "SetCurClient") {
    va_list base;
    va_copy(base, args);
    // The order matters: the unsubscriptions go out on the session held so far, the base class
    // then handles the new client, and the same set is subscribed again afterwards.
    ResendMoreSubscriptions(0);
    std::string code;
    int nDoMain = 0;
    {
      std::lock_guard lock(m_csLock);
      code = m_strCurRegStock;
      nDoMain = m_nCurSetCode;
    }
    if (!code.empty()) UnSubscribeStock(code.c_str(), nDoMain);
    CDataServiceBase::SetOptV(lpszKey, base);
    va_end(base);
    ResendMoreSubscriptions(1);
    return 0;
  }
  return CDataServiceBase::SetOptV(lpszKey, args);
}

namespace {

// The stock key of a quote request: market (16-bit signed) at 2, code at 4.
std::string RequestStockKey(const BYTE* pReq, size_t nMarketAt, size_t nCodeAt) {
  // Copied bytewise because the field may lie at an address not aligned for a 16-bit read.
  int16_t market = 0;
  std::memcpy(&market, pReq + nMarketAt, sizeof market);
  const char* code = reinterpret_cast<const char*>(pReq + nCodeAt);
  // A code may fill all 22 bytes without a terminator, so the search stops there.
  return hqstock::Key(std::string(code, strnlen(code, 22)), market);
}

}  // namespace

// The return value is 0 in every case; the caller learns the result from the length. It stays
// untouched when the stock is not held or the combined request does not name exactly one stock,
// otherwise the Copy call's result replaces it.
int CHQDataMaintainSvr::CopyHeld(const std::string& key, va_list args) {
  const BYTE* pReq = va_arg(args, const BYTE*);
  BYTE* pAns = va_arg(args, BYTE*);
  int* pnAnsLen = va_arg(args, int*);
  static const std::map<std::string, const char*> kMust = {
      {"GetZST", "pZSTAns != NULL&&pZSTAns != NULL&&pnAnsLen != NULL"},
      {"GetTick", "pTickAns != NULL&&pTickAns != NULL&&pnAnsLen != NULL"},
      {"GetFXT", "pFXTAns != NULL&&pFXTAns != NULL&&pnAnsLen != NULL"},
      {"GetHQInfo", "pReq != NULL&&pAns != NULL&&pnAnsLen != NULL"},
      {"GetCombHQ", "pReq != NULL&&pAns != NULL&&pnAnsLen != NULL"}};
  if (!pReq || !pAns || !pnAnsLen) {
    MLOG_ERR(-1, "%s %s", kMust.at(key), "Must be True");
    return 0;
  }
  const bool bComb = key == "GetCombHQ";
  if (bComb) {
    int16_t count = 0;
    std::memcpy(&count, pReq + 22, sizeof count);
    if (count != 1) return 0;
  }
  // A combined request has its count at 22, then market at 24 and code at 26; the other requests
  // have them at 2 and 4.
  CMaintainData* pData = FindMaintainData(bComb ? RequestStockKey(pReq, 24, 26) : RequestStockKey(pReq, 2, 4));
  if (!pData) return 0;
  if (key == "GetZST") *pnAnsLen = pData->CopyZST(pReq, pAns, *pnAnsLen);
  if (key == "GetTick") *pnAnsLen = pData->CopyTick(pReq, pAns, *pnAnsLen);
  if (key == "GetFXT") *pnAnsLen = pData->CopyFXT(pReq, pAns, *pnAnsLen);
  if (key == "GetHQInfo") *pnAnsLen = pData->CopyHQInfo(pReq, pAns, *pnAnsLen);
  if (bComb) *pnAnsLen = pData->CopyCombHQ(pReq, pAns, *pnAnsLen);
  pData->Release();
  return 0;
}

// The two "If" keys answer 0 for yes and 1 for no.
int CHQDataMaintainSvr::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "GetZST" || key == "GetTick" || key == "GetFXT" || key == "GetHQInfo" || key == "GetCombHQ")
    return CopyHeld(key, args);
  if (key == "SubsrcibeNum") {
    std::lock_guard lock(m_csLock);
    return static_cast<int>(m_mapMaintainData.size());
  }
  if (key == "GetCurSetCode") {
    std::lock_guard lock(m_csLock);
    return m_nCurSetCode;
  }
  if (key == "IfSubscribeStock") {
    LPCSTR lpszText = va_arg(args, LPCSTR);
    const std::string text = lpszText ? lpszText : "";
    // "600000,1,x" gives code "600000" and market "1"; further parts are dropped and each part is
    // cut to 15 characters. Without a comma the market is empty and no stock matches.
    const size_t first = text.find(',');
    const std::string code = text.substr(0, std::min<size_t>(first, 15));
    std::string market = first == std::string::npos ? "" : text.substr(first + 1);
    market = market.substr(0, std::min<size_t>(market.find(','), 15));
    std::lock_guard lock(m_csLock);
    return m_mapMaintainData.count(code + "," + market) ? 0 : 1;
  }
  if (key == "IfCurPageStock") {
    LPCSTR lpszText = va_arg(args, LPCSTR);
    const std::string text = lpszText ? lpszText : "";
    std::lock_guard lock(m_csLock);
    // Without a current stock the answer is no for any text, even one found among the page stocks.
    if (m_strCurRegStock.empty()) return 1;
    if (text == CurrentStockKey()) return 0;
    return m_mapPageStocks.count(text) ? 0 : 1;
  }
  return CDataServiceBase::GetOptV(lpszKey, args);
}
