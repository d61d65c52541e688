#pragma once
// A prepared statement with numbered and named (":Key") parameters. Values are always bound,
// never pasted into the SQL text. Copying hands the statement over: the source is left empty.
// One thread at a time; failures throw CppSQLite3Exception; the destructor never throws.

#include "appcore/CppSQLite3Query.h"

#include <cstdint>

class CppSQLite3Statement {
 public:
  CppSQLite3Statement() = default;
  CppSQLite3Statement(sqlite3* pDB, sqlite3_stmt* pStmt);
  CppSQLite3Statement(CppSQLite3Statement& rStatement);
  CppSQLite3Statement(CppSQLite3Statement&& rStatement) noexcept;
  CppSQLite3Statement& operator=(CppSQLite3Statement& rStatement);
  CppSQLite3Statement& operator=(CppSQLite3Statement&& rStatement) noexcept;
  virtual ~CppSQLite3Statement();

  // Runs a statement that yields no row; resets it and returns the change count.
  int ExecDML();
  // The rows of the statement through a query that borrows it; Reset before the next run.
  CppSQLite3Query ExecQuery();

  void BindString(int nParam, const char* lpszValue);
  void BindInt(int nParam, int nValue);
  void BindDouble(int nParam, double fValue);
  void BindInt64(int nParam, int64_t nValue);
  void BindBlob(int nParam, const unsigned char* pBlob, int nLen);
  void BindNull(int nParam);

  void BindStringByName(const char* lpszParam, const char* lpszValue);
  void BindIntByName(const char* lpszParam, int nValue);
  void BindDoubleByName(const char* lpszParam, double fValue);
  void BindInt64ByName(const char* lpszParam, int64_t nValue);
  void BindBlobByName(const char* lpszParam, const unsigned char* pBlob, int nLen);
  void BindNullByName(const char* lpszParam);

  int BindParameterIndex(const char* lpszParam) const;

  void Reset();
  void Finalize();

 private:
  void TakeOver(CppSQLite3Statement& rStatement) noexcept;
  void CheckDB() const;
  void CheckStmt() const;
  static void CheckBind(int nRet, const char* lpszWhat);

  sqlite3* m_pDB = nullptr;
  sqlite3_stmt* m_pStmt = nullptr;
};
