// The public-address query of TC peers against a loopback quote host, and the address a
// server of kind 2 has the model learn once.
#include "tcapi/CTcPeer.h"

#include "TcTestHome.h"
#include "engineserver/PublicAddressServer.h"
#include "tcapi/CTcCliModel.h"
#include "tcserver/ServerInfoBody.h"
#include "zediv/CTAPeerBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using engineserver::PublicAddressServer;
using qor::zediv::CTAPeerBase;

// Gives a test its own model and a local quote host. Members are destroyed in reverse order, so
// the model goes before the home whose Host() it was built with, and TearDown cleans it up while
// both still exist.
class PublicAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 0, home.Host());
  }
  void TearDown() override { model->Cleanup(); }

  TcTestHome home;
  std::unique_ptr<CTcCliModel> model;
  PublicAddressServer quote;
};

TEST_F(PublicAddressTest, FormsAndLengthsOfTheAnswer) {
  struct Case {
    const char* name;
    PublicAddressServer::Answer answer;
    bool bOk;
    std::string address;
    WORD wPort;
  };
  // The leading number selects how the text is read: 56 takes "address,port", 34 an address alone
  // with port 0, and 12 is refused although its text is well formed.
  const Case cases[] = {
      {"address and port", {56, "203.0.113.7,4433", 0}, true, "203.0.113.7", 4433},
      {"address alone", {34, "198.51.100.9", 0}, true, "198.51.100.9", 0},
      {"another form", {12, "203.0.113.7,1", 0}, false, "0.0.0.0", 0},
      // A body that would fill the receive buffer is refused before it is read.
      {"a body as long as the buffer", {56, "203.0.113.7,1", 32803 - 14}, false, "0.0.0.0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quote.answer(c.answer);
    CLIB_IP address{};
    // Address and port start with junk so that a failed query is seen to reset both to zero, not
    // just to leave them alone.
    address.b[0] = 0xEE;
    WORD wPort = 1;
    EXPECT_EQ(CTcPeer::QueryPublicAddress(model.get(), nullptr, "127.0.0.1", quote.port(), &address, &wPort) != FALSE,
              c.bOk);
    EXPECT_EQ(CTAPeerBase::AddressText(address), c.address);
    EXPECT_EQ(wPort, c.wPort);
  }
}

TEST_F(PublicAddressTest, AServerOfKindTwoHasTheModelAskOnce) {
  quote.answer({56, "203.0.113.7,4433", 0});
  tcserver::ServerInfoBody info;
  info.serverKind = 2;
  // The fourth item tells the peer where to ask, as "host,port".
  info.items[3] = "127.0.0.1," + std::to_string(quote.port());
  const std::string body = info.build();
  for (int i = 0; i < 2; ++i) {
    auto* pPeer = new CTcPeer(model.get(), 1);
    ASSERT_TRUE(
        pPeer->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size())));
    EXPECT_EQ(CTAPeerBase::AddressText(pPeer->GetPublicAddr()), "203.0.113.7");
    EXPECT_EQ(pPeer->GetPublicPort(), 4433);
    // The peer is reference counted: this drops the reference held since construction, so it is
    // not deleted directly.
    pPeer->DelRefCaller();
    quote.answer({56, "203.0.113.9,1", 0});  // never asked again
  }
  EXPECT_EQ(quote.requests().size(), 1u);
}

}  // namespace
