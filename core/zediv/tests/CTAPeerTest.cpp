/*
 * Tests the peer's rules for encryption, heartbeats and notices, from pure decisions up to a live
 * connection. ChooseEncryption and JudgeHeartbeat are static and run from tables. The model
 * fixture then packs a request with one peer and unpacks it with another, or feeds transactions
 * straight into OnTransaction, with no network. The last test connects to a local server and moves
 * a clock of its own by hand, so that many seconds of heartbeat time pass at once.
 */
#include "zediv/CTAPeer.h"

#include "crypto/TPKI.h"
#include "engineserver/EngineServer.h"
#include "testsupport/WaitFor.h"
#include "net/CSkepCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPushClasses.h"
#include "zediv/CRTObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <atomic>
#include <string>
#include <vector>

namespace {

using qor::zediv::CDUZodava;
using qor::zediv::CRTClass;
using qor::zediv::CTAClient;
using qor::zediv::CTAFamily;
using qor::zediv::CTAPeer;
using qor::zediv::CTAPushClasses;

TEST(CTAPeer, EncryptionFollowsTheWishAndTheKeysHeld) {
  // Type 0 is clear, 1 the session cipher and 2 Blowfish. Wish 0 stays clear whatever keys are
  // held, and wish 1 takes Blowfish. Wish 2 takes the session cipher, falls back to Blowfish when
  // there is no session key, and goes out clear when there is neither.
  const struct {
    int wish;
    bool session, blowfish;
    int type;
  } cases[] = {
      {0, true, true, 0},  {1, true, true, 2},   {2, true, true, 1},   {3, true, false, 1},
      {2, false, true, 2}, {2, false, false, 0}, {1, false, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CTAPeer::ChooseEncryption(c.wish, c.session, c.blowfish), c.type) << c.wish << c.session << c.blowfish;
  }
}

TEST(CTAPeer, HeartbeatDueAndSilence) {
  using Settings = CTAPeer::HeartbeatSettings;
  const Settings plain;  // 20 s, neither OnIdle nor JustNoQueue
  Settings onIdle;
  onIdle.bOnIdle = true;
  Settings noQueue;
  noQueue.bJustNoQueue = true;
  Settings debug;
  debug.bInetDebug = true;
  // The present moment in milliseconds. Each state below lists now, the last traffic, the last
  // receipt and the last heartbeat, followed by whether the peer is busy.
  const INT64 t = 1000000;
  // Both limits are inclusive: a heartbeat is due at exactly 20,000 ms and silence begins at
  // exactly 41,000 ms. With OnIdle the 20 seconds run from the last traffic, not from the last
  // heartbeat: traffic 19,999 ms ago holds the beat back although the last one was 60 seconds ago.
  const struct {
    const char* what;
    Settings settings;
    CTAPeer::HeartbeatState state;
    bool due, silent;
  } cases[] = {
      {"beat 19.9 s ago", plain, {t, t, t, t - 19900, false}, false, false},
      {"beat 20 s ago", plain, {t, t, t, t - 20000, false}, true, false},
      {"nothing received for 40,999 ms", plain, {t, t, t - 40999, t, false}, false, false},
      {"nothing received for 41,000 ms", plain, {t, t, t - 41000, t, false}, false, true},
      {"debugging: never silent", debug, {t, t, t - 900000, t, false}, false, false},
      {"busy with JustNoQueue", noQueue, {t, t, t, t - 30000, true}, false, false},
      {"idle with JustNoQueue", noQueue, {t, t, t, t - 30000, false}, true, false},
      {"OnIdle: recent traffic", onIdle, {t, t - 19999, t, t - 60000, false}, false, false},
      {"OnIdle: 20 s without traffic", onIdle, {t, t - 20000, t, t, false}, true, false},
  };
  for (const auto& c : cases) {
    const CTAPeer::HeartbeatVerdict v = CTAPeer::JudgeHeartbeat(c.settings, c.state);
    EXPECT_EQ(v.bDue, c.due) << c.what;
    EXPECT_EQ(v.bSilent, c.silent) << c.what;
  }
}

// Cluster 1 is the one the clients below are created for. The heartbeat test does not use its host
// entry, as it gives Connect the server's port directly.
const std::string kPeerConfig =
    "<DUZodava><CoreThread ThreadNum=\"1\"/><TCAPI Enable=\"NO\"/>"
    "<ClusterGroup><Cluster ID=\"1\"><Host ID=\"1\" Addr=\"127.0.0.1\" Port=\"1\"/></Cluster></ClusterGroup>"
    "</DUZodava>";

// Records the notices it would turn into jobs.
class NoticeRecordingPeer : public CTAPeer {
 public:
  using CTAPeer::CTAPeer;
  std::vector<const CRTClass*> notices;
  int nBeats = 0;
  bool bBeatMade = true;

