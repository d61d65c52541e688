#pragma once
// The one failure the SQLite wrapper reports: a library result code (or CPPSQLITE_ERROR for the
// wrapper's own checks) and the text "NAME[code]: detail". Every wrapper call throws it by
// value; the catching sites log the message and code and carry on.

#include <string>

constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
 public:
  // |bFreeText|: |lpszText| was allocated by the library (sqlite3_exec, sqlite3_get_table) and
  // is released here once copied.
  CppSQLite3Exception(int nErrCode, const char* lpszText, bool bFreeText = false);
  CppSQLite3Exception(const CppSQLite3Exception&) = default;
  CppSQLite3Exception& operator=(const CppSQLite3Exception&) = default;
  virtual ~CppSQLite3Exception() = default;

  int ErrorCode() const { return m_nErrCode; }
  const char* ErrorMessage() const { return m_strMessage.c_str(); }

  // "SQLITE_OK".."SQLITE_RANGE" for 0..25, SQLITE_ROW, SQLITE_DONE, CPPSQLITE_ERROR;
  // "UNKNOWN_ERROR" for anything else, extended codes included.
  static const char* ErrorCodeAsString(int nErrCode);

 private:
  int m_nErrCode;
  std::string m_strMessage;
};
