/*
 * Runs the SQLite side of the request cache through statements that OpenDatabase compiles once,
 * after the tables exist, and that the row and key/value operations bind and run under the shared
 * lock. A row of t_defcacheNewEx starts either as a bare request from InsertRequest, completed
 * later by UpdateAnswer, or whole from InsertFull. LoadByKey finds it by request digest and
 * function number, LoadByStock by stock. SplitMultiStockAnswer sends the pieces of a bigger answer
 * through these same operations inside one transaction. SQLite exceptions are caught where the
 * statements run and turned into a log entry and a plain result.
 */
#include "appcore/DataCacheStore.h"

#include "appcore/CppSQLite3Exception.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"
#include "clib/ClibMD5.h"
#include "foundation/Bytes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// clang-format off
const char kCreateDefCacheNew[] =
    "CREATE TABLE t_defcacheNew (MD5 TEXT NOT NULL,ReqNo TEXT NOT NULL,UpdateTime TEXT DEFAULT '',FullUpdateTime TEXT DEFAULT '',UsesTimes INTEGER DEFAULT 1,ReqData BLOB,AnsData BLOB,PRIMARY KEY (\"MD5\", \"ReqNo\") );"
    "CREATE INDEX \"index_md5_reqno\"ON \"t_defcacheNew\" (\"MD5\" ASC, \"ReqNo\" ASC)";
// The table behind the row statements. MD5 and ReqNo together identify a row, so a second insert
// of the same pair fails. CodeKey is not unique: several requests about one stock can share it,
// and the second index serves the lookup by stock.
const char kCreateDefCacheNewEx[] =
    "CREATE TABLE t_defcacheNewEx (MD5 TEXT NOT NULL,ReqNo TEXT NOT NULL,CodeKey TEXT DEFAULT '',UpdateTime INTEGER DEFAULT 0,FullUpdateTime INTEGER DEFAULT 0,UsesTimes INTEGER DEFAULT 1,ReqData BLOB,AnsData BLOB,ReqLen INTEGER DEFAULT 0,AnsLen INTEGER DEFAULT 0,PRIMARY KEY (\"MD5\", \"ReqNo\") );"
    "CREATE INDEX \"index_md5_reqnoEx\"\t\tON \"t_defcacheNewEx\"(\"MD5\" ASC, \"ReqNo\" ASC);"
    "CREATE INDEX \"index_CodeKey_reqnoEx\" ON \"t_defcacheNewEx\"(\"CodeKey\" ASC, \"ReqNo\" ASC);";
// The type is part of the primary key, so the same Key can hold one value per Type.
const char kCreateKeyCache[] =
    "CREATE TABLE t_key_cache (Key TEXT NOT NULL,Type TEXT DEFAULT '1',Data BLOB,PRIMARY KEY (\"Key\",\"Type\") );"
    "CREATE INDEX \"index_key_type\"ON \"t_key_cache\" (\"Key\" ASC, \"Type\" ASC)";
// clang-format on

constexpr int kItemHead = 68;  // fixed bytes of one stock item of a multi-stock answer
// Item i starts at 26 + i * item length; the bytes before it are the head shared by the whole
// answer.
constexpr int kItemsAt = 26;  // offset of the first item
// The identity occupies the first 24 of an item's 68 fixed bytes. The same 24 bytes placed at
// kStockIdAt fill a single-stock request exactly to its end, 24 + 24 = 48.
constexpr int kStockIdLen = 24;  // the stock identity that leads each item
constexpr int kSingleReqLen = 48;
constexpr int kStockIdAt = 24;  // where a single-stock request holds the stock identity

void LogSQLite(const CppSQLite3Exception& e) {
  MLOG_WARN(0, "SQLite\xe6\x93\x8d\xe4\xbd\x9c\xe5\xbc\x82\xe5\xb8\xb8(%s,%d)", e.ErrorMessage(), e.ErrorCode());
}

