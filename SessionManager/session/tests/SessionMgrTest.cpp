/*
 * Runs SessionMgr, the one shared holder of the open sessions, over doubles for the engine, the
 * sessions and the main thread. StartHolder wires those doubles in and initialises the core. Open
 * then creates a session and files it under a type number. Sessions, engine, cached objects and
 * the closing pause write to one event log, which lets a test check the order between them.
 * StartHolder has to come before Open, because Open uses the session manager pointer that it sets.
 */
#include "session/SessionMgr.h"

#include "session/CQORSSManager.h"

#include "DrainedQueue.h"
#include "ManagedSessionDouble.h"
#include "testdoubles/ScriptedEngine.h"
#include "testdoubles/TempCoreHome.h"
#include "appcore/XLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using sessiontest::EventLog;
using sessiontest::ManagedSessionDouble;

// The folder names are appended without a separator, so the home string must already end in one.
// CreatePath makes nothing on disk.
class HomeHost : public IAppInfoHost {
 public:
  explicit HomeHost(std::string strHome) : home_(std::move(strHome)) {}
  std::string GetHomePath() override { return home_; }
  std::string GetDocumentsPath() override { return home_ + "docs"; }
  std::string GetCachesPath() override { return home_ + "caches"; }
  std::string GetExecutablePath() override { return "/opt/etrade/etrade"; }
  void CreatePath(const std::string&) override {}
  std::string GetBoundPhone() override { return "13800000000"; }
  std::string BuildMachineInfo(const MachineInfoRequest& request) override {
    // The tail holds the place of the internet address. The address test below expects it to come
    // back from GetMachineInfo replaced by the session's address.
    return "MAC;" + request.phone + ";***wwipreplaceflag****";
  }

 private:
  std::string home_;
};

// An engine whose stop is written to the log that the sessions write to.
class LoggedEngine : public qor::mobile::test::ScriptedEngine {
 public:
  explicit LoggedEngine(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  void ShutdownEx(int nWait) override {
    // Logged before the base call, so the entry marks the start of the stop rather than its end.
    log_->Add("engine shutdown");
    ScriptedEngine::ShutdownEx(nWait);
  }

 private:
  std::shared_ptr<EventLog> log_;
};

class SessionMgrTest : public ::testing::Test {
 protected:
  // Shutdown has to run here, while the members still exist: the holder's callbacks capture this
  // fixture and its engine. A test that has already shut down simply does it a second time.
  ~SessionMgrTest() override {
    SessionMgr::Shutdown();
    InitModuleLog(XLOG_ERR, "", "", false, 0);
  }

  SessionMgr& StartHolder() {
    SessionMgr::Deps deps;
    deps.host = std::make_unique<HomeHost>(home_.Home());
    deps.poster = mainThread_.Poster();
    // The engine handed out is a member of the fixture, so whoever receives the pointer must not
    // delete it.
    deps.makeSessionManager =
        CQORSSManager::Maker(ManagedSessionDouble::Maker(log_), [this](LPCSTR, int, LPCSTR) { return &engine_; });
    // The pause between closes becomes a log line, which makes it checkable without waiting.
    deps.closePause = [this] { log_->Add("pause"); };
    SessionMgr::SetUp(std::move(deps));
    SessionMgr& holder = SessionMgr::Instance();
    // EXPECT is used because ASSERT macros return without a value and cannot stand in a function
    // that returns a reference.
    EXPECT_EQ(holder.GetAppCore().Init(&holder.GetAppInfo()), 0);
    holder.m_pISessionManager = holder.GetAppCore().GetSessionManager();
    return holder;
  }

