/*
 * Sends requests through a real peer to a local engine server and checks both directions, once for
 * each protocol family. The fixture starts an engine, sets the family on a peer and connects it; a
 * test then makes a request, fills its parts and hands it over. The answer arrives at Caller,
 * which copies it into a record and wakes the test waiting for that tag. The last test checks the
 * requests that must be refused before anything is sent.
 */
#include "PackingPeer.h"
#include "engineserver/EngineServer.h"
#include "zediv/CDUZodava.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qor::zediv::CDUZodava;
using qor::zediv::CTAFamily;
using zedivtest::PackingPeer;

// Records what reaches it: the status and, for answers, the frames' option part and body.
class Caller : public CSkepCaller {
 public:
  // A plain copy of one completed transaction, so that a test can look at it after the frames have
  // been freed.
  struct Seen {
    DWORD dwTag = 0;
    DWORD dwStatus = 0;
    std::string option;
    std::string body;
    int nCommand = 0;
  };

  // The messages taken from the transaction belong to this method, which must free each one. An
  // answer in several frames has its parts joined in order, and the command kept is that of the
  // last frame.
  void OnTransaction(IThdCtx*, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override {
    Seen seen{pTrans->m_dwTag, pTrans->m_dwStatus, "", "", 0};
    // The cast is unchecked; it holds because this caller is only ever given to a PackingPeer.
    auto* pTaPeer = static_cast<PackingPeer*>(pPeer);
    for (SKEP_MSG* pMsg = pPeer->TakeReadyMessages(pTrans, FALSE); pMsg != nullptr;) {
      const BYTE* pOption = nullptr;
      const BYTE* pBody = nullptr;
      int nOption = 0;
      int nBody = 0;
      if (pTaPeer->GetAnswerParts(pMsg, &pOption, &nOption, &pBody, &nBody)) {
        seen.option.append(reinterpret_cast<const char*>(pOption), static_cast<size_t>(nOption));
        seen.body.append(reinterpret_cast<const char*>(pBody), static_cast<size_t>(nBody));
      }
      qor::zediv::CTAAnswerIds ids;
      pTaPeer->ReadAnswerIds(pMsg, ids);
      seen.nCommand = ids.nCommand;
      // The link has to be read before FreeMsg, as the message must not be used afterwards.
      SKEP_MSG* pNext = pMsg->m_pNext;
      pPeer->GetModel()->FreeMsg(pMsg);
      pMsg = pNext;
    }
    // The lock covers only the shared list; the frames are handled before it is taken.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(seen);
    m_changed.notify_all();
  }
  // The caller is a member of the fixture and lives as long as it does, so the counts are constant
  // and never delete it.
  LONG AddRefCaller() override { return 1; }
  LONG DelRefCaller() override { return 1; }
  DWORD GetRoutingIndex() const override { return 0; }

  // Waits up to five seconds for a transaction with this tag. The whole list is searched on each
  // wake-up, because the answer may have come before the wait began or the wake-up may be for
  // another tag. After a timeout pOut is unchanged.
  bool WaitFor(DWORD dwTag, Seen* pOut) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool bSeen = m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
      for (const Seen& s : m_seen)
        if (s.dwTag == dwTag) return true;
      return false;
    });
    // There is no early exit, so with several entries of the same tag the latest one wins.
    for (const Seen& s : m_seen)
      if (s.dwTag == dwTag) *pOut = s;
    return bSeen;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Seen> m_seen;
};

const std::string kBareConfig = "<DUZodava><CoreThread ThreadNum=\"1\"/><TCAPI Enable=\"NO\"/></DUZodava>";

class CTAPeerBaseTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_nFamily = GetParam();
    m_pEngine = CDUZodava::CreateInstance(kBareConfig.c_str(), static_cast<int>(kBareConfig.size()), "", "");
    ASSERT_TRUE(m_pEngine->StartupEx(nullptr, 0));
    m_pPeer = new PackingPeer(m_pEngine->GetEngine());
    // The family must be set before a request is made; without it NewRequest gives null, as the
    // last test shows.
    m_pPeer->SetFamily(m_nFamily, 4, m_nFamily == CTAFamily::kInet ? 11 : 14);
    m_pPeer->Connect("", "127.0.0.1", m_server.port(), 1, &m_caller);
    Caller::Seen connected;
    // Connect was given tag 1, and its end is reported to the caller under that tag.
    ASSERT_TRUE(m_caller.WaitFor(1, &connected));
    ASSERT_EQ(m_pPeer->GetState(), SKEP_PEER_OPEN);
  }
  void TearDown() override {
    // The peer is closed while the engine still runs, then the engine is stopped and cleared up.
    // The peer's reference is given back before the engine it was built on is released.
    m_pPeer->Close(0, 0, nullptr, TRUE);
    m_pEngine->ShutdownEx(5);
    m_pEngine->ClearupEx();
    m_pPeer->DelRefCaller();
    m_pEngine->Release();
  }

  int m_nFamily = CTAFamily::kInet;
  // The server is built with the test parameter itself, because m_nFamily gets it only later, in
  // SetUp.
  engineserver::EngineServer m_server{GetParam()};
  qor::zediv::Engine* m_pEngine = nullptr;
  PackingPeer* m_pPeer = nullptr;
  Caller m_caller;
};

TEST_P(CTAPeerBaseTest, RequestsCarryCommandOptionAndBodyAndAnswersAreMatched) {
  engineserver::Reply reply;
  reply.option = "ao";
  reply.body = "answer body";
  m_server.script(9803, reply);
  // The arguments are the command, the option length 3, the body length 5 and the tag 7. The
  // lengths are fixed here, so exactly "opt" and "hello" fit into the parts filled below.
  SKEP_TRANSACTION* pTrans = m_pPeer->NewRequest(9803, 3, 5, 7);
  ASSERT_NE(pTrans, nullptr);
  EXPECT_EQ(PackingPeer::GetRequestCommand(pTrans), 9803);
  BYTE* pOption = nullptr;
  BYTE* pBody = nullptr;
  int nBody = 0;
  ASSERT_TRUE(m_pPeer->GetRequestParts(pTrans, &pOption, &pBody, &nBody));
  ASSERT_EQ(nBody, 5);
  std::memcpy(pOption, "opt", 3);
  std::memcpy(pBody, "hello", 5);
  // Hands the request to the peer and names the caller that gets the result; the parts must be
  // filled before this.
  m_pPeer->ResetTransaction(pTrans, &m_caller);
  m_pEngine->GetEngine()->ReleaseTransaction(pTrans);  // the owner's reference
  Caller::Seen seen;
  ASSERT_TRUE(m_caller.WaitFor(7, &seen));
  EXPECT_EQ(seen.dwStatus, DWORD(SKEP_TS_HANDED));
  EXPECT_EQ(seen.option + seen.body, "aoanswer body");  // family 14 answers carry no option part
  EXPECT_EQ(seen.option, m_nFamily == CTAFamily::kInet ? "ao" : "");
  EXPECT_EQ(seen.nCommand, 9803);
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 9803);
  EXPECT_EQ(requests[0].option, "opt");
  EXPECT_EQ(requests[0].body, "hello");
  EXPECT_NE(requests[0].transId, 0u);
}

TEST_P(CTAPeerBaseTest, RequestsThatCannotBeFramedAreRefused) {
  EXPECT_EQ(m_pPeer->NewRequest(1, 256, 0, 0), nullptr);  // the option length is one byte
  EXPECT_EQ(m_pPeer->NewRequest(1, 0, 0x10000, 0), nullptr);  // the body length is 16 bits
  EXPECT_EQ(m_pPeer->NewRequest(1, -1, 0, 0), nullptr);
  auto* pUnknown = new PackingPeer(m_pEngine->GetEngine());
  EXPECT_EQ(pUnknown->NewRequest(1, 0, 0, 0), nullptr);  // no family set
  pUnknown->DelRefCaller();
}

INSTANTIATE_TEST_SUITE_P(Families, CTAPeerBaseTest, ::testing::Values(CTAFamily::kInet, CTAFamily::kBinary));

}  // namespace
