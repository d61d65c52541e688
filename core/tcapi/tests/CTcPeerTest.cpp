/*
 * Drives CTcPeer from both sides: frames are built or unpacked directly through the fixture's
 * helpers, and one test talks to a TcServer over loopback. What the peer reports goes through the
 * model's two callbacks into a global event list, while connect results and answers go to a Caller
 * that keeps the records. Request headers are 12 bytes plus an extension, answer headers 16, and
 * most offsets below follow from that. Teardown order matters, because client, peer, caller and
 * model refer to one another.
 */
#include "tcapi/CTcPeer.h"

#include "TcTestHome.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/TcServerMessage.h"
#include "tcserver/ServerInfoBody.h"
#include "tcserver/TcServer.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::test::waitFor;
using tcserver::ServerInfoBody;
using tcserver::TcServer;

// Reads a 16-bit value, low byte first, and widens it so that it compares directly with DWORD
// lengths.
DWORD U16(const BYTE* p) { return p[0] | (DWORD{p[1]} << 8); }

// What the model told its owner.
struct Event {
  int nEvent;
  std::string text;
  DWORD dwType = 0;
  DWORD dwCode = 0;
  INT_PTR nArg1 = 0;
  INT_PTR nArg2 = 0;
};

std::mutex g_eventsMutex;
// The callbacks are plain functions, so they find the running test's list through this pointer. It
// is null outside a test, and g_eventsMutex guards both the pointer and the list.
std::vector<Event>* g_pEvents = nullptr;

// Events may arrive from a network thread; one that comes when no test is listening is dropped.
void Record(Event e) {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  if (g_pEvents != nullptr) g_pEvents->push_back(std::move(e));
}

// The meaning of nArg1 depends on the event number, so it is cast only for the three events known
// here. The text is copied at once, which lets the Event stand without the record it came from;
// for event 20 the length decides, not a closing zero.
INT_PTR OnClientEvent(CTcCliModel*, void*, int nEvent, DWORD, INT_PTR nArg1, INT_PTR nArg2) {
  Event e{nEvent, "", 0, 0, nArg1, nArg2};
  if (nEvent == 7) e.text = reinterpret_cast<const TC_MESSAGE_RECORD*>(nArg1)->text;
  if (nEvent == 8) e.text = reinterpret_cast<const TC_SERVER_NOTICE*>(nArg1)->lpszText;
  if (nEvent == 20) {
    const auto* pBody = reinterpret_cast<const TC_MESSAGE_BODY*>(nArg1);
    e.text.assign(reinterpret_cast<const char*>(pBody->pData), pBody->dwLength);
  }
  Record(e);
  return 0;
}

// Handles event 3 only. In the stored Event, nArg1 and nArg2 are reused for the function id and
// the function type, not for the raw callback arguments.
INT_PTR OnJobHook(CTcCliModel*, void*, int nEvent, DWORD, INT_PTR nArg1, INT_PTR) {
  if (nEvent != 3) return 0;
  const auto* pNotice = reinterpret_cast<const TC_PUSH_NOTICE*>(nArg1);
  Event e{nEvent,
          std::string(reinterpret_cast<const char*>(pNotice->pData), pNotice->dwLength),
          pNotice->dwErrType,
          pNotice->dwErrCode,
          pNotice->wFuncId,
          pNotice->bFuncType};
  Record(e);
  return 0;
}

// Collects the records the framework hands back (connect results, answers).
class Caller : public CSkepCaller {
 public:
  explicit Caller(CSkepCliModel* pModel) : m_pModel(pModel) {}
  // Gives back the references taken in OnTransaction. This needs the model, so a Caller must be
  // gone before the model is cleaned up.
  ~Caller() override {
    for (SKEP_TRANSACTION* pTrans : m_records) m_pModel->ReleaseTransaction(pTrans);
  }
  void OnTransaction(IThdCtx*, CSkepPeer*, SKEP_TRANSACTION* pTrans) override {
    // Takes an extra reference so that the record stays valid after the callback returns. The
    // count is a plain LONG that other threads may change too, hence the atomic_ref.
    std::atomic_ref<LONG>(pTrans->m_nRefCount).fetch_add(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(pTrans);
  }
  // The test owns this object through a unique_ptr, so references are not counted and releasing
  // one never deletes it.
  LONG AddRefCaller() override { return 1; }
  LONG DelRefCaller() override { return 1; }
  DWORD GetRoutingIndex() const override { return 0; }
  // Returns the first record with this tag, or null while none has come, which makes it usable as
  // a wait condition. The pointer stays valid as long as the Caller lives.
  SKEP_TRANSACTION* WithTag(DWORD dwTag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SKEP_TRANSACTION* pTrans : m_records)
      if (pTrans->m_dwTag == dwTag) return pTrans;
    return nullptr;
  }

