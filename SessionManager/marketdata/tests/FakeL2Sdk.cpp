/*
 * Parses each posted request into a record, runs its function's script at once and queues the
 * answer until a Deliver call passes it to the receiver. Push and Answer bypass the queue, and
 * without a receiver they do nothing.
 */
#include "marketdata/tests/FakeL2Sdk.h"

#include "docs/CJson.h"

#include <cstdlib>

namespace qor::mobile::test {

namespace {

std::string MemberText(CJsonVariant* pRoot, LPCSTR lpszKey) {
  // The looked-up item is released below, after its text has been copied.
  CJsonVariant* pItem = CJsonVariant::GetType(pRoot) == JT_OBJECT ? CJsonVariant::GetItem(pRoot, lpszKey) : nullptr;
  std::string text = CJsonVariant::AsStr(pItem, TRUE).GetString();
  CJsonVariant::Release(pItem);
  return text;
}

}  // namespace

void FakeL2Sdk::Post(const std::string& request) {
  CJsonVariant* pRoot = CJson::ParseText(request.c_str(), 936, 936);
  Request r;
  r.nFuncID = std::atoi(MemberText(pRoot, "FuncID").c_str());
  r.jobID = MemberText(pRoot, "JobID");
  r.data = MemberText(pRoot, "Data");
  r.text = request;
  CJsonVariant::Release(pRoot);
  posted.push_back(r);
  auto it = scripts_.find(r.nFuncID);
  if (it != scripts_.end()) held.push_back(AnswerText(r.jobID, r.nFuncID, it->second(r.data)));
}

std::string FakeL2Sdk::AnswerText(const std::string& jobID, int nFuncID, const std::string& data) {
  // The job ID goes in as unquoted text, so a 64-bit number keeps all its digits.
  return "{\"JobID\":" + jobID + ",\"FuncID\":" + std::to_string(nFuncID) + ",\"Data\":" + data + "}";
}

bool FakeL2Sdk::DeliverOne() {
  if (held.empty()) return false;
  const std::string text = held.front();
  // Removed before the receiver runs, so a request posted from its callback can queue a new
  // answer, which DeliverAll then delivers too.
  held.pop_front();
  Answer(text);
  return true;
}

int FakeL2Sdk::DeliverAll() {
  int n = 0;
  while (DeliverOne()) ++n;
  return n;
}

void FakeL2Sdk::Answer(const std::string& json) {
  if (receiver_) receiver_->OnAnswer(json);
}

void FakeL2Sdk::Push(const std::string& json, const std::string& code, int nMarket) {
  if (receiver_) receiver_->OnPush(json, code, nMarket);
}

}  // namespace qor::mobile::test
