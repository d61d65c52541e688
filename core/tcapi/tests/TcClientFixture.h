#pragma once
// Models for client tests: one on a fake clock with its client events recorded, and one
// that also keeps its cache storages in files.

#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "TcTestHome.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <string>
#include <vector>

struct ClientEvent {
  void* object;
  int event;
  INT_PTR arg1;
  INT_PTR arg2;
};

inline std::vector<ClientEvent>* g_events = nullptr;

inline INT_PTR RecordEvent(CTcCliModel*, void* pObject, int nEvent, DWORD, INT_PTR nArg1, INT_PTR nArg2) {
  if (g_events != nullptr) g_events->push_back({pObject, nEvent, nArg1, nArg2});
  return 0;
}

// A model on a fake clock with its client events recorded.
struct ClientFixture : ::testing::Test {
  TcTestHome home;
  // Read by the model's workers and timer once it runs.
  std::atomic<INT64> nowMs{1700000000000};
  std::unique_ptr<CTcCliModel> model;
  std::vector<ClientEvent> events;

  ClientFixture() {
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, home.Host());
    model->SetClock([this] { return nowMs.load(); });
    model->SetClientEventCallback(RecordEvent, 0);
    g_events = &events;
  }
  ~ClientFixture() override { g_events = nullptr; }

  std::vector<int> EventsOf(int nEvent) const {
    std::vector<int> out;
    for (const ClientEvent& e : events) {
      if (e.event == nEvent) out.push_back(static_cast<int>(e.arg2));
    }
    return out;
  }
  void Start() {
    char szError[128];
    ASSERT_TRUE(model->Startup(szError, sizeof(szError))) << szError;
  }
};

inline std::string Secret(CTcClient* client, int slot) {
  std::vector<char> buffer(SANDBOX_CNT_MAX);
  return client->GetSecretText(slot, buffer.data(), static_cast<int>(buffer.size()));
}

// A model with a cache folder, so the client's storages live in files.
struct CachedClientFixture : ClientFixture {
  platform::test::TempDir work{"tcwork"};
  CachedClientFixture() {
    model = std::make_unique<CTcCliModel>(nullptr, (work.path().string() + "/").c_str(), nullptr, nullptr, 0, 14, 1,
                                          home.Host());
    model->SetClock([this] { return nowMs.load(); });
    model->SetClientEventCallback(RecordEvent, 0);
  }
  CTcClient* LoggedIn(DWORD dwQsid, DWORD dwBranch) {
    CTcClient* client = model->CreateClient(0);
    client->SetQsid(dwQsid, "qs");
    client->SetBranchId(3);
    client->ParseLoginSummary((std::to_string(dwBranch) + ",user,name,ymt").c_str());
    return client;
  }
  std::string CacheFile(const std::string& name) const { return model->GetCachePath() + name; }
};