 private:
  CSkepCliModel* m_pModel;
  std::mutex m_mutex;
  std::vector<SKEP_TRANSACTION*> m_records;
};

class TcPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, m_home.Host());
    {
      std::lock_guard<std::mutex> lock(g_eventsMutex);
      // The list is in place before the callbacks are installed, so no event of this test can be
      // lost.
      g_pEvents = &m_events;
    }
    m_model->SetClientEventCallback(OnClientEvent, 0);
    m_model->SetJobHook(OnJobHook, 0);
    m_pPeer = new CTcPeer(m_model.get(), 1);
  }
  // Takes the links apart from the outside in: the client first, then the peer's pointer to it,
  // the Caller with its records, the peer's own reference, and the model last. The event list is
  // disconnected only after Cleanup, since events may still be reported until then.
  void TearDown() override {
    if (m_pClient != nullptr) m_model->DestroyClient(m_pClient);
    m_pPeer->SetClient(nullptr);
    m_caller.reset();
    m_pPeer->DelRefCaller();
    m_model->Cleanup();
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_pEvents = nullptr;
  }
  // The link has two directions and both must be set: the peer reports to its client, and the
  // client knows which peer is its current one.
  void AttachClient() {
    m_pClient = m_model->CreateClient(0);
    m_pPeer->SetClient(m_pClient);
    m_pClient->AttachPeer(m_pPeer, nullptr);
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    return m_events;
  }
  // Hands the peer an answer frame nobody asked for, as the framework does.
  void Deliver(const std::string& frame) {
    SKEP_TRANSACTION* pTrans = m_model->AllocTransaction(1, SKEP_KIND_UNSOLICITED, 0);
    ASSERT_NE(pTrans, nullptr);
    SKEP_MSG* pAns = pTrans->m_pAnsMsg;
    ASSERT_TRUE(m_model->AllocMsgBuffer(pAns, static_cast<DWORD>(frame.size())));
    std::memcpy(pAns->m_pBuf, frame.data(), frame.size());
    pAns->m_dwLength = static_cast<DWORD>(frame.size());
    // The answer code is at offset 10 of the frame header. It is filled in by hand here because
    // the frame does not pass through the receive path.
    pAns->m_sAnsCode = static_cast<short>(U16(pAns->m_pBuf + 10));
    m_pPeer->OnTransaction(nullptr, m_pPeer, pTrans);
    m_model->ReleaseTransaction(pTrans);
  }
  // A request with its body, header built by the peer; null when building fails.
  SKEP_TRANSACTION* Talk(WORD wCode, const std::string& body, BYTE bExt, DWORD dwSize, WORD wFlags = 0) {
    // The tag 23 is what a test later passes to WithTag to find the finished request. On success
    // the caller must hand the transaction to ReleaseTalking.
    SKEP_TRANSACTION* pTrans = m_pPeer->NewTalking(23, wCode, dwSize, bExt, 0, __FILE__, __LINE__);
    if (pTrans == nullptr) return nullptr;
    SKEP_MSG* pReq = pTrans->m_pReqMsg;
    // The buffer may be larger than asked; a body that does not fit is only claimed.
    const size_t nRoom = pReq->m_dwCapacity - 12 - bExt;
    std::memcpy(pReq->m_pBuf + 12 + bExt, body.data(), std::min(nRoom, body.size()));
    // Before the header is built the length covers the body alone; BuildRequestHeader turns it
    // into the length of the whole packet.
    pReq->m_dwLength = static_cast<DWORD>(body.size());
    pTrans->m_wFlags = wFlags;
    if (!m_pPeer->BuildRequestHeader(pTrans, pReq)) {
      m_pPeer->ReleaseTalking(pTrans);
      return nullptr;
    }
    return pTrans;
  }
  // Unpacks a frame in a fresh message; the body, or nullopt when refused.
  std::optional<std::string> Unpack(const std::string& frame) {
    // The length goes in as that of the whole frame. After a successful UnpackAnswer it is that of
    // the plain body, which starts at offset 16, and the length at offset 12 of the header must
    // agree with it.
    SKEP_MSG* pMsg = m_model->AllocMsg(static_cast<int>(frame.size()));
    std::memcpy(pMsg->m_pBuf, frame.data(), frame.size());
    pMsg->m_dwLength = static_cast<DWORD>(frame.size());
    std::optional<std::string> body;
    if (m_pPeer->UnpackAnswer(nullptr, pMsg)) {
      body = std::string(reinterpret_cast<const char*>(pMsg->m_pBuf) + 16, pMsg->m_dwLength);
      EXPECT_EQ(U16(pMsg->m_pBuf + 12), pMsg->m_dwLength);
    }
    m_model->FreeMsg(pMsg);
    return body;
  }

  TcTestHome m_home;
  std::unique_ptr<CTcCliModel> m_model;
  CTcPeer* m_pPeer = nullptr;
  CTcClient* m_pClient = nullptr;
  std::unique_ptr<Caller> m_caller;
  std::vector<Event> m_events;
};

