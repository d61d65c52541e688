/*
 * Records page visits and commands as rows of a SQLite table and answers queries about the pages.
 * SetOptV takes the events in; a page event first closes the previous visit and then opens the new
 * one, both through AddClientOperInfo, which updates a matching open row or inserts another. A row
 * is open while end_flag is 0 and becomes final when its counting window has run out, either at a
 * close or on the count timer. Methods that hold m_lock call others that lock it again, so it has
 * to be a recursive mutex.
 */
#include "userdata/CBehaviorAnalysisSvc.h"

#include "appcore/CppSQLite3Exception.h"
#include "appcore/CppSQLite3Query.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "clib/ClibDateTime.h"
#include "docs/CJson.h"
#include "userdata/BehaviorStatements.h"
#include "userdata/BehaviorTexts.h"
#include "userdata/UserDataNames.h"

#include <chrono>
#include <cstring>
#include <random>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using namespace behaviortext;

const qor::mobile::DataServiceClassInfo CBehaviorAnalysisSvc::kInfo = {"CBehaviorAnalysisSvc", "BehaviorAnalysisSvc",
                                                                       sizeof(CBehaviorAnalysisSvc), 1,
                                                                       &CBehaviorAnalysisSvc::CreateInstance};

namespace {

// Creates the table without pug_count, page_name and oper_type. UpgradeTable adds them right
// afterwards, so a new table and an older one go through the same steps.
constexpr LPCSTR kCreateTable =
    "CREATE TABLE t_behavior_analysis (op_index INTEGER NOT NULL,qorid TEXT NOT NULL,count_start_time TEXT DEFAULT "
    "'',op_date TEXT DEFAULT '',op_time TEXT DEFAULT '',static_info TEXT DEFAULT '',page_id TEXT DEFAULT '',func_id "
    "TEXT DEFAULT '',func_type TEXT DEFAULT '',operation TEXT DEFAULT '',stay_time INTEGER DEFAULT 0,op_param TEXT "
    "DEFAULT '' ,op_num INTEGER DEFAULT 1 ,end_flag INTEGER DEFAULT 0 ,cur_state INTEGER DEFAULT 0 ,PRIMARY KEY "
    "(\"op_index\"));";
// The count tick, the open-row lookup and the retention filter by these columns; without
// indexes each tick scans the whole table on the main thread.
constexpr LPCSTR kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS t_behavior_analysis_state ON t_behavior_analysis (cur_state, end_flag);",
    "CREATE INDEX IF NOT EXISTS t_behavior_analysis_page ON t_behavior_analysis (page_id, func_id, op_param);",
    "CREATE INDEX IF NOT EXISTS t_behavior_analysis_date ON t_behavior_analysis (op_date);",
};
constexpr LPCSTR kMaxIndexSQL = "SELECT max(op_index) AS op_index FROM t_behavior_analysis;";
// cur_state is 0 while a page is being shown. At start such rows are visits that were never
// closed, so their stay time can't be known any more.
constexpr LPCSTR kOpenPurgeSQL = "DELETE FROM t_behavior_analysis WHERE cur_state=0;";
constexpr LPCSTR kUploadPageSQL =
    "SELECT * FROM t_behavior_analysis WHERE op_index < :op_index AND end_flag=1 ORDER BY op_index ASC limit 0,200;";
// Finds the row that a repeated visit is counted into: same page, function and parameter, still
// open, and operation '1', which InsertRow writes for anything but Cmd and Init.
constexpr LPCSTR kOpenLookupSQL =
    "SELECT * FROM t_behavior_analysis WHERE page_id=:page_id and func_id=:func_id and op_param=:op_param and "
    "end_flag=0 and operation='1';";
constexpr LPCSTR kInsertSQL =
    "INSERT INTO t_behavior_analysis (op_index, qorid,count_start_time,op_date, op_time, static_info, "
    "page_id,page_name,func_id,func_type,operation, "
    "stay_time,op_param,op_num,end_flag,cur_state,pug_count,oper_type)values "
    "(:op_index,:qorid,:count_start_time,:op_date,:op_time,:static_info,:page_id,:page_name,:func_id,:func_type,:"
    "operation,:stay_time,:op_param,:op_num,:end_flag,:cur_state,:pug_count,:oper_type);";
// count_start_time is not among the columns set, so repeated visits don't prolong a row's counting
// window.
constexpr LPCSTR kUpdateSQL =
    "UPDATE t_behavior_analysis SET stay_time=:stay_time "
    ",op_date=:op_date,op_time=:op_time,op_num=:op_num,end_flag=:end_flag,cur_state=:cur_state WHERE "
    "op_index=:op_index;";