// Writes the low byte first whatever the host's byte order: 4651 is 0x122B and is stored as 2B 12.
// The caller guarantees that nAt + 1 lies inside the buffer.
void Put16(std::vector<uint8_t>& buf, size_t nAt, uint16_t nValue) {
  buf[nAt] = static_cast<uint8_t>(nValue);
  buf[nAt + 1] = static_cast<uint8_t>(nValue >> 8);
}

void Put32(std::vector<uint8_t>& buf, size_t nAt, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) buf[nAt + i] = static_cast<uint8_t>(nValue >> (8 * i));
}

// A select that has stepped onto a row stays active and keeps its read lock until it is reset, so
// the load operations call this on success and failure alike. An exception is swallowed here
// because the row has already been copied out and the result must stand.
void ResetLogged(CppSQLite3Statement& stmt) {
  try {
    stmt.Reset();
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
}

// Copies the blob, since SQLite's pointer is valid only until the statement steps or is reset. A
// NULL column, such as AnsData of a row that has only its request, comes back as an empty vector.
std::vector<uint8_t> BlobOf(const CppSQLite3Query& query, int nField) {
  int nLen = 0;
  const unsigned char* pBlob = query.GetBlobField(nField, nLen);
  if (pBlob == nullptr || nLen <= 0) return {};
  return std::vector<uint8_t>(pBlob, pBlob + nLen);
}

}  // namespace

DataCacheStore::DataCacheStore(const std::string& strTmpPath, bool bCacheOn, Clock clock) : m_clock(std::move(clock)) {
  OpenDatabase(strTmpPath, bCacheOn);
}

