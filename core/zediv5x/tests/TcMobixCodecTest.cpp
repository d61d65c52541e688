/*
 * Checks the codec against a small dictionary built in memory, without an engine or a server. The
 * request tests read records into a parameter set, including ones that must be refused. The answer
 * test loads texts of growing size and watches which room each is finally written in.
 */
#include "zediv5x/TcMobixCodec.h"

#include "TcLoopback.h"

#include "ix/CIXCommon.h"
#include "ix/CIXDict.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcParameterSet.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

namespace mobix = qor::zediv::mobix;

// A dictionary whose structure 500 carries fields 20, 134 and 1238.
CTcDict* MakeDict() {
  // Field 133 lies just below the protected 134, which tests the lower edge of the protected ids.
  // The caller releases the dictionary.
  auto* pDict = new CTcDict();
  zediv5xtest::AddStringFields(pDict->GetDict(), {20, 133, 134, 1238}, 16);
  const WORD request[] = {20, 133, 134, 1238};
  pDict->GetDict().RegisterStruct(500, request, 4, false);
  return pDict;
}

std::span<const BYTE> Bytes(const std::string& text) {
  return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

TEST(TcMobixCodec, ARequestRecordBecomesTextParametersWithTheProtectedOnesSecret) {
  CTcDict* pDict = MakeDict();
  CTcParameterSet params;
  ASSERT_TRUE(mobix::ReadRequest(*pDict, 500, Bytes("F20=abc&F133=open&F134=pw&F1238=tok"), params));
  char value[32] = {};
  EXPECT_STREQ(params.GetString(20, value, sizeof(value), "?"), "abc");
  EXPECT_STREQ(params.GetString(133, value, sizeof(value), "?"), "open");
  // The parameter set is read back only for the open values; which ids count as secret is asked of
  // IsProtectedId directly.
  EXPECT_TRUE(mobix::IsProtectedId(134));
  EXPECT_TRUE(mobix::IsProtectedId(1239));
  EXPECT_FALSE(mobix::IsProtectedId(133));
  pDict->Release();
}

TEST(TcMobixCodec, ATextThatIsNotARecordOfTheFunctionLeavesTheParametersAlone) {
  CTcDict* pDict = MakeDict();
  CTcParameterSet params;
  params.SetString(7, "kept");
  // MakeDict registers no structure 501, so the lookup refuses the call before the text is read.
  EXPECT_FALSE(mobix::ReadRequest(*pDict, 501, Bytes("F20=abc"), params));
  EXPECT_FALSE(mobix::ReadRequest(*pDict, 500, Bytes(""), params));
  char value[32] = {};
  EXPECT_STREQ(params.GetString(7, value, sizeof(value), "?"), "kept");
  pDict->Release();
}

// An answer whose MOBIX text is about nBytes long.
std::string AnswerText(size_t nBytes) {
  std::string text = "0|1|ok|\r\nF20|name|0|\r\n";
  // Each row adds 64 + 3 = 67 bytes to a head of 22, so a request for 1,000 bytes stops after 15
  // rows at 1,027.
  std::string row(64, 'x');
  while (text.size() < nBytes) text += row + "|\r\n";
  return text;
}

TEST(TcMobixCodec, TheRoomDoublesUntilTheAnswerFits) {
  CTcDict* pDict = MakeDict();
  const struct {
    size_t nBytes;
    DWORD dwRoom;
  } cases[] = {{1000, 65535}, {100000, 131070}, {200000, 262140}};
  // About 100,000 bytes miss the first room of 65,535 and fit after one doubling; 200,000 also
  // miss 131,070 and need 262,140.
  for (const auto& c : cases) {
    CIXCommon answer(&pDict->GetDict(), &pDict->GetCache());
    const std::string text = AnswerText(c.nBytes);
    ASSERT_TRUE(answer.LoadFromMOBIX(false, "501", text.c_str(), static_cast<DWORD>(text.size()))) << c.nBytes;
    std::string out;
    DWORD dwRoom = 0;
    ASSERT_TRUE(mobix::WriteAnswer(answer, out, mobix::kLargestRoom, &dwRoom)) << c.nBytes;
    EXPECT_EQ(dwRoom, c.dwRoom) << c.nBytes;
    // The 100 bytes of slack allow the written text to differ a little from the loaded one.
    EXPECT_GE(out.size(), c.nBytes - 100) << c.nBytes;
  }
  // A largest room the answer never fits in: nothing is written.
  CIXCommon answer(&pDict->GetDict(), &pDict->GetCache());
  const std::string text = AnswerText(200000);
  ASSERT_TRUE(answer.LoadFromMOBIX(false, "501", text.c_str(), static_cast<DWORD>(text.size())));
  std::string out = "before";
  // Both 65,535 and 131,070 are tried; the second is above half the limit, so the loop gives up.
  EXPECT_FALSE(mobix::WriteAnswer(answer, out, 131070));
  EXPECT_EQ(out, "before");
  pDict->Release();
}

}  // namespace
