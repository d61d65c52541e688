// The 5X client on an engine peer connected to the loopback TC server: the engine's load
// query and the TC heartbeat travel in family 14, and the TC peer keeps the connection's
// addresses and keys on both peers.
#include "Engine5XFixture.h"
#include "TcLoopback.h"
#include "net/CSiteFinder.h"
#include "net/CSkepSecurity.h"
#include "tcapi/CTcClient.h"
#include "tcserver/ServerInfoBody.h"
#include "tcserver/TcServer.h"
#include "testsupport/WaitFor.h"
#include "zediv/CTAPeer.h"
#include "zediv5x/CTcPeerEx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::test::waitFor;
using qor::zediv::CTAFamily;
using qor::zediv::CTAHostTry;
using qor::zediv::CTAPeer;

// Takes one finished transaction and keeps what the test needs of it.
class Catcher : public CSkepCaller {
 public:
  // Set as the last step of OnTransaction, after the error type and the answer are in place.
  std::atomic<bool> bDone{false};
  std::mutex lock;
  std::string answer;  // the unpacked frame
  DWORD dwErrType = 0;

  void OnTransaction(IThdCtx*, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override {
    std::lock_guard<std::mutex> guard(lock);
    dwErrType = pTrans->m_dwErrType;
    SKEP_MSG* pAns = pTrans->m_pAnsMsg;
    // The answer is unpacked in its own buffer and then copied, since the test reads it after the
    // transaction has let go.
    if (pAns != nullptr && pAns->m_pBuf != nullptr && pPeer->UnpackAnswer(pTrans, pAns)) {
      answer.assign(reinterpret_cast<const char*>(pAns->m_pBuf), pAns->m_dwLength);
    }
    bDone = true;
  }
  // Lives on the test's stack: the round trip waits until the transaction has let go of it.
  std::atomic<LONG> nRefs{0};
  // Counts without deleting at zero, because the catcher is a local variable of RoundTrip.
  LONG AddRefCaller() override { return ++nRefs; }
  LONG DelRefCaller() override { return --nRefs; }
  DWORD GetRoutingIndex() const override { return 0; }
  // Both conditions are needed. The count is also zero before anything is sent, and bDone alone
  // would let the catcher leave the stack while the transaction still refers to it.
  bool Released() const { return bDone.load() && nRefs.load() == 0; }
};

class EnginePeerOverTcTest : public zediv5xtest::Engine5XFixture {
 protected:
  // Starts the engine, opens a peer to the loopback server and hands it to the client twice: as
  // its ordinary peer and as the engine peer beneath its TC peer. The family is set before
  // connecting, so that what the peer sends is framed as the client's family.
  void Connect(bool bByEPID) {
    StartEngine(true, bByEPID);
    m_pPeer = new CTAPeer(m_pEngine);
    m_pPeer->SetFamily(m_pClient->GetFamily(), m_pClient->GetFamilyVersion(), m_pClient->GetHeaderTag());
    ASSERT_TRUE(zediv5xtest::ConnectPeer(m_pPeer, m_server.port()));
    m_pClient->AttachPeer(m_pPeer, nullptr);
    m_pClient->AttachEnginePeer(m_pPeer);
  }
  // Undoes Connect in reverse order. The client lets go of the peer before it is closed, and the
  // base class comes last because it releases the client used here.
  void TearDown() override {
    if (m_pPeer != nullptr) {
      m_pClient->AttachEnginePeer(nullptr);
      m_pClient->DetachPeer();
      m_pPeer->Close(0, 0, nullptr, TRUE);
      m_pPeer->DelRefCaller();
    }
    Engine5XFixture::TearDown();
  }
  // Sends the request as the engine's jobs do and waits for its answer.
  std::string RoundTrip(SKEP_TRANSACTION* pTrans) {
    Catcher catcher;
    m_pPeer->ResetTransaction(pTrans, &catcher);
    // The test gives up its own hold before waiting; the wait ends only when the transaction has
    // dropped the catcher.
    m_pEngine->ReleaseTransaction(pTrans);
    EXPECT_TRUE(waitFor([&] { return catcher.Released(); }));
    // Taken even though the callback is done, so the fields are read under the same lock that
    // guarded their writing.
    std::lock_guard<std::mutex> guard(catcher.lock);
    EXPECT_EQ(catcher.dwErrType, 0u);
    return catcher.answer;
  }

