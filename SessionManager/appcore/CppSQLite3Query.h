#pragma once
// A forward-only cursor over the rows of a prepared statement. It either owns the statement
// (CppSQLite3DB::ExecQuery: finalized with the query) or borrows one from a
// CppSQLite3Statement (reset by that statement's owner). Copying hands the statement over: the
// source is left empty. Texts and blobs returned point into the library's row buffer and stay
// valid until the next row or a reset. One thread at a time; failures throw
// CppSQLite3Exception; the destructor never throws.

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3Query {
 public:
  CppSQLite3Query() = default;
  CppSQLite3Query(sqlite3* pDB, sqlite3_stmt* pStmt, bool bEof, bool bOwnStmt);
  CppSQLite3Query(CppSQLite3Query& rQuery);
  CppSQLite3Query(CppSQLite3Query&& rQuery) noexcept;
  CppSQLite3Query& operator=(CppSQLite3Query& rQuery);
  CppSQLite3Query& operator=(CppSQLite3Query&& rQuery) noexcept;
  virtual ~CppSQLite3Query();

  int NumFields() const;
  int FieldIndex(const char* lpszField) const;
  const char* FieldName(int nCol) const;
  const char* FieldDeclType(int nCol) const;
  int FieldDataType(int nCol) const;

  const char* FieldValue(int nField) const;
  const char* FieldValueByName(const char* lpszField) const;
  int GetIntField(int nField, int nNullValue = 0) const;
  int GetIntFieldByName(const char* lpszField, int nNullValue = 0) const;
  int64_t GetInt64Field(int nField, int64_t nNullValue = 0) const;
  int64_t GetInt64FieldByName(const char* lpszField, int64_t nNullValue = 0) const;
  double GetFloatField(int nField, double fNullValue = 0.0) const;
  double GetFloatFieldByName(const char* lpszField, double fNullValue = 0.0) const;
  const char* GetStringField(int nField, const char* lpszNullValue = "") const;
  const char* GetStringFieldByName(const char* lpszField, const char* lpszNullValue = "") const;
  // No exception for a bad index: returns no data and leaves |nLen| alone.
  const unsigned char* GetBlobField(int nField, int& nLen) const;
  const unsigned char* GetBlobFieldByName(const char* lpszField, int& nLen) const;
  bool FieldIsNull(int nField) const;
  bool FieldIsNullByName(const char* lpszField) const;

  bool IsEof() const;
  void NextRow();
  void Finalize();

 private:
  void TakeOver(CppSQLite3Query& rQuery) noexcept;
  void CheckStmt() const;
  void CheckIndex(int nField) const;

  sqlite3* m_pDB = nullptr;
  sqlite3_stmt* m_pStmt = nullptr;
  bool m_bEof = true;
  int m_nCols = 0;
  bool m_bOwnStmt = false;
};