// A 100-byte body that zlib packs into exactly 60 bytes: a run of bytes from a small
// alphabet, then one repeated byte; the run grows until the packed size is right.
std::string BodyPackingTo60() {
  // The packed size depends on zlib, so the right mix is searched for instead of being fixed. The
  // seed restarts on each pass, which makes the varied bytes repeatable and lets one pass differ
  // from the last only by one position.
  for (size_t nVaried = 0; nVaried <= 100; ++nVaried) {
    std::string body;
    unsigned seed = 7;
    for (size_t i = 0; i < 100; ++i) {
      seed = seed * 1103515245u + 12345u;
      body.push_back(i < nVaried ? static_cast<char>((seed >> 16) % 16) : 'a');
    }
    // compress takes the room in size and returns the packed length in it, so it has to be set
    // again for each try.
    uLongf size = compressBound(100);
    std::vector<Bytef> out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(body.data()), 100);
    if (size == 60) return body;
  }
  // Reached when no mix packs to 60 bytes; the empty result stops the calling test at its size
  // check.
  return {};
}

TEST_F(TcPeerTest, RequestHeaderCarriesPackedAndRawLengths) {
  const std::string body = BodyPackingTo60();
  ASSERT_EQ(body.size(), 100u);
  SKEP_TRANSACTION* pTrans = Talk(3101, body, 5, 512, SKEP_TF_COMPRESS);
  ASSERT_NE(pTrans, nullptr);
  const BYTE* p = pTrans->m_pReqMsg->m_pBuf;
  // 12 header bytes, 5 of extension and 60 of packed body make 77. Offset 6 carries the packed
  // length and offset 8 the raw one.
  EXPECT_EQ(pTrans->m_pReqMsg->m_dwLength, 77u);
  EXPECT_EQ(p[0], 0x1E);  // family 14, compressed, not enciphered
  EXPECT_EQ(p[1] | (p[2] << 8) | (p[3] << 16) | (DWORD{p[4]} << 24), pTrans->m_dwSeqId);
  EXPECT_EQ(p[5], 5);
  EXPECT_EQ(U16(p + 6), 60u);
  EXPECT_EQ(U16(p + 8), 100u);
  EXPECT_EQ(U16(p + 10), 3101u);
  m_pPeer->ReleaseTalking(pTrans);

  // An empty body, or one that does not fit the buffer with its extension, is refused.
  SKEP_TRANSACTION* pProbe = m_pPeer->NewTalking(23, 3101, 64, 5, 0, __FILE__, __LINE__);
  ASSERT_NE(pProbe, nullptr);
  const size_t nCapacity = pProbe->m_pReqMsg->m_dwCapacity;
  m_pPeer->ReleaseTalking(pProbe);
  EXPECT_EQ(Talk(3101, "", 0, 64), nullptr);
  // Header and extension take 12 + 5 = 17 bytes. A body of capacity - 16 is therefore one byte too
  // long, while capacity - 17 below fills the buffer exactly.
  EXPECT_EQ(Talk(3101, std::string(nCapacity - 16, 'x'), 5, 64), nullptr);
  SKEP_TRANSACTION* pFits = Talk(3101, std::string(nCapacity - 17, 'x'), 5, 64);
  ASSERT_NE(pFits, nullptr);
  EXPECT_EQ(pFits->m_pReqMsg->m_dwLength, nCapacity);
  m_pPeer->ReleaseTalking(pFits);
}

