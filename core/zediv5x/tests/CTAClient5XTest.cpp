/*
 * Checks how the 5X client builds and reads load probes and load queries in their two forms, plain
 * and by EPID. The first tests call the client's static functions on byte bodies made by Answer
 * and need no engine. The fixture tests start an engine with the TC interface on or off and look
 * at where each option ends up. The last one joins both parts: the engine's setting picks the
 * form, and a parsed answer changes the client's state.
 */
#include "Engine5XFixture.h"
#include "net/CSiteFinder.h"
#include "tcapi/CTcClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv5x/CTcPeerEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qor::zediv::CTAClient5X;
using qor::zediv::CTAHostTry;

// Writes three little-endian words at offsets 0, 4 and 8 and leaves the rest zero. The third word
// needs a body of at least 12 bytes, and nLength must be at least 8 for the first two. Answer(12,
// 5, 9, 250) puts 5 in byte 0, 9 in byte 4 and 0xFA in byte 8.
std::vector<BYTE> Answer(size_t nLength, DWORD dwCur, DWORD dwMax, DWORD dwAt8) {
  std::vector<BYTE> body(nLength, 0);
  for (size_t i = 0; i < 4; ++i) {
    body[i] = static_cast<BYTE>(dwCur >> (8 * i));
    body[4 + i] = static_cast<BYTE>(dwMax >> (8 * i));
    if (nLength >= 12) body[8 + i] = static_cast<BYTE>(dwAt8 >> (8 * i));
  }
  return body;
}

TEST(CTAClient5XProbe, ProbeBodiesInBothForms) {
  BYTE buffer[64];
  // The filler makes the later comparison with 48 expected bytes show that the plain form writes
  // its zeros too, not just byte 40.
  std::memset(buffer, 0xCC, sizeof(buffer));
  int nCommand = 0, nLength = 0;
  ASSERT_TRUE(CTAClient5X::BuildProbeBody(true, 0x1234, buffer, 48, &nCommand, &nLength));
  EXPECT_EQ(nCommand, 3010);
  // The by-EPID probe sends just the entry point, low byte first, although the builder asks for 48
  // bytes of room.
  EXPECT_EQ(nLength, 2);
  EXPECT_EQ(buffer[0], 0x34);
  EXPECT_EQ(buffer[1], 0x12);

  ASSERT_TRUE(CTAClient5X::BuildProbeBody(false, 0x1234, buffer, 48, &nCommand, &nLength));
  EXPECT_EQ(nCommand, 3000);
  ASSERT_EQ(nLength, 48);
  std::vector<BYTE> expected(48, 0);
  expected[40] = 1;
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 48), expected);

  // Less than 48 bytes of room fails in both forms.
  EXPECT_FALSE(CTAClient5X::BuildProbeBody(true, 1, buffer, 47, &nCommand, &nLength));
  EXPECT_FALSE(CTAClient5X::BuildProbeBody(false, 1, buffer, 47, &nCommand, &nLength));
}

TEST(CTAClient5XProbe, LoadBodyCarriesEntryPointOnlyByEPID) {
  BYTE body[48];
  CTAClient5X::WriteLoadBody(true, 0x0102, 3, body);
  EXPECT_EQ(body[0], 0x02);
  EXPECT_EQ(body[1], 0x01);
  EXPECT_EQ(body[40], 3);
  // The body still holds 0x02, 0x01 and 3 from the first call, so an all-zero result shows that
  // the function clears what it does not set.
  CTAClient5X::WriteLoadBody(false, 0x0102, 0, body);
  EXPECT_EQ(std::vector<BYTE>(body, body + 48), std::vector<BYTE>(48, 0));
}

