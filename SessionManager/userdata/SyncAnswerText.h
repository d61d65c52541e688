#pragma once
// What the watch-list and cloud sync answers share: the answer comes as IX text or as JSONMIX
// (a text beginning with "[["), and every field is read into a room of a set size, its
// terminating zero included, so a long field is cut rather than read past.

#include "ix/CIXCommon.h"

#include <string>

namespace userdata {

class SyncAnswerText {
 public:
  // Reads the answer of function `strFuncName`, as JSONMIX when the text begins with "[[" or
  // `bJsonMixOnly` says so; the text ends at its first zero byte.
  SyncAnswerText(const std::string& strFuncName, const char* lpText, int nLength, bool bJsonMixOnly);
  SyncAnswerText(const SyncAnswerText&) = delete;
  SyncAnswerText& operator=(const SyncAnswerText&) = delete;

  // False when there was no text or it could not be read.
  bool Parsed() const { return m_bParsed; }
  CIXCommon& IX() { return m_ix; }
  // A field of the current row, cut to fit `nRoom`.
  std::string Field(const char* lpszKey, int nRoom) const;
  // The answer's message, cut to fit `nRoom`.
  std::string Message(int nRoom) const;

 private:
  std::string m_strText;  // the reader reads it in place, so it lives as long as the reader
  CIXCommon m_ix{nullptr, nullptr};
  bool m_bParsed = false;
};

}  // namespace userdata