TEST_F(TcPeerTest, EncryptionTypeOneIsMaskedUnlessTheOwnCipherIsInUse) {
  struct Case {
    BYTE bFlagA;
    BYTE bType;
    BYTE bHeader;
  };
  // The type sits from bit 5 upwards over the family 0x0E: type 1 adds 0x20 and type 2 adds 0x40.
  // Type 1 is shown only when the first option flag is set; type 2 is shown without it.
  for (const Case& c : {Case{0, 1, 0x0E}, Case{1, 1, 0x2E}, Case{0, 2, 0x4E}, Case{0, 0, 0x0E}}) {
    m_pPeer->SetOptionFlags(c.bFlagA, 0, 0);
    SKEP_TRANSACTION* pTrans = m_pPeer->NewTalking(23, 3101, 64, 0, c.bType, __FILE__, __LINE__);
    ASSERT_NE(pTrans, nullptr);
    // NewTalking has already written this byte, before any call to BuildRequestHeader.
    EXPECT_EQ(pTrans->m_pReqMsg->m_pBuf[0], c.bHeader) << int{c.bFlagA} << "/" << int{c.bType};
    m_pPeer->ReleaseTalking(pTrans);
  }
}

TEST_F(TcPeerTest, PacketLengthComesFromTheAnswerHeader) {
  const std::string frame = TcServer::answerFrame(1, 3101, std::string(300, 'b'));
  const auto* p = reinterpret_cast<const BYTE*>(frame.data());
  // With 15 bytes the header is incomplete, so the answer is the 16 needed to read it. One byte
  // more makes the body length readable: 16 + 300 = 316.
  EXPECT_EQ(m_pPeer->GetPacketLength(65536, p, 15), 16u);
  EXPECT_EQ(m_pPeer->GetPacketLength(65536, p, 16), 316u);
  const std::string empty = TcServer::answerFrame(1, 3101, "");
  EXPECT_EQ(m_pPeer->GetPacketLength(65536, reinterpret_cast<const BYTE*>(empty.data()), 16), 16u);
}

TEST_F(TcPeerTest, AnswersUnpackOnlyWhenTheirLengthsHold) {
  const std::string body(500, 'q');
  struct Case {
    const char* name;
    std::string frame;
    bool bOk;
  };
  std::string truncated = TcServer::answerFrame(1, 3101, body);
  // The header still announces 500 body bytes, but only 84 are left after its 16.
  truncated.resize(100);
  std::string notZlib = TcServer::answerFrame(1, 3101, "plain text, not deflated");
  // Sets the deflated flag on a plain body, so the unpacking itself has to fail.
  notZlib[4] = 0x10;
  // For a plain body the stated raw length may not exceed what was sent (501 against 500); for a
  // deflated one it may not exceed what unpacks (600 against 500).
  const Case cases[] = {
      {"plain", TcServer::answerFrame(1, 3101, body), true},
      {"deflated", TcServer::answerFrame(1, 3101, body, true), true},
      {"raw length beyond the body", TcServer::answerFrame(1, 3101, body, false, 0, -1, 501), false},
      {"deflated raw length lies", TcServer::answerFrame(1, 3101, body, true, 0, -1, 600), false},
      {"sent length beyond the frame", truncated, false},
      {"flagged deflated but not", notZlib, false},
      {"short header", std::string(10, '\0'), false},
  };
  for (const Case& c : cases) {
    const auto unpacked = Unpack(c.frame);
    EXPECT_EQ(unpacked.has_value(), c.bOk) << c.name;
    if (unpacked && c.bOk) {
      EXPECT_EQ(*unpacked, body) << c.name;
    }
  }
  // A raw length shorter than what unpacks cuts the body to it.
  EXPECT_EQ(Unpack(TcServer::answerFrame(1, 3101, body, false, 0, -1, 10)), std::string(10, 'q'));
}

