/*
 * Owns one prepared statement and runs it as often as needed with changing parameters. The usual
 * cycle is bind, then ExecDML, or ExecQuery followed by Reset once the rows are read, then bind
 * again. ExecDML resets by itself, while ExecQuery leaves the statement in progress for the query
 * that borrows it. The named binds look up the number and pass it to the numbered ones.
 */
#include "appcore/CppSQLite3Statement.h"

#include "appcore/CppSQLite3Exception.h"

#include <sqlite3.h>

#include <string>
#include <utility>

CppSQLite3Statement::CppSQLite3Statement(sqlite3* pDB, sqlite3_stmt* pStmt) : m_pDB(pDB), m_pStmt(pStmt) {}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement& rStatement) { TakeOver(rStatement); }

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& rStatement) noexcept { TakeOver(rStatement); }

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement& rStatement) {
  if (this == &rStatement) return *this;
  return *this = std::move(rStatement);
}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& rStatement) noexcept {
  // Guards self-assignment, which would otherwise finalize the very statement being kept.
  if (this != &rStatement) {
    try {
      Finalize();
    } catch (const CppSQLite3Exception&) {}
    TakeOver(rStatement);
  }
  return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
  try {
    Finalize();
  } catch (const CppSQLite3Exception&) {}
}

// The source keeps m_pDB but loses m_pStmt, so its later use fails in CheckStmt and its destructor
// finalizes nothing.
void CppSQLite3Statement::TakeOver(CppSQLite3Statement& rStatement) noexcept {
  m_pDB = rStatement.m_pDB;
  m_pStmt = rStatement.m_pStmt;
  rStatement.m_pStmt = nullptr;
}

