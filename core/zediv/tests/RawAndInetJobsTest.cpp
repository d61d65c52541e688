/*
 * Runs raw, redirect, version, patch, download and publish jobs through a started engine to a
 * loopback server. SetUp registers three of the job classes, connects a PackingPeer and attaches
 * it to the client. A test scripts the server's reply for a command number, fills a job's named
 * fields, executes it, then reads the job's fields and the requests the server recorded. The reply
 * has to be scripted before Execute, and the results are read straight after it, so the jobs run
 * on the fixture's m_pSync queue. Each test releases the jobs it made.
 */
#include "JobReads.h"
#include "EngineJobFixture.h"
#include "PackingPeer.h"
#include "engineserver/EngineServer.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAJob_RAW.h"
#include "zediv/CTAJob_Redirect.h"
#include "zediv/CTAJob_Version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qor::zediv::CDUZodava;
using qor::zediv::CRTClass;
using qor::zediv::CTAClient;
using qor::zediv::CTAJob_Download;
using qor::zediv::CTAJob_Patch;
using qor::zediv::CTAJob_Publish;
using qor::zediv::CTAJob_RAW;
using qor::zediv::CTAJob_Redirect;
using qor::zediv::CTAJob_Version;
using qor::zediv::CTAOriginJob;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;
using zedivtest::Bytes;
using zedivtest::Number;
using zedivtest::Text;

// 事务内存不足。
const std::string kNoMemory = "\xca\xc2\xce\xf1\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3\xa1\xa3";

// What the per-fragment callback saw: the fragment mark and the body so far.
struct Seen {
  // Both lists grow by one entry per call, so entry i of each belongs to the same fragment.
  std::vector<int> marks;
  std::vector<std::string> bodies;
};
void OnFragment(void* pUser, IJob* pJob) {
  auto* pSeen = static_cast<Seen*>(pUser);
  pSeen->marks.push_back(Number(pJob, "FragNo"));
  pSeen->bodies.push_back(Bytes(pJob, "Body"));
}
// Only counts its calls. It is offered as a second callback that must never run.
void OnFragmentElsewhere(void* pUser, IJob*) { ++*static_cast<int*>(pUser); }

class RawAndInetJobsTest : public zedivtest::EngineJobFixture {
 protected:
  void SetUp() override {
    StartEngine(zedivtest::EngineConfigText(), "CT_INET", [this] {
      // An ASSERT inside this lambda leaves only the lambda, so a failed registration is reported
      // while SetUp goes on.
      for (const CRTClass* pClass : {RTCLASS(CTAJob_Patch), RTCLASS(CTAJob_Download), RTCLASS(CTAJob_Publish)}) {
        ASSERT_TRUE(m_pEngine->RegisterJobClass(pClass));
      }
    });
    // Family, version and header tag are taken from the client, so that the peer lays out its
    // frames the way the client's jobs expect.
    m_pPeer = zedivtest::PackingPeer::ConnectTo(m_pEngine, m_server.port(), m_pClient->GetFamily(),
                                                m_pClient->GetFamilyVersion(), m_pClient->GetHeaderTag());
    ASSERT_NE(m_pPeer, nullptr);
    KeepPeer(m_pPeer);
    m_pClient->AttachPeer(m_pPeer, nullptr);
  }

  // Creates a job by class name, with the queue passed along. The caller releases it.
  IJob* NewJob(LPCSTR lpszClass) {
    IJob* pJob = m_pFacade->CreateJob(m_pClient, lpszClass, 0, 0, 0, m_pSync);
    EXPECT_NE(pJob, nullptr) << lpszClass;
    return pJob;
  }
  // Creates a job straight from its class, without a lookup by name. This path takes no queue, so
  // it is set before the job is handed out. The caller releases the job.
  IJob* NewJob(const CRTClass* pClass) {
    CTAOriginJob* pJob = m_pEngine->NewJob(m_pClient, pClass, 0, 0, 0);
    pJob->SetJobQueue(m_pSync);
    return pJob->ToIJob();
  }
  // Passes the size along with the pointer, so zero bytes inside the data are kept, as in
  // "pi\0ng".
  static void SetBytes(IJob* pJob, LPCSTR lpszName, const std::string& bytes) {
    pJob->Set(lpszName, static_cast<LPCVOID>(bytes.data()), static_cast<int>(bytes.size()));
  }

