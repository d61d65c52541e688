/*
 * Runs PublicAddressQuery against a loopback server that answers with the form and text a test
 * hands it. The fixture owns the server, the configuration and a temporary directory for
 * connect.cfg. A test sets the answer, and writes that file if it needs one, before it asks.
 * Addresses are compared as text, and outputs are often preset to other values so that a stale one
 * is noticed.
 */
#include "zediv/PublicAddressQuery.h"

#include "engineserver/PublicAddressServer.h"
#include "testsupport/TempDir.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/EngineConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using engineserver::PublicAddressServer;
using qor::zediv::CTAPeerBase;
using qor::zediv::EngineConfig;
using qor::zediv::PublicAddressQuery;

class PublicAddressQueryTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the whole text is in the file
  // before a query looks for it.
  void WriteConnectCfg(const std::string& text) { std::ofstream(m_cfg) << "[HQHOST]\n" << text; }

  platform::test::TempDir m_dir{"pubaddr"};
  // Built from m_dir, so it must stay declared after it. Naming the path does not create the file.
  std::string m_cfg = (m_dir / "connect.cfg").string();
  EngineConfig m_config;
  PublicAddressServer m_server;
};

TEST_F(PublicAddressQueryTest, FormsOfTheAnswer) {
  PublicAddressQuery query(m_config, m_cfg);  // no connect.cfg: the given host stays
  struct Case {
    int nForm;
    std::string text;
    bool bOk;
    std::string address;
    WORD wPort;
  };
  const Case cases[] = {
      {56, "203.0.113.7,4433", true, "203.0.113.7", 4433}, {56, "203.0.113.8,80,extra", true, "203.0.113.8", 80},
      {34, "198.51.100.9", true, "198.51.100.9", 0},       {34, "2001:db8::1", true, "2001:db8::1", 0},
      {12, "203.0.113.7,1", false, "0.0.0.0", 0},
  };
  for (const Case& c : cases) {
    m_server.answer({c.nForm, c.text, 0});
    CLIB_IP address{};
    // Preset, like the port, so that the refused form 12 shows the query clearing both outputs
    // instead of leaving them.
    address.b[0] = 0xEE;
    WORD wPort = 1;
    EXPECT_EQ(query.Query("127.0.0.1", m_server.port(), &address, &wPort), c.bOk) << c.text;
    EXPECT_EQ(CTAPeerBase::AddressText(address), c.address) << c.text;
    EXPECT_EQ(wPort, c.wPort) << c.text;
  }
  const auto requests = m_server.requests();
  ASSERT_FALSE(requests.empty());
  // The length is given because the request holds zero bytes, at which a plain literal would end.
  EXPECT_EQ(requests[0], std::string("\x0c\0\0\0\0\0\x06\0\x06\0\xe8\x0f\x01\0\0\0", 16));
}

TEST_F(PublicAddressQueryTest, APrivateHostIsReplacedByTheConnectCfgEntry) {
  m_server.answer({56, "203.0.113.7,4433", 0});
  // PrimaryHost counts from 0 while the keys count from 01, so 1 selects IPAddress02 and Port02,
  // the test server.
  WriteConnectCfg("HostNum=2\nPrimaryHost=1\nIPAddress01=192.0.2.1\nPort01=1\nIPAddress02=127.0.0.1\nPort02=" +
                  std::to_string(m_server.port()) + "\n");
  PublicAddressQuery query(m_config, m_cfg);
  std::string host;
  WORD wPort = 0;
  ASSERT_TRUE(query.ChooseHost("10.0.0.1", 9, &host, &wPort));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(wPort, m_server.port());
  ASSERT_TRUE(query.ChooseHost("8.8.8.8", 9, &host, &wPort));  // a public address is used as it is
  EXPECT_EQ(host, "8.8.8.8");
  CLIB_IP address{};
  ASSERT_TRUE(query.Query("10.0.0.1", 9, &address, &wPort));
  EXPECT_EQ(CTAPeerBase::AddressText(address), "203.0.113.7");
  EXPECT_EQ(wPort, 4433);
}

TEST_F(PublicAddressQueryTest, APrimaryHostOutsideTheListPicksOneOfThem) {
  WriteConnectCfg("HostNum=3\nPrimaryHost=5\nIPAddress01=192.0.2.1\nIPAddress02=192.0.2.2\nIPAddress03=192.0.2.3\n");
  PublicAddressQuery query(m_config, m_cfg);
  // Repeated because the pick may differ from call to call; the prefix check accepts each of the
  // three listed hosts.
  for (int i = 0; i < 5; ++i) {
    std::string host;
    WORD wPort = 0;
    ASSERT_TRUE(query.ChooseHost("10.0.0.1", 9, &host, &wPort));
    EXPECT_EQ(host.rfind("192.0.2.", 0), 0u) << host;
    EXPECT_EQ(wPort, 7800);  // the default port
  }
}

TEST_F(PublicAddressQueryTest, AShortBodyFailsAtTheDeadline) {
  m_server.answer({56, "203.0.113.7,4433", 10});
  PublicAddressQuery query(m_config, m_cfg);
  // Keeps the wait short. The address and the port, preset to 7, must both be cleared when the
  // query gives up.
  query.SetDeadline(300);
  CLIB_IP address{};
  WORD wPort = 7;
  EXPECT_FALSE(query.Query("127.0.0.1", m_server.port(), &address, &wPort));
  EXPECT_EQ(CTAPeerBase::AddressText(address), "0.0.0.0");
  EXPECT_EQ(wPort, 0);
}

TEST_F(PublicAddressQueryTest, TheEngineAsksWithItsOwnSettings) {
  m_server.answer({34, "198.51.100.20", 0});
  qor::zediv::Engine* pEngine = qor::zediv::CDUZodava::CreateInstance("", 0, "", "");
  CLIB_IP address{};
  WORD wPort = 9;
  // No connect.cfg beside the test program: the loopback host stays in use.
  EXPECT_TRUE(pEngine->GetEngine()->QueryPublicAddress("127.0.0.1", m_server.port(), &address, &wPort));
  EXPECT_EQ(CTAPeerBase::AddressText(address), "198.51.100.20");
  EXPECT_EQ(wPort, 0);
  // The checks above are EXPECTs, so a failed one still gets here and the engine is released.
  pEngine->Release();
}

TEST_F(PublicAddressQueryTest, NoServerNoAddress) {
  PublicAddressQuery query(m_config, m_cfg);
  CLIB_IP address{};
  WORD wPort = 0;
  EXPECT_FALSE(query.Query("127.0.0.1", 1, &address, &wPort));
  // The .invalid domain is reserved and never resolves, so this covers a failed name lookup, where
  // the call before covers a failed connection.
  EXPECT_FALSE(query.Query("no-such-host.invalid", 1, &address, &wPort));
}

}  // namespace