 protected:
  // Only the chosen class is noted, in order of arrival; no job is made from the transaction.
  void DeliverNotice(CTAClient*, const CRTClass* pClass, SKEP_TRANSACTION*) override { notices.push_back(pClass); }
  // The result tells the peer whether a heartbeat could be started. Clearing bBeatMade plays the
  // case where it could not, but the attempt is still counted.
  bool StartHeartbeat(CTAClient*) override {
    ++nBeats;
    return bBeatMade;
  }
};

class CTAPeerModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pFacade = CDUZodava::CreateInstance(kPeerConfig.c_str(), static_cast<int>(kPeerConfig.size()), "", "");
    m_pModel = m_pFacade->GetEngine();
  }
  void TearDown() override {
    // The peers were built on the model, so their references go before the facade is released.
    for (CTAPeer* p : m_peers) p->DelRefCaller();
    m_pFacade->Release();
  }
  template <typename Peer = CTAPeer>
  Peer* NewPeer() {
    // The fixture keeps the peer's first reference in m_peers and gives it back in TearDown, so a
    // test must not release the peer itself.
    auto* p = new Peer(m_pModel);
    p->SetFamily(CTAFamily::kInet, 4, 11);
    m_peers.push_back(p);
    return p;
  }
  // A request made and packed as the framework does when it queues it.
  std::vector<BYTE> Packed(CTAPeer* p, int nWish, const std::string& body) {
    SKEP_TRANSACTION* pTrans = p->NewRequestEx(9803, 0, static_cast<int>(body.size()), 1, nWish);
    EXPECT_NE(pTrans, nullptr);
    if (pTrans == nullptr) return {};
    BYTE* pBody = nullptr;
    // Null is passed for the parts that are not wanted.
    p->GetRequestParts(pTrans, nullptr, &pBody, nullptr);
    std::memcpy(pBody, body.data(), body.size());
    // The peer is not connected, so nothing else would pack the request. This call applies the
    // encryption, so the body must already be in place.
    EXPECT_TRUE(p->BuildRequestHeader(pTrans, pTrans->m_pReqMsg));
    const SKEP_MSG* pMsg = pTrans->m_pReqMsg;
    // The frame is copied out because its buffer belongs to the transaction, which is released
    // next.
    std::vector<BYTE> frame(pMsg->m_pBuf, pMsg->m_pBuf + pMsg->m_dwLength);
    m_pModel->ReleaseTransaction(pTrans);
    return frame;
  }
  // The frame unpacked by the other end, as an answer; the clear body or "<refused>".
  std::string Unpacked(CTAPeer* p, const std::vector<BYTE>& frame) {
    SKEP_MSG* pMsg = m_pModel->AllocMsg(-1);
    EXPECT_TRUE(m_pModel->GrowMsgBuffer(pMsg, static_cast<DWORD>(frame.size()), 0));
    std::memcpy(pMsg->m_pBuf, frame.data(), frame.size());
    pMsg->m_dwLength = static_cast<DWORD>(frame.size());
    std::string body = "<refused>";
    // The body is read only after a successful unpacking; otherwise the "<refused>" set above is
    // returned.
    if (p->UnpackAnswer(nullptr, pMsg)) {
      const BYTE* pBody = nullptr;
      int nBody = 0;
      p->GetAnswerParts(pMsg, nullptr, nullptr, &pBody, &nBody);
      body.assign(reinterpret_cast<const char*>(pBody), static_cast<size_t>(nBody));
    }
    m_pModel->FreeMsg(pMsg);
    return body;
  }
  // The encryption type sits in the top two bits of the first byte: 0x40 gives 1 and 0x80 gives 2.
  // An empty frame gives -1, which matches no type.
  static int EncryptionOf(const std::vector<BYTE>& frame) { return frame.empty() ? -1 : frame[0] >> 6; }

  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pModel = nullptr;
  std::vector<CTAPeer*> m_peers;
};

