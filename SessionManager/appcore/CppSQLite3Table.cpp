/*
 * Reads fields from a result that was fetched completely beforehand, so it needs neither the
 * connection nor a statement. The cells lie in one flat array of texts, header first, and
 * m_nCurrentRow selects the row that the getters read. SetRow moves freely in both directions. The
 * numeric getters convert the text on each call, and a null m_paszResults marks a table that was
 * moved from or finalized.
 */
#include "appcore/CppSQLite3Table.h"

#include "appcore/CppSQLite3Exception.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <utility>

// Takes ownership of the array, which must come from sqlite3_get_table. The current row starts at
// 0, so the first row can be read without SetRow.
CppSQLite3Table::CppSQLite3Table(char** paszResults, int nRows, int nCols)
    : m_paszResults(paszResults), m_nRows(nRows), m_nCols(nCols) {}

CppSQLite3Table::CppSQLite3Table(CppSQLite3Table& rTable) { TakeOver(rTable); }

CppSQLite3Table::CppSQLite3Table(CppSQLite3Table&& rTable) noexcept { TakeOver(rTable); }

CppSQLite3Table& CppSQLite3Table::operator=(CppSQLite3Table& rTable) {
  if (this == &rTable) return *this;
  return *this = std::move(rTable);
}

CppSQLite3Table& CppSQLite3Table::operator=(CppSQLite3Table&& rTable) noexcept {
  // On self-assignment, Finalize would free the array that is about to be taken over.
  if (this != &rTable) {
    Finalize();
    TakeOver(rTable);
  }
  return *this;
}

CppSQLite3Table::~CppSQLite3Table() { Finalize(); }

// The current row moves along, so the new table reads on where the source stood. The source's
// counts remain, but CheckResults blocks their use once the pointer is null.
void CppSQLite3Table::TakeOver(CppSQLite3Table& rTable) noexcept {
  m_paszResults = rTable.m_paszResults;
  m_nRows = rTable.m_nRows;
  m_nCols = rTable.m_nCols;
  m_nCurrentRow = rTable.m_nCurrentRow;
  rTable.m_paszResults = nullptr;
}

void CppSQLite3Table::Finalize() {
  if (m_paszResults == nullptr) return;
  // The array and its texts were allocated together by the library and need this matching call; it
  // also ends the life of every pointer handed out by the getters.
  sqlite3_free_table(m_paszResults);
  m_paszResults = nullptr;
}

void CppSQLite3Table::CheckResults() const {
  if (m_paszResults == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Results pointer");
}

int CppSQLite3Table::NumFields() const {
  CheckResults();
  return m_nCols;
}

int CppSQLite3Table::NumRows() const {
  CheckResults();
  return m_nRows;
}

// Rows count from 0 without the header. With 2 rows, 0 and 1 are accepted; an empty result accepts
// none. A rejected index leaves the current row unchanged.
void CppSQLite3Table::SetRow(int nRow) {
  CheckResults();
  if (nRow < 0 || nRow >= m_nRows) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid row index requested");
  m_nCurrentRow = nRow;
}

// The first m_nCols entries of the array are the column names. The match is case-sensitive, and
// the first of equal names wins.
int CppSQLite3Table::FieldIndex(const char* lpszField) const {
  CheckResults();
  if (lpszField != nullptr) {
    for (int nField = 0; nField < m_nCols; ++nField) {
      if (m_paszResults[nField] != nullptr && std::strcmp(lpszField, m_paszResults[nField]) == 0) return nField;
    }
  }
  throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Table::FieldName(int nCol) const {
  CheckResults();
  if (nCol < 0 || nCol >= m_nCols) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
  return m_paszResults[nCol];
}

// The cell index skips the header by adding one to the row: with 3 columns, field 2 of row 1 is
// entry (1 + 1) * 3 + 2 = 8. An SQL NULL is returned as a null pointer, which the typed getters
// replace with their defaults.
const char* CppSQLite3Table::FieldValue(int nField) const {
  CheckResults();
  if (nField < 0 || nField >= m_nCols) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
  // An empty result has only the header (or nothing): no current row to read.
  if (m_nCurrentRow >= m_nRows) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid row index requested");
  // Row 0 of the results is the header.
  return m_paszResults[(m_nCurrentRow + 1) * m_nCols + nField];
}

const char* CppSQLite3Table::FieldValueByName(const char* lpszField) const { return FieldValue(FieldIndex(lpszField)); }

// The default stands for NULL alone. Text that is not a number gives 0, and "12abc" gives 12,
// because atoi stops at the first character that does not fit.
int CppSQLite3Table::GetIntField(int nField, int nNullValue) const {
  const char* lpszValue = FieldValue(nField);
  return lpszValue == nullptr ? nNullValue : std::atoi(lpszValue);
}

int CppSQLite3Table::GetIntFieldByName(const char* lpszField, int nNullValue) const {
  return GetIntField(FieldIndex(lpszField), nNullValue);
}

// atof follows the C locale's decimal point, so under a locale with a decimal comma "1.5" would
// read as 1.
double CppSQLite3Table::GetFloatField(int nField, double fNullValue) const {
  const char* lpszValue = FieldValue(nField);
  return lpszValue == nullptr ? fNullValue : std::atof(lpszValue);
}

double CppSQLite3Table::GetFloatFieldByName(const char* lpszField, double fNullValue) const {
  return GetFloatField(FieldIndex(lpszField), fNullValue);
}

const char* CppSQLite3Table::GetStringField(int nField, const char* lpszNullValue) const {
  const char* lpszValue = FieldValue(nField);
  return lpszValue == nullptr ? lpszNullValue : lpszValue;
}

const char* CppSQLite3Table::GetStringFieldByName(const char* lpszField, const char* lpszNullValue) const {
  return GetStringField(FieldIndex(lpszField), lpszNullValue);
}

// Tells NULL from an empty text, which GetStringField with its default argument returns alike. A
// bad index or an empty result still throws.
bool CppSQLite3Table::FieldIsNull(int nField) const { return FieldValue(nField) == nullptr; }

bool CppSQLite3Table::FieldIsNullByName(const char* lpszField) const { return FieldIsNull(FieldIndex(lpszField)); }
