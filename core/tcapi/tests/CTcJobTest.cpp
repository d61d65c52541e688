/*
 * Checks how a job moves through its steps, when it refuses to start and how it decodes single
 * answers, all without a server. A job subclass records the login steps instead of sending them,
 * and the test plays the server by setting the step and running the job again. Every job is
 * created with its run deferred, so the test decides when it starts. The decoders are called
 * directly with answer frames built in memory, and their results are read from the job, the peer
 * and the client. A job that is still waiting has to be completed before its last reference is
 * dropped.
 */
#include "tcapi/CTcJob.h"

#include "TcTestHome.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcPeer.h"
#include "ix/CPolymer.h"
#include "tcapi/tests/TcTestBytes.h"
#include "tcserver/TcServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the login steps it is asked to send and waits for each one's answer.
class StepJob : public CTcJob {
 public:
  using CTcJob::CTcJob;
  std::vector<DWORD> steps;

 protected:
  // Reports the step as sent and counts one answer for it, so the job stands still until the test
  // runs it again.
  bool SendLoginStep(DWORD dwStep) override {
    steps.push_back(dwStep);
    AddOutstanding();
    return true;
  }
  // Connecting is step 1 of a login; recording it here keeps the job from opening a connection.
  void ConnectPeers() override {
    steps.push_back(1);
    AddOutstanding();
  }
};

struct JobFixture : ::testing::Test {
  TcTestHome home;
  std::unique_ptr<CTcCliModel> model;
  CTcClient* client = nullptr;
  CTcPeer* peer = nullptr;

  JobFixture() {
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 0, home.Host());
    client = model->CreateClient(0);
  }
  // Only some tests create a peer. Where there is one, both links are cleared before its reference
  // is dropped, and the client is destroyed last.
  ~JobFixture() override {
    if (peer != nullptr) {
      client->AttachPeer(nullptr, nullptr);
      peer->SetClient(nullptr);
      peer->DelRefCaller();
    }
    model->DestroyClient(client);
  }
  // An unconnected peer for the client, so that calls get as far as their state check.
  void GivePeer() {
    peer = new CTcPeer(model.get(), 1);
    peer->SetClient(client);
    client->AttachPeer(peer, nullptr);
  }
  // The deferred run is added to whatever flags the caller passes: started from the base
  // constructor, the job would not reach the overrides of StepJob.
  StepJob* Job(DWORD dwKind, WORD wFuncId = 100, DWORD dwFlags = 0) {
    return new StepJob(model.get(), client, dwKind, 0, 0, wFuncId, nullptr, dwFlags | CTcJob::kDeferRun);
  }
  // Ends a job that is still waiting and drops the creator's reference.
  static void Drop(CTcJob* pJob) {
    pJob->CompleteWithText("%s", "");
    pJob->DelRef();
  }
  // Answers the step the job waits for.
  static void Answer(StepJob* pJob) {
    // The answer is taken to belong to the step recorded last. Running the job uses up the one
    // outstanding answer, so it goes on and records the next step.
    pJob->SetStep(pJob->steps.back());
    pJob->RunStep();
  }
};

// Logins and re-logins are tried from each state. A refused one reports 10014 with a text for that
// state and changes nothing; an allowed one moves the client to state 4 or 5 and gives it a new
// connection number.
TEST_F(JobFixture, LoginsStartOnlyFromStatesThatAllowThem) {
  struct Case {
    int nState;
    const char* refusal;  // null: allowed
  };
  const std::vector<Case> cases = {
      {0, "尚未从服务器注销,当前请求提交失败。"},
      {4, "正在登录到服务器,当前请求提交失败。"},
      {5, "正在重连连接到服务器,当前请求提交失败。"},
      {6, "正在从服务器注销,当前请求提交失败。"},
      {10, "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(4)。"},
      {1, nullptr},
      {2, nullptr},
      {3, nullptr},
      {7, nullptr},
      {8, nullptr},
      {9, nullptr},
  };
  for (DWORD dwKind : {DWORD{CTcJob::kLogin}, DWORD{CTcJob::kRelogin}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(dwKind) + "/" + std::to_string(c.nState));
      client->SetStatus(c.nState);
      // Taken before the run, so that a change of the number can be told from its value
      // afterwards.
      const DWORD dwSeq = client->GetConnectSeq();
      StepJob* pJob = Job(dwKind);
      pJob->RunStep();
      if (c.refusal != nullptr) {
        EXPECT_TRUE(pJob->IsDone());
        EXPECT_EQ(pJob->GetErrorCode(), 10014u);
        EXPECT_STREQ(pJob->GetErrorText(), c.refusal);
        EXPECT_EQ(client->GetStatus(), c.nState);  // a refused login leaves the client alone
        EXPECT_EQ(client->GetConnectSeq(), dwSeq);
      } else {
        EXPECT_FALSE(pJob->IsDone());
        EXPECT_EQ(client->GetStatus(), dwKind == CTcJob::kLogin ? 4 : 5);
        // The job's snapshot is the new number and not the old one; otherwise the job would take
        // its own answers for stale.
        EXPECT_EQ(pJob->GetConnSnapshot(), client->GetConnectSeq());
        EXPECT_NE(client->GetConnectSeq(), dwSeq);
      }
      Drop(pJob);
    }
  }
  // A job that runs again (its second run) may go on from its own login state.
  EXPECT_EQ(CTcJob::LoginRefusal(4, 2), nullptr);
  EXPECT_EQ(CTcJob::LoginRefusal(5, 2), nullptr);
}

