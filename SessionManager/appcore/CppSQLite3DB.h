#pragma once
// A connection to one SQLite database file, opened in the library's full-mutex mode with a busy
// timeout (60 s unless set). Not copyable. No locks of its own: callers serialise the use of a
// connection and its statements. Every failure throws CppSQLite3Exception; the destructor
// closes the connection and never throws. Values reach SQL only as bound parameters.

#include "appcore/CppSQLite3Query.h"
#include "appcore/CppSQLite3Statement.h"
#include "appcore/CppSQLite3Table.h"

#include <cstdint>

class CppSQLite3DB {
 public:
  CppSQLite3DB() = default;
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
  virtual ~CppSQLite3DB();

  // Read-write, create, full mutex. A failed open keeps the library's handle for Close.
  void Open(const char* lpszFile);
  // The same with the library's default flags.
  void OpenDefault(const char* lpszFile);
  void Close();

  bool TableExists(const char* lpszTable);
  // True when the stored CREATE text of |lpszTable| holds |lpszText| (ASCII case ignored).
  bool ColumnExists(const char* lpszTable, const char* lpszText);

  int ExecDML(const char* lpszSQL);
  CppSQLite3Query ExecQuery(const char* lpszSQL);
  int ExecScalar(const char* lpszSQL, int nNullValue = 0);
  CppSQLite3Table GetTable(const char* lpszSQL);
  CppSQLite3Statement CompileStatement(const char* lpszSQL);

  int64_t LastRowId() const;
  void SetBusyTimeout(int nMillisecs);
  bool IsAutoCommit() const;

 private:
  void OpenWith(const char* lpszFile, bool bDefaultFlags);
  void CheckDB() const;
  sqlite3_stmt* Prepare(const char* lpszSQL);

  sqlite3* m_pDB = nullptr;
  int m_nBusyTimeoutMs = 60000;
};
