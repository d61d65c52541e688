/*
 * Builds the error message once, in the constructor, from the symbolic name of the code, its
 * number and the detail text. The object keeps its own copy, so it stays valid after the
 * connection's error text changes.
 */
#include "appcore/CppSQLite3Exception.h"

#include <sqlite3.h>

#include <array>

// Code 5 with the text "database is locked" gives "SQLITE_BUSY[5]: database is locked". A null
// text leaves the part after the colon empty.
CppSQLite3Exception::CppSQLite3Exception(int nErrCode, const char* lpszText, bool bFreeText) : m_nErrCode(nErrCode) {
  m_strMessage = ErrorCodeAsString(nErrCode);
  // '[' rather than "[": gcc 12 at -O3 takes a literal prefix for an overlapping copy (-Wrestrict).
  m_strMessage += '[' + std::to_string(nErrCode) + "]: ";
  if (lpszText != nullptr) {
    m_strMessage += lpszText;
    if (bFreeText) sqlite3_free(const_cast<char*>(lpszText));
  }
}

const char* CppSQLite3Exception::ErrorCodeAsString(int nErrCode) {
  // The position is the code, so the order must stay: entry 5 is SQLITE_BUSY.
  static constexpr std::array<const char*, 26> kPrimary = {
      "SQLITE_OK",       "SQLITE_ERROR",      "SQLITE_INTERNAL", "SQLITE_PERM",      "SQLITE_ABORT", "SQLITE_BUSY",
      "SQLITE_LOCKED",   "SQLITE_NOMEM",      "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR", "SQLITE_CORRUPT",
      "SQLITE_NOTFOUND", "SQLITE_FULL",       "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",  "SQLITE_EMPTY", "SQLITE_SCHEMA",
      "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT", "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS", "SQLITE_AUTH",
      "SQLITE_FORMAT",   "SQLITE_RANGE"};
  if (nErrCode >= 0 && nErrCode < static_cast<int>(kPrimary.size())) return kPrimary[nErrCode];
  switch (nErrCode) {
  case SQLITE_ROW: return "SQLITE_ROW";
  case SQLITE_DONE: return "SQLITE_DONE";
  case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
  default: return "UNKNOWN_ERROR";
  }
}