TEST_F(TcPeerTest, UnmatchedAnswersAreMessages) {
  const std::string frame = TcServer::answerFrame(0xABCDEF, 4305, "x");
  SKEP_TRANSACTION* pRecv = m_model->AllocTransaction(1, SKEP_KIND_RECVBUF, 0);
  SKEP_MSG* pMsg = pRecv->m_pAnsMsg;
  ASSERT_TRUE(m_model->AllocMsgBuffer(pMsg, static_cast<DWORD>(frame.size())));
  std::memcpy(pMsg->m_pBuf, frame.data(), frame.size());
  pMsg->m_dwLength = static_cast<DWORD>(frame.size());
  // Neither null nor a real transaction, so the check for null proves that MatchTransaction wrote
  // to it.
  SKEP_TRANSACTION* pMatched = reinterpret_cast<SKEP_TRANSACTION*>(1);
  short sCode = 0;
  LONG nValue = -1;
  DWORD dwProgress = 0;
  // No request with this sequence id is open. The call still succeeds, with no match, and reports
  // the code from the header, the value 2 and full progress.
  EXPECT_TRUE(m_pPeer->MatchTransaction(pRecv, &pMatched, &sCode, &nValue, &dwProgress));
  EXPECT_EQ(pMatched, nullptr);
  EXPECT_EQ(sCode, 4305);
  EXPECT_EQ(nValue, 2);
  EXPECT_EQ(dwProgress, 100u);
  m_model->ReleaseTransaction(pRecv);
}

TEST_F(TcPeerTest, ServerMessagesReachTheOwnerWithEveryLengthChecked) {
  AttachClient();
  ServerInfoBody text;
  // The length is given so that the closing zero becomes part of the item; the plain constructor
  // would stop before it.
  text.items[0] = std::string("hello\0", 6);
  const std::string ext = text.extension();
  std::string m4300(16, '\0');
  // Offset 12 of the 16-byte fixed part holds the extension's length. Only its low byte is
  // written, so the extension must stay below 256 bytes.
  m4300[12] = static_cast<char>(ext.size());
  m4300 += ext;
  std::string lying4300 = m4300;
  lying4300[12] = static_cast<char>(ext.size() + 1);
  std::string notMine4300 = m4300;
  notMine4300[0] = 1;
  // Builds a pushed answer: a 30-byte fixed part with the function type at 0, the struct id from 1
  // and the data length in four bytes at 26, low byte first. dwLength is separate from the data so
  // that the two can disagree.
  auto push = [](DWORD dwLength, const std::string& data, char cFuncType = 6) {
    std::string b(30, '\0');
    b[0] = cFuncType;
    b[1] = 0x66;  // struct id 102: function 101
    for (int i = 0; i < 4; ++i) b[26 + static_cast<size_t>(i)] = static_cast<char>(dwLength >> (8 * i));
    return b + data;
  };
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4305, "as it is", true));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4300, m4300));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4300, lying4300));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4300, notMine4300));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4302, push(4, "IXIX")));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4302, push(2, "IX", 2)));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4302, push(0, "")));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4302, push(5, "IXIX")));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4302, push(70000, "IXIX")));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4302, "short"));
  Deliver(TcServer::answerFrame(0xFFFFFFFF, 4399, "ignored"));

  const std::vector<Event> events = Events();
  // Eleven frames give eight events. The 4300 with a wrong length, the one with a nonzero first
  // byte and the unknown code 4399 are dropped without a word, whereas a faulty 4302 is still
  // reported, with an error.
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[0].nEvent, 20);
  EXPECT_EQ(events[0].text, "as it is");
  EXPECT_EQ(events[1].nEvent, 7);
  EXPECT_EQ(events[1].text, "hello");
  // Pushed answers: function type 6 has no dictionary (10009), type 2 has one; then three
  // refused lengths and a body too short for its fixed part.
  EXPECT_EQ(events[2].nEvent, 3);
  EXPECT_EQ(events[2].text, "IXIX");
  EXPECT_EQ(events[2].nArg1, 101);
  EXPECT_EQ(events[2].nArg2, 6);
  EXPECT_EQ(events[2].dwType, 7u);
  EXPECT_EQ(events[2].dwCode, 10009u);
  EXPECT_EQ(events[3].text, "IX");
  EXPECT_EQ(events[3].dwType, 0u);
  // These are the lengths 0, 5 and 70000 against the data really sent. The notice carries no data,
  // only the error.
  for (size_t i = 4; i < 7; ++i) {
    EXPECT_EQ(events[i].nEvent, 3);
    EXPECT_EQ(events[i].dwType, 7u);
    EXPECT_EQ(events[i].dwCode, 10010u) << i;
    EXPECT_EQ(events[i].text, "");
  }
  EXPECT_EQ(events[7].dwCode, 10014u);
}

