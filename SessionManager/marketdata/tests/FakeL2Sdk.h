#pragma once
// A scripted level-2 SDK: records every posted request, answers the functions a test
// scripted (the script gives the answer's "Data" as JSON text for the request's "Data") and
// holds the answers until the test delivers them, so a test decides when and in which order
// they come back. Pushes and hand-written answers go straight to the receiver.

#include "marketdata/L2SdkChannel.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qor::mobile::test {

class FakeL2Sdk : public L2SdkChannel {
 public:
  // The "Data" of the answer, as JSON text, for the request's "Data" (compact JSON text).
  using Script = std::function<std::string(const std::string& requestData)>;

  struct Request {
    int nFuncID = 0;
    std::string jobID;  // as the request wrote it
    std::string data;  // compact JSON text
    std::string text;  // the whole request
  };

  void Post(const std::string& request) override;
  void SetReceiver(L2SdkReceiver* pReceiver) override { receiver_ = pReceiver; }

  void SetScript(int nFuncID, Script script) { scripts_[nFuncID] = std::move(script); }
  // Hands every held answer to the receiver, oldest first; how many went.
  int DeliverAll();
  // Hands the oldest held answer over; false when none is held.
  bool DeliverOne();
  void Answer(const std::string& json);
  void Push(const std::string& json, const std::string& code, int nMarket);
  // The answer text for a request: {"JobID":..,"FuncID":..,"Data":..}.
  static std::string AnswerText(const std::string& jobID, int nFuncID, const std::string& data);

  std::vector<Request> posted;
  std::deque<std::string> held;

 private:
  L2SdkReceiver* receiver_ = nullptr;
  std::map<int, Script> scripts_;
};

}  // namespace qor::mobile::test