// The end_flag test spares rows inside the range that are still being counted.
constexpr LPCSTR kRangeDeleteSQL =
    "DELETE FROM t_behavior_analysis WHERE op_index >= :op_index_start AND op_index <= :op_index_end AND end_flag=1;";
// "now" is bound from the service's clock rather than read by SQLite, so tests can move it.
// Rows already final are left out: rewriting them changed nothing yet cost a write per row
// on every tick.
constexpr LPCSTR kFinaliseSQL =
    "UPDATE t_behavior_analysis SET end_flag=1 where cur_state=1 and end_flag=0 and julianday(:now)*86400 - "
    "julianday(count_start_time)*86400 > %d";
constexpr LPCSTR kDeleteAllSQL = "DELETE FROM t_behavior_analysis;";
// Skips the given number of distinct dates, newest first, and deletes what is older than the next
// one. These are dates that have rows, not calendar days. With too few dates the subselect gives
// NULL, the comparison is not true, and nothing is deleted.
constexpr LPCSTR kDayRetentionSQL =
    "DELETE FROM t_behavior_analysis WHERE op_date < (SELECT DISTINCT op_date FROM t_behavior_analysis ORDER BY "
    "op_date DESC LIMIT %d,1);";
// The prefix is bound, with LIKE's own wildcards escaped, so it matches only itself.
constexpr LPCSTR kPageByTimeSQL =
    "select *, sum(op_num) as all_op_num  from t_behavior_analysis WHERE oper_type='PageChange' AND page_id like "
    ":prefix || '%' ESCAPE '\\' group by page_id ORDER BY op_date||op_time DESC;";
constexpr LPCSTR kPageByOpNumSQL =
    "select *, sum(op_num) as all_op_num  from t_behavior_analysis WHERE oper_type='PageChange' AND page_id like "
    ":prefix || '%' ESCAPE '\\' group by page_id ORDER BY all_op_num  DESC;";
constexpr LPCSTR kCountSQL = "SELECT COUNT(op_index) as count FROM t_behavior_analysis;";
constexpr LPCSTR kWipeSQL = "delete from t_behavior_analysis;";

INT64 BehaviorSystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string DateTimeText(INT64 t) {
  char sz[32] = {};
  return clibTimeToText(static_cast<time_t>(t), sz, sizeof sz);
}
std::string DateText(INT64 t) {
  char sz[16] = {};
  return clibTimeToDateText(static_cast<time_t>(t), sz, sizeof sz);
}
std::string TimeText(INT64 t) {
  char sz[16] = {};
  return clibTimeToTimeText(static_cast<time_t>(t), sz, sizeof sz);
}

// Puts a backslash before LIKE's wildcards and before the backslash itself: a_b% becomes a\_b\%.
// The queries name the backslash in their ESCAPE clause, so the two must agree.
std::string EscapeLikePrefix(const std::string& strPrefix) {
  std::string out;
  for (char c : strPrefix) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string JsonText(CJsonVariant* pObject, LPCSTR lpszKey) {
  return CJsonVariant::AsStr(JsonItem(pObject, lpszKey).get(), TRUE).GetString();
}

}  // namespace

