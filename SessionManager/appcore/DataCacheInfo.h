#pragma once
// What the request cache keeps about requests on their way: the information of one request
// (copied by value), the statistics of one page-refresh batch and one request that identical
// requests of its batch wait for. Frames and merge records are shared, so an operation that
// took one keeps it valid after another thread removed it from its map; the owner's state
// lock guards their fields.

#include "appcore/EngineObject.h"

#include "clib/ClibTypes.h"

#include <string>
#include <vector>

struct RequestInfo {
  std::string Key;  // MD5 of the body as hex, "_", Target
  std::string FuncID;  // the function key
  std::string Code;  // empty when the request names no stock
  short SetCode = 0;
  int BatchID = 0;
  INT64 SendTime = 0;  // ms
  int Target = 0;

  // Key, FuncID and BatchID joined by "_": identical requests of one batch share it.
  std::string MergeKey() const { return Key + "_" + FuncID + "_" + std::to_string(BatchID); }
};

struct PageFrameInfo {
  INT64 StartRefresh = 0;
  INT64 RefreshCpl = 0;
  int CacheDirectRetNum = 0;  // answered from the database while a refresh went out
  int CacheTimeInRetNum = 0;  // answered from the database (or failed as hidden-page requests)
  int JobTotalNum = 0;
  int SendNum = 0;
  int RevcNum = 0;
  int MergeReqNum = 0;
  int BatchID = 0;
  INT64 AllReqUseTime = 0;  // ms, over the received answers
};

struct MergeInfo {
  std::vector<qor::zediv::IJob*> waiting;  // each holds a reference for the cache
  bool bInFlight = false;
  INT64 tCreate = 0;
  int BatchID = 0;
};