// Both functions share steps 1, 2, 7 and 9. With 98 the login ends there, or after 10 when a
// dictionary is downloaded; 100 goes on with 11 and, if the option is set, with the lists in 12
// and 13.
TEST_F(JobFixture, TheLoginStepsFollowTheLoginFunction) {
  struct Case {
    const char* name;
    WORD wFuncId;
    BYTE bOption100;
    bool bDownload;
    std::vector<DWORD> steps;
  };
  const std::vector<Case> cases = {
      {"98", 98, 1, false, {1, 2, 7, 9}},
      {"98 with a dictionary download", 98, 1, true, {1, 2, 7, 9, 10}},
      {"100", 100, 1, false, {1, 2, 7, 9, 11, 12, 13}},
      {"100 without the lists", 100, 0, false, {1, 2, 7, 9, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client->SetStatus(CTcClient::kIdle);
    model->m_bStepOption100 = c.bOption100;
    StepJob* pJob = Job(CTcJob::kLogin, c.wFuncId);
    pJob->SetDictDownload(c.bDownload);
    // The first run records step 1, and the loop then answers step after step. The limit of 20
    // ends the loop for a job that would never complete.
    pJob->RunStep();
    while (!pJob->IsDone() && pJob->steps.size() < 20) Answer(pJob);
    EXPECT_EQ(pJob->steps, c.steps);
    EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorText();
    EXPECT_EQ(client->GetStatus(), CTcClient::kLoggedIn);
    pJob->DelRef();
  }
}

TEST_F(JobFixture, AStepRunsOnlyWhenTheLastOutstandingAnswerIsIn) {
  client->SetStatus(CTcClient::kIdle);
  StepJob* pJob = Job(CTcJob::kLogin, 98);
  pJob->RunStep();  // the connect step waits for one answer
  // One answer is outstanding from the connect step, and two more make three. The first two runs
  // only count down to 1; the third brings the last answer in and sends step 2.
  pJob->AddOutstanding();
  pJob->AddOutstanding();  // and two more
  EXPECT_EQ(pJob->GetPendingCount(), 3);
  pJob->SetStep(1);
  pJob->RunStep();
  pJob->RunStep();
  EXPECT_EQ(pJob->steps, std::vector<DWORD>{1});
  EXPECT_EQ(pJob->GetPendingCount(), 1);
  pJob->RunStep();
  EXPECT_EQ(pJob->steps, (std::vector<DWORD>{1, 2}));
  Drop(pJob);
  // A completed job stays completed: nothing more is counted.
  pJob = Job(CTcJob::kLogin, 98);
  pJob->CompleteWithText("%s", "");
  pJob->AddOutstanding();
  // A completed job shows -1, and adding an answer leaves it there, so nothing can start the job
  // again.
  EXPECT_EQ(pJob->GetPendingCount(), -1);
  pJob->DelRef();
}

TEST_F(JobFixture, AnswersAfterANewConnectionAreStale) {
  client->SetStatus(CTcClient::kIdle);
  StepJob* pJob = Job(CTcJob::kLogin, 98);
  pJob->RunStep();
  ASSERT_EQ(client->GetStatus(), CTcClient::kLoggingIn);
  client->NextConnectSeq();  // the client started over meanwhile
  // Null stands in for the context, the peer and the transaction: the changed connection number
  // alone ends the job, before any answer is needed.
  pJob->OnTransaction(nullptr, nullptr, nullptr);
  EXPECT_TRUE(pJob->IsDone());
  EXPECT_EQ(pJob->GetErrorCode(), 10014u);
  EXPECT_STREQ(pJob->GetErrorText(), "客户机状态脏。");
  EXPECT_TRUE(pJob->IsStale());
  EXPECT_EQ(client->GetStatus(), CTcClient::kLoggingIn);  // a stale job leaves the state alone
  pJob->DelRef();
}

// Each refused call ends with 10014 and the text for its kind and state. The peer is not
// connected, so the connection check is switched off by flag; otherwise it could refuse the call
// before the state check does.
TEST_F(JobFixture, CallsAreRefusedInStatesThatCannotCarryThem) {
  GivePeer();
  struct Case {
    DWORD dwKind;
    int nState;
    DWORD dwFlags;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {CTcJob::kFunctionCall, 3, 0, "连接已经断开(1),当前请求提交失败,请检查网络状态或退出客户端后重新登录。"},
      {CTcJob::kFunctionCall, 2, 0, "连接已经断开(2),当前请求提交失败,请检查网络状态或退出客户端后重新登录。"},
      {CTcJob::kFunctionCall, 9, 0, "用户已经注销了连接,当前请求提交失败。"},
      {CTcJob::kFunctionCall, 11, 0, "客户机状态未知错误,当前请求提交失败。"},
      {CTcJob::kSimpleCall, 0, 0, "客户机网络繁忙或通讯连接已断开。"},
      {CTcJob::kSimpleCall, 9, 0, "客户机网络繁忙或通讯连接已断开。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    client->SetStatus(c.nState);
    StepJob* pJob = Job(c.dwKind, 500, c.dwFlags | CTcJob::kNoConnCheck);
    pJob->RunStep();
    EXPECT_TRUE(pJob->IsDone());
    EXPECT_EQ(pJob->GetErrorCode(), 10014u);
    EXPECT_STREQ(pJob->GetErrorText(), c.refusal);
    pJob->DelRef();
  }
  // With TC flag bit 1 the state is not checked: the call goes on to its dictionary.
  client->SetStatus(3);
  StepJob* pJob = Job(CTcJob::kFunctionCall, 500, CTcJob::kNoStateCheck | CTcJob::kNoConnCheck);
  pJob->RunStep();
  EXPECT_EQ(pJob->GetErrorCode(), 10007u);
  pJob->DelRef();
}

// A decoder returns 2 when the job may go on and 0 when a bad answer has completed it: 10019 for
// bytes that are not a container, 10014 for an answer that is too short.
TEST_F(JobFixture, TheVersionAndLocationDecodersCompleteOnlyOnBadAnswers) {
  GivePeer();
  BYTE store[64];
  CPolymer poly;
  ASSERT_TRUE(poly.Create(store, sizeof(store), 0));
  ASSERT_TRUE(poly.SetItem(3, "v2", 3));
  // The container is built inside the buffer, so its first GetDataLen bytes are the finished
  // extension.
  const std::string ext(reinterpret_cast<const char*>(store), poly.GetDataLen());
  struct Case {
    const char* name;
    int nCode;  // 3003 or 3004
    std::string body;
    DWORD dwError;  // 0: the decoder goes on
  };
  const std::vector<Case> cases = {
      {"version", 3003, std::string(8, '\0') + TcTestLe32(static_cast<DWORD>(ext.size())) + ext, 0},
      {"version without a container", 3003, std::string(8, '\0') + TcTestLe32(6) + std::string(6, '\x7F'), 10019},
      {"version cut short", 3003, std::string(6, '\0'), 10014},
      {"location", 3004, std::string("\x0a\x00\x00\x02", 4), 0},
      {"location cut short", 3004, "", 10014},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only this case passes a length of its own, 4, although its body is empty; the others pass
    // -1.
    const long rawLength = c.name == std::string("location cut short") ? 4 : -1;
    const std::string frame = tcserver::TcServer::answerFrame(7, c.nCode, c.body, false, 0, -1, rawLength);
    // The job is not run; it only lends its decoders and takes the error.
    StepJob* pJob = Job(CTcJob::kRawCall, 500);
    const TcAnswer answer(TcTestSpan(frame));
    const int nResult = c.nCode == 3003 ? pJob->RecvVersionAnswer(answer) : pJob->RecvLocationAnswer(answer);
    EXPECT_EQ(nResult, c.dwError == 0 ? 2 : 0);
    EXPECT_EQ(pJob->IsDone() != 0, c.dwError != 0);
    if (c.dwError != 0) {
      EXPECT_EQ(pJob->GetErrorCode(), c.dwError);
    }
    if (c.dwError == 0 && c.nCode == 3004) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer->GetServerSeenAddr().b) + 12, 4),
                std::string("\x0a\x00\x00\x02", 4));
    }
    if (c.dwError == 0) {
      Drop(pJob);
    } else {
      pJob->DelRef();
    }
  }
}