CBehaviorAnalysisSvc::CBehaviorAnalysisSvc(IMBClient* pIOwner, IAppCore* pIAppCore, Clock clock,
                                           std::shared_ptr<RecentBrowsingState> recent)
    : CDataServiceBase(pIOwner, pIAppCore, "BehaviorAnalysisSvc", 0),
      m_clock(clock ? std::move(clock) : Clock(BehaviorSystemSeconds)), m_stmts(std::make_unique<Statements>()),
      m_recent(recent ? std::move(recent) : RecentBrowsingState::Shared()) {
  qor::mobile::ILocalCfg* pSysCfg = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
  MLOG_MUST(pSysCfg != nullptr, "pSysCfg != NULL");
  if (pSysCfg) {
    m_bSync = pSysCfg->GetInt("Public", "BehaviorAnalysisSync", -1, false) > 0;
    const int nCountGap = pSysCfg->GetInt("Public", "CountGapTime", -1, false);
    // At least 1, so the offset of gap minus one in the day retention never becomes negative.
    m_nCountGapTime = nCountGap > 0 ? static_cast<unsigned>(nCountGap) : 1;
    m_bPugCount = pSysCfg->GetInt("Public", "PugCount", -1, false) == 1;
    const int nUpGap = pSysCfg->GetInt("Public", "UpGapTime", -1, false);
    // The fallback also keeps the value above zero, which the modulo below needs.
    m_nUpGapTime = nUpGap > 0 ? static_cast<unsigned>(nUpGap) : 480;
  }
  if (m_pIAppCore)
    m_pCacheCfg =
        m_pIAppCore->CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, m_pIAppCore->GetTmpPath(), false);
  // With the service off there is no database, hook or timer. SetOptV then returns before it
  // reaches a statement.
  if (!IsOn() || !m_pIAppCore) return;
  OpenDatabase();
  if (m_iCurMaxIndex == 0) m_iCurMaxIndex = CacheInt("BehaviorAnalysisLastMaxID");
  // op_index is the primary key, so numbering goes on after the highest one used: with 57 in the
  // table the next row is 58. An empty table leaves 0, and the cached number is taken instead.
  ++m_iCurMaxIndex;
  m_pIAppCore->AddEventHook(this);
  m_bHookAdded = true;
  if (m_bSync) {
    std::mt19937 random(static_cast<unsigned>(m_clock()));
    // Adds a random share of the gap so that clients don't all upload in step: 480 becomes a value
    // from 480 to 959. This must come before SetTimer, and OnTimer compares with the same enlarged
    // gap.
    m_nUpGapTime += static_cast<unsigned>(random() % m_nUpGapTime);
    m_nUpTimerID = m_pIAppCore->SetTimer(static_cast<int>(m_nUpGapTime), this, true);
  }
  m_nCountTimerID = m_pIAppCore->SetTimer(static_cast<int>(m_nCountGapTime), this, true);
  m_tLastSyncTime = CacheInt("BehaviorAnalysisLastSyncTime");
  m_nSyncPost = CacheInt("BehaviorAnalysisLastSyncPost");
  m_nSyncStart = m_nSyncPost;
}

CBehaviorAnalysisSvc::~CBehaviorAnalysisSvc() {
  if (m_pIAppCore) {
    // No tick may reach a service that is gone.
    if (const int nUp = m_nUpTimerID.exchange(0); nUp != 0) m_pIAppCore->KillTimer(nUp);
    if (const int nCount = m_nCountTimerID.exchange(0); nCount != 0) m_pIAppCore->KillTimer(nCount);
    // The constructor can return before it registers the hook, so removal depends on the flag.
    if (m_bHookAdded) m_pIAppCore->RemoveEventHook(this);
  }
  std::lock_guard lock(m_lock);
  m_mapLastPage.clear();
  // SQLite refuses to close a connection that still has prepared statements, so they go first.
  m_stmts.reset();
  if (m_bDbOpen) m_db.Close();
}

qor::mobile::IDataService* CBehaviorAnalysisSvc::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CBehaviorAnalysisSvc(pIOwner, pICore);
}

void CBehaviorAnalysisSvc::LogSQLiteFailure(const CppSQLite3Exception& e) {
  MLOG_WARN(e.ErrorCode(), kSQLiteFailed, e.ErrorMessage(), e.ErrorCode());
}

int CBehaviorAnalysisSvc::CacheInt(LPCSTR lpszKey) {
  // Without the cache file the answer is 0, which the constructor treats as having no earlier
  // number or time.
  return m_pCacheCfg ? m_pCacheCfg->GetInt("Public", lpszKey, -1, false) : 0;
}

void CBehaviorAnalysisSvc::SetCacheInt(LPCSTR lpszKey, int nValue) {
  if (m_pCacheCfg) m_pCacheCfg->SetInt("Public", lpszKey, nValue, -1, true);
}

void CBehaviorAnalysisSvc::OpenDatabase() {
  // Paths are UTF-8 on this platform already, as SQLite wants them.
  const std::string strPath = std::string(m_pIAppCore->GetTmpPath()) + "CacheData2.db";
  std::lock_guard lock(m_lock);
  try {
    m_db.Open(strPath.c_str());
    // Set as soon as the file is open, so the destructor closes it even when a later step here
    // throws.
    m_bDbOpen = true;
    // SQLite no longer waits for the disk on each write. That makes recording cheap, but a power
    // loss can cost recent rows or damage the file.
    m_db.ExecDML("PRAGMA synchronous = OFF; ");
    UpgradeTable();
    PrepareStatements();
    CppSQLite3Query query = m_stmts->maxIndex.ExecQuery();
    // Read before the purge below: if row 57 is an unclosed visit and gets deleted, its number is
    // still not given out again. On an empty table max() yields one row holding NULL, which reads
    // as the default 0.
    if (!query.IsEof()) m_iCurMaxIndex = query.GetIntFieldByName("op_index", 0);
    query = CppSQLite3Query();
    m_stmts->maxIndex.Reset();
    m_stmts->openPurge.ExecDML();
  } catch (const CppSQLite3Exception& e) {
    LogSQLiteFailure(e);
  }
}