TEST_F(TcPeerTest, ClosedConnectionMovesTheClientByHowItClosed) {
  struct Case {
    int nState;
    DWORD dwKind;
    DWORD dwCode;
    int nAfter;
  };
  // From kLoggedIn, code 6 with kind 2 or 3 counts as closed on request; another code or kind 1
  // means the link was lost. During a login the same 2 and 6 give kLostInTransition, and a client
  // already logged out keeps its state.
  const Case cases[] = {
      {CTcClient::kLoggedIn, 2, 6, CTcClient::kClosedOnRequest},
      {CTcClient::kLoggedIn, 3, 6, CTcClient::kClosedOnRequest},
      {CTcClient::kLoggedIn, 2, 5, CTcClient::kLost},
      {CTcClient::kLoggedIn, 1, 6, CTcClient::kLost},
      {CTcClient::kLoggingIn, 2, 6, CTcClient::kLostInTransition},
      {CTcClient::kLoggedOut, 1, 104, CTcClient::kLoggedOut},
  };
  for (const Case& c : cases) {
    AttachClient();
    m_pClient->SetStatus(c.nState);
    SKEP_TRANSACTION* pTrans = m_model->AllocTransaction(1, SKEP_KIND_SESSION, 0);
    pTrans->m_dwErrType = c.dwKind;
    pTrans->m_dwErrCode = c.dwCode;
    m_pPeer->OnTransaction(nullptr, m_pPeer, pTrans);
    m_model->ReleaseTransaction(pTrans);
    EXPECT_EQ(m_pClient->GetStatus(), c.nAfter) << c.nState << "," << c.dwKind << "," << c.dwCode;
    EXPECT_EQ(m_pClient->GetTcPeer(), nullptr);
    m_model->DestroyClient(m_pClient);
    // Cleared so that TearDown does not destroy this client a second time; the next pass attaches
    // a new one to the same peer.
    m_pClient = nullptr;
  }
}

// The end of a link may reach the client late: its IO thread waits for the client lock while
// the login on that link fails and the next one begins on a new connection. That login keeps
// its state and its peer.
TEST_F(TcPeerTest, ALateCloseNoticeLeavesTheNextLoginAlone) {
  AttachClient();
  m_pClient->SetStatus(CTcClient::kLoggingIn);
  auto* pNext = new CTcPeer(m_model.get(), 1);
  pNext->SetClient(m_pClient);
  SKEP_TRANSACTION* pTrans = m_model->AllocTransaction(1, SKEP_KIND_SESSION, 0);
  pTrans->m_dwErrType = 1;
  pTrans->m_dwErrCode = 17007;
  std::thread notice;
  {
    // Holding the client's lock keeps the notice waiting. The mutex is recursive, so this thread
    // can go on using the client in the meantime.
    std::unique_lock<std::recursive_mutex> busy(m_pClient->GetLock());
    notice = std::thread([&] { m_pPeer->OnTransaction(nullptr, m_pPeer, pTrans); });
    // Whatever the notice may do without the lock, it has done by now.
    waitFor([&] { return m_pClient->GetTcPeer() == nullptr; }, std::chrono::milliseconds(300));
    m_pClient->AttachPeer(nullptr, nullptr);
    m_pClient->SetStatus(CTcClient::kLoginFailed);
    m_pClient->SetStatus(CTcClient::kIdle);
    m_pClient->SetStatus(CTcClient::kLoggingIn);
    // By the time the lock is released the client belongs to pNext, so the notice from m_pPeer
    // must see that it is no longer the current peer and change nothing.
    m_pClient->AttachPeer(pNext, nullptr);
  }
  // Joined outside the block: waiting with the lock still held would deadlock with the notice. The
  // transaction is released only afterwards, since the thread uses it.
  notice.join();
  m_model->ReleaseTransaction(pTrans);
  EXPECT_EQ(m_pClient->GetStatus(), CTcClient::kLoggingIn);
  EXPECT_EQ(m_pClient->GetTcPeer(), pNext);
  // The client lives on until TearDown, so it must let go of pNext before the last reference to
  // that peer is dropped.
  m_pClient->AttachPeer(nullptr, nullptr);
  pNext->SetClient(nullptr);
  pNext->DelRefCaller();
}

