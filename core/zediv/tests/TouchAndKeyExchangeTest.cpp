/*
 * Drives an engine client's touch and key exchange jobs against a scripted loopback server, then
 * checks the client, the peer and the server's request log. The fixture starts an engine, makes a
 * root key and a server key and connects a peer; a test scripts the answers, starts each job
 * through Run() and reads its error fields. The order matters: the touch brings the signed server
 * key, without which the exchange fails before it sends anything. The request log tells a job that
 * was refused locally from one the server answered.
 */
#include "crypto/TPKI.h"
#include "engineserver/EngineServer.h"
#include "net/CSkepCliModel.h"
#include "clib/tests/ClibTempHome.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAJob_InetSSLShake.h"
#include "zediv/CTAJob_InetTouch.h"
#include "zediv/CTAPeer.h"
#include "zediv/tests/LoopbackConnect.h"

#include "JobReads.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using zedivtest::Number;
using zedivtest::Text;

using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::CTAJob_InetSSLShake;
using qor::zediv::CTAJob_InetTouch;
using qor::zediv::CTAOriginJob;
using qor::zediv::CTAPeer;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;

constexpr unsigned kRsa = 0;
constexpr int kSizeCode = 0;
// Holds no zero byte, so the std::string built from the peer's key text compares over all 16
// characters.
const std::string kSessionKey = "fedcba9876543210";

// Puts a two-byte length, low byte first, before the content: 300 bytes get the prefix 2C 01. The
// content must stay below 65536 bytes to fit.
std::string Block(const std::string& content) {
  return std::string{static_cast<char>(content.size() & 0xFF), static_cast<char>(content.size() >> 8)} + content;
}
std::string TextOf(const BYTE* p, int n) {
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

class TouchAndKeyExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string config = zedivtest::EngineConfigText();
    m_pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<CTAClient*>(m_pFacade->CreateClient("CT_INET", 300));
    ASSERT_NE(m_pClient, nullptr);
    m_pClient->GetIdentity()->SetOEMName("qor");
    m_pClient->GetIdentity()->SetDevice("terminal");
    m_pSync = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
    // A root key of this test: its public half is the root entry "QOR".
    std::array<BYTE, 1024> rootPublic{};
    // The private half stays in the fixture because Signature() signs with it later; the engine is
    // given only the public half.
    TPKI::GenerateKeyPair(rootPublic.data(), m_rootPrivate.data(), kRsa, kSizeCode, 0, 0);
    m_pEngine->KeyStore().AppendRootCert("QOR", kRsa, 7, rootPublic.data());
    // The server's key data, signed by the root.
    std::array<BYTE, 3072> serverPrivate{};
    // The private half is dropped when SetUp ends: the tests only send and sign the public half.
    TPKI::GenerateKeyPair(m_serverPublic.data(), serverPrivate.data(), kRsa, kSizeCode, 0, 0);
    m_nServerPublic = TPKI::KeyBufferSize(kRsa, kSizeCode, 1);
    Connect();
  }
  // Takes the set-up apart from the connection inwards: the peer is detached, closed and given
  // back before the engine shuts down, and the facade goes last because the calls before it still
  // need the engine. m_pEngine came from the facade and is not released by itself.
  void TearDown() override {
    m_pClient->DetachPeer();
    m_pPeer->Close(0, 0, nullptr, TRUE);
    m_pPeer->DelRefCaller();
    m_pFacade->ShutdownEx(5);
    m_pSync->Release();
    m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }

  void Connect() {
    // The engine's peer, keyed with the exchange text.
    m_pPeer = m_pEngine->NewPeer(m_pClient);
    ASSERT_TRUE(zedivtest::ConnectLoopback(m_pPeer, m_server.port()));
    m_pPeer->SetClient(m_pClient);
    m_pClient->AttachPeer(m_pPeer, nullptr);
  }

  // Signs with the root's private half, so the result verifies only against the "QOR" entry added
  // in SetUp.
  std::string Signature(const std::string& data) {
    BYTE sign[512] = {};
    const int n = TPKI::PrivateSign(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()), sign,
                                    sizeof(sign), kRsa, m_rootPrivate.data(), 7, true);
    return TextOf(sign, n);
  }

  // A touch answer: server-seen 203.0.113.9, ServerNow, and the security block.
  void ScriptTouch(const std::string& signature, bool bSign = true) {
    // The body is built by offset: 12 zero bytes, the address at 12, 20 filler bytes at 16, the
    // time at 36 with its low byte first, and the security block from 40.
    std::string body(12, '\0');
    body += std::string("\xcb\x00\x71\x09", 4);
    body += std::string(20, 'x');
    body += std::string("\x10\x32\x54\x76", 4);
    const std::string key = TextOf(m_serverPublic.data(), m_nServerPublic);
    // The explicit lengths keep the zero bytes inside the literals. The signature covers the bare
    // key, without its length prefix. With bSign true the signature argument is ignored.
    const std::string security = std::string("\x00\x00\x0a\x03\x01\x01\x02", 7) + Block(key) +
        Block(bSign ? Signature(key) : signature) + std::string("\x01h,1\0\x41\x1f", 7);
    engineserver::Reply reply;
    reply.body = body + Block(security);
    m_server.script(CTAJob_InetTouch::kCommand, reply);
  }

  // The session key sealed for the key pair the engine keeps for the client.
  void ScriptKeyExchange(bool bGarbage = false) {
    std::array<BYTE, 1024> clientPublic{};
    std::array<BYTE, 3072> clientPrivate{};
    // The engine must already hold a key pair here, since the session key is sealed with its
    // public half; this is the pair the job has to open it with.
    ASSERT_TRUE(m_pEngine->KeyStore().LoadPkiKeys(kRsa, kSizeCode, clientPublic.data(), clientPrivate.data()));
    BYTE sealed[256] = {};
    std::memcpy(sealed, kSessionKey.data(), kSessionKey.size());
    // Encrypts in place: the 16 key bytes go in and n sealed bytes come out of the same buffer.
    const int n =
        TPKI::PublicEncrypt(kRsa, sealed, static_cast<int>(kSessionKey.size()), sizeof(sealed), clientPublic.data());
    ASSERT_GT(n, 0);
    engineserver::Reply reply;
    // Cut by one byte the key can no longer be opened.
    reply.body = std::string(1, '\0') + Block(Block(TextOf(sealed, bGarbage ? n - 1 : n)));
    m_server.script(CTAJob_InetSSLShake::kCommand, reply);
  }

  // Runs one job on the fixture's queue and hands it back with its result, which the tests read at
  // once. The caller must release the returned job.
  IJob* Run(const qor::zediv::CRTClass* pClass) {
    CTAOriginJob* pJob = m_pEngine->NewJob(m_pClient, pClass, 0, 0, 0);
    EXPECT_NE(pJob, nullptr);
    pJob->SetJobQueue(m_pSync);
    pJob->Execute();
    return pJob->ToIJob();
  }

  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  CTAClient* m_pClient = nullptr;
  CTAPeer* m_pPeer = nullptr;
  CTASkepJobQueue* m_pSync = nullptr;
  engineserver::EngineServer m_server;
  ClibTempHome m_home;
  std::array<BYTE, 3072> m_rootPrivate{};
  std::array<BYTE, 1024> m_serverPublic{};
  int m_nServerPublic = 0;
};

