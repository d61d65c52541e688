/*
 * Checks the scripted engine and the answer builders by the results a consumer sees. The two queue
 * tests create and execute jobs, call WaitIdle and then compare what came out, once through the
 * callback of the default queue and once by polling a named queue. A job taken from a queue brings
 * a reference that the taker gives back, besides the creator's own. The last test feeds built IX
 * and JSONMIX texts to CIXCommon and reads the values back.
 */
#include "testdoubles/IXAnswerBuilder.h"
#include "testdoubles/ScriptedEngine.h"
#include "ix/CIXCommon.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using qor::mobile::test::IXAnswer;
using qor::mobile::test::IXAnswerBuilder;
using qor::mobile::test::ScriptedAnswer;
using qor::mobile::test::ScriptedEngine;

// What the default queue's callback took out, in order.
struct Taken {
  std::mutex lock;
  // Must be set before JobNotify is registered, because Notify uses it unchecked.
  qor::zediv::IJobQueue* pQueue = nullptr;
  std::vector<std::string> lines;

  // Takes at most one job per call and flattens it to class|ErrType|ErrInfo|PushType|body; the
  // scripted {7, 10001, late} thus reads CTAJob_InetTQL|7|late|0| with nothing after the last bar.
  static void Notify(void* pUser) {
    auto* pTaken = static_cast<Taken*>(pUser);
    int nError = 0;
    qor::zediv::IJob* pJob = pTaken->pQueue->GetQueuedCompletionIJob(1, &nError);
    if (!pJob) return;
    char szClass[64] = {};
    char szInfo[64] = {};
    int nErrType = 0;
    int nPushType = 0;
    const void* pBody = nullptr;
    int nLength = 0;
    pJob->Get("ObjClsName", szClass, static_cast<int>(sizeof(szClass)));
    pJob->Get("ErrType", &nErrType);
    pJob->Get("ErrInfo", szInfo, static_cast<int>(sizeof(szInfo)));
    pJob->Get("PushType", &nPushType);
    pJob->Get(nPushType ? "PushBody" : "Body", &pBody, &nLength);
    // Guards the append only; the test reads lines without the lock, after WaitIdle.
    std::lock_guard<std::mutex> guard(pTaken->lock);
    pTaken->lines.push_back(std::string(szClass) + "|" + std::to_string(nErrType) + "|" + szInfo + "|" +
                            std::to_string(nPushType) + "|" +
                            std::string(static_cast<const char*>(pBody), static_cast<size_t>(nLength)));
    pJob->Release();
  }
};

TEST(ScriptedEngineTest, AnswersComeInScriptOrderThroughTheCallback) {
  ScriptedEngine engine;
  Taken taken;
  taken.pQueue = engine.QueryJobQueue(nullptr);
  engine.Set("JobNotify", &Taken::Notify, static_cast<void*>(&taken));
  qor::zediv::IClient* pClient = engine.CreateClient("CT_INET", 300);
  ASSERT_NE(pClient, nullptr);
  EXPECT_EQ(engine.CreateClient("CT_UNKNOWN", 300), nullptr);
  EXPECT_EQ(engine.CreateJob(pClient, "CTAJob_Unknown", 5, 0, 0, nullptr), nullptr);

  engine.SetAnswer("CTAJob_InetTQL", "", {0, 0, "", "sticky"});
  engine.QueueAnswer("CTAJob_InetTQL", "", {0, 0, "", "first"});
  // The first job bears this name and takes this answer, although "first" was queued earlier. The
  // two jobs named Other then get "first" and, with the queued answers used up, the one from
  // SetAnswer.
  engine.QueueAnswer("CTAJob_InetTQL", "ZOZ:QueryVer", {7, 10001, "late", ""});
  const char* const names[] = {"ZOZ:QueryVer", "Other", "Other"};
  for (const char* lpszName : names) {
    qor::zediv::IJob* pJob = engine.CreateJob(pClient, "CTAJob_InetTQL", 5, 0, 42, nullptr);
    ASSERT_NE(pJob, nullptr);
    pJob->Set("Name", lpszName);
    pJob->Execute();
    pJob->Release();
  }
  engine.Push(pClient, 105, "changed");
  engine.WaitIdle();
  EXPECT_EQ(taken.lines,
            (std::vector<std::string>{"CTAJob_InetTQL|7|late|0|", "CTAJob_InetTQL|0||0|first",
                                      "CTAJob_InetTQL|0||0|sticky", "CTAJob_PushingX7ByRoute|0||105|changed"}));
  // Three and not four: the push reaches the callback without counting as executed.
  EXPECT_EQ(engine.Executed().size(), 3u);
  EXPECT_EQ(qor::mobile::test::ScriptedJob::LiveCount(), 0);
  pClient->Release();
}

