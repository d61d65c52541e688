/*
 * Opens and closes a SQLite connection and runs SQL on it in three ways. ExecDML and GetTable hand
 * the text straight to the library, while ExecQuery and CompileStatement go through Prepare and
 * return objects that own the prepared statement. These share the handle m_pDB, so the statements
 * and queries made here must be finished before Close can succeed. A failed library call becomes a
 * CppSQLite3Exception carrying its result code and text.
 */
#include "appcore/CppSQLite3DB.h"

#include "appcore/CppSQLite3Exception.h"

#include <sqlite3.h>

#include <string>

CppSQLite3DB::~CppSQLite3DB() {
  try {
    Close();
  } catch (const CppSQLite3Exception&) {}
}

// Close an open connection first, because the library overwrites m_pDB on each open.
void CppSQLite3DB::Open(const char* lpszFile) { OpenWith(lpszFile, false); }

void CppSQLite3DB::OpenDefault(const char* lpszFile) { OpenWith(lpszFile, true); }

void CppSQLite3DB::OpenWith(const char* lpszFile, bool bDefaultFlags) {
  // Fails harmlessly once the library is initialised; the full-mutex flag covers that case.
  sqlite3_config(SQLITE_CONFIG_SERIALIZED);
  const int nRet = bDefaultFlags
      ? sqlite3_open(lpszFile, &m_pDB)
      : sqlite3_open_v2(lpszFile, &m_pDB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // The library usually supplies a handle even when the open fails, which is where the message is
  // read from.
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(m_pDB));
  // The timeout belongs to the handle, so a value stored before opening has to be applied to each
  // new one.
  SetBusyTimeout(m_nBusyTimeoutMs);
}

void CppSQLite3DB::Close() {
  if (m_pDB == nullptr) return;
  // sqlite3_close refuses while prepared statements are unfinalized. The handle is kept in that
  // case, so Close can be repeated once they are gone.
  if (sqlite3_close(m_pDB) != SQLITE_OK) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
  m_pDB = nullptr;
}

void CppSQLite3DB::CheckDB() const {
  if (m_pDB == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

// The count query yields one row even when nothing matches, so the answer lies in the number: 0
// for an unknown name, 1 for an existing table.
bool CppSQLite3DB::TableExists(const char* lpszTable) {
  CppSQLite3Statement stmt = CompileStatement("select count(*) from sqlite_master where type='table' and name=?");
  stmt.BindString(1, lpszTable != nullptr ? lpszTable : "");
  CppSQLite3Query query = stmt.ExecQuery();
  return !query.IsEof() && query.GetIntField(0) > 0;
}

// Backslashes are escaped first; done last, that step would double the ones just added before %
// and _. For example, user_id becomes user\_id and no longer matches userXid.
bool CppSQLite3DB::ColumnExists(const char* lpszTable, const char* lpszText) {
  // The text is a plain substring: LIKE's own wildcards in it match only themselves.
  CppSQLite3Statement stmt = CompileStatement(
      "select count(*) from sqlite_master where name = ?1 and "
      "sql like '%' || replace(replace(replace(?2, '\\', '\\\\'), '%', '\\%'), '_', '\\_') || '%' escape '\\'");
  stmt.BindString(1, lpszTable != nullptr ? lpszTable : "");
  stmt.BindString(2, lpszText != nullptr ? lpszText : "");
  CppSQLite3Query query = stmt.ExecQuery();
  return !query.IsEof() && query.GetIntField(0) > 0;
}

// The text may hold several statements separated by semicolons. The result counts the rows of the
// latest INSERT, UPDATE or DELETE, so after a CREATE TABLE it still shows an earlier change.
int CppSQLite3DB::ExecDML(const char* lpszSQL) {
  CheckDB();
  char* lpszError = nullptr;
  const int nRet = sqlite3_exec(m_pDB, lpszSQL, nullptr, nullptr, &lpszError);
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, lpszError, true);
  return sqlite3_changes(m_pDB);
}

// Takes the first step itself, so the returned query already stands on its first row or reports
// IsEof.
CppSQLite3Query CppSQLite3DB::ExecQuery(const char* lpszSQL) {
  CheckDB();
  sqlite3_stmt* pStmt = Prepare(lpszSQL);
  const int nRet = sqlite3_step(pStmt);
  if (nRet == SQLITE_DONE) return CppSQLite3Query(m_pDB, pStmt, true, true);
  if (nRet == SQLITE_ROW) return CppSQLite3Query(m_pDB, pStmt, false, true);
  // Finalizing returns the error of the failed step and releases the statement, which no query
  // owns yet.
  const int nFinal = sqlite3_finalize(pStmt);
  throw CppSQLite3Exception(nFinal, sqlite3_errmsg(m_pDB));
}

// An empty result throws, whereas a NULL in the first column gives nNullValue.
int CppSQLite3DB::ExecScalar(const char* lpszSQL, int nNullValue) {
  CppSQLite3Query query = ExecQuery(lpszSQL);
  if (query.IsEof() || query.NumFields() < 1) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
  return query.GetIntField(0, nNullValue);
}

CppSQLite3Table CppSQLite3DB::GetTable(const char* lpszSQL) {
  CheckDB();
  char** paszResults = nullptr;
  char* lpszError = nullptr;
  int nRows = 0;
  int nCols = 0;
  const int nRet = sqlite3_get_table(m_pDB, lpszSQL, &paszResults, &nRows, &nCols, &lpszError);
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, lpszError, true);
  // The table takes over the result array and frees it; nRows leaves out the header row.
  return CppSQLite3Table(paszResults, nRows, nCols);
}

CppSQLite3Statement CppSQLite3DB::CompileStatement(const char* lpszSQL) {
  CheckDB();
  return CppSQLite3Statement(m_pDB, Prepare(lpszSQL));
}

// The caller must finalize the result. Just the first statement in the text is compiled, as the
// position of the rest is not requested.
sqlite3_stmt* CppSQLite3DB::Prepare(const char* lpszSQL) {
  CheckDB();
  sqlite3_stmt* pStmt = nullptr;
  const int nRet = sqlite3_prepare_v2(m_pDB, lpszSQL, -1, &pStmt, nullptr);
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(m_pDB));
  return pStmt;
}

// Gives 0 on a closed connection, where most other calls throw.
int64_t CppSQLite3DB::LastRowId() const { return m_pDB != nullptr ? sqlite3_last_insert_rowid(m_pDB) : 0; }

void CppSQLite3DB::SetBusyTimeout(int nMillisecs) {
  m_nBusyTimeoutMs = nMillisecs;
  if (m_pDB != nullptr) sqlite3_busy_timeout(m_pDB, m_nBusyTimeoutMs);
}

// False between a BEGIN and its COMMIT or ROLLBACK.
bool CppSQLite3DB::IsAutoCommit() const {
  CheckDB();
  return sqlite3_get_autocommit(m_pDB) != 0;
}
