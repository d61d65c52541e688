#pragma once
// A snapshot of a query's whole result as texts (sqlite3_get_table): a header row of column
// names, then the rows; NULL values stay null. Copying hands the results over: the source is
// left empty. Failures throw CppSQLite3Exception; the destructor never throws.

class CppSQLite3Table {
 public:
  CppSQLite3Table() = default;
  CppSQLite3Table(char** paszResults, int nRows, int nCols);
  CppSQLite3Table(CppSQLite3Table& rTable);
  CppSQLite3Table(CppSQLite3Table&& rTable) noexcept;
  CppSQLite3Table& operator=(CppSQLite3Table& rTable);
  CppSQLite3Table& operator=(CppSQLite3Table&& rTable) noexcept;
  virtual ~CppSQLite3Table();

  int NumFields() const;
  int NumRows() const;
  void SetRow(int nRow);

  const char* FieldName(int nCol) const;
  const char* FieldValue(int nField) const;
  const char* FieldValueByName(const char* lpszField) const;
  int GetIntField(int nField, int nNullValue = 0) const;
  int GetIntFieldByName(const char* lpszField, int nNullValue = 0) const;
  double GetFloatField(int nField, double fNullValue = 0.0) const;
  double GetFloatFieldByName(const char* lpszField, double fNullValue = 0.0) const;
  const char* GetStringField(int nField, const char* lpszNullValue = "") const;
  const char* GetStringFieldByName(const char* lpszField, const char* lpszNullValue = "") const;
  bool FieldIsNull(int nField) const;
  bool FieldIsNullByName(const char* lpszField) const;

  void Finalize();

 private:
  void TakeOver(CppSQLite3Table& rTable) noexcept;
  void CheckResults() const;
  int FieldIndex(const char* lpszField) const;

  char** m_paszResults = nullptr;
  int m_nRows = 0;
  int m_nCols = 0;
  int m_nCurrentRow = 0;
};