TEST_F(CTAPeerModelTest, BlowfishFirstThenTheSessionCipherAfterTheKeyExchange) {
  CTAPeer* client = NewPeer();
  CTAPeer* server = NewPeer();
  // These are 46 characters, five Blowfish blocks of eight and six left over, so the unpacking
  // must also restore the exact length.
  const std::string body = "a request body that is not a multiple of eight";
  // Without any key even a wish for encryption goes out clear.
  std::vector<BYTE> frame = Packed(client, 2, body);
  EXPECT_EQ(EncryptionOf(frame), 0);
  EXPECT_EQ(Unpacked(server, frame), body);

  // Blowfish is symmetric, so both ends need the same key text.
  for (CTAPeer* p : {client, server}) p->SetBlowfishText(CSkepCliModel::kDefaultExchangeKeyText);
  frame = Packed(client, 2, body);
  EXPECT_EQ(EncryptionOf(frame), 2);
  // No word of the clear body may show in the packed part.
  EXPECT_EQ(std::string(frame.begin() + 14, frame.end()).find("request"), std::string::npos);
  EXPECT_EQ(Unpacked(server, frame), body);
  EXPECT_EQ(EncryptionOf(Packed(client, 0, body)), 0);

  // Both ends agree a session key: the server seals it for the client and for itself.
  for (CTAPeer* p : {client, server}) {
    ASSERT_TRUE(p->Security().SetSecurity(0, 0, 10, 3, 1, 1, 2, nullptr));
    ASSERT_TRUE(p->Security().GenerateKeyPair());
  }
  const int nPublic = TPKI::KeyBufferSize(0, 0, 1);
  // The server needs the client's public key before it can seal anything that only the client can
  // open.
  ASSERT_TRUE(server->Security().SetKeyData(client->Security().GetPublicKeyBlob(), nPublic));
  const char kKey[] = "fedcba9876543210";
  BYTE sealed[CSkepSecurity::kSessionKeySize] = {};
  std::memcpy(sealed, kKey, sizeof(kKey) - 1);
  // The key is sealed in place: 16 clear bytes go in, without the terminator, the last argument is
  // the room in the buffer, and the result is the sealed length.
  int nSealed = server->Security().PublicEncrypt(sealed, sizeof(kKey) - 1, sizeof(sealed));
  ASSERT_GT(nSealed, 0);
  ASSERT_TRUE(client->Security().ExchangeSessionKey(sealed, nSealed));
  // The first sealing overwrote the buffer, so the clear key has to be put back before it is
  // sealed a second time.
  std::memset(sealed, 0, sizeof(sealed));
  std::memcpy(sealed, kKey, sizeof(kKey) - 1);
  nSealed = server->Security().OwnPublicEncrypt(sealed, sizeof(kKey) - 1, sizeof(sealed));
  ASSERT_TRUE(server->Security().ExchangeSessionKey(sealed, nSealed));
  ASSERT_TRUE(client->HasSessionKey());

  frame = Packed(client, 2, body);
  // The wish is still 2, as in the first two frames; only the keys held have changed, and the type
  // went from 0 to 2 to 1.
  EXPECT_EQ(EncryptionOf(frame), 1);
  EXPECT_EQ(Unpacked(server, frame), body);
  EXPECT_EQ(EncryptionOf(Packed(client, 1, body)), 2);  // a wish for Blowfish keeps Blowfish
  // The same frame was accepted a moment ago, so the refusal is due to this single flipped bit.
  frame[frame.size() - 1] ^= 1;
  EXPECT_EQ(Unpacked(server, frame), "<refused>");  // the digest guards the body
}

