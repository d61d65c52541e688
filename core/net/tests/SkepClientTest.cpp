#include "TestSkepModel.h"
#include "ToyPeer.h"
#include "net/CSkepClient.h"
#include "net/CSkepJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace {

using skeptest::TestSkepModel;
using skeptest::ToyPeer;

class TimerClient : public CSkepClient {
 public:
  using CSkepClient::CSkepClient;
  void OnClientTimer(IThdCtx*) override { ++m_nTimer; }
  int m_nTimer = 0;
};

TEST(SkepClientTest, AttachReplaceAndDetach) {
  TestSkepModel model;
  auto* pClient = new TimerClient(&model);
  pClient->SetRoutingIndex(6);
  auto* a = new ToyPeer(&model);
  auto* b = new ToyPeer(&model);
  pClient->AttachPeer(a, nullptr);
  EXPECT_TRUE(model.IsRegisteredClient(pClient));
  EXPECT_EQ(pClient->GetRefCount(), 3);  // ours, the registry's and a's
  CSkepClient* pSeen = a->GetClient();
  EXPECT_EQ(pSeen, pClient);
  pSeen->DelRef();
  EXPECT_EQ(a->GetRoutingIndex(), 6u);
  // Replacing the peer leaves the old one without client and takes the client out.
  pClient->AttachPeer(b, nullptr);
  EXPECT_EQ(a->GetClient(), nullptr);
  pSeen = b->GetClient();
  EXPECT_EQ(pSeen, pClient);
  pSeen->DelRef();
  EXPECT_FALSE(model.IsRegisteredClient(pClient));
  CSkepPeer* pPeer = pClient->GetPeer(nullptr);
  EXPECT_EQ(pPeer, b);
  pPeer->DelRefCaller();
  // Detaching a client that has no registry entry is harmless.
  pClient->DetachPeer();
  EXPECT_EQ(pClient->GetPeer(nullptr), nullptr);
  EXPECT_EQ(b->GetClient(), nullptr);
  EXPECT_EQ(pClient->GetRefCount(), 1);
  a->DelRefCaller();
  b->DelRefCaller();
  pClient->DelRef();
}

// A peer's IO worker holds the peer's mutex while it reaches the model's. Detaching the
// peer meanwhile must not hold the model's mutex while it waits for the peer's: the worker
// here takes the model's mutex as soon as it finds it held, which is the order that used to
// deadlock.
TEST(SkepClientTest, DetachingWhileAWorkerHoldsThePeerDoesNotDeadlock) {
  TestSkepModel model;
  auto* pClient = new TimerClient(&model);
  auto* pPeer = new ToyPeer(&model);
  pClient->AttachPeer(pPeer, nullptr);
  std::promise<void> held;
  std::atomic<bool> bDetaching{false};
  std::thread worker([&] {
    std::lock_guard<std::recursive_mutex> peerLock(pPeer->GetMutex());
    held.set_value();
    while (!bDetaching.load()) std::this_thread::yield();
    std::recursive_mutex& modelMutex = model.GetModelMutex();
    for (int i = 0; i < 100000 && modelMutex.try_lock(); ++i) modelMutex.unlock();
    std::lock_guard<std::recursive_mutex> modelLock(modelMutex);
  });
  held.get_future().wait();
  auto detach = std::async(std::launch::async, [&] {
    bDetaching = true;
    pClient->DetachPeer();
  });
  if (detach.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "detaching deadlocked with the worker";
    std::fflush(nullptr);
    std::_Exit(1);  // both threads are stuck for good
  }
  worker.join();
  EXPECT_EQ(pClient->GetPeer(nullptr), nullptr);
  EXPECT_EQ(pPeer->GetClient(), nullptr);
  pPeer->DelRefCaller();
  pClient->DelRef();
}

TEST(SkepClientTest, CleanupDetachesRegisteredClientsAndJobsFollowTheirRouting) {
  TestSkepModel model(4);
  model.m_bPerWorkerPorts = 1;
  ASSERT_TRUE(model.Startup(nullptr, 0));
  auto* pClient = new TimerClient(&model);
  pClient->SetRoutingIndex(7);
  auto* pPeer = new ToyPeer(&model);
  pClient->AttachPeer(pPeer, nullptr);
  auto* pJob = new CSkepJob(&model, 0, 0, 0);
  pJob->SetClientPeer(pClient, pPeer);
  EXPECT_EQ(pJob->GetRoutingIndex(), 7u);
  model.EnterPendingJob(pJob);
  EXPECT_EQ(model.GetPendingJobCount(3), 1);
  pJob->SetClientPeer(nullptr, nullptr);
  EXPECT_EQ(pJob->GetRoutingIndex(), 7u);
  model.Cleanup();
  EXPECT_FALSE(model.IsRegisteredClient(pClient));
  EXPECT_EQ(pPeer->GetClient(), nullptr);
  EXPECT_EQ(pClient->GetRefCount(), 1);
  pJob->DelRef();
  pPeer->DelRefCaller();
  pClient->DelRef();
}

}  // namespace