  // A failed ASSERT leaves only this helper, not the calling test. The type number is the holder's
  // key, while the name is the session manager's key.
  void Open(SessionMgr& holder, int nType, const char* lpszName) {
    qor::mobile::ISession* pISession = holder.m_pISessionManager->CreateSession(lpszName, true);
    ASSERT_NE(pISession, nullptr);
    SessionMgr::SessionEntry entry;
    // The type number is also the value the notifier posts, so a test can tell from notified_
    // which session spoke.
    entry.pNotify = std::make_unique<CMsgNotify>(
        holder.GetPoster(), [this](int nPosted) { notified_.push_back(nPosted); }, nType);
    entry.pISession = pISession;
    holder.AddSession(nType, std::move(entry));
  }

  qor::mobile::test::TempCoreHome home_;
  std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
  // The engine copies log_, so log_ must stay declared above it: members are initialised in
  // declaration order.
  LoggedEngine engine_{log_};
  sessiontest::DrainedQueue mainThread_;
  std::vector<int> notified_;
};

class CacheRecord : public SessionMgr::CacheObject {
 public:
  explicit CacheRecord(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  ~CacheRecord() override { log_->Add("cache deleted"); }

 private:
  std::shared_ptr<EventLog> log_;
};

TEST_F(SessionMgrTest, ShutdownClosesTheSessionsInAscendingTypeBeforeTheCore) {
  SessionMgr& holder = StartHolder();
  // Type 5 is opened before type 0, so closing in order of opening would fail the check below.
  Open(holder, 5, "TPSerSession");
  Open(holder, 0, "HQSession");
  holder.SetCacheObject(5, std::make_unique<CacheRecord>(log_));
  EXPECT_EQ(holder.OpenSessionTypes(), (std::vector<int>{0, 5}));
  SessionMgr::Shutdown();
  std::vector<std::string> lines = log_->Lines();
  std::vector<std::string> tail(lines.begin() + 2, lines.end());  // after the two "created"
  EXPECT_EQ(tail,
            (std::vector<std::string>{"exit HQSession release engine up", "destroyed HQSession", "pause",
                                      "exit TPSerSession release engine up", "destroyed TPSerSession", "pause",
                                      "cache deleted", "engine shutdown"}));
}

TEST_F(SessionMgrTest, CloseSessionAnswersWhetherTheTypeWasOpen) {
  SessionMgr& holder = StartHolder();
  Open(holder, 2, "TQSession");
  EXPECT_EQ(holder.CloseSession(7), 0);
  EXPECT_EQ(holder.CloseSession(2), 1);
  EXPECT_EQ(holder.CloseSession(2), 0);
  // The close must also take the session out of the session manager, which looks it up by name.
  EXPECT_EQ(holder.m_pISessionManager->FindSession("TQSession"), nullptr);
  EXPECT_TRUE(holder.OpenSessionTypes().empty());
}

TEST_F(SessionMgrTest, TheInternetAddressOfASessionElseTheStoredOne) {
  SessionMgr& holder = StartHolder();
  holder.SetInternetIp("203.0.113.9");
  EXPECT_EQ(holder.GetInternetIp(0), "203.0.113.9");
  Open(holder, 0, "HQSession");
  // The cast holds because StartHolder makes the manager build its sessions with
  // ManagedSessionDouble::Maker.
  auto* pSession = static_cast<ManagedSessionDouble*>(holder.FindSessionEntry(0)->pISession);
  EXPECT_EQ(holder.GetInternetIp(0), "203.0.113.9");  // the session knows none yet
  pSession->internetIp = "198.51.100.20";
  EXPECT_EQ(holder.GetInternetIp(0), "198.51.100.20");
  EXPECT_EQ(std::string(holder.GetAppInfo().GetMachineInfo()), "MAC;13800000000;198.51.100.20");
}

TEST_F(SessionMgrTest, NotificationsArriveOnTheMainThread) {
  SessionMgr& holder = StartHolder();
  Open(holder, 5003, "QorMultiSession3");
  holder.FindSessionEntry(5003)->pNotify->Notify();
  // Notify only queues the call; the callback runs when the queue is drained.
  EXPECT_TRUE(notified_.empty());
  mainThread_.Drain();
  EXPECT_EQ(notified_, (std::vector<int>{5003}));
}

}  // namespace
