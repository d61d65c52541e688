/*
 * Walks the rows of a statement that has already been stepped once by whoever built the query.
 * Callers read fields while IsEof is false and call NextRow to advance; each getter checks the
 * statement and index before asking the library. The ownership flag travels with the statement and
 * decides whether ending the query finalizes it or leaves it to its owner. A null m_pStmt marks a
 * query that was moved from, finalized or stopped by an error.
 */
#include "appcore/CppSQLite3Query.h"

#include "appcore/CppSQLite3Exception.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

// The column count is fixed here and is known even without rows, so NumFields and FieldName work
// on an empty result.
CppSQLite3Query::CppSQLite3Query(sqlite3* pDB, sqlite3_stmt* pStmt, bool bEof, bool bOwnStmt)
    : m_pDB(pDB), m_pStmt(pStmt), m_bEof(bEof), m_nCols(sqlite3_column_count(pStmt)), m_bOwnStmt(bOwnStmt) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query& rQuery) { TakeOver(rQuery); }

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& rQuery) noexcept { TakeOver(rQuery); }

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query& rQuery) {
  if (this == &rQuery) return *this;
  return *this = std::move(rQuery);
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& rQuery) noexcept {
  // Without this test, a self-assignment would finalize the statement it is about to take.
  if (this != &rQuery) {
    try {
      // Finalize clears m_pStmt before it throws, so taking over the other statement is still
      // correct after a swallowed error.
      Finalize();
    } catch (const CppSQLite3Exception&) {}
    TakeOver(rQuery);
  }
  return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
  try {
    Finalize();
  } catch (const CppSQLite3Exception&) {}
}

// The target's own statement must be released beforehand, as it is overwritten here. Clearing the
// source's m_pStmt is enough to empty it, because CheckStmt and Finalize both test that pointer.
void CppSQLite3Query::TakeOver(CppSQLite3Query& rQuery) noexcept {
  m_pDB = rQuery.m_pDB;
  m_pStmt = rQuery.m_pStmt;
  m_bEof = rQuery.m_bEof;
  m_nCols = rQuery.m_nCols;
  m_bOwnStmt = rQuery.m_bOwnStmt;
  rQuery.m_pStmt = nullptr;
}