void CppSQLite3Statement::CheckDB() const {
  if (m_pDB == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void CppSQLite3Statement::CheckStmt() const {
  if (m_pStmt == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

// The message comes from the calling bind and the cause from the code: a parameter number out of
// range gives "SQLITE_RANGE[25]: Error binding int param".
void CppSQLite3Statement::CheckBind(int nRet, const char* lpszWhat) {
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, lpszWhat);
}

int CppSQLite3Statement::ExecDML() {
  CheckDB();
  CheckStmt();
  if (sqlite3_step(m_pStmt) == SQLITE_DONE) {
    // The count belongs to the connection and covers its latest INSERT, UPDATE or DELETE; other
    // kinds of statement leave the earlier number standing.
    const int nChanges = sqlite3_changes(m_pDB);
    // Resetting makes the statement ready to run again but keeps its bindings, so parameters that
    // do not change need not be bound anew.
    const int nRet = sqlite3_reset(m_pStmt);
    if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(m_pDB));
    return nChanges;
  }
  // Resetting returns the error code of the failed step and leaves the statement usable for
  // another try.
  const int nRet = sqlite3_reset(m_pStmt);
  throw CppSQLite3Exception(nRet, sqlite3_errmsg(m_pDB));
}

// The query borrows m_pStmt, so this object must outlive it and must not be finalized while rows
// are being read. The first step happens here, which tells the query whether it starts at the end.
CppSQLite3Query CppSQLite3Statement::ExecQuery() {
  CheckDB();
  CheckStmt();
  const int nRet = sqlite3_step(m_pStmt);
  if (nRet == SQLITE_DONE) return CppSQLite3Query(m_pDB, m_pStmt, true, false);
  if (nRet == SQLITE_ROW) return CppSQLite3Query(m_pDB, m_pStmt, false, false);
  const int nReset = sqlite3_reset(m_pStmt);
  throw CppSQLite3Exception(nReset, sqlite3_errmsg(m_pDB));
}

// Parameters count from 1. SQLITE_TRANSIENT makes the library copy the text, so the caller's
// buffer may go right after the call. The text ends at its terminator, and a null pointer binds
// NULL. Binding to a statement still in progress is refused, which is why Reset comes first after
// ExecQuery.
void CppSQLite3Statement::BindString(int nParam, const char* lpszValue) {
  CheckStmt();
  CheckBind(sqlite3_bind_text(m_pStmt, nParam, lpszValue, -1, SQLITE_TRANSIENT), "Error binding string param");
}

void CppSQLite3Statement::BindInt(int nParam, int nValue) {
  CheckStmt();
  CheckBind(sqlite3_bind_int(m_pStmt, nParam, nValue), "Error binding int param");
}

void CppSQLite3Statement::BindDouble(int nParam, double fValue) {
  CheckStmt();
  CheckBind(sqlite3_bind_double(m_pStmt, nParam, fValue), "Error binding double param");
}

void CppSQLite3Statement::BindInt64(int nParam, int64_t nValue) {
  CheckStmt();
  CheckBind(sqlite3_bind_int64(m_pStmt, nParam, nValue), "Error binding sqlite_int64param");
}

// The bytes are copied as well, and nLen sets their number, so zeros inside are kept. A null
// pointer binds NULL whatever the length.
void CppSQLite3Statement::BindBlob(int nParam, const unsigned char* pBlob, int nLen) {
  CheckStmt();
  CheckBind(sqlite3_bind_blob(m_pStmt, nParam, pBlob, nLen, SQLITE_TRANSIENT), "Error binding blob param");
}

void CppSQLite3Statement::BindNull(int nParam) {
  CheckStmt();
  CheckBind(sqlite3_bind_null(m_pStmt, nParam), "Error binding NULL param");
}

void CppSQLite3Statement::BindStringByName(const char* lpszParam, const char* lpszValue) {
  BindString(BindParameterIndex(lpszParam), lpszValue);
}

void CppSQLite3Statement::BindIntByName(const char* lpszParam, int nValue) {
  BindInt(BindParameterIndex(lpszParam), nValue);
}

void CppSQLite3Statement::BindDoubleByName(const char* lpszParam, double fValue) {
  BindDouble(BindParameterIndex(lpszParam), fValue);
}

void CppSQLite3Statement::BindInt64ByName(const char* lpszParam, int64_t nValue) {
  BindInt64(BindParameterIndex(lpszParam), nValue);
}

void CppSQLite3Statement::BindBlobByName(const char* lpszParam, const unsigned char* pBlob, int nLen) {
  BindBlob(BindParameterIndex(lpszParam), pBlob, nLen);
}

void CppSQLite3Statement::BindNullByName(const char* lpszParam) { BindNull(BindParameterIndex(lpszParam)); }

// The name includes its prefix, as in ":Key". The library answers 0 for an unknown name, which
// cannot clash with a real parameter since numbering starts at 1.
int CppSQLite3Statement::BindParameterIndex(const char* lpszParam) const {
  CheckStmt();
  const int nParam = lpszParam != nullptr ? sqlite3_bind_parameter_index(m_pStmt, lpszParam) : 0;
  if (nParam == 0) {
    const std::string strText =
        "Parameter '" + std::string(lpszParam != nullptr ? lpszParam : "") + "' is not valid for this statement";
    // The exception copies the text, so the local string may end with this scope.
    throw CppSQLite3Exception(CPPSQLITE_ERROR, strText.c_str());
  }
  return nParam;
}

// Ends the rows of a borrowing query and allows new binds; the bound values stay. A statement that
// is already empty is accepted without an error.
void CppSQLite3Statement::Reset() {
  if (m_pStmt == nullptr) return;
  const int nRet = sqlite3_reset(m_pStmt);
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(m_pDB));
}

void CppSQLite3Statement::Finalize() {
  if (m_pStmt == nullptr) return;
  const int nRet = sqlite3_finalize(m_pStmt);
  // Cleared before the check below, so a throw leaves no dangling pointer and the destructor does
  // not finalize twice.
  m_pStmt = nullptr;
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(m_pDB));
}