// Has to run before PrepareStatements, because SQLite checks column names when it compiles and the
// insert names the added columns. A failure is logged here and not passed on, so the caller still
// goes on to prepare the statements.
void CBehaviorAnalysisSvc::UpgradeTable() {
  std::lock_guard lock(m_lock);
  try {
    if (!m_db.TableExists("t_behavior_analysis")) m_db.ExecDML(kCreateTable);
    struct Column {
      LPCSTR name;
      LPCSTR alter;
      LPCSTR done;
    } const columns[] = {
        {"pug_count", "alter table t_behavior_analysis add column pug_count INTEGER DEFAULT 1;", kAddedPugCount},
        {"page_name", "alter table t_behavior_analysis add column page_name TEXT DEFAULT '';", kAddedPageName},
        {"oper_type", "alter table t_behavior_analysis add column oper_type TEXT DEFAULT '';", kAddedOperType},
    };
    for (const Column& column : columns) {
      // SQLite reports an error when a column is added twice, so columns already present are
      // skipped. This lets the upgrade run at each start.
      if (m_db.ColumnExists("t_behavior_analysis", column.name)) continue;
      m_db.ExecDML(column.alter);
      MLOG_INFO(0, "%s", column.done);
    }
    for (LPCSTR lpszIndex : kIndexes) m_db.ExecDML(lpszIndex);
  } catch (const CppSQLite3Exception& e) {
    LogSQLiteFailure(e);
  }
}

// A statement that fails to compile throws to OpenDatabase, and those after it stay unprepared.
void CBehaviorAnalysisSvc::PrepareStatements() {
  std::lock_guard lock(m_lock);
  char szSQL[512] = {};
  Statements& s = *m_stmts;
  s.maxIndex = m_db.CompileStatement(kMaxIndexSQL);
  s.openPurge = m_db.CompileStatement(kOpenPurgeSQL);
  s.uploadPage = m_db.CompileStatement(kUploadPageSQL);
  s.openLookup = m_db.CompileStatement(kOpenLookupSQL);
  s.insert = m_db.CompileStatement(kInsertSQL);
  s.update = m_db.CompileStatement(kUpdateSQL);
  s.rangeDelete = m_db.CompileStatement(kRangeDeleteSQL);
  clibSafeFormat(szSQL, sizeof szSQL, kFinaliseSQL, static_cast<int>(m_nCountGapTime));
  s.finalise = m_db.CompileStatement(szSQL);
  s.deleteAll = m_db.CompileStatement(kDeleteAllSQL);
  // With a gap of 30 the offset is 29, so the 30 newest dates with rows are kept.
  clibSafeFormat(szSQL, sizeof szSQL, kDayRetentionSQL, static_cast<int>(m_nCountGapTime) - 1);
  s.dayRetention = m_db.CompileStatement(szSQL);
}

int CBehaviorAnalysisSvc::SetOptV(LPCSTR lpszKey, va_list args) {
  if (!IsOn()) return 0;
  const std::string strKey = lpszKey ? lpszKey : "";
  // Reads the next argument as text, with null as empty. Each call moves on by one argument, so
  // calls must follow the order in which the caller passed them.
  auto text = [&args]() -> std::string {
    const LPCSTR lpsz = va_arg(args, LPCSTR);
    return lpsz ? lpsz : "";
  };
  if (strKey == "ClientOperInfo") return OnClientOperInfo(args);
  if (strKey == "ClientLoginInfo") {
    const std::string strFuncID = text();
    // Read only to step over the second argument; the third is the one sent.
    va_arg(args, LPCSTR);
    SendClientLoginInfo("login", strFuncID, text());
    return 0;
  }
  if (strKey == "PCClientOperInfo") return OnPCClientOperInfo(va_arg(args, LPCSTR));
  if (strKey == "Account") {
    std::lock_guard lock(m_lock);
    m_strAccount = text();
    return 0;
  }
  if (strKey == "Clear") {
    std::lock_guard lock(m_lock);
    try {
      // The row numbers are not reset, so rows recorded after a clear continue the old sequence.
      m_stmts->deleteAll.ExecDML();
    } catch (const CppSQLite3Exception& e) {
      LogSQLiteFailure(e);
    }
    return 0;
  }
  if (strKey == "RecentBrowsing") {
    // Taken in a statement of its own: C++ does not fix the order in which a call's arguments are
    // evaluated, and two va_arg in one call could be swapped.
    const LPCSTR lpText = va_arg(args, LPCSTR);
    return RecentBrowsing(lpText, va_arg(args, int));
  }
  return CDataServiceBase::SetOptV(lpszKey, args);
}