void DataCacheStore::OpenDatabase(const std::string& strTmpPath, bool bCacheOn) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  try {
    m_db.Open((strTmpPath + "CacheData.db").c_str());
    m_bOpen = true;
    // SQLite then hands its writes to the system without waiting for the disk, which keeps the
    // many small commits quick.
    m_db.ExecDML("PRAGMA synchronous = OFF; ");
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
    return;
  }
  // The folder is quoted (%q) so an apostrophe in it cannot break the pragma; a failing pragma
  // (it is deprecated and may be compiled out) must not leave the cache without its tables.
  try {
    std::unique_ptr<char, decltype(&sqlite3_free)> pragma(
        sqlite3_mprintf("PRAGMA temp_store_directory = '%q'", strTmpPath.c_str()), &sqlite3_free);
    if (pragma) m_db.ExecDML(pragma.get());
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  // Tables come first because SQLite cannot compile a statement on a table that does not exist.
  // The key/value statements are compiled whether or not the request cache is on.
  try {
    CreateTables();
    m_stmtSelectKey = m_db.CompileStatement("SELECT Key,Data FROM t_key_cache WHERE Key=:Key AND Type=:Type;");
    m_stmtInsertKey = m_db.CompileStatement("INSERT INTO t_key_cache(Key,Type,Data) values (:Key,:Type,:Data);");
    m_stmtUpdateKey = m_db.CompileStatement("UPDATE t_key_cache SET Data=:Data WHERE Key=:Key AND Type=:Type;");
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  if (!bCacheOn) return;
  try {
    m_stmtSelectByKey = m_db.CompileStatement(
        "SELECT AnsData,ReqData,UpdateTime,FullUpdateTime FROM t_defcacheNewEx WHERE MD5=:MD5 AND ReqNo=:ReqNo;");
    // A stock may have several rows for one function number; the descending order puts the most
    // recently updated one first, and ReadRow takes just that one.
    m_stmtSelectByStock = m_db.CompileStatement(
        "SELECT AnsData,ReqData,UpdateTime,FullUpdateTime FROM t_defcacheNewEx WHERE CodeKey=:CodeKey AND "
        "ReqNo=:ReqNo ORDER BY UpdateTime DESC;");
    m_stmtInsertRequest = m_db.CompileStatement("INSERT INTO t_defcacheNewEx(MD5,ReqNo,ReqData,CodeKey,ReqLen) values "
                                                "(:MD5,:ReqNo,:ReqData,:CodeKey,:ReqLen);");
    m_stmtInsertFull = m_db.CompileStatement(
        "INSERT INTO t_defcacheNewEx(MD5,ReqNo,ReqData,CodeKey,AnsData,UpdateTime,FullUpdateTime, ReqLen,AnsLen) "
        "values(:MD5,:ReqNo,:ReqData,:CodeKey,:AnsData,:UpdateTime,:FullUpdateTime,:ReqLen,:AnsLen);");
    m_stmtUpdateAnswer = m_db.CompileStatement(
        "UPDATE t_defcacheNewEx SET AnsData=:AnsData,UpdateTime=:UpdateTime,FullUpdateTime=:FullUpdateTime,"
        "AnsLen=:AnsLen  WHERE MD5=:MD5 AND ReqNo=:ReqNo;");
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
}

// Creates what is missing and leaves existing tables with their rows, so stored answers outlive a
// restart. A failure throws to OpenDatabase, which then skips the key/value statements too.
void DataCacheStore::CreateTables() {
  const std::pair<const char*, const char*> tables[] = {
      {"t_defcacheNew", kCreateDefCacheNew},
      {"t_defcacheNewEx", kCreateDefCacheNewEx},
      {"t_key_cache", kCreateKeyCache},
  };
  for (const auto& [lpszName, lpszCreate] : tables) {
    if (!m_db.TableExists(lpszName)) m_db.ExecDML(lpszCreate);
  }
}

bool DataCacheStore::Exec(const char* lpszSQL) {
  try {
    m_db.ExecDML(lpszSQL);
    return true;
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
    return false;
  }
}

// Reads only the first row, with column positions that must match the select lists of both load
// statements: answer, request, UpdateTime, FullUpdateTime. bFound is set but never cleared, so the
// caller has to pass a fresh record. Exceptions go to the caller, which also does the reset.
bool DataCacheStore::ReadRow(CppSQLite3Statement& stmt, CacheRecord& record) {
  CppSQLite3Query query = stmt.ExecQuery();
  if (!query.IsEof()) {
    record.AnsData = BlobOf(query, 0);
    record.ReqData = BlobOf(query, 1);
    record.UpdateTime = query.GetInt64Field(2);
    record.FullUpdateTime = query.GetInt64Field(3);
    record.bFound = true;
  }
  return record.bFound;
}

bool DataCacheStore::LoadByKey(CacheRecord& record, const std::string& strKey, const std::string& strReqNo) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Filled in even when no row is found; on a hit UpdateAnswer needs both to address the row
  // again.
  record.MD5 = strKey;
  record.ReqNo = strReqNo;
  try {
    m_stmtSelectByKey.BindStringByName(":MD5", strKey.c_str());
    m_stmtSelectByKey.BindStringByName(":ReqNo", strReqNo.c_str());
    ReadRow(m_stmtSelectByKey, record);
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  ResetLogged(m_stmtSelectByKey);
  return record.bFound;
}

// Finds the newest row for a stock, whose text has the form code, market and target joined by
// commas. Unlike LoadByKey it leaves record.MD5 and record.ReqNo alone, so the record does not by
// itself name its row for UpdateAnswer.
bool DataCacheStore::LoadByStock(CacheRecord& record, const std::string& strStock, const std::string& strReqNo) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  try {
    m_stmtSelectByStock.BindStringByName(":ReqNo", strReqNo.c_str());
    m_stmtSelectByStock.BindStringByName(":CodeKey", strStock.c_str());
    ReadRow(m_stmtSelectByStock, record);
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  ResetLogged(m_stmtSelectByStock);
  return record.bFound;
}

// Stores a request that has no answer yet: AnsData stays NULL and both times take the table
// default 0. If the MD5 and ReqNo pair is already present, the primary key refuses the insert and
// the result is false.
bool DataCacheStore::InsertRequest(CacheRecord& record, const std::string& strKey, const std::string& strStock,
                                   const std::string& strReqNo, const std::vector<uint8_t>& req) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  record.MD5 = strKey;
  record.ReqNo = strReqNo;
  try {
    m_stmtInsertRequest.BindStringByName(":MD5", strKey.c_str());
    m_stmtInsertRequest.BindStringByName(":ReqNo", strReqNo.c_str());
    m_stmtInsertRequest.BindBlobByName(":ReqData", req.data(), static_cast<int>(req.size()));
    m_stmtInsertRequest.BindStringByName(":CodeKey", strStock.c_str());
    m_stmtInsertRequest.BindIntByName(":ReqLen", static_cast<int>(req.size()));
    return m_stmtInsertRequest.ExecDML() > 0;
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  return false;
}

bool DataCacheStore::InsertFull(CacheRecord& record, const std::string& strKey, const std::string& strStock,
                                const std::string& strReqNo, const std::vector<uint8_t>& req,
                                const std::vector<uint8_t>& ans) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  record.MD5 = strKey;
  record.ReqNo = strReqNo;
  // One clock reading serves both columns, so a new row starts with equal times. The record gets
  // the times and keys but not the request or answer bytes.
  record.UpdateTime = record.FullUpdateTime = m_clock();
  try {
    m_stmtInsertFull.BindStringByName(":MD5", strKey.c_str());
    m_stmtInsertFull.BindStringByName(":ReqNo", strReqNo.c_str());
    m_stmtInsertFull.BindBlobByName(":ReqData", req.data(), static_cast<int>(req.size()));
    m_stmtInsertFull.BindStringByName(":CodeKey", strStock.c_str());
    m_stmtInsertFull.BindInt64ByName(":UpdateTime", record.UpdateTime);
    m_stmtInsertFull.BindInt64ByName(":FullUpdateTime", record.FullUpdateTime);
    m_stmtInsertFull.BindBlobByName(":AnsData", ans.data(), static_cast<int>(ans.size()));
    m_stmtInsertFull.BindIntByName(":ReqLen", static_cast<int>(req.size()));
    m_stmtInsertFull.BindIntByName(":AnsLen", static_cast<int>(ans.size()));
    return m_stmtInsertFull.ExecDML() > 0;
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  return false;
}

// Writes record.AnsData to the row named by record.MD5 and record.ReqNo; false when no such row
// exists. The record's times are changed even if the write then fails.
bool DataCacheStore::UpdateAnswer(CacheRecord& record) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  record.UpdateTime = m_clock();
  // A first answer sets both times, later ones move only UpdateTime unless the caller changes
  // FullUpdateTime. A row from InsertRequest answered at 5000 gets 5000 and 5000; loaded again and
  // answered at 7000 it gets 7000 and 5000.
  if (record.FullUpdateTime == 0) record.FullUpdateTime = record.UpdateTime;
  try {
    m_stmtUpdateAnswer.BindStringByName(":MD5", record.MD5.c_str());
    m_stmtUpdateAnswer.BindStringByName(":ReqNo", record.ReqNo.c_str());
    m_stmtUpdateAnswer.BindInt64ByName(":UpdateTime", record.UpdateTime);
    m_stmtUpdateAnswer.BindInt64ByName(":FullUpdateTime", record.FullUpdateTime);
    m_stmtUpdateAnswer.BindBlobByName(":AnsData", record.AnsData.data(), static_cast<int>(record.AnsData.size()));
    m_stmtUpdateAnswer.BindIntByName(":AnsLen", static_cast<int>(record.AnsData.size()));
    return m_stmtUpdateAnswer.ExecDML() > 0;
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  return false;
}

// Rebuilds, for each item, the request a client would send for that stock alone and the answer it
// would get, then stores the pair. The two masks at offsets 0 and 4 determine how long an item is,
// and the count is a signed 16-bit value at offset 24. Counts below 2, negative ones included, are
// left unsplit.
bool DataCacheStore::SplitMultiStockAnswer(const std::string& strReqNo, const uint8_t* pAns, int nAnsLen, int nTarget,
                                           int nBatchID, const std::string& strReqKey) {
  if (strReqNo != "4651" && strReqNo != "4652") return false;
  if (pAns == nullptr || nAnsLen <= 0) return false;
  const platform::ByteReader answer(std::span<const uint8_t>(pAns, static_cast<size_t>(nAnsLen)));
  const uint32_t dwMask1 = answer.at<uint32_t>(0);
  const uint32_t dwMask2 = answer.at<uint32_t>(4);
  const int nCount = answer.at<int16_t>(24);
  if (nCount < 2) return false;
  // With a mask size of 40, an item takes 68 + 40 = 108 bytes, item 2 starts at 26 + 2 * 108 = 242
  // and a single-stock answer is 26 + 108 = 134 bytes long.
  const int nItemLen = kItemHead + GetFieldMaskSize(dwMask1, dwMask2);

  // Held from before BEGIN until after COMMIT, so no other thread's write lands inside this
  // transaction. The row operations called in the loop take the lock again, which is why it must
  // be recursive.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Both buffers are built once and reused: a round overwrites the item in the answer and the
  // identity in the request completely, so nothing of the previous stock remains. Bytes not set
  // here must stay zero, because the digest covers the entire request.
  std::vector<uint8_t> single(static_cast<size_t>(kItemsAt + nItemLen), 0);
  Put32(single, 0, dwMask1);
  Put32(single, 4, dwMask2);
  Put32(single, 20, 1);
  Put16(single, 24, 1);
  std::vector<uint8_t> req(kSingleReqLen, 0);
  Put16(req, 0, 4651);
  Put32(req, 2, dwMask1);
  Put32(req, 6, dwMask2);
  Put16(req, 22, 1);

  // Nothing has been written yet if this fails, so returning needs no rollback. A single
  // transaction also spares a commit per stock.
  if (!Exec("BEGIN;")) return false;
  for (int i = 0; i < nCount; ++i) {
    // The offset is computed in 64 bits so that a large count times the item length cannot
    // overflow an int.
    const std::span<const uint8_t> item =
        answer.sub(static_cast<uint64_t>(kItemsAt) + uint64_t(i) * nItemLen, nItemLen);
    if (item.empty()) {
      // Removes the rows already written for earlier items, and ends the transaction so that the
      // next BEGIN can succeed.
      Exec("ROLLBACK;");
      XLOG_AT(g_DataCacheLog, XLOG_WARN, 0,
              "\xe6\x89\xb9\xe9\x87\x8f\xe6\x95\xb0\xe6\x8d\xae\xe6\x8f\x92\xe5\x85\xa5\xe7\xbc\x93\xe5\xad\x98"
              "\xe9\x94\x99\xe8\xaf\xaf,\xe6\x95\xb0\xe6\x8d\xae\xe5\x9b\x9e\xe6\xbb\x9a BatchID=%d Key=%s FuncName=%s",
              nBatchID, strReqKey.c_str(), strReqNo.c_str());
      return false;
    }
    std::copy(item.begin(), item.end(), single.begin() + kItemsAt);
    std::copy(item.begin(), item.begin() + kStockIdLen, req.begin() + kStockIdAt);
    char szCode[23] = {};
    short nMarket = 0;
    GetHQReqStockKey(4651, req.data(), kSingleReqLen, szCode, sizeof szCode, &nMarket);
    char szMD5[33] = {};
    clibMD5ToHex(req.data(), kSingleReqLen, szMD5);
    // The same form as RequestInfo::Key, digest, underscore and target, so a later single-stock
    // request with an identical body finds this row.
    const std::string strKey = std::string(szMD5) + "_" + std::to_string(nTarget);
    CacheRecord record;
    if (LoadByKey(record, strKey, "4651")) {
      record.AnsData = single;
      // UpdateAnswer would otherwise keep a non-zero FullUpdateTime loaded from the row; setting
      // it here renews both times.
      record.FullUpdateTime = m_clock();
      UpdateAnswer(record);
    } else {
      // Code 123456, market 1 and target 2 give "123456,1,2", the text LoadByStock compares with
      // CodeKey.
      const std::string strStock = std::string(szCode) + "," + std::to_string(nMarket) + "," + std::to_string(nTarget);
      InsertFull(record, strKey, strStock, "4651", req, single);
    }
  }
  return Exec("COMMIT;");
}

// Null key or type is looked up as an empty text. A null pBuf or a size of 0 turns the call into a
// test for existence.
bool DataCacheStore::GetKeyData(const char* lpszKey, const char* lpszType, char* pBuf, int nSize) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  bool bFound = false;
  try {
    m_stmtSelectKey.BindStringByName(":Key", lpszKey != nullptr ? lpszKey : "");
    m_stmtSelectKey.BindStringByName(":Type", lpszType != nullptr ? lpszType : "");
    CppSQLite3Query query = m_stmtSelectKey.ExecQuery();
    if (!query.IsEof()) {
      bFound = true;
      const std::vector<uint8_t> data = BlobOf(query, 1);
      if (pBuf != nullptr && nSize > 0) {
        // Five stored bytes and nSize 3 copy three; with nSize 8 all five are copied and the last
        // three bytes of the buffer keep their old content.
        std::memcpy(pBuf, data.data(), std::min(data.size(), static_cast<size_t>(nSize)));
      }
    }
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  ResetLogged(m_stmtSelectKey);
  return bFound;
}

// Tries the update first and inserts only when it changed no row, all under one lock, so two
// threads setting the same new key cannot both insert. The value is measured as text and ends at
// its first zero byte; null stores an empty value.
bool DataCacheStore::SetKeyData(const char* lpszKey, const char* lpszType, const char* lpszData) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const char* lpszK = lpszKey != nullptr ? lpszKey : "";
  const char* lpszT = lpszType != nullptr ? lpszType : "";
  const char* lpszD = lpszData != nullptr ? lpszData : "";
  const auto* pData = reinterpret_cast<const unsigned char*>(lpszD);
  const int nLen = static_cast<int>(std::strlen(lpszD));
  try {
    m_stmtUpdateKey.BindBlobByName(":Data", pData, nLen);
    m_stmtUpdateKey.BindStringByName(":Key", lpszK);
    m_stmtUpdateKey.BindStringByName(":Type", lpszT);
    if (m_stmtUpdateKey.ExecDML() > 0) return true;
    m_stmtInsertKey.BindStringByName(":Key", lpszK);
    m_stmtInsertKey.BindStringByName(":Type", lpszT);
    m_stmtInsertKey.BindBlobByName(":Data", pData, nLen);
    return m_stmtInsertKey.ExecDML() > 0;
  } catch (const CppSQLite3Exception& e) {
    LogSQLite(e);
  }
  return false;
}

// Needs no lock of its own, since LoadByStock hands back a private copy of the row. On a result of
// 1 both the buffer and *pnLen are unchanged. A row still waiting for its answer counts as found
// and gives 0 with a length of 0.
int DataCacheStore::GetHQCacheData(int nFuncID, const char* lpszStock, char* pBuf, uint32_t* pnLen) {
  if (pBuf == nullptr || pnLen == nullptr) return 1;
  CacheRecord record;
  if (!LoadByStock(record, lpszStock != nullptr ? lpszStock : "", std::to_string(nFuncID))) return 1;
  if (record.AnsData.size() > *pnLen) return 1;
  std::memcpy(pBuf, record.AnsData.data(), record.AnsData.size());
  *pnLen = static_cast<uint32_t>(record.AnsData.size());
  return 0;
}

void DataCacheStore::ClearCache() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const std::pair<const char*, const char*> tables[] = {
      {"t_defcache", "delete from t_defcache;"},
      {"t_defcacheNew", "delete from t_defcacheNew;"},
      {"t_defcacheNewEx", "delete from t_defcacheNewEx;"},
      {"t_key_cache", "delete from t_key_cache;"},
  };
  for (const auto& [lpszName, lpszDelete] : tables) {
    // The try sits inside the loop so that a failure on one table does not keep the others from
    // being emptied. The existence test matters for t_defcache, which CreateTables does not make.
    try {
      if (m_db.TableExists(lpszName)) m_db.ExecDML(lpszDelete);
    } catch (const CppSQLite3Exception& e) {
      LogSQLite(e);
    }
  }
}