  zedivtest::PackingPeer* m_pPeer = nullptr;
};

TEST_F(RawAndInetJobsTest, RawCommandKeepsItsLow16BitsAndSendsOptionAndBodyAsGiven) {
  engineserver::Reply reply;
  reply.body = "pong";
  m_server.script(4464, reply);
  IJob* pJob = NewJob("CTAJob_RAW");
  // 70000 is 65536 + 4464, so the low 16 bits are 4464, the number the reply is scripted for.
  pJob->Set("CmdNo", 70000);
  EXPECT_EQ(Number(pJob, "CmdNo"), 4464);
  SetBytes(pJob, "Option", "opt");
  SetBytes(pJob, "Body", std::string("pi\0ng", 5));
  pJob->Execute();
  EXPECT_EQ(Number(pJob, "ErrType"), 0);
  EXPECT_EQ(Number(pJob, "CmdNo"), 4464);
  // The same field that held the request body now holds the answer.
  EXPECT_EQ(Bytes(pJob, "Body"), "pong");
  WORD wLast = 0;
  pJob->Get("LastCmdNo", &wLast);
  EXPECT_EQ(wLast, 4464);
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 4464);
  EXPECT_EQ(requests[0].option, "opt");
  EXPECT_EQ(requests[0].body, std::string("pi\0ng", 5));
  pJob->Release();
}

TEST_F(RawAndInetJobsTest, FragmentsJoinInOrderWithTheirSizesAndOneCallbackEach) {
  struct Case {
    const char* name;
    int nRecord;
    std::string body;
    int nFragments;
    std::vector<int> sizes;  // expected "FragDataLen" 0..n-1 while recording
  };
  // The sizes follow from the body split in three: 8 bytes give 3, 3 and 2, and 2 bytes give 1, 1
  // and 0. With recording off no sizes are kept, but the body must still be joined and the
  // callbacks made.
  const Case cases[] = {
      {"three fragments recorded", 1, "aaabbbcc", 3, {3, 3, 2}},
      {"an empty last fragment", 1, "ab", 3, {1, 1, 0}},
      {"recording off", 0, "aaabbbcc", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engineserver::Reply reply;
    reply.body = c.body;
    reply.fragments = c.nFragments;
    m_server.script(777, reply);
    IJob* pJob = NewJob("CTAJob_RAW");
    pJob->Set("CmdNo", 777);
    pJob->Set("FragList", c.nRecord);
    Seen seen;
    pJob->Set("JobNotify", &OnFragment, static_cast<void*>(&seen));
    int nOther = 0;
    pJob->Set("JobNotify", &OnFragmentElsewhere, static_cast<void*>(&nOther));  // the first one stays
    pJob->Execute();
    EXPECT_EQ(Number(pJob, "ErrType"), 0);
    EXPECT_EQ(Bytes(pJob, "Body"), c.body);
    EXPECT_EQ(Number(pJob, "FragCount"), static_cast<int>(c.sizes.size()));
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      int nSize = -1;
      pJob->Get("FragDataLen", static_cast<int>(i), &nSize);
      EXPECT_EQ(nSize, c.sizes[i]) << i;
    }
    // An index outside the recorded sizes must leave the output as it was, here -7. Index 0 is
    // tried only with recording off, since otherwise it names a real fragment.
    for (int nIndex : {-1, static_cast<int>(c.sizes.size()), 0}) {
      if (nIndex == 0 && c.nRecord != 0) continue;
      int nSize = -7;
      pJob->Get("FragDataLen", nIndex, &nSize);
      EXPECT_EQ(nSize, -7) << nIndex;
    }
    // The mark is 0 until the last fragment, which carries 100. An empty last fragment still gets
    // its callback.
    EXPECT_EQ(seen.marks, (std::vector<int>{0, 0, 100}));
    ASSERT_EQ(seen.bodies.size(), 3u);
    EXPECT_EQ(seen.bodies.back(), c.body);  // each fragment's data is in before its callback
    EXPECT_EQ(nOther, 0);
    pJob->Release();
  }
}