TEST_F(CTAPeerModelTest, NoticesOnlyForTheClientsCurrentPeer) {
  // These records stand for job classes, and only their addresses are compared.
  static const CRTClass closedClass{"Closed", 0, nullptr, nullptr};
  static const CRTClass pushingClass{"Pushing", 0, nullptr, nullptr};
  static const CRTClass x7Class{"X7", 0, nullptr, nullptr};
  static const CRTClass anyClass{"Any", 0, nullptr, nullptr};
  CTAPushClasses classes;
  classes.SetClosedClass(&closedClass);
  classes.SetPushingClass(&pushingClass);
  // A class is found by all three values. An entry for any family serves family 14 as well, and
  // when nothing matches, as with 0 in place of 2, the general pushing class is the answer.
  classes.Register(11, 2, 201, &x7Class);
  classes.Register(CTAPushClasses::kAnyFamily, 1, 300, &anyClass);
  EXPECT_EQ(classes.Find(11, 2, 201), &x7Class);
  EXPECT_EQ(classes.Find(14, 2, 201), &pushingClass);
  EXPECT_EQ(classes.Find(14, 1, 300), &anyClass);
  EXPECT_EQ(classes.Find(11, 0, 201), &pushingClass);

  auto* current = NewPeer<NoticeRecordingPeer>();
  // Both peers know the client, but only the first gets attached to it; this alone decides whose
  // notices count.
  auto* replaced = NewPeer<NoticeRecordingPeer>();
  qor::zediv::IClient* pIClient = m_pModel->CreateClient("CT_INET", 1);
  ASSERT_NE(pIClient, nullptr);
  auto* pClient = dynamic_cast<CTAClient*>(pIClient);
  ASSERT_NE(pClient, nullptr);
  for (NoticeRecordingPeer* p : {current, replaced}) {
    p->SetPushClasses(&classes);
    p->SetClient(pClient);
  }
  pClient->AttachPeer(current, nullptr);

  // Feeds a made-up transaction to the peer as if it had come from the network. For an unsolicited
  // one the class is looked up from the command and fragment in its answer message, so that
  // message must exist and be filled first.
  auto notice = [&](CTAPeer* p, DWORD dwKind, short sCommand, LONG nFragment) {
    SKEP_TRANSACTION* pTrans = m_pModel->AllocTransaction(0, dwKind, 0);
    ASSERT_NE(pTrans, nullptr);
    if (dwKind == SKEP_KIND_UNSOLICITED) {
      if (pTrans->m_pAnsMsg == nullptr) CSkepCliModel::AppendMsgToChain(&pTrans->m_pAnsMsg, m_pModel->AllocMsg(-1));
      pTrans->m_pAnsMsg->m_sAnsCode = sCommand;
      pTrans->m_pAnsMsg->m_nAnsValue = nFragment;
    }
    p->OnTransaction(nullptr, p, pTrans);
    m_pModel->ReleaseTransaction(pTrans);
  };
  notice(current, SKEP_KIND_SESSION, 0, 0);
  notice(current, SKEP_KIND_UNSOLICITED, 201, 2);
  notice(current, SKEP_KIND_UNSOLICITED, 202, 2);
  notice(current, SKEP_KIND_TRANSACTION, 0, 0);  // requests are not notices
  notice(replaced, SKEP_KIND_SESSION, 0, 0);
  notice(replaced, SKEP_KIND_UNSOLICITED, 201, 2);
  EXPECT_EQ(current->notices, (std::vector<const CRTClass*>{&closedClass, &x7Class, &pushingClass}));
  EXPECT_TRUE(replaced->notices.empty());
  pClient->AttachPeer(nullptr, nullptr);
  // The peers live on until TearDown, so they must let go of the client before the test releases
  // it.
  for (NoticeRecordingPeer* p : {current, replaced}) p->SetClient(nullptr);
  pIClient->Release();
}