  tcserver::TcServer m_server;
  CTAPeer* m_pPeer = nullptr;
};

TEST_F(EnginePeerOverTcTest, TheLoadQueryByEPIDIsAnsweredAndRead) {
  Connect(true);
  // Expected on the wire low byte first: 0x03, then 0x02.
  m_pClient->GetIdentity()->SetEntryPointID(0x0203);
  tcserver::Load load;
  load.cur = 4;
  load.max = 40;
  // By EPID this value travels in the answer's third word and comes back as the extra delay of 15.
  load.backEndDelay = 15;
  m_server.setLoad(load);
  SKEP_TRANSACTION* pTrans = m_pClient->LoaderRequestBuilderAS(m_pPeer, 0);
  ASSERT_NE(pTrans, nullptr);
  const std::string answer = RoundTrip(pTrans);
  ASSERT_FALSE(answer.empty());

  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 3010);
  // The load query sends the whole 48-byte body, unlike the by-EPID probe with the same command,
  // which sends two bytes.
  ASSERT_EQ(requests[0].body.size(), 48u);
  EXPECT_EQ(requests[0].body[0], '\x03');
  EXPECT_EQ(requests[0].body[1], '\x02');

  SKEP_MSG msg = {};
  // The message only borrows the string's memory, so the answer must outlive the parsing. The cast
  // is needed because the message holds a writable pointer.
  msg.m_pBuf = reinterpret_cast<BYTE*>(const_cast<char*>(answer.data()));
  msg.m_dwLength = static_cast<DWORD>(answer.size());
  msg.m_dwCapacity = msg.m_dwLength;
  // Length, capacity and ready count are equal, which presents the frame as completely received.
  msg.m_dwReady = msg.m_dwLength;
  CTAHostTry attempt;
  m_pClient->LoaderAnswerParser(m_pPeer, &msg, attempt);
  EXPECT_TRUE(attempt.bSuccess);
  EXPECT_EQ(attempt.nLoadNow, 4u);
  EXPECT_EQ(attempt.nLoadMax, 40u);
  EXPECT_EQ(attempt.nExtraDelay, 15);
}

TEST_F(EnginePeerOverTcTest, TheTcHeartbeatIsBuiltOnTheEnginePeerAndSentInFamily14) {
  Connect(false);
  tcserver::Reply reply;
  reply.body = std::string(4, '\0');
  // Scripts the server's reply to the heartbeat command, a body of four zero bytes.
  m_server.script(3001, reply);
  SKEP_TRANSACTION* pTrans = m_pClient->HeartBeatRequestBuilder(m_pPeer, 0);
  ASSERT_NE(pTrans, nullptr);
  // The request is the engine peer's: its command and its family-14 head.
  EXPECT_EQ(CTAPeer::GetRequestCommand(pTrans), 3001);
  // The family sits in the low four bits of the first byte; the mask drops the rest.
  EXPECT_EQ(pTrans->m_pReqMsg->m_pBuf[0] & 0x0F, 14);
  const std::string answer = RoundTrip(pTrans);
  EXPECT_GE(answer.size(), static_cast<size_t>(CTAFamily::kBinaryAnswerHeader));
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 3001);
  EXPECT_FALSE(requests[0].body.empty());
}

TEST_F(EnginePeerOverTcTest, AttachingGivesTheTcClientItsPeerAndUnmasksAfterTheSwitch) {
  Connect(false);
  CTcClient* pTc = m_pClient->GetTcClient();
  EXPECT_EQ(pTc->GetTcPeer(), m_pClient->GetTcPeerEx());
  EXPECT_EQ(pTc->GetStatus(), CTcClient::kRelogging);
  pTc->AddProtocolFlags(0xFF);
  // Until the protocol switch is on, the low three bits are masked out: 0xFF reads as 0xF8.
  EXPECT_EQ(pTc->GetProtocolFlags(), 0xF8);
  std::vector<BYTE> answer(12, 0);
  // Bit 1 of byte 8 is the switch in the plain form, which applies here because Connect(false)
  // turns ByEPID off.
  answer[8] = 2;
  SITE_FIND_INFO info;
  ASSERT_TRUE(m_pClient->SiteProbeAnswerParser(answer.data(), 12, info));
  // The mask is lifted when the peer is attached again after the switch. The full 0xFF then shows,
  // so the flags added earlier were kept and merely hidden.
  m_pClient->AttachEnginePeer(m_pPeer);
  EXPECT_EQ(pTc->GetProtocolFlags(), 0xFF);
  m_pClient->AttachEnginePeer(nullptr);
  EXPECT_EQ(pTc->GetTcPeer(), nullptr);
  // Restores what Connect had set up, which is the state TearDown expects to undo.
  m_pClient->AttachEnginePeer(m_pPeer);
}

