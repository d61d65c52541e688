#pragma once
// The database half of the request cache: "CacheData.db" in the core's temporary folder, its
// tables and prepared statements, the stored rows of quote answers, the key/value store and
// the splitting of multi-stock quote answers into single-stock rows. Every value reaches SQL
// as a bound parameter. A database failure is logged to the module log and the operation ends
// as not found or not written; a store whose file could not be opened answers nothing. One
// recursive lock serialises the connection and every statement; any thread.

#include "appcore/CppSQLite3DB.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One row of t_defcacheNewEx as the row operations read and write it.
struct CacheRecord {
  std::string MD5;
  std::string ReqNo;
  int64_t UpdateTime = 0;
  int64_t FullUpdateTime = 0;
  std::vector<uint8_t> ReqData;
  std::vector<uint8_t> AnsData;
  bool bFound = false;
};

class DataCacheStore {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds since 1970

  // |strTmpPath| ends with "/". |bCacheOn|: compile the statements on the cache table too.
  DataCacheStore(const std::string& strTmpPath, bool bCacheOn, Clock clock);

  bool LoadByKey(CacheRecord& record, const std::string& strKey, const std::string& strReqNo);
  bool LoadByStock(CacheRecord& record, const std::string& strStock, const std::string& strReqNo);
  bool InsertRequest(CacheRecord& record, const std::string& strKey, const std::string& strStock,
                     const std::string& strReqNo, const std::vector<uint8_t>& req);
  bool InsertFull(CacheRecord& record, const std::string& strKey, const std::string& strStock,
                  const std::string& strReqNo, const std::vector<uint8_t>& req, const std::vector<uint8_t>& ans);
  bool UpdateAnswer(CacheRecord& record);
  // Stores each stock of a 4651/4652 answer as the answer of a single-stock 4651 request of
  // |nTarget|, all in one transaction; an item past the answer's end rolls all of it back.
  // FALSE when nothing was stored. |nBatchID| and |strReqKey| name the request in the log.
  bool SplitMultiStockAnswer(const std::string& strReqNo, const uint8_t* pAns, int nAnsLen, int nTarget, int nBatchID,
                             const std::string& strReqKey);

  // "GetKeyDataCache": at most |nSize| bytes copied, no terminating zero; FALSE when no row.
  bool GetKeyData(const char* lpszKey, const char* lpszType, char* pBuf, int nSize);
  // "SetKeyDataCache": update, or insert when the row is missing.
  bool SetKeyData(const char* lpszKey, const char* lpszType, const char* lpszData);
  // "GetHQCacheData": 0 and the answer when the newest row fits in *pnLen bytes, else 1.
  int GetHQCacheData(int nFuncID, const char* lpszStock, char* pBuf, uint32_t* pnLen);
  // "ClearCache": empties the cache and key/value tables that exist.
  void ClearCache();

  bool IsOpen() const { return m_bOpen; }

 private:
  void OpenDatabase(const std::string& strTmpPath, bool bCacheOn);
  void CreateTables();
  bool Exec(const char* lpszSQL);
  static bool ReadRow(CppSQLite3Statement& stmt, CacheRecord& record);

  std::recursive_mutex m_lock;
  Clock m_clock;
  CppSQLite3DB m_db;
  bool m_bOpen = false;
  CppSQLite3Statement m_stmtSelectByKey;
  CppSQLite3Statement m_stmtSelectByStock;
  CppSQLite3Statement m_stmtInsertRequest;
  CppSQLite3Statement m_stmtInsertFull;
  CppSQLite3Statement m_stmtUpdateAnswer;
  CppSQLite3Statement m_stmtSelectKey;
  CppSQLite3Statement m_stmtInsertKey;
  CppSQLite3Statement m_stmtUpdateKey;
};