TEST(ScriptedEngineTest, AJobOfANamedQueueGoesThereAndHeldJobsWait) {
  ScriptedEngine engine;
  qor::zediv::IJobQueue* pSync = engine.CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
  ASSERT_NE(pSync, nullptr);
  EXPECT_EQ(engine.QueryJobQueue("Sync"), pSync);
  // QueryJobQueue handed out a reference of its own; the one from CreateJobQueue is given back at
  // the end.
  pSync->Release();
  EXPECT_EQ(engine.QueryJobQueue("Missing"), nullptr);
  qor::zediv::IClient* pClient = engine.CreateClient("CT_INET", 0);
  // Set before Execute, so the job is kept back and WaitIdle returns with the queue still empty.
  engine.Hold(true);
  qor::zediv::IJob* pJob = engine.CreateJob(pClient, "CTAJob_RAW", 5, 0, 0, pSync);
  pJob->Execute();
  engine.WaitIdle();
  int nError = 0;
  EXPECT_EQ(pSync->GetQueuedCompletionIJob(0, &nError), nullptr);
  EXPECT_EQ(nError, 17010);
  engine.ReleaseHeld();
  engine.WaitIdle();
  EXPECT_EQ(pSync->GetQueuedCompletionIJob(0, &nError), pJob);
  EXPECT_EQ(engine.DefaultQueue().Count(), 0);
  pJob->Release();  // the queue's reference
  pJob->Release();  // the creator's
  pSync->Release();
  pClient->Release();
}

TEST(ScriptedEngineTest, AnswerBuildersGiveTextsTheReaderTakes) {
  const IXAnswer answer{"ZOZ:QueryVer", {"GroupName", "Ver"}, {{"自选股", "3"}, {"板块", "4"}}, 0, ""};
  const std::string strIX = IXAnswerBuilder::IX(answer);
  ASSERT_FALSE(strIX.empty());
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToNodeRead("ZOZ:QueryVer", reinterpret_cast<const BYTE*>(strIX.data()),
                                        static_cast<DWORD>(strIX.size())));
  EXPECT_EQ(ix.GetReturnNo(), 0) << strIX;
  EXPECT_EQ(ix.GetTotalReturn(), 2);
  char szValue[32] = {};
  // Lines count from 1, so 2 is the second row, whose Ver is 4.
  ASSERT_TRUE(ix.MoveToLine(2));
  EXPECT_STREQ(ix.GetItemValueFromKey("GroupName", szValue, sizeof(szValue)), "\xB0\xE5\xBF\xE9");  // GBK
  EXPECT_EQ(ix.GetItemLongValueFromKey("Ver", -1), 4);

  const std::string strJson = IXAnswerBuilder::JSONMIX({"ZOZ:QueryVer", {"Ver"}, {{"5"}}, -3, "busy"});
  // rfind from position 0 can match only at the very start, which makes this a prefix test.
  ASSERT_EQ(strJson.rfind("[[", 0), 0u);
  CIXCommon json(nullptr, nullptr);
  ASSERT_TRUE(json.LoadFromJSONMIX(false, "ZOZ:QueryVer", strJson.data(), static_cast<int>(strJson.size())));
  // A negative return number does not hide the row: Ver is still read as 5.
  EXPECT_EQ(json.GetReturnNo(), -3) << strJson;
  ASSERT_TRUE(json.MoveToLine(1));
  EXPECT_EQ(json.GetItemLongValueFromKey("Ver", -1), 5);
}

}  // namespace