TEST_F(EnginePeerOverTcTest, AddressesAndKeysAreHeldByBothPeers) {
  Connect(false);
  qor::zediv::CTcPeerEx* pEx = m_pClient->GetTcPeerEx();
  CLIB_IP address = {};
  // The address is placed in the last four bytes, 12 to 15; the others stay zero.
  address.b[12] = 10;
  address.b[15] = 7;
  pEx->SetServerSeenAddr(address, 4321);
  CLIB_IP seen = {};
  WORD wPort = 0;
  ASSERT_TRUE(pEx->GetServerSeenAddr(&seen, &wPort));
  EXPECT_EQ(wPort, 4321);
  ASSERT_TRUE(m_pPeer->GetBestInetAddr(&seen, &wPort));
  EXPECT_EQ(std::memcmp(&seen, &address, sizeof(address)), 0);
  EXPECT_EQ(wPort, 4321);

  // Filler of the right sizes is enough, since the test compares stored bytes and does no
  // cryptography with them.
  std::vector<BYTE> publicKey(CSkepSecurity::kPublicSize, 0x5A);
  std::vector<BYTE> privateKey(CSkepSecurity::kPrivateSize, 0xA5);
  publicKey[0] = 1;
  ASSERT_TRUE(pEx->SetKeyPair(publicKey.data(), privateKey.data()));
  EXPECT_TRUE(pEx->Security().HasKeyPair());
  EXPECT_TRUE(m_pPeer->Security().HasKeyPair());
  EXPECT_EQ(std::memcmp(pEx->Security().GetPublicKeyBlob(), publicKey.data(), publicKey.size()), 0);
  EXPECT_EQ(std::memcmp(m_pPeer->Security().GetPublicKeyBlob(), publicKey.data(), publicKey.size()), 0);
}

}  // namespace

namespace {

// Carries the callback's answer in and what the callback saw out, so one object both steers and
// records a call.
struct Verdict {
  BOOL bAnswer = TRUE;
  int nCalls = 0;
  qor::zediv::IClient* pClient = nullptr;
  qor::zediv::IEngine* pEngine = nullptr;
};

// pUser is the pointer given along with the option; it must point to a Verdict that is alive
// whenever an update runs.
BOOL AfterUpdate(qor::zediv::IEngine* pEngine, qor::zediv::IClient* pClient, void* pUser) {
  auto* pVerdict = static_cast<Verdict*>(pUser);
  ++pVerdict->nCalls;
  pVerdict->pClient = pClient;
  pVerdict->pEngine = pEngine;
  return pVerdict->bAnswer;
}

TEST_F(EnginePeerOverTcTest, TheCallbackAfterAServerInformationUpdateDecidesWhetherItStands) {
  Connect(false);
  qor::zediv::CTcPeerEx* pEx = m_pClient->GetTcPeerEx();
  pEx->SetDestination("tc.host", 7708);
  const std::string body = tcserver::ServerInfoBody().build();
  auto update = [&] {
    return pEx->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
  };
  // Without a callback the update stands as the TC peer took it.
  EXPECT_TRUE(update());

  Verdict verdict;
  verdict.bAnswer = FALSE;
  m_pClient->Set("AfterUpdateServerInfo", &AfterUpdate, static_cast<void*>(&verdict));
  // The same body was accepted a moment ago, so the failure comes from the callback's FALSE alone.
  EXPECT_FALSE(update());
  EXPECT_EQ(verdict.nCalls, 1);
  // The callback gets the client as its interface, hence the cast before comparing pointers.
  EXPECT_EQ(verdict.pClient, static_cast<qor::zediv::IClient*>(m_pClient));
  // The engine it gets is the facade from CreateInstance, not the object returned by GetEngine.
  EXPECT_EQ(verdict.pEngine, m_pFacade);

  verdict.bAnswer = TRUE;
  EXPECT_TRUE(update());
  EXPECT_EQ(verdict.nCalls, 2);

  // A body the TC peer refuses never reaches the callback.
  const std::string cut = body.substr(0, 10);
  EXPECT_FALSE(
      pEx->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(cut.data()), static_cast<DWORD>(cut.size())));
  EXPECT_EQ(verdict.nCalls, 2);
}

}  // namespace
