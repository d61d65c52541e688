/*
 * Gives tests a model whose clock reads m_nNow and whose timer hooks leave a trail. OnTimerTick
 * numbers the ticks, while the heartbeat and peer-check hooks store a tick number and then hand on
 * to the base class, so its own work still runs.
 */
#pragma once
// A Skep model for tests: the provider's core operations answer nothing, the clock is the
// test's, and the hooks count their calls.

#include "net/CSkepCliModel.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace skeptest {

class TestSkepModel : public CSkepCliModel {
 public:
  explicit TestSkepModel(int nWorkers = 1) : CSkepCliModel(nullptr, 7, nWorkers) {
    SetClock([this] { return m_nNow.load(); });
  }
  // Cleanup runs here, while the overrides and the members they write still exist; inside the base
  // destructor, virtual calls would no longer reach them.
  ~TestSkepModel() override { Cleanup(); }

  int GetGroupSiteCount(int) override { return 0; }
  BOOL GetGroupSite(int, int, LPSTR, int, WORD*) override { return FALSE; }
  void* CreateSSLConnect(LPCSTR, WORD) override { return nullptr; }
  BOOL EnableSSLConnect(void*, BOOL) override { return FALSE; }
  BOOL ResetSSLConnect(void*) override { return FALSE; }
  BOOL SetSSLConnectTarget(void*, LPCSTR, WORD) override { return FALSE; }
  BOOL SetSSLConnectClient(void*, void*) override { return FALSE; }
  BOOL PreSSLRequest(void*, ISSLRequestHookCtx*) override { return FALSE; }
  void CloseSSLConnect(void*) override {}
  void ReleaseSSLConnect(void*) override {}
  LPCSTR GetWorkDir() override { return ""; }
  LPCSTR GetProviderText() override { return GetProviderTextValue(); }

  void OnHeartBeatTimer(IThdCtx* pCtx) override {
    RecordAt(m_heartBeats);
    CSkepCliModel::OnHeartBeatTimer(pCtx);
  }
  void CheckPeerTransactions() override {
    // After the first count m_nTick is 1, so 0 is stored and ticks are numbered from 0.
    m_peerChecks.push_back(m_nTick - 1);  // OnTimerTick has counted this tick already
    ++m_nPeerCheckCount;
    CSkepCliModel::CheckPeerTransactions();
  }
  void OnTimerTick(IThdCtx*) override { ++m_nTick; }
  void OnStopWaiting() override { ++m_nStopWaiting; }

  void Advance(INT64 nMs) { m_nNow += nMs; }

  std::atomic<INT64> m_nNow{1'000'000};
  std::atomic<int> m_nStopWaiting{0};
  std::atomic<int> m_nPeerCheckCount{0};
  // Unlike the atomics above, this and the two vectors are unsynchronised: read them only while no
  // hook can run.
  int m_nTick = 0;
  std::vector<int> m_heartBeats;
  std::vector<int> m_peerChecks;

 private:
  void RecordAt(std::vector<int>& ticks) { ticks.push_back(m_nTick); }
};

}  // namespace skeptest
