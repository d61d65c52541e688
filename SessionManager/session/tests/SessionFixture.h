#pragma once
// A session "HQSession" of cluster 300 over the engine double, with its own event queue, a
// counting notification target and a clock the test moves; helpers that complete jobs as the
// engine would and that bring the session into each of its states.

#include "session/CQORSession.h"
#include "session/tests/EngineDouble.h"
#include "session/tests/SessionDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sessiontest {

namespace ssm = qor::mobile::sessionsm;

class SessionFixture : public ::testing::Test {
 protected:
  SessionFixture() : manager(&engine, &core, [this] { return now; }) {}

  // Makes and starts the session; options set before Init go in through prepare.
  void Start(int nConnOption = 0, const std::function<void(qor::mobile::CQORSession*)>& prepare = {}) {
    manager.CreateSession("HQSession", true);
    session = manager.Session("HQSession");
    session->SetOpt("PushQueueTag", 1);
    if (prepare) prepare(session);
    ASSERT_EQ(session->Init(&notify, nConnOption, "300"), 1);
  }

  // A job the engine made for the session's client, with the test's own reference.
  JobDouble* NewJob(const std::string& className, int nErrType = 0, int nErrCode = 0) {
    auto* pJob = static_cast<JobDouble*>(engine.CreateJob(static_cast<qor::zediv::IClient*>(session->GetTAClient()),
                                                          className.c_str(), 5, 0, 0, nullptr));
    pJob->SetInt("ErrType", nErrType);
    pJob->SetInt("ErrCode", nErrCode);
    return pJob;
  }
  // Hands a job to the session as the manager's completion callback does, then drops the
  // test's reference.
  void Complete(JobDouble* pJob) {
    session->OnJobNotify(pJob);
    pJob->Release();
  }
  // Completes the open job in flight.
  void CompleteOpen(int nErrType = 0, int nErrCode = 0) {
    JobDouble* pOpen = engine.LastMade("CTAJob_OpenEx");
    ASSERT_NE(pOpen, nullptr);
    pOpen->SetInt("ErrType", nErrType);
    pOpen->SetInt("ErrCode", nErrCode);
    pOpen->Set("AddRef");
    Complete(pOpen);
  }
  void LinkClosed() { Complete(NewJob("CTAJob_Closed")); }

  // The delivered events of the session's own queue, each job released once.
  std::vector<int> Drain() {
    std::vector<int> types;
    qor::mobile::SESSIONEVENT event{};
    while (session->PopEvent(&event)) {
      types.push_back(event.nEvent);
      if (event.pIJob) event.pIJob->Release();
    }
    return types;
  }

  size_t OpenJobs() { return engine.Made("CTAJob_OpenEx").size(); }

  void ToConnected() {
    session->Connect();
    CompleteOpen();
  }
  void ToLogined() {
    ToConnected();
    session->CommitLoginSuccess();
  }
  // Dormant after a dormancy and its link's end.
  void ToDormant() {
    ToLogined();
    session->SetOpt("TODisCon");
    LinkClosed();
  }
  // Exiting with the close job in flight.
  void ToExiting() {
    ToLogined();
    session->Exit(false);
  }
  void ToState(int nState) {
    switch (nState) {
    case ssm::State_Connecting: session->Connect(); break;
    case ssm::State_Connected: ToConnected(); break;
    case ssm::State_Logined: ToLogined(); break;
    case ssm::State_Dormant: ToDormant(); break;
    case ssm::State_Exiting: ToExiting(); break;
    default: break;
    }
    ASSERT_EQ(session->GetState(), nState);
    Drain();
  }

  INT64 now = 1700000000;
  EngineDouble engine;
  CoreDouble core;
  ManagerDouble manager;
  NotifyCounter notify;
  qor::mobile::CQORSession* session = nullptr;
};

}  // namespace sessiontest