TEST_F(TcPeerTest, TalksToTheTcServerAndTakesItsMessages) {
  ASSERT_TRUE(m_model->Startup(nullptr, 0));
  TcServer server;
  tcserver::Reply reply;
  reply.body = std::string(2000, 'r');
  reply.compress = true;
  reply.messagesBefore = {{4305, "before the answer"}};
  server.script(3101, reply);
  AttachClient();
  m_caller = std::make_unique<Caller>(m_model.get());
  // The tag 1 given here marks the connect result, which keeps it apart from the request's tag 23.
  m_pPeer->Connect("", "127.0.0.1", server.port(), 1, m_caller.get());
  ASSERT_TRUE(waitFor([&] { return m_caller->WithTag(1) != nullptr; }));
  ASSERT_EQ(m_pPeer->GetState(), SKEP_PEER_OPEN);
  EXPECT_STREQ(m_pPeer->GetDestHost(), "127.0.0.1");

  SKEP_TRANSACTION* pTrans = Talk(3101, "question", 0, 256);
  ASSERT_NE(pTrans, nullptr);
  m_pPeer->SendTransaction(pTrans, m_caller.get(), FALSE);
  ASSERT_TRUE(waitFor([&] { return m_caller->WithTag(23) != nullptr; }));
  SKEP_TRANSACTION* pDone = m_caller->WithTag(23);
  ASSERT_EQ(pDone->m_dwStatus, DWORD(SKEP_TS_HANDED));
  SKEP_MSG* pAns = pDone->m_pAnsMsg;
  EXPECT_EQ(pAns->m_sAnsCode, 3101);
  // The answer arrives still deflated; only after this call does the buffer hold the 2000 plain
  // bytes and m_dwLength their number.
  ASSERT_TRUE(m_pPeer->UnpackAnswer(pDone, pAns));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pAns->m_pBuf) + 16, pAns->m_dwLength), reply.body);
  m_pPeer->ReleaseTalking(pTrans);

  const std::vector<tcserver::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "question");
  EXPECT_EQ(requests[0].rawLength, 8);

  // A message before the answer and one pushed later both reach the owner.
  ASSERT_EQ(server.push({4305, "pushed"}), 1);
  // The push is delivered on another thread, so the list is polled. The first event is the message
  // scripted ahead of the answer.
  ASSERT_TRUE(waitFor([&] { return Events().size() >= 2; }));
  const std::vector<Event> events = Events();
  EXPECT_EQ(events[0].nEvent, 20);
  EXPECT_EQ(events[0].text, "before the answer");
  EXPECT_EQ(events[1].text, "pushed");
  m_pPeer->Close(0, 0, nullptr, TRUE);
}

TEST_F(TcPeerTest, ConnectModeThreeFailsWithoutAnSslProvider) {
  EXPECT_TRUE(m_pPeer->SetConnectMode(0, nullptr, nullptr));
  EXPECT_FALSE(m_pPeer->SetConnectMode(3, nullptr, nullptr));
  // The mode is stored even though setting it failed, so GetConnectMode does not tell whether the
  // call succeeded.
  EXPECT_EQ(m_pPeer->GetConnectMode(), 3);
}

}  // namespace
