/*
 * Drives FakeL2Sdk through one sequence of scripted posts, delivery and pushes, with a receiver
 * that logs answers and pushes into one list so that their order can be compared.
 */
#include "marketdata/tests/FakeL2Sdk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::mobile::test {
namespace {

class RecordingReceiver : public L2SdkReceiver {
 public:
  void OnAnswer(const std::string& json) override { got.push_back(json); }
  void OnPush(const std::string& json, const std::string& code, int nMarket) override {
    // Code and market go in front, which sets a push apart from a bare answer.
    got.push_back(code + "," + std::to_string(nMarket) + ":" + json);
  }
  std::vector<std::string> got;
};

TEST(FakeL2SdkTest, ScriptedAnswersWaitForTheTestAndKeepTheirOrder) {
  FakeL2Sdk sdk;
  RecordingReceiver receiver;
  sdk.SetReceiver(&receiver);
  sdk.SetScript(4680, [](const std::string& data) { return data.find("600000") != std::string::npos ? "1" : "0"; });
  // The largest unsigned 64-bit number; passing it through a double would change its digits.
  sdk.Post(R"({"FuncID":4680,"Data":{"code":"600000"},"JobID":18446744073709551615})");
  sdk.Post(R"({"FuncID":4671,"Data":{},"JobID":2})");  // not scripted: never answered
  sdk.Post(R"({"FuncID":4680,"Data":{},"JobID":3})");
  ASSERT_EQ(sdk.posted.size(), 3u);
  EXPECT_EQ(sdk.posted[0].jobID, "18446744073709551615");
  EXPECT_NE(sdk.posted[0].data.find(R"("code")"), std::string::npos);
  // The script has run by now, but its answers are still held.
  EXPECT_TRUE(receiver.got.empty());
  EXPECT_EQ(sdk.DeliverAll(), 2);
  EXPECT_EQ(receiver.got,
            (std::vector<std::string>{R"({"JobID":18446744073709551615,"FuncID":4680,"Data":1})",
                                      R"({"JobID":3,"FuncID":4680,"Data":0})"}));
  sdk.Push("{}", "600000", 1);
  EXPECT_EQ(receiver.got.back(), "600000,1:{}");
  sdk.SetReceiver(nullptr);
  sdk.Push("{}", "600000", 1);
  // Two answers and the first push; the push after the receiver was cleared is dropped.
  EXPECT_EQ(receiver.got.size(), 3u);
}

}  // namespace
}  // namespace qor::mobile::test
