/*
 * Checks the bytes a CTAClientMC writes into a site probe and the fields it reads back from load
 * answers. The fixture creates the client on the only cluster of a small configuration and does
 * not start the engine, so the tests call the request builder and the answer parsers directly,
 * without a connection. The client is released before the engine that created it.
 */
#include "zediv/CTAClientMC.h"

#include "net/CSiteFinder.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAConnectEvaluator.h"
#include "zediv/CTAIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::zediv::CDUZodava;
using qor::zediv::CTAClientMC;

const std::string kClientConfig =
    "<DUZodava><CoreThread ThreadNum=\"1\"/><TCAPI Enable=\"NO\"/><ClusterGroup><Cluster ID=\"300\"/></ClusterGroup>"
    "</DUZodava>";

class CTAClientMCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pFacade = CDUZodava::CreateInstance(kClientConfig.c_str(), static_cast<int>(kClientConfig.size()), "", "");
    m_pClient = dynamic_cast<CTAClientMC*>(m_pFacade->CreateClient("CT_INET", 300));
    ASSERT_NE(m_pClient, nullptr);
  }
  void TearDown() override {
    m_pClient->Release();
    m_pFacade->Release();
  }
  qor::zediv::Engine* m_pFacade = nullptr;
  CTAClientMC* m_pClient = nullptr;
};

// Little-endian bytes of a value.
std::string Le(unsigned long long v, int n) {
  std::string s;
  // The lowest byte goes first: Le(0x1234, 2) gives 34 12. The value is held in 64 bits, so the
  // 6-byte number in the probe is shifted without loss.
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

TEST_F(CTAClientMCTest, TheProbeCarriesTheIdentificationBody) {
  m_pClient->GetIdentity()->SetEntryPointID(0x1234);
  m_pClient->GetIdentity()->SetClientType(40);
  m_pClient->GetIdentity()->SetClientVer(0x01010009);
  CLIB_IP local{};
  local.b[15] = 7;
  BYTE buffer[64] = {};
  int nCommand = 0;
  int nLength = 0;
  // The body takes 2 + 16 + 6 + 2 + 4 = 30 bytes, so a room of 29 must be refused and 30 is just
  // enough.
  EXPECT_FALSE(m_pClient->SiteProbeRequestBuilder(local, 0, buffer, 29, &nCommand, &nLength));
  ASSERT_TRUE(m_pClient->SiteProbeRequestBuilder(local, 0xA1B2C3D4E5F6ULL, buffer, 30, &nCommand, &nLength));
  EXPECT_EQ(nCommand, 9900);
  ASSERT_EQ(nLength, 30);
  const std::string expected = Le(0x1234, 2) + std::string(reinterpret_cast<const char*>(local.b), 16) +
      Le(0xA1B2C3D4E5F6ULL, 6) + Le(40, 2) + Le(0x01010009, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 30), expected);
}

TEST_F(CTAClientMCTest, LoadAnswersAreReadAtBytesOneToEight) {
  // The maximum lies at bytes 1 to 4 and the current load at bytes 5 to 8, after one leading zero
  // byte.
  const std::string body = std::string(1, '\0') + Le(100, 4) + Le(40, 4) + std::string(16, '\0');  // 25 bytes
  SITE_FIND_INFO info;
  EXPECT_FALSE(m_pClient->SiteProbeAnswerParser(reinterpret_cast<const BYTE*>(body.data()), 24, info));
  ASSERT_TRUE(m_pClient->SiteProbeAnswerParser(reinterpret_cast<const BYTE*>(body.data()), 25, info));
  EXPECT_EQ(info.nMax, 100);
  EXPECT_EQ(info.nCur, 40);
  EXPECT_EQ(info.nError, 0);

  qor::zediv::CTAHostTry attempt;
  // This parser needs only the bytes up to the current load, 1 + 4 + 4 = 9, while the probe parser
  // above wants all 25.
  EXPECT_FALSE(m_pClient->LoaderAnswerParser(reinterpret_cast<const BYTE*>(body.data()), 8, attempt));
  EXPECT_FALSE(attempt.bSuccess);
  ASSERT_TRUE(m_pClient->LoaderAnswerParser(reinterpret_cast<const BYTE*>(body.data()), 9, attempt));
  EXPECT_TRUE(attempt.bSuccess);
  EXPECT_EQ(attempt.nLoadMax, 100u);
  EXPECT_EQ(attempt.nLoadNow, 40u);
  EXPECT_EQ(attempt.nExtraDelay, 100);
  EXPECT_FALSE(attempt.bExcluded);
}

}  // namespace
