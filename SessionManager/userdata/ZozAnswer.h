#pragma once
// The answers of the watch-list sync functions, given as IX text or as JSONMIX (a text
// beginning with "[["), read into plain values: the return line and per row the fields the
// sync uses, each cut to its documented size. Downloaded data may come compressed (Base64 of
// a zlib stream); it is unpacked into a bounded buffer. Stateless; bad input gives a failed
// read or an unparsed answer, never a read past the text.

#include <string>
#include <vector>

namespace userdata {

struct ZozAnswerRow {
  std::string strGroupName;
  std::string strVersion;
  std::string strUpdateTime;
  std::string strRemark;
  std::string strData;
  std::string strDeviceName;
  int nIFZip = -1;
};

struct ZozAnswer {
  bool bParsed = false;
  int nReturnNo = -1;
  std::string strMessage;
  std::vector<ZozAnswerRow> rows;
};

// The answer of one of the functions; strDataField names the data field of downloads
// ("SelfStock" or "Personalized"), empty for other answers.
ZozAnswer ReadZozAnswer(const std::string& strFuncName, const char* lpText, int nLength,
                        const std::string& strDataField);
// Base64 text to zlib-inflated bytes of at most nCapacity; false when either step fails or
// the result would be larger.
bool UnpackZozData(const std::string& strBase64, size_t nCapacity, std::string& strOut);
// zlib-compressed (into a compressBound buffer) and Base64-encoded; false when zlib fails.
bool PackZozData(const std::string& strData, std::string& strOut);

}  // namespace userdata
