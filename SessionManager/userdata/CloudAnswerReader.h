#pragma once
// The answers of the cloud functions ("SHARE:clouddata", "SHARE:queryclouddetail",
// "SHARE:querycloudver", "PData.SynchCloud"), given as IX text or as JSONMIX (a text
// beginning with "[["), read into plain values: the return line and per row the fields the
// tasks use, each cut to its documented room. Stateless; bad input gives an unparsed answer
// or empty fields, never a read past the text.

#include <string>
#include <vector>

namespace userdata {

struct CloudDetailRow {
  int nDataType = 0;
  std::string strContent;
  std::string strDataID;
  std::string strVersion;
  // The upload answer's own spelling, read before "Version" there.
  std::string strVerson;
  std::string strTitle;
  std::string strExplain;
  int nStorageType = 0;
  std::string strCloudDate;
};

struct CloudDetailAnswer {
  bool bParsed = false;
  int nReturnNo = -1;
  std::string strMessage;
  int nTotal = 0;
  std::vector<CloudDetailRow> rows;
};

// Room of "Content" in a download row and in an incremental answer.
constexpr int kCloudContentRoom = 32768;
constexpr int kCloudIncContentRoom = 16384;

// bJsonMixOnly: the text is read as JSONMIX whatever it begins with.
CloudDetailAnswer ReadCloudAnswer(const std::string& strFuncName, const char* lpText, int nLength, bool bJsonMixOnly,
                                  int nContentRoom);

}  // namespace userdata