TEST(CTAClient5XProbe, ProbeAnswers) {
  const struct {
    const char* what;
    bool bByEPID;
    std::vector<BYTE> body;
    int nByte89;  // -1 leaves it
    bool bOk;
    int nFExcp, nBExcp, nBeDelay;
    bool bSwitch;
  } cases[] = {
      {"too short", false, Answer(11, 1, 2, 0), -1, false, 0, 0, 0, false},
      {"plain", false, Answer(12, 5, 9, 0), -1, true, 0, 0, 0, false},
      {"refusing with the switch", false, Answer(12, 5, 9, 3), -1, true, 0, 1, 0, true},
      {"switch only", false, Answer(12, 5, 9, 2), -1, true, 0, 0, 0, true},
      {"by EPID, delay", true, Answer(12, 5, 9, 250), -1, true, 0, 0, 250, false},
      {"by EPID, refusing", true, Answer(12, 5, 9, 0xFFFFFFFF), -1, true, 1, 0, -1, false},
      {"by EPID, 92 bytes never switch", true, Answer(92, 5, 9, 0), 1, true, 0, 0, 0, false},
      {"by EPID, 93 bytes and byte 89 odd", true, Answer(93, 5, 9, 0), 1, true, 0, 0, 0, true},
      {"by EPID, 93 bytes and byte 89 even", true, Answer(93, 5, 9, 0), 2, true, 0, 0, 0, false},
  };
  // In the plain form the word at offset 8 is a set of bits: 3 means refusing (bit 0) and switch
  // (bit 1). By EPID the same word is a delay, with all ones meaning refusal, and the switch comes
  // from the lowest bit of byte 89 once the body has 93 bytes.
  for (const auto& c : cases) {
    std::vector<BYTE> body = c.body;
    // The 92-byte body has this byte set as well, so its expected false shows that the length
    // decides there.
    if (c.nByte89 >= 0 && body.size() > 89) body[89] = static_cast<BYTE>(c.nByte89);
    SITE_FIND_INFO info;
    bool bSwitch = false;
    EXPECT_EQ(CTAClient5X::ReadProbeAnswer(c.bByEPID, body.data(), static_cast<int>(body.size()), info, &bSwitch),
              c.bOk)
        << c.what;
    EXPECT_EQ(bSwitch, c.bSwitch) << c.what;
    EXPECT_STREQ(info.szStatus, "\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xcd\xea\xb3\xc9") << c.what;
    // The status text is checked before this, because it is expected even when the answer is too
    // short.
    if (!c.bOk) continue;
    EXPECT_EQ(info.nCur, 5) << c.what;
    EXPECT_EQ(info.nMax, 9) << c.what;
    EXPECT_EQ(info.bFExcp, c.nFExcp) << c.what;
    EXPECT_EQ(info.bBExcp, c.nBExcp) << c.what;
    EXPECT_EQ(info.nBeDelay, c.nBeDelay) << c.what;
  }
}

TEST(CTAClient5XProbe, LoadAnswers) {
  const struct {
    const char* what;
    bool bByEPID;
    std::vector<BYTE> body;
    int nByte89;
    bool bSuccess, bExcluded;
    int nCode, nExtraDelay;
    bool bSwitch;
  } cases[] = {
      {"willing", false, Answer(12, 3, 8, 0), -1, true, false, 0, 100, false},
      {"refusing", false, Answer(12, 3, 8, 1), -1, false, true, 10012, 100, false},
      {"willing with the switch", false, Answer(12, 3, 8, 2), -1, true, false, 0, 100, true},
      {"by EPID, delay", true, Answer(12, 3, 8, 40), -1, true, false, 0, 40, false},
      {"by EPID, all ones", true, Answer(12, 3, 8, 0xFFFFFFFF), -1, false, true, 10012, -1, false},
      {"by EPID, 92 bytes", true, Answer(92, 3, 8, 0), 1, true, false, 0, 0, false},
      {"by EPID, 93 bytes", true, Answer(93, 3, 8, 0), 1, true, false, 0, 0, true},
      {"short answer", false, Answer(8, 3, 8, 0), -1, false, true, 10014, 0, false},
  };
  // A plain answer gives a fixed extra delay of 100, while by EPID the delay is the word at offset
  // 8. A refusal is code 10012 and a short answer is 10014; both exclude the host.
  for (const auto& c : cases) {
    std::vector<BYTE> body = c.body;
    if (c.nByte89 >= 0 && body.size() > 89) body[89] = static_cast<BYTE>(c.nByte89);
    CTAHostTry attempt;
    bool bSwitch = false;
    CTAClient5X::ReadLoadAnswer(c.bByEPID, body.data(), static_cast<int>(body.size()), attempt, &bSwitch);
    EXPECT_EQ(attempt.bSuccess, c.bSuccess) << c.what;
    EXPECT_EQ(attempt.bExcluded, c.bExcluded) << c.what;
    EXPECT_EQ(attempt.nErrCode, c.nCode) << c.what;
    EXPECT_EQ(bSwitch, c.bSwitch) << c.what;
    // A short answer lacks the third word, so its type, loads and delay are not compared.
    if (c.nCode == 10014) continue;
    EXPECT_EQ(attempt.nErrType, c.bSuccess ? 0 : 7) << c.what;
    EXPECT_EQ(attempt.nLoadNow, 3u) << c.what;
    // The loads are expected from a refusing host as well as from a willing one.
    EXPECT_EQ(attempt.nLoadMax, 8u) << c.what;
    EXPECT_EQ(attempt.nExtraDelay, c.nExtraDelay) << c.what;
  }
}