int CBehaviorAnalysisSvc::OnClientOperInfo(va_list args) {
  auto text = [&args]() -> std::string {
    const LPCSTR lpsz = va_arg(args, LPCSTR);
    return lpsz ? lpsz : "";
  };
  // Declarators in one declaration are evaluated from left to right, so the texts are read in the
  // order passed.
  const std::string strPageID = text(), strPageName = text(), strFuncID = text(), strFuncName = text(),
                    strOper = text(), strParam = text();
  const int nChain = va_arg(args, int);
  const std::string strOther = text();
  const int nPugCount = va_arg(args, int);
  std::lock_guard lock(m_lock);
  // Commands and initialisations have no duration. They are stored at once and leave the
  // remembered page alone, so the visit under way goes on.
  if (userdata::EqualsNoCase(strOper, "CMD") || userdata::EqualsNoCase(strOper, "Init")) {
    AddClientOperInfo("Phone", strPageID, strPageName, strFuncID, strOper, strParam, 0, strOther, 1);
    return 0;
  }
  // Closes the previous visit. It uses m_strLastPageID, the id as recorded, because UpdateOpenRow
  // finds the row by exactly that text; the bare page id would miss a chained one.
  if (!m_strPrevPageID.empty() && !m_strPrevPageName.empty())
    AddClientOperInfo("Phone", m_strLastPageID, m_strPrevPageName, m_strPrevFuncID, m_strPrevOper, m_strPrevParam, 1,
                      m_strPrevOther, 1);
  const std::string strOldPageID = m_strPrevPageID;
  m_strPrevPageID = strPageID;
  m_strPrevPageName = strPageName;
  m_strPrevFuncID = strFuncID;
  m_strPrevFuncName = strFuncName;
  m_strPrevOper = strOper;
  m_strPrevParam = strParam;
  m_strPrevOther = strOther;
  std::string strRecorded = strPageID;
  // A chained page is recorded together with the one before it. Going from A to B to C with nChain
  // 1 records A|B and then B|C, since the remembered previous id is the bare one.
  if (nChain == 1 && !strOldPageID.empty()) strRecorded = strOldPageID + "|" + strPageID;
  m_strLastPageID = strRecorded;
  // The flag reaches the table only when a row is inserted; a visit counted into an open row
  // leaves that row's value as it was.
  AddClientOperInfo("Phone", strRecorded, strPageName, strFuncID, strOper, strParam, 0, strOther,
                    nPugCount == 1 ? 1 : 0);
  return 0;
}

int CBehaviorAnalysisSvc::OnPCClientOperInfo(LPCSTR lpszJson) {
  CJsonRef root(lpszJson ? CJson::ParseText(lpszJson, 936, 936) : nullptr);
  const std::string strFuncType = JsonText(root.get(), "FuncType");
  const std::string strPageID = JsonText(root.get(), "PageID");
  const std::string strPageName = JsonText(root.get(), "PageName");
  const std::string strFuncID = JsonText(root.get(), "FuncID");
  const std::string strOperType = JsonText(root.get(), "OperType");
  const std::string strParam = JsonText(root.get(), "OperParam");
  const std::string strStatic = JsonText(root.get(), "StaticInfo");
  if (userdata::EqualsNoCase(strOperType, "CMD") || userdata::EqualsNoCase(strOperType, "Init")) {
    AddClientOperInfo(strFuncType, strPageID, strPageName, strFuncID, strOperType, strParam, 0, strStatic, 1);
    return 0;
  }
  // A login goes out directly and isn't stored as a page visit, nor does it replace the last page
  // of any type.
  if (strFuncType == "Login") {
    SendClientLoginInfo(strPageID, strFuncID, strParam);
    return 0;
  }
  std::lock_guard lock(m_lock);
  // The last page is kept per FuncType, so a page change in one type does not end the visit in
  // another.
  auto last = m_mapLastPage.find(strFuncType);
  if (last != m_mapLastPage.end()) {
    CJsonRef prev(CJson::ParseText(last->second.c_str(), 936, 936));
    // The closing call repeats the page, function and parameter of the saved JSON, as these are
    // what the open row is looked up by.
    AddClientOperInfo(JsonText(prev.get(), "FuncType"), JsonText(prev.get(), "PageID"),
                      JsonText(prev.get(), "PageName"), JsonText(prev.get(), "FuncID"), "PageChange",
                      JsonText(prev.get(), "OperParam"), 1, JsonText(prev.get(), "StaticInfo"), 1);
  }
  AddClientOperInfo(strFuncType, strPageID, strPageName, strFuncID, "PageChange", strParam, 0, strStatic, 1);
  m_mapLastPage[strFuncType] = lpszJson ? lpszJson : "";
  return 0;
}

