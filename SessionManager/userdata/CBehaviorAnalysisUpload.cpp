// The sending side of the behaviour log: batches of final rows, the login record and the
// recent-browsing list.

#include "appcore/CppSQLite3Exception.h"
#include "appcore/CppSQLite3Query.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "clib/ClibDateTime.h"
#include "clib/ClibMD5.h"
#include "clib/ClibTextUtil.h"
#include "docs/CJson.h"
#include "foundation/FileIO.h"
#include "userdata/BehaviorStatements.h"
#include "userdata/BehaviorTexts.h"
#include "userdata/CBehaviorAnalysisSvc.h"
#include "userdata/UserDataNames.h"

#include <zlib.h>

#include <cstdlib>
#include <system_error>
#include <vector>

using namespace behaviortext;

namespace {

constexpr size_t kAnswerPeek = 1024;
constexpr int kRecentBatchEvery = 200;

std::string Without(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

void SetText(CJsonVariant* pObject, LPCSTR lpszKey, const std::string& strValue) {
  jsonmember::Set(pObject, lpszKey, CJsonVariant::NewString(strValue.c_str()));
}

void SetNumber(CJsonVariant* pObject, LPCSTR lpszKey, int nValue) {
  jsonmember::Set(pObject, lpszKey, CJsonVariant::NewInteger(nValue));
}

std::string Render(CJsonVariant* pNode) {
  TClibStr strText;
  CJsonVariant::Render(pNode, TRUE, strText);
  return std::string(strText.GetString(), static_cast<size_t>(strText.GetLength()));
}

// An acknowledgement counts only as an explicit integer 0; "[]", null or text do not.
bool IsExplicitZero(CJsonVariant* pCode) {
  if (CJsonVariant::GetType(pCode) != JT_NUMBER) return false;
  return std::string(CJsonVariant::AsStr(pCode, TRUE).GetString()) == "0";
}

std::string Md5Hex(const std::string& strText) {
  char szMD5[33] = {};
  clibMD5StrToHex(strText.c_str(), szMD5);
  return szMD5;
}

}  // namespace

std::string CBehaviorAnalysisSvc::MachineInfo() {
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  const LPCSTR lpszInfo = pInfo ? pInfo->GetMachineInfo() : nullptr;
  return lpszInfo ? lpszInfo : "";
}

std::string CBehaviorAnalysisSvc::DeviceID() {
  char szDevice[128] = {};
  clibGetField(MachineInfo().c_str(), szDevice, sizeof szDevice, 12, ';');
  return szDevice;
}

std::string CBehaviorAnalysisSvc::AccountName() {
  if (!m_strAccount.empty()) return m_strAccount;
  const LPCSTR lpszName = m_pIMBClient ? m_pIMBClient->GetUserName() : nullptr;
  return lpszName ? lpszName : "";
}

std::string CBehaviorAnalysisSvc::NowDate8() {
  char sz[16] = {};
  return Without(clibTimeToDateText(static_cast<time_t>(m_clock()), sz, sizeof sz), '-');
}

int CBehaviorAnalysisSvc::SyncBehaviorData() {
  if (!m_pIAppCore || m_pIAppCore->GetNetworkStatus() != 1 || !m_bSync || !m_pISession || !m_pIMBClient) return -1;
  const std::string strDevice = DeviceID();
  const LPCSTR lpszUser = m_pIMBClient->GetUserName();
  const std::string strUser = lpszUser ? lpszUser : "";
  CJsonRef batch(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  int nRows = 0;
  {
    std::lock_guard lock(m_lock);
    const std::string strAccount = AccountName();
    try {
      CppSQLite3Statement& page = m_stmts->uploadPage;
      page.BindIntByName(":op_index", m_iCurMaxIndex);
      for (CppSQLite3Query rows = page.ExecQuery(); !rows.IsEof(); rows.NextRow()) {
        const int nIndex = rows.GetIntFieldByName("op_index", 0);
        if (nRows == 0) m_nSyncStart = nIndex;
        CJsonRef item(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
        if (nRows == 0) {
          SetText(item.get(), "machine_info", MachineInfo());
          SetNumber(item.get(), "network_status", m_pIAppCore->GetNetworkStatus());
        }
        SetNumber(item.get(), "stay_time", rows.GetIntFieldByName("stay_time", 0));
        SetNumber(item.get(), "op_index", nIndex);
        const std::string strQORID = rows.GetStringFieldByName("qorid", "");
        SetText(item.get(), "qorid", strQORID.empty() ? strUser : strQORID);
        SetText(item.get(), "account", strAccount);
        SetText(item.get(), "op_date", Without(rows.GetStringFieldByName("op_date", ""), '-'));
        SetText(item.get(), "op_time", Without(rows.GetStringFieldByName("op_time", ""), ':'));
        for (LPCSTR lpszColumn : {"static_info", "page_id", "page_name", "func_id"})
          SetText(item.get(), lpszColumn, rows.GetStringFieldByName(lpszColumn, ""));
        SetNumber(item.get(), "operation", rows.GetIntFieldByName("operation", 1));
        SetText(item.get(), "op_param", rows.GetStringFieldByName("op_param", ""));
        SetNumber(item.get(), "op_num", rows.GetIntFieldByName("op_num", 1));
        SetText(item.get(), "DeviceID", strDevice);
        CJsonVariant::AddChild(batch.get(), item.get());
        m_nSyncEnd = nIndex;
        ++nRows;
      }
      page.Reset();
    } catch (const CppSQLite3Exception& e) {
      LogSQLiteFailure(e);
      try {
        m_stmts->uploadPage.Reset();
      } catch (const CppSQLite3Exception&) {}
    }
  }
  if (nRows > 0) {
    SendPacked(Render(batch.get()), kTableBatch);
    return 0;
  }
  m_tLastSyncTime = m_clock();
  SetCacheInt("BehaviorAnalysisLastSyncTime", static_cast<int>(m_tLastSyncTime));
  return 0;
}

int CBehaviorAnalysisSvc::SendBehaviorData(const std::string& strJson) {
  const int nResult = SendPacked(strJson, kTableBatch);
  return nResult == 1 ? 1 : 0;
}

int CBehaviorAnalysisSvc::SendPacked(const std::string& strJson, INT64 nKind) {
  // The machine information holds the machine id and the bound phone number.
  std::string strLogged = strJson;
  const std::string strMachine = MachineInfo();
  for (size_t at = strMachine.empty() ? std::string::npos : strLogged.find(strMachine); at != std::string::npos;
       at = strLogged.find(strMachine, at + 3))
    strLogged.replace(at, strMachine.size(), "***");
  MLOG_INFO(0, kSyncData, strLogged.c_str());
  // zlib's own bound: a text that does not shrink still goes out.
  uLongf nPacked = compressBound(static_cast<uLong>(strJson.size()));
  std::vector<Bytef> packed(nPacked, 0);
  if (compress(packed.data(), &nPacked, reinterpret_cast<const Bytef*>(strJson.data()),
               static_cast<uLong>(strJson.size())) != Z_OK) {
    MLOG_WARN(0, "%s", kZipFailed);
    return 1;
  }
  return SendTQL("UBA:client_op_info", packed.data(), static_cast<int>(nPacked), nKind) ? 0 : 2;
}

bool CBehaviorAnalysisSvc::SendTQL(LPCSTR lpszName, const void* pBody, int nLength, INT64 nKind) {
  qor::mobile::ISession* pISession = m_pISession;
  qor::zediv::IJob* pIJob = pISession ? pISession->CreateJob("CTAJob_InetTQL", 0, 5) : nullptr;
  if (!pIJob) return false;
  pIJob->Set("Name", lpszName);
  pIJob->Set("Body", static_cast<LPCVOID>(pBody), nLength);
  const int nResult = SendJob(pIJob, nKind);
  pIJob->Release();
  return nResult == 0;
}

void CBehaviorAnalysisSvc::OnJobAns(qor::zediv::IJob*, LPCSTR, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                                    INT64 nJobData) {
  if (!lpszFuncName || std::string(lpszFuncName) != "UBA:client_op_info" || nJobData != kTableBatch) return;
  OnClientOpInfoAns(static_cast<LPCSTR>(pBody), nBodyLength);
}

void CBehaviorAnalysisSvc::OnClientOpInfoAns(LPCSTR lpBody, int nLength) {
  if (!lpBody || nLength <= 0) return;
  const std::string strText(lpBody, std::min(static_cast<size_t>(nLength), kAnswerPeek));
  CJsonRef root(CJson::ParseTextLen(strText.data(), static_cast<int>(strText.size()), 936, 936));
  if (!root) return;
  CJsonRef first = JsonItem(root.get(), 0);
  if (!IsExplicitZero(JsonItem(first.get(), 0).get())) return;
  m_nSyncPost = m_nSyncStart;
  SetCacheInt("BehaviorAnalysisLastSyncPost", m_nSyncPost);
  if (m_bPugCount) return;
  DeleteAcknowledged();
}

void CBehaviorAnalysisSvc::DeleteAcknowledged() {
  int nDeleted = 0;
  bool bFailed = false;
  {
    std::lock_guard lock(m_lock);
    try {
      CppSQLite3Statement& range = m_stmts->rangeDelete;
      range.BindIntByName(":op_index_start", m_nSyncStart);
      range.BindIntByName(":op_index_end", m_nSyncEnd);
      nDeleted = range.ExecDML();
      MLOG_INFO(0, kDeletedSynced, m_nSyncStart, m_nSyncEnd, nDeleted);
    } catch (const CppSQLite3Exception& e) {
      LogSQLiteFailure(e);
      bFailed = true;
      m_bSync = false;
      MLOG_WARN(0, "%s", kStopCounting);
      try {
        m_stmts->deleteAll.ExecDML();
      } catch (const CppSQLite3Exception& eAll) {
        LogSQLiteFailure(eAll);
      }
    }
  }
  if (bFailed) {
    // Killed with the service's lock free (see the class comment); a tick already under way
    // finds its id gone and does nothing.
    const int nUp = m_nUpTimerID.exchange(0);
    const int nCount = m_nCountTimerID.exchange(0);
    if (m_pIAppCore) {
      m_pIAppCore->KillTimer(nUp);
      m_pIAppCore->KillTimer(nCount);
    }
    return;
  }
  if (nDeleted > 0) SyncBehaviorData();
}

void CBehaviorAnalysisSvc::SendClientLoginInfo(const std::string& strPageID, const std::string& strFuncID,
                                               const std::string& strParam) {
  if (!m_pISession || !m_pIMBClient || !m_pIAppCore) return;
  int nIndex = 0;
  std::string strAccount;
  {
    std::lock_guard lock(m_lock);
    nIndex = m_iCurMaxIndex++;
    strAccount = m_strAccount;
  }
  CJsonRef param(strParam.empty() ? nullptr : CJson::ParseText(strParam.c_str(), 936, 936));
  const std::string strGiven = CJsonVariant::AsStr(JsonItem(param.get(), "account").get(), TRUE).GetString();
  if (!strGiven.empty()) strAccount = strGiven;
  CJsonRef info(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  SetText(info.get(), "MachineInfo", MachineInfo());
  SetNumber(info.get(), "network_status", m_pIAppCore->GetNetworkStatus());
  SetNumber(info.get(), "IfReConnect", m_bReConnect ? 1 : 0);
  CJsonRef item(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  SetNumber(item.get(), "op_index", nIndex);
  const LPCSTR lpszQORID = m_pIMBClient->GetQORID();
  SetText(item.get(), "qorid", lpszQORID ? lpszQORID : "");
  SetText(item.get(), "op_date", NowDate8());
  char szTime[16] = {};
  SetText(item.get(), "op_time",
          Without(clibTimeToTimeText(static_cast<time_t>(m_clock()), szTime, sizeof szTime), ':'));
  SetText(item.get(), "static_info", Render(info.get()));
  SetText(item.get(), "page_id", strPageID);
  SetText(item.get(), "func_id", strFuncID);
  SetText(item.get(), "operation", "1");
  SetNumber(item.get(), "stay_time", 0);
  SetText(item.get(), "op_param", strParam);
  SetText(item.get(), "account", strAccount);
  SetText(item.get(), "DeviceID", DeviceID());
  const std::pair<LPCSTR, LPCSTR> region[] = {
      {"Area", "region"}, {"City", "city"}, {"Country", "country"}, {"ISP", "isp"}};
  for (const auto& [lpszMember, lpszKey] : region) {
    char szValue[128] = {};
    if (m_pCacheCfg) m_pCacheCfg->GetString("Region", lpszKey, szValue, sizeof szValue, -1, false);
    SetText(item.get(), lpszMember, szValue);
  }
  CJsonRef all(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  CJsonVariant::AddChild(all.get(), item.get());
  const std::string strBody = Render(all.get());
  SendTQL("UBA:client_login_info", strBody.data(), static_cast<int>(strBody.size()), 0);
}

int CBehaviorAnalysisSvc::RecentBrowsing(LPCSTR lpText, int nLength) {
  const std::string strText = lpText && nLength > 0 ? std::string(lpText, static_cast<size_t>(nLength)) : "";
  const std::string strMD5 = Md5Hex(strText);
  std::lock_guard stateLock(m_recent->lock);
  if (userdata::EqualsNoCase(strMD5, m_recent->strLastMD5)) return 0;
  const std::string strFile = std::string(m_pIAppCore ? m_pIAppCore->GetTmpPath() : "") + "RecentBrowsingLast.dat";
  auto elementKey = [](CJsonVariant* pElement) {
    return std::to_string(CJsonVariant::AsInteger(JsonItem(pElement, 0).get())) + "#" +
        CJsonVariant::AsStr(JsonItem(pElement, 1).get(), TRUE).GetString() + "#" +
        CJsonVariant::AsStr(JsonItem(pElement, 2).get(), TRUE).GetString();
  };
  auto elementTotal = [](CJsonVariant* pElement) {
    return static_cast<unsigned>(CJsonVariant::AsInteger(JsonItem(pElement, 4).get()));
  };
  if (!m_recent->bLoaded && m_pCacheCfg) {
    m_recent->bLoaded = true;
    const INT64 tLast = CacheInt("RecentBrowsingLastSyncTime");
    if (tLast != 0 && clibTimeToDate(static_cast<time_t>(tLast)) == clibTimeToDate(static_cast<time_t>(m_clock()))) {
      const auto bytes = platform::FileIO::readFile(strFile, size_t{16} << 20);
      const std::string strLast = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
      CJsonRef last(strLast.empty() ? nullptr
                                    : CJson::ParseTextLen(strLast.data(), static_cast<int>(strLast.size()), 936, 936));
      for (int i = 0; i < CJsonVariant::GetCount(last.get()); ++i) {
        CJsonRef element = JsonItem(last.get(), i);
        m_recent->mapTotals[elementKey(element.get())] = elementTotal(element.get());
      }
    }
  }
  CJsonRef list(strText.empty() ? nullptr
                                : CJson::ParseTextLen(strText.data(), static_cast<int>(strText.size()), 936, 936));
  if (!list) return 1;
  const LPCSTR lpszUser = m_pIMBClient ? m_pIMBClient->GetUserName() : nullptr;
  const std::string strUser = lpszUser ? lpszUser : "";
  const std::string strDevice = DeviceID();
  const std::string strDate = NowDate8();
  CJsonRef batch(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  // Totals are remembered only once the batch holding them went out, so an unsent element
  // is offered again with the next list.
  std::map<std::string, unsigned> batchTotals;
  bool bAnySent = false;
  bool bAllSent = true;
  auto flush = [&]() {
    if (CJsonVariant::GetCount(batch.get()) == 0) return;
    if (SendPacked(Render(batch.get()), kRecentBatch) == 0) {
      bAnySent = true;
      for (const auto& [key, total] : batchTotals) m_recent->mapTotals[key] = total;
    } else {
      bAllSent = false;
    }
    batchTotals.clear();
    batch = CJsonRef(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  };
  const int nCount = CJsonVariant::GetCount(list.get());
  for (int i = 0; i < nCount; ++i) {
    CJsonRef element = JsonItem(list.get(), i);
    const std::string strKey = elementKey(element.get());
    const unsigned nTotal = elementTotal(element.get());
    auto known = m_recent->mapTotals.find(strKey);
    if (known != m_recent->mapTotals.end() && nTotal <= known->second) continue;
    const unsigned nStay = known != m_recent->mapTotals.end() ? nTotal - known->second : nTotal;
    batchTotals[strKey] = nTotal;
    CJsonRef item(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    SetNumber(item.get(), "stay_time", static_cast<int>(nStay));
    {
      std::lock_guard lock(m_lock);
      SetNumber(item.get(), "op_index", m_iCurMaxIndex++);
    }
    SetText(item.get(), "qorid", strUser);
    SetText(item.get(), "account", AccountName());
    SetText(item.get(), "op_date", strDate);
    SetText(item.get(), "op_time",
            Without(CJsonVariant::AsStr(JsonItem(element.get(), 3).get(), TRUE).GetString(), ':') + "00");
    SetText(item.get(), "static_info", "");
    SetText(item.get(), "page_id", "HQGG");
    SetText(item.get(), "func_id", "HQGG");
    SetNumber(item.get(), "operation", 1);
    SetText(item.get(), "op_param", strKey);
    SetNumber(item.get(), "op_num", 1);
    SetText(item.get(), "DeviceID", strDevice);
    CJsonVariant::AddChild(batch.get(), item.get());
    if (i != 0 && i % kRecentBatchEvery == 0) flush();
  }
  flush();
  // The list counts as sent (and is kept for a restart) only when all of it went out.
  if (!bAnySent || !bAllSent) return 0;
  m_recent->strLastMD5 = strMD5;
  SetCacheInt("RecentBrowsingLastSyncTime", static_cast<int>(m_clock()));
  std::error_code error;
  platform::FileIO::writeAtomically(strFile, std::string_view(strText), error);
  return 0;
}