TEST_F(RawAndInetJobsTest, OversizeOptionOrBodyIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    size_t nOption;
    size_t nBody;
    int nCode;
  };
  // 65521 bytes, which option and body share. The third case goes one over with 10 + 65512 =
  // 65522.
  const size_t nRoom = 0xFFFF - 14;
  const Case cases[] = {
      {"option of 256 bytes", 256, 1, 10019},
      {"body one byte past the frame", 0, nRoom + 1, 10018},
      {"body one byte past the frame behind an option", 10, nRoom - 9, 10018},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IJob* pJob = NewJob("CTAJob_RAW");
    pJob->Set("CmdNo", 777);
    if (c.nOption > 0) SetBytes(pJob, "Option", std::string(c.nOption, 'o'));
    SetBytes(pJob, "Body", std::string(c.nBody, 'b'));
    pJob->Execute();
    EXPECT_EQ(Number(pJob, "ErrType"), 7);
    EXPECT_EQ(Number(pJob, "ErrCode"), c.nCode);
    pJob->Release();
  }
  // Checked before the accepted job below runs, so a request from a refused one could not hide
  // behind it.
  EXPECT_TRUE(m_server.requests().empty());
  // The limits themselves are sent.
  engineserver::Reply reply;
  reply.body = "ok";
  m_server.script(777, reply);
  IJob* pJob = NewJob("CTAJob_RAW");
  pJob->Set("CmdNo", 777);
  SetBytes(pJob, "Option", std::string(255, 'o'));
  // 255 + 65266 is exactly 65521, so both limits are reached at once.
  SetBytes(pJob, "Body", std::string(nRoom - 255, 'b'));
  pJob->Execute();
  EXPECT_EQ(Number(pJob, "ErrType"), 0);
  ASSERT_EQ(m_server.requests().size(), 1u);
  EXPECT_EQ(m_server.requests()[0].body.size(), nRoom - 255);
  pJob->Release();
}

TEST_F(RawAndInetJobsTest, AFailedRawAnswerCallsNoCallback) {
  engineserver::Reply reply;
  reply.errorCode = 12;
  reply.errorText = "no";
  m_server.script(777, reply);
  IJob* pJob = NewJob("CTAJob_RAW");
  pJob->Set("CmdNo", 777);
  Seen seen;
  pJob->Set("JobNotify", &OnFragment, static_cast<void*>(&seen));
  pJob->Execute();
  // The server's own code 12 must come through as ErrCode; of ErrType only a nonzero value is
  // required.
  EXPECT_NE(Number(pJob, "ErrType"), 0);
  EXPECT_EQ(Number(pJob, "ErrCode"), 12);
  EXPECT_TRUE(seen.marks.empty());
  pJob->Release();
}

TEST_F(RawAndInetJobsTest, RedirectOptionPartAndCommand) {
  struct Case {
    int nUseBridge;
    int nNoTouch;
    int nCommand;
    std::string option;
  };
  // The option starts with ReqNo, low byte first, and then one byte of Target: 4464 is 0x1170,
  // giving 70 11, and 258 is 0x0102, giving 02. UseBridge appends a byte 01, while NoTouch leaves
  // the option alone and changes the command to 9918.
  const Case cases[] = {
      {0, 0, 9908, std::string("\x70\x11\x02", 3)},
      {1, 0, 9908, std::string("\x70\x11\x02\x01", 4)},
      {0, 1, 9918, std::string("\x70\x11\x02", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nCommand + c.nUseBridge);
    engineserver::Reply reply;
    reply.body = "target answer";
    m_server.script(c.nCommand, reply);
    // The server keeps the requests of earlier cases, so the count is compared with the one before
    // this job.
    const size_t nBefore = m_server.requests().size();
    IJob* pJob = NewJob("CTAJob_Redirect");
    pJob->Set("ReqNo", 70000);
    pJob->Set("Target", 258);
    pJob->Set("UseBridge", c.nUseBridge);
    pJob->Set("NoTouch", c.nNoTouch);
    EXPECT_EQ(Number(pJob, "ReqNo"), 4464);
    EXPECT_EQ(Number(pJob, "Target"), 2);
    SetBytes(pJob, "Body", "quote request");
    pJob->Execute();
    EXPECT_EQ(Number(pJob, "ErrType"), 0);
    EXPECT_EQ(Bytes(pJob, "Body"), "target answer");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), nBefore + 1);
    EXPECT_EQ(requests.back().command, c.nCommand);
    EXPECT_EQ(requests.back().option, c.option);
    EXPECT_EQ(requests.back().body, "quote request");
    pJob->Release();
  }
}

