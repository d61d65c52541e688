#pragma once
// The outside level-2 market-data SDK as this program sees it: JSON texts go to it one way,
// and its answers and pushes come back, later and on its own thread, through a receiver.
// No SDK ships with this edition; tests drive a scripted one. Whatever takes the SDK's
// place speaks the JSON members of the level-2 converter: requests {"FuncID", "Data",
// "JobID"}, answers {"JobID", "FuncID", "Data"}, pushes {"FuncID", "Data", "HQInfo"}.

#include <string>

class L2SdkReceiver {
 public:
  virtual ~L2SdkReceiver() = default;
  // One answer to a posted request.
  virtual void OnAnswer(const std::string& json) = 0;
  // Unsolicited data for one security.
  virtual void OnPush(const std::string& json, const std::string& code, int nMarket) = 0;
};

class L2SdkChannel {
 public:
  virtual ~L2SdkChannel() = default;
  // Hands one JSON request to the SDK; never waits for its answer.
  virtual void Post(const std::string& request) = 0;
  // Where answers and pushes go from now on (not owned; null stops them).
  virtual void SetReceiver(L2SdkReceiver* pReceiver) = 0;
};