// Tells the test when the connect has ended.
class ConnectWaiter : public CSkepCaller {
 public:
  // Any end of the connect counts, a failed one too, so the test checks the peer's state after
  // waiting. The flag is atomic because it may be set on an engine thread.
  void OnTransaction(IThdCtx*, CSkepPeer*, SKEP_TRANSACTION*) override { m_bDone = true; }
  LONG AddRefCaller() override { return 1; }
  LONG DelRefCaller() override { return 1; }
  DWORD GetRoutingIndex() const override { return 0; }
  bool Wait() {
    return platform::test::waitFor([this] { return m_bDone.load(); }, std::chrono::seconds(5));
  }

 private:
  std::atomic<bool> m_bDone{false};
};

TEST_F(CTAPeerModelTest, OneHeartbeatAtATimeAndASilentPeerIsClosed) {
  engineserver::EngineServer server;
  ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
  auto* peer = NewPeer<NoticeRecordingPeer>();
  std::atomic<INT64> now{5000000};
  // The clock is replaced before Connect, so the times noted while connecting already come from it
  // and the 20 seconds count from t0.
  peer->SetClock([&now] { return now.load(); });
  ConnectWaiter waiter;
  peer->Connect("", "127.0.0.1", server.port(), 1, &waiter);
  ASSERT_TRUE(waiter.Wait());
  ASSERT_EQ(peer->GetState(), SKEP_PEER_OPEN);
  qor::zediv::IClient* pIClient = m_pModel->CreateClient("CT_INET", 1);
  auto* pClient = dynamic_cast<CTAClient*>(pIClient);
  ASSERT_NE(pClient, nullptr);
  peer->SetClient(pClient);
  pClient->AttachPeer(peer, nullptr);

  const INT64 t0 = now.load();
  now = t0 + 19999;
  peer->OnHeartBeatTimer(nullptr);
  EXPECT_EQ(peer->nBeats, 0);
  now = t0 + 20000;
  peer->OnHeartBeatTimer(nullptr);
  EXPECT_EQ(peer->nBeats, 1);
  // Another 20 seconds have passed since the beat at 20,000, so one would be due, but the first is
  // still under way until HeartbeatEnded is called.
  now = t0 + 40000;
  peer->OnHeartBeatTimer(nullptr);  // the first heartbeat has not come back
  EXPECT_EQ(peer->nBeats, 1);
  peer->HeartbeatEnded();
  // Nothing received for 41 s, but no heartbeat job could be made: the silence waits.
  peer->bBeatMade = false;
  now = t0 + 41000;
  peer->OnHeartBeatTimer(nullptr);
  EXPECT_EQ(peer->nBeats, 2);
  EXPECT_EQ(peer->GetState(), SKEP_PEER_OPEN);
  peer->bBeatMade = true;
  peer->HeartbeatEnded();
  // The last attempt was 29 seconds ago, so a beat is due, and nothing has been received for 70
  // seconds. This time the beat can be made, and the peer is closed.
  now = t0 + 70000;
  peer->OnHeartBeatTimer(nullptr);
  EXPECT_EQ(peer->nBeats, 3);
  EXPECT_NE(peer->GetState(), SKEP_PEER_OPEN);  // closed as silent

  pClient->AttachPeer(nullptr, nullptr);
  peer->SetClient(nullptr);
  pIClient->Release();
  // Of the tests on this fixture only this one starts the engine, so it also stops it; TearDown
  // merely releases it.
  m_pFacade->ShutdownEx(5);
  m_pFacade->ClearupEx();
}

}  // namespace