TEST_F(RawAndInetJobsTest, RedirectBodyMayExactlyFillItsRoomButNoMore) {
  // 65518 bytes: the redirect's three option bytes come off the room that a raw job's option and
  // body share.
  const size_t nRoom = 0xFFFF - 14 - 3;
  engineserver::Reply reply;
  reply.body = "ok";
  m_server.script(CTAJob_Redirect::kCommand, reply);
  for (size_t nBody : {nRoom, nRoom + 1}) {
    IJob* pJob = NewJob("CTAJob_Redirect");
    SetBytes(pJob, "Body", std::string(nBody, 'r'));
    pJob->Execute();
    if (nBody == nRoom) {
      EXPECT_EQ(Number(pJob, "ErrType"), 0);
    } else {
      // A redirect reports an oversize body as a lack of memory with code 10002, unlike the 10018
      // of a raw job.
      EXPECT_EQ(Number(pJob, "ErrCode"), 10002);
      char text[64] = {};
      pJob->Get("ErrInfo", text, static_cast<int>(sizeof(text)));
      EXPECT_EQ(text, kNoMemory);
    }
    pJob->Release();
  }
  // Only the body that fits reached the server; the longer one was refused before sending.
  ASSERT_EQ(m_server.requests().size(), 1u);
  EXPECT_EQ(m_server.requests()[0].body.size(), nRoom);
}

TEST_F(RawAndInetJobsTest, FixedRequestsCarryTheirCommandAndBody) {
  m_pClient->GetIdentity()->SetBuildName("abcdefghijklmnopqrst");
  m_pClient->GetIdentity()->SetClientType(0x0102);
  m_pClient->GetIdentity()->SetClientVer(0x03040506);
  // The name field is 16 bytes with its ending zero, so the 20-letter build name is cut to 15
  // letters. Client type 0x0102 follows as 02 01 and version 0x03040506 as 06 05 04 03, 22 bytes
  // in all.
  const std::string version = std::string("abcdefghijklmno\0", 16) + std::string("\x02\x01\x06\x05\x04\x03", 6);
  struct Case {
    const CRTClass* pClass;
    int nCommand;
    std::string body;
  };
  const Case cases[] = {
      {RTCLASS(CTAJob_Version), 9909, version},
      {RTCLASS(CTAJob_Patch), 9910, std::string(42, '\0')},
      {RTCLASS(CTAJob_Download), 9911, ""},
      {RTCLASS(CTAJob_Publish), 9912, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nCommand);
    engineserver::Reply reply;
    reply.body = "server says";
    m_server.script(c.nCommand, reply);
    IJob* pJob = NewJob(c.pClass);
    pJob->Execute();
    EXPECT_EQ(Number(pJob, "ErrType"), 0);
    EXPECT_EQ(Bytes(pJob, "Body"), "server says");
    ASSERT_FALSE(m_server.requests().empty());
    EXPECT_EQ(m_server.requests().back().command, c.nCommand);
    EXPECT_EQ(m_server.requests().back().body, c.body);
    EXPECT_EQ(m_server.requests().back().option, "");
    pJob->Release();
  }
}

}  // namespace