// nAction is 0 when a visit begins and 1 when it ends. Opening the same page again inside its
// counting window raises op_num of the existing row; after the window a new row is inserted.
void CBehaviorAnalysisSvc::AddClientOperInfo(const std::string& strFuncType, const std::string& strPageID,
                                             const std::string& strPageName, const std::string& strFuncID,
                                             const std::string& strOper, const std::string& strParam, int nAction,
                                             const std::string& strOther, int nPugCount) {
  if (!IsOn()) return;
  std::lock_guard lock(m_lock);
  MLOG_INFO(0, "AddClientOperInfo(pageid=%s;funcid=%s;Oper=%s,Param=%s,Action=%d,OtherParam=%s,m_iCurMaxIndex=%d)",
            strPageID.c_str(), strFuncID.c_str(), strOper.c_str(), strParam.c_str(), nAction, strOther.c_str(),
            m_iCurMaxIndex);
  if (strOper.find("PageChange") != std::string::npos && UpdateOpenRow(strPageID, strFuncID, strParam, nAction)) return;
  // An end without an open row has nothing to close, for example when the table was cleared
  // meanwhile, and must not create a row.
  if (nAction == 1) return;
  InsertRow(strFuncType, strPageID, strPageName, strFuncID, strOper, strParam, strOther, nPugCount);
  MLOG_INFO(0, "AddClientOperInfo End(pageid=%s;funcid=%s;Oper=%s,Param=%s,Action=%d,OtherParam=%s,m_iCurMaxIndex=%d)",
            strPageID.c_str(), strFuncID.c_str(), strOper.c_str(), strParam.c_str(), nAction, strOther.c_str(),
            m_iCurMaxIndex);
}

// True means that an open row was found, even if writing it back then failed; the caller inserts
// nothing in that case. A failed lookup counts as not found.
bool CBehaviorAnalysisSvc::UpdateOpenRow(const std::string& strPageID, const std::string& strFuncID,
                                         const std::string& strParam, int nAction) {
  int nIndex = 0, nStay = 0, nNum = 0;
  std::string strDate, strTime, strStart;
  try {
    CppSQLite3Statement& lookup = m_stmts->openLookup;
    lookup.BindStringByName(":page_id", strPageID.c_str());
    lookup.BindStringByName(":func_id", strFuncID.c_str());
    lookup.BindStringByName(":op_param", strParam.c_str());
    CppSQLite3Query query = lookup.ExecQuery();
    const bool bFound = !query.IsEof();
    if (bFound) {
      nIndex = query.GetIntFieldByName("op_index", 0);
      strDate = query.GetStringFieldByName("op_date", "");
      strTime = query.GetStringFieldByName("op_time", "");
      strStart = query.GetStringFieldByName("count_start_time", "");
      nStay = query.GetIntFieldByName("stay_time", 0);
      nNum = query.GetIntFieldByName("op_num", 1);
    }
    // The query is let go and the statement reset before the update, so no read stays open on the
    // row and the statement can be bound again.
    query = CppSQLite3Query();
    lookup.Reset();
    if (!bFound) return false;
  } catch (const CppSQLite3Exception& e) {
    LogSQLiteFailure(e);
    return false;
  }
  const INT64 now = m_clock();
  int nEnd = 0;
  if (nAction == 1) {
    const INT64 started = clibTextToTime((strDate + " " + strTime).c_str());
    // op_date and op_time hold the start of the latest visit, so this adds just that visit. With
    // 20 seconds so far, opened at 10:00:00 and closed at 10:00:40, the stay becomes 60. A clock
    // set back could make the sum negative, hence the floor below.
    nStay += static_cast<int>(now - started);
    if (nStay < 0) nStay = 0;
    // Measured from the row's first visit: with a gap of 60, a row begun 75 seconds ago becomes
    // final, while one begun exactly 60 seconds ago stays open.
    nEnd = now - clibTextToTime(strStart.c_str()) > static_cast<INT64>(m_nCountGapTime) ? 1 : 0;
  } else if (nAction == 0) {
    // A repeated visit restarts the time from which the next close measures. The stay gathered so
    // far is kept.
    strDate = DateText(now);
    strTime = TimeText(now);
    ++nNum;
  }
  try {
    CppSQLite3Statement& update = m_stmts->update;
    update.BindIntByName(":stay_time", nStay);
    update.BindStringByName(":op_date", strDate.c_str());
    update.BindStringByName(":op_time", strTime.c_str());
    update.BindIntByName(":op_num", nNum);
    update.BindIntByName(":end_flag", nEnd);
    // The action doubles as the state: 0 while the page is shown, 1 once it is left. The start-up
    // purge and the finalising statement both filter by it.
    update.BindIntByName(":cur_state", nAction);
    update.BindIntByName(":op_index", nIndex);
    update.ExecDML();
  } catch (const CppSQLite3Exception& e) {
    LogSQLiteFailure(e);
  }
  return true;
}