class CTAClient5XEngineTest : public zediv5xtest::Engine5XFixture {};

TEST_F(CTAClient5XEngineTest, WithTheTcInterfaceTheClientHasATcClientAndTakesItsOptions) {
  StartEngine(true);
  ASSERT_NE(m_pClient->GetTcClient(), nullptr);
  ASSERT_NE(m_pClient->GetTcPeerEx(), nullptr);
  EXPECT_EQ(m_pClient->GetFamily(), 14);

  m_pClient->Set("EntryPointID", 77);
  EXPECT_EQ(m_pClient->GetTcClient()->GetBranchId(), 77);
  // With a TC client the option goes to its branch id, and the identity keeps its 0.
  EXPECT_EQ(m_pClient->GetIdentity()->GetEntryPointID(), 0);

  m_pClient->Set("FuncID_KHJY", 0x1234);
  // Only the low byte of 0x1234 is kept.
  EXPECT_EQ(m_pClient->GetKhjyFuncId(), 0x34);

  m_pClient->Set("ClientType", 9, "6.12.3");
  DWORD dwType = 0;
  m_pClient->Get("ClientType", &dwType);
  EXPECT_EQ(dwType, 9u);

  m_pClient->Set("PID", "pid-1");
  EXPECT_STREQ(m_pClient->GetTcClient()->GetPid(), "pid-1");

  m_pClient->Set("TradeVer", 7);
  EXPECT_EQ(m_pClient->GetTcPeerEx()->GetUsage(), 7u);

  // Starts at 99 so that the 0 read afterwards must have been written by Get.
  DWORD dwSession = 99;
  m_pClient->Get("SessionID", &dwSession);
  EXPECT_EQ(dwSession, 0u);
}

TEST_F(CTAClient5XEngineTest, WithoutTheTcInterfaceEveryOptionIsTheBases) {
  StartEngine(false);
  EXPECT_EQ(m_pClient->GetTcClient(), nullptr);
  EXPECT_EQ(m_pClient->GetTcPeerEx(), nullptr);
  m_pClient->Set("EntryPointID", 77);
  // Without a TC client the same option reaches the identity instead.
  EXPECT_EQ(m_pClient->GetIdentity()->GetEntryPointID(), 77);
  EXPECT_EQ(m_pClient->HeartBeatRequestBuilder(nullptr, 0), nullptr);
}

TEST_F(CTAClient5XEngineTest, TheProbeFollowsTheEnginesByEPIDAndTheIdentity) {
  StartEngine(true, true);
  // Set on the identity directly, since with the TC interface on the option "EntryPointID" would
  // go to the TC client and the probe would not see it.
  m_pClient->GetIdentity()->SetEntryPointID(0x0A0B);
  BYTE buffer[64] = {};
  int nCommand = 0, nLength = 0;
  ASSERT_TRUE(m_pClient->SiteProbeRequestBuilder({}, 0, buffer, 64, &nCommand, &nLength));
  EXPECT_EQ(nCommand, 3010);
  EXPECT_EQ(buffer[0], 0x0B);
  // 93 bytes is the shortest length at which byte 89 counts as the switch.
  std::vector<BYTE> answer = Answer(93, 1, 2, 0);
  answer[89] = 1;
  SITE_FIND_INFO info;
  EXPECT_FALSE(m_pClient->IsProtocolSwitchOn());
  ASSERT_TRUE(m_pClient->SiteProbeAnswerParser(answer.data(), 93, info));
  EXPECT_TRUE(m_pClient->IsProtocolSwitchOn());
}

}  // namespace
