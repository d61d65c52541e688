/*
 * Reads one cloud answer into plain values: SyncAnswerText parses the text, the return number,
 * message and total are taken from it, and then its rows are copied out field by field. Moving and
 * reading work on the one reply object, so a row has to be selected before its fields are read.
 */
#include "userdata/CloudAnswerReader.h"

#include "userdata/SyncAnswerText.h"

#include "ix/CIXCommon.h"

#include <cstdlib>
#include <vector>

namespace userdata {

namespace {

// Rooms, terminating zero included.
constexpr int kTypeRoom = 128;
constexpr int kIDRoom = 64;
constexpr int kVersionRoom = 32;
constexpr int kTitleRoom = 64;
constexpr int kExplainRoom = 256;
constexpr int kDateRoom = 32;
constexpr int kMessageRoom = 64;

}  // namespace

// nContentRoom is brought into 1 to 65535 before use: 100000 becomes 65535, 0 becomes 1.
CloudDetailAnswer ReadCloudAnswer(const std::string& strFuncName, const char* lpText, int nLength, bool bJsonMixOnly,
                                  int nContentRoom) {
  CloudDetailAnswer answer;
  SyncAnswerText reply(strFuncName, lpText, nLength, bJsonMixOnly);
  answer.bParsed = reply.Parsed();
  // nReturnNo stays at -1 and rows stays empty here.
  if (!answer.bParsed) return answer;
  CIXCommon& ix = reply.IX();
  answer.nReturnNo = ix.GetReturnNo();
  answer.strMessage = reply.Message(kMessageRoom);
  answer.nTotal = ix.GetTotalReturn();
  // WORD rooms: the largest room a field read can take.
  const int nRoom = nContentRoom > 65535 ? 65535 : (nContentRoom < 1 ? 1 : nContentRoom);
  // Rows count from 1. The first failed move ends the loop, so rows can hold fewer entries than
  // nTotal.
  for (int row = 1; row <= answer.nTotal && ix.MoveToLine(row); ++row) {
    CloudDetailRow r;
    // An empty or non-numeric text gives 0.
    r.nDataType = std::atoi(reply.Field("DataType", kTypeRoom).c_str());
    r.strContent = reply.Field("Content", nRoom);
    r.strDataID = reply.Field("DataID", kIDRoom);
    r.strVersion = reply.Field("Version", kVersionRoom);
    r.strVerson = reply.Field("Verson", kVersionRoom);
    r.strTitle = reply.Field("Title", kTitleRoom);
    r.strExplain = reply.Field("Explain", kExplainRoom);
    r.nStorageType = static_cast<int>(ix.GetItemLongValueFromKey("StorageType"));
    r.strCloudDate = reply.Field("CloudDate", kDateRoom);
    answer.rows.push_back(std::move(r));
  }
  return answer;
}

}  // namespace userdata