void CBehaviorAnalysisSvc::InsertRow(const std::string& strFuncType, const std::string& strPageID,
                                     const std::string& strPageName, const std::string& strFuncID,
                                     const std::string& strOper, const std::string& strParam,
                                     const std::string& strOther, int nPugCount) {
  const INT64 now = m_clock();
  const bool bCmd = userdata::EqualsNoCase(strOper, "Cmd");
  const bool bInit = userdata::EqualsNoCase(strOper, "Init");
  // Commands and initialisations are complete when written: stay time, end flag and state are all
  // 1. A page visit starts with all three at 0.
  const int nFinal = bCmd || bInit ? 1 : 0;
  const LPCSTR lpszQORID = m_pIMBClient ? m_pIMBClient->GetQORID() : "";
  try {
    CppSQLite3Statement& insert = m_stmts->insert;
    // The number is used up even if the insert then fails, so gaps can occur but no number is
    // tried twice.
    insert.BindIntByName(":op_index", m_iCurMaxIndex++);
    insert.BindStringByName(":qorid", lpszQORID ? lpszQORID : "");
    insert.BindStringByName(":count_start_time", DateTimeText(now).c_str());
    insert.BindStringByName(":op_date", DateText(now).c_str());
    insert.BindStringByName(":op_time", TimeText(now).c_str());
    insert.BindStringByName(":static_info", strOther.c_str());
    insert.BindStringByName(":page_id", strPageID.c_str());
    insert.BindStringByName(":page_name", strPageName.c_str());
    insert.BindStringByName(":func_id", strFuncID.c_str());
    insert.BindStringByName(":func_type", strFuncType.c_str());
    insert.BindStringByName(":operation", bCmd ? "2" : bInit ? "3" : "1");
    insert.BindIntByName(":stay_time", nFinal);
    insert.BindStringByName(":op_param", strParam.c_str());
    insert.BindIntByName(":op_num", 1);
    insert.BindIntByName(":end_flag", nFinal);
    insert.BindIntByName(":cur_state", nFinal);
    insert.BindIntByName(":pug_count", nPugCount & 0xFF);
    insert.BindStringByName(":oper_type", strOper.c_str());
    insert.ExecDML();
  } catch (const CppSQLite3Exception& e) {
    LogSQLiteFailure(e);
  }
}

void CBehaviorAnalysisSvc::CountTick() {
  std::lock_guard lock(m_lock);
  try {
    // Finalises visits that were closed inside their window and not repeated. UpdateOpenRow tests
    // the window only at a close, so without this step such rows would stay open.
    m_stmts->finalise.BindStringByName(":now", DateTimeText(m_clock()).c_str());
    m_stmts->finalise.ExecDML();
    // Two ways to limit the table: by dates when the pug count is on, otherwise by the number of
    // rows.
    if (m_bPugCount) {
      m_stmts->dayRetention.ExecDML();
      return;
    }
    CppSQLite3Statement count = m_db.CompileStatement(kCountSQL);
    CppSQLite3Query query = count.ExecQuery();
    const int nRows = query.IsEof() ? 0 : query.GetIntFieldByName("count", 0);
    query = CppSQLite3Query();
    // At the limit the whole table is emptied, not trimmed. A visit open at that moment loses its
    // row, and its later close is dropped.
    if (nRows >= kMaxRows) m_db.ExecDML(kWipeSQL);
  } catch (const CppSQLite3Exception& e) {
    LogSQLiteFailure(e);
  }
}