void CppSQLite3Query::CheckStmt() const {
  if (m_pStmt == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

// With 3 columns, the indexes 0 to 2 pass.
void CppSQLite3Query::CheckIndex(int nField) const {
  CheckStmt();
  if (nField < 0 || nField >= m_nCols) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

int CppSQLite3Query::NumFields() const {
  CheckStmt();
  return m_nCols;
}

// The comparison is exact, including case, and the first of several equal names wins. An unknown
// or null name throws, so the ByName getters never see a missing index.
int CppSQLite3Query::FieldIndex(const char* lpszField) const {
  CheckStmt();
  if (lpszField != nullptr) {
    for (int nField = 0; nField < m_nCols; ++nField) {
      const char* lpszName = sqlite3_column_name(m_pStmt, nField);
      if (lpszName != nullptr && std::strcmp(lpszField, lpszName) == 0) return nField;
    }
  }
  throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Query::FieldName(int nCol) const {
  CheckIndex(nCol);
  return sqlite3_column_name(m_pStmt, nCol);
}

// Null for a column that is an expression, such as count(*), since it has no declared type.
const char* CppSQLite3Query::FieldDeclType(int nCol) const {
  CheckIndex(nCol);
  return sqlite3_column_decltype(m_pStmt, nCol);
}

int CppSQLite3Query::FieldDataType(int nCol) const {
  CheckIndex(nCol);
  return sqlite3_column_type(m_pStmt, nCol);
}

// An SQL NULL comes back as a null pointer here; GetStringField puts its default in that place.
const char* CppSQLite3Query::FieldValue(int nField) const {
  CheckIndex(nField);
  return reinterpret_cast<const char*>(sqlite3_column_text(m_pStmt, nField));
}

const char* CppSQLite3Query::FieldValueByName(const char* lpszField) const { return FieldValue(FieldIndex(lpszField)); }

// FieldDataType also checks the index, and it runs before the value is read because a conversion
// can make the reported type unreliable. Values beyond 32 bits lose their upper part: 4294967297
// reads as 1. GetInt64Field keeps them whole.
int CppSQLite3Query::GetIntField(int nField, int nNullValue) const {
  if (FieldDataType(nField) == SQLITE_NULL) return nNullValue;
  return sqlite3_column_int(m_pStmt, nField);
}

int CppSQLite3Query::GetIntFieldByName(const char* lpszField, int nNullValue) const {
  return GetIntField(FieldIndex(lpszField), nNullValue);
}

int64_t CppSQLite3Query::GetInt64Field(int nField, int64_t nNullValue) const {
  if (FieldDataType(nField) == SQLITE_NULL) return nNullValue;
  return sqlite3_column_int64(m_pStmt, nField);
}

int64_t CppSQLite3Query::GetInt64FieldByName(const char* lpszField, int64_t nNullValue) const {
  return GetInt64Field(FieldIndex(lpszField), nNullValue);
}

double CppSQLite3Query::GetFloatField(int nField, double fNullValue) const {
  if (FieldDataType(nField) == SQLITE_NULL) return fNullValue;
  return sqlite3_column_double(m_pStmt, nField);
}

double CppSQLite3Query::GetFloatFieldByName(const char* lpszField, double fNullValue) const {
  return GetFloatField(FieldIndex(lpszField), fNullValue);
}

const char* CppSQLite3Query::GetStringField(int nField, const char* lpszNullValue) const {
  if (FieldDataType(nField) == SQLITE_NULL) return lpszNullValue;
  return reinterpret_cast<const char*>(sqlite3_column_text(m_pStmt, nField));
}

const char* CppSQLite3Query::GetStringFieldByName(const char* lpszField, const char* lpszNullValue) const {
  return GetStringField(FieldIndex(lpszField), lpszNullValue);
}

// A zero-length blob also gives a null pointer but sets nLen to 0, so a caller that presets nLen
// to -1 can tell it from a bad index.
const unsigned char* CppSQLite3Query::GetBlobField(int nField, int& nLen) const {
  CheckStmt();
  if (nField < 0 || nField >= m_nCols) return nullptr;
  // The blob first, then its length: reading the length first may be stale after a conversion.
  const auto* pBlob = static_cast<const unsigned char*>(sqlite3_column_blob(m_pStmt, nField));
  nLen = sqlite3_column_bytes(m_pStmt, nField);
  return pBlob;
}

// Unlike a bad index, an unknown name throws, from FieldIndex.
const unsigned char* CppSQLite3Query::GetBlobFieldByName(const char* lpszField, int& nLen) const {
  return GetBlobField(FieldIndex(lpszField), nLen);
}

bool CppSQLite3Query::FieldIsNull(int nField) const { return FieldDataType(nField) == SQLITE_NULL; }

bool CppSQLite3Query::FieldIsNullByName(const char* lpszField) const { return FieldIsNull(FieldIndex(lpszField)); }

bool CppSQLite3Query::IsEof() const {
  CheckStmt();
  return m_bEof;
}

// Call it while IsEof is false: stepping a finished statement can run it again from the start, and
// m_bEof would stay true.
void CppSQLite3Query::NextRow() {
  CheckStmt();
  const int nRet = sqlite3_step(m_pStmt);
  if (nRet == SQLITE_ROW) return;
  if (nRet == SQLITE_DONE) {
    m_bEof = true;
    return;
  }
  // A borrowed statement is reset for its owner; an owned one ends here.
  const int nEnd = m_bOwnStmt ? sqlite3_finalize(m_pStmt) : sqlite3_reset(m_pStmt);
  // Cleared for a borrowed statement too, so this query cannot touch it again; the owner still
  // holds its own pointer.
  m_pStmt = nullptr;
  m_bEof = true;
  throw CppSQLite3Exception(nEnd, sqlite3_errmsg(m_pDB));
}

// A borrowed statement is left as it is, still in progress, until its owner resets it. Repeated
// calls on an owned one do nothing.
void CppSQLite3Query::Finalize() {
  if (m_pStmt == nullptr || !m_bOwnStmt) return;
  const int nRet = sqlite3_finalize(m_pStmt);
  m_pStmt = nullptr;
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(m_pDB));
}