TEST_F(TouchAndKeyExchangeTest, TouchThenKeyExchangeSecureTheSession) {
  ScriptTouch("");
  ScriptKeyExchange();
  IJob* pTouch = Run(RTCLASS(CTAJob_InetTouch));
  EXPECT_EQ(Number(pTouch, "ErrType"), 0) << Text(pTouch);
  EXPECT_EQ(Number(pTouch, "ServerNow"), 0x76543210);
  pTouch->Release();
  EXPECT_TRUE(m_pClient->IsOpened());
  CLIB_IP seen{};
  WORD wPort = 0;
  ASSERT_TRUE(m_pPeer->GetBestInetAddr(&seen, &wPort));
  EXPECT_EQ(CTAPeer::AddressText(seen), "203.0.113.9");
  // The last two bytes of the scripted security block, 41 1F, read low byte first.
  EXPECT_EQ(wPort, 0x1F41);
  // Behind a relay, the relay's view of this end is the best address.
  m_pPeer->SetInetAddr(clibTextToIP("198.51.100.4"), 40404);
  ASSERT_TRUE(m_pPeer->GetBestInetAddr(&seen, &wPort));
  EXPECT_EQ(CTAPeer::AddressText(seen), "198.51.100.4");
  EXPECT_EQ(wPort, 40404);
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].body.size(), 82u);
  EXPECT_EQ(requests[0].body.substr(0, 9), std::string("terminal\0", 9));

  IJob* pShake = Run(RTCLASS(CTAJob_InetSSLShake));
  EXPECT_EQ(Number(pShake, "ErrType"), 0) << Text(pShake);
  pShake->Release();
  EXPECT_TRUE(m_pClient->IsKeyExchanged());
  ASSERT_TRUE(m_pPeer->HasSessionKey());
  EXPECT_EQ(std::string(m_pPeer->Security().GetSessionKey()), kSessionKey);
  // The request went under the Blowfish key the touch handed the server (bytes 63-78 of the
  // touch): format byte 0, then the key block, led by the PKI type.
  const auto sent = m_server.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].command, CTAJob_InetSSLShake::kCommand);
  const std::string weakKey = sent[0].body.substr(63, 16);
  CSkepSecurity server;
  server.SetCipherKeyText(weakKey.c_str());
  // A copy, because UnpackBody decrypts in place and the clear text is read from the same string
  // below.
  std::string clear = sent[1].body;
  int nClear = 0;
  ASSERT_TRUE(server.UnpackBody(reinterpret_cast<BYTE*>(clear.data()), static_cast<int>(clear.size()),
                                static_cast<int>(clear.size()), SKEP_COMPRESS_NONE, SKEP_CIPHER_BLOWFISH, &nClear));
  EXPECT_EQ(clear[0], 0);
  EXPECT_EQ(clear[3], static_cast<char>(kRsa));

  // A secured client is not touched again.
  IJob* pAgain = Run(RTCLASS(CTAJob_InetTouch));
  EXPECT_EQ(Number(pAgain, "ErrCode"), 10016);
  pAgain->Release();
  // The count is still two, so the refusal with 10016 came from the client's own state and no
  // request was sent.
  EXPECT_EQ(m_server.requests().size(), 2u);
}