TEST_F(JobFixture, HostValueAndBranchAnswersReachThePeerAndTheClient) {
  GivePeer();
  // An answer body: 4 bytes, the value at 16, the value at 20, then the extension's length
  // and the extension holding `items`.
  auto body = [](DWORD dwAt16, DWORD dwAt20, const std::vector<std::pair<BYTE, std::string>>& items) {
    BYTE store[256];
    CPolymer poly;
    EXPECT_TRUE(poly.Create(store, sizeof(store), 0));
    // The stored length includes the closing zero: "h1" is put in as 3 bytes.
    for (const auto& [key, text] : items)
      EXPECT_TRUE(poly.SetItem(key, text.c_str(), static_cast<DWORD>(text.size() + 1)));
    const std::string ext(reinterpret_cast<const char*>(store), poly.GetDataLen());
    return TcTestLe32(dwAt16) + TcTestLe32(dwAt20) + TcTestLe32(static_cast<DWORD>(ext.size())) + ext;
  };
  auto run = [&](bool bHost, const std::string& bytes, long rawLength = -1) {
    const std::string frame = tcserver::TcServer::answerFrame(7, bHost ? 3010 : 3011, bytes, false, 0, -1, rawLength);
    StepJob* pJob = Job(CTcJob::kRawCall, 500);
    const TcAnswer answer(TcTestSpan(frame));
    const int nResult = bHost ? pJob->RecvHostValues(answer) : pJob->RecvBranchInfoAnswer(answer);
    // Read before the job is released, since the job may be gone after its last reference is
    // dropped.
    const DWORD dwError = pJob->IsDone() ? pJob->GetErrorCode() : 0;
    if (pJob->IsDone()) {
      pJob->DelRef();
    } else {
      Drop(pJob);
    }
    return std::pair{nResult, dwError};
  };

  // Host values: both values and the three texts; a missing item leaves its text empty.
  EXPECT_EQ(run(true, body(7, 9, {{8, "h1"}, {10, "h3"}})), (std::pair{2, DWORD{0}}));
  // The two values arrive in reverse order: the 9 at byte 20 becomes the first host value, the 7
  // at byte 16 the second.
  EXPECT_EQ(peer->GetHostValue1(), 9u);
  EXPECT_EQ(peer->GetHostValue2(), 7u);
  EXPECT_STREQ(peer->GetHostText(0), "h1");
  EXPECT_STREQ(peer->GetHostText(1), "");
  EXPECT_STREQ(peer->GetHostText(2), "h3");
  // Without item 8 the peer keeps what it had.
  EXPECT_EQ(run(true, body(1, 2, {{9, "other"}})), (std::pair{2, DWORD{0}}));
  // Item 8 decides about the whole answer: without it the new values 1 and 2 are ignored as well,
  // and item 9 is not taken over.
  EXPECT_EQ(peer->GetHostValue1(), 9u);
  EXPECT_STREQ(peer->GetHostText(0), "h1");

  // Branch information: values and texts; without item 11 only the values change.
  EXPECT_EQ(run(false, body(5, 6, {{11, "b1"}, {12, "b2"}, {13, "b3"}})), (std::pair{2, DWORD{0}}));
  // The same reversal as for the host: byte 20 gives branch value 0, byte 16 gives value 1.
  EXPECT_EQ(client->GetBranchValue(0), 6u);
  EXPECT_EQ(client->GetBranchValue(1), 5u);
  EXPECT_EQ(client->GetBranchText(1), "b2");
  EXPECT_EQ(run(false, body(3, 4, {})), (std::pair{2, DWORD{0}}));
  // Unlike the host answer, a branch answer without its first text still changes the values, here
  // to 4, and keeps the texts.
  EXPECT_EQ(client->GetBranchValue(0), 4u);
  EXPECT_EQ(client->GetBranchText(0), "b1");

  // Bad answers complete the job: no container, or a body cut before the extension's length.
  for (bool bHost : {true, false}) {
    SCOPED_TRACE(bHost ? "host values" : "branch");
    EXPECT_EQ(run(bHost, std::string(8, '\0') + TcTestLe32(6) + std::string(6, '\x7F')), (std::pair{0, DWORD{10019}}));
    EXPECT_EQ(run(bHost, std::string(6, '\0')), (std::pair{0, DWORD{10014}}));
  }
  // The bad bodies carried zeros in place of the values, so the unchanged 9 and 4 show that
  // nothing was stored before the answer was rejected.
  EXPECT_EQ(peer->GetHostValue1(), 9u);
  EXPECT_EQ(client->GetBranchValue(0), 4u);
}

}  // namespace