void CBehaviorAnalysisSvc::OnTimer(int nTimerID) {
  // Zero is what the destructor leaves in the timer ids, so it must not be compared with them.
  if (nTimerID == 0) return;
  if (nTimerID == m_nCountTimerID) {
    CountTick();
    return;
  }
  // The tick alone isn't enough; the last sync must also lie more than the gap back. With a gap of
  // 500 seconds, 500 is too early and 501 starts it. The last sync time comes from the cache at
  // start, so a restart does not forget it.
  if (nTimerID == m_nUpTimerID && m_clock() - m_tLastSyncTime > static_cast<INT64>(m_nUpGapTime)) SyncBehaviorData();
}

int CBehaviorAnalysisSvc::OnSessionLoginSuccess(qor::mobile::ISession* pISession) {
  const LPCSTR lpszName = pISession ? pISession->GetSessionName() : nullptr;
  // Only sets a flag, and only for the "HQSession" login when the last recorded login is more than
  // an hour old.
  if (lpszName && userdata::EqualsNoCase(lpszName, "HQSession") && m_clock() - m_tLastLogin > 3600) m_bReConnect = true;
  return 0;
}

// Unlike SetOptV, an unknown key is not passed to the base class; it is logged and answered with
// 0.
int CBehaviorAnalysisSvc::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string strKey = lpszKey ? lpszKey : "";
  if (strKey != "QueryPugByTime" && strKey != "QueryPugByOpNum") {
    MLOG_WARN(0, kNoSuchKey, strKey.c_str());
    return 0;
  }
  const LPCSTR lpszPrefix = va_arg(args, LPCSTR);
  const LPSTR lpszOut = va_arg(args, LPSTR);
  return QueryPages(strKey == "QueryPugByTime", lpszPrefix, lpszOut, va_arg(args, int));
}

int CBehaviorAnalysisSvc::QueryPages(bool bByTime, LPCSTR lpszPrefix, LPSTR lpszOut, int nSize) {
  if (!m_bDbOpen) return 0;
  std::lock_guard lock(m_lock);
  CJsonRef pages(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  try {
    CppSQLite3Statement query = m_db.CompileStatement(bByTime ? kPageByTimeSQL : kPageByOpNumSQL);
    // The prefix is escaped before binding, so a page id with an underscore matches literally. A
    // null prefix becomes empty and matches all page changes.
    query.BindStringByName(":prefix", EscapeLikePrefix(lpszPrefix ? lpszPrefix : "").c_str());
    for (CppSQLite3Query rows = query.ExecQuery(); !rows.IsEof(); rows.NextRow()) {
      CJsonRef page(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
      for (LPCSTR lpszColumn : {"op_date", "op_time", "page_id", "page_name"})
        jsonmember::Set(page.get(), lpszColumn, CJsonVariant::NewString(rows.GetStringFieldByName(lpszColumn, "")));
      jsonmember::Set(page.get(), "all_op_num", CJsonVariant::NewInteger(rows.GetIntFieldByName("all_op_num", 0)));
      for (LPCSTR lpszColumn : {"op_param", "static_info"})
        jsonmember::Set(page.get(), lpszColumn, CJsonVariant::NewString(rows.GetStringFieldByName(lpszColumn, "")));
      CJsonVariant::AddChild(pages.get(), page.get());
    }
  } catch (const CppSQLite3Exception& e) {
    // Pages collected before the failure are still rendered below, so the caller may get a shorter
    // list.
    LogSQLiteFailure(e);
  }
  TClibStr strText;
  CJsonVariant::Render(pages.get(), TRUE, strText);
  // Without a buffer the answer is the size to provide, including the NUL.
  if (!lpszOut || nSize <= 0) return strText.GetLength() + 1;
  const size_t nText = static_cast<size_t>(strText.GetLength());
  // For a text of 10 bytes and a buffer of 8, 7 bytes and the NUL are written and 11 is returned,
  // the size that would do. With 11 the whole text fits and the answer is 0. A non-zero answer
  // after a copy therefore means the JSON was cut short.
  const size_t n = std::min(nText, static_cast<size_t>(nSize - 1));
  std::memcpy(lpszOut, strText.GetString(), n);
  lpszOut[n] = '\0';
  return n == nText ? 0 : static_cast<int>(nText + 1);
}