TEST_F(TouchAndKeyExchangeTest, ASignatureThatDoesNotVerifyRefusesTheServer) {
  // One missing signature and one of 64 bytes that the root never made. A refused touch does not
  // block the next one, so both rounds can use the same client.
  for (const std::string& signature : {std::string(), std::string(64, 's')}) {
    ScriptTouch(signature, false);
    IJob* pTouch = Run(RTCLASS(CTAJob_InetTouch));
    EXPECT_EQ(Number(pTouch, "ErrType"), 7);
    EXPECT_EQ(Number(pTouch, "ErrCode"), 10015);
    EXPECT_EQ(Text(pTouch), "\xb4\xed\xce\xf3\xb5\xc4\xb7\xfe\xce\xf1\xc6\xf7\xa1\xa3");  // 错误的服务器。
    pTouch->Release();
    EXPECT_TRUE(m_pClient->IsOpened());
  }
  // With checking off the same answer passes.
  m_pClient->Set("VerifySignOfServ", 0);
  // No new answer is scripted, so the reply of the last round, with its 64 filler bytes as
  // signature, is the one accepted here.
  IJob* pTouch = Run(RTCLASS(CTAJob_InetTouch));
  EXPECT_EQ(Number(pTouch, "ErrType"), 0) << Text(pTouch);
  pTouch->Release();
}

TEST_F(TouchAndKeyExchangeTest, ARefusedSessionKeyLeavesTheClientUnsecured) {
  ScriptTouch("");
  // The length prefixes are built after the cut and still match, so the answer frames correctly
  // and the failure comes from opening the key.
  ScriptKeyExchange(true);
  IJob* pTouch = Run(RTCLASS(CTAJob_InetTouch));
  ASSERT_EQ(Number(pTouch, "ErrType"), 0) << Text(pTouch);
  pTouch->Release();
  IJob* pShake = Run(RTCLASS(CTAJob_InetSSLShake));
  EXPECT_EQ(Number(pShake, "ErrType"), 7);
  EXPECT_EQ(Number(pShake, "ErrCode"), 10017);
  pShake->Release();
  EXPECT_FALSE(m_pClient->IsKeyExchanged());
  EXPECT_FALSE(m_pPeer->HasSessionKey());
}

TEST_F(TouchAndKeyExchangeTest, EncryptLevelOneSkipsTheExchange) {
  m_pClient->GetIdentity()->SetEncryptLv(1);
  // No touch ran and nothing is scripted, so a job that did go to the server would show up in the
  // log.
  IJob* pShake = Run(RTCLASS(CTAJob_InetSSLShake));
  EXPECT_EQ(Number(pShake, "ErrType"), 0);
  EXPECT_EQ(Number(pShake, "ErrCode"), 0);
  pShake->Release();
  EXPECT_TRUE(m_server.requests().empty());
  // The job ends without error, yet no key was exchanged: success of the job alone does not mean a
  // secured session.
  EXPECT_FALSE(m_pClient->IsKeyExchanged());
}

TEST_F(TouchAndKeyExchangeTest, AKeyExchangeBeforeAnyServerKeyFails) {
  IJob* pShake = Run(RTCLASS(CTAJob_InetSSLShake));
  // The same code as for a session key that cannot be opened; only the empty request log shows
  // that this failure came before sending.
  EXPECT_EQ(Number(pShake, "ErrCode"), 10017);
  pShake->Release();
  EXPECT_TRUE(m_server.requests().empty());
}

}  // namespace
