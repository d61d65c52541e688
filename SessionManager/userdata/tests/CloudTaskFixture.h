#pragma once
// The fixture of the cloud sync task tests: the cloud service with real tasks on a fake
// session, a watch-list store, the clock of the session manager, and helpers that write the
// user's files, read and write item status and read what the tasks sent.

#include "appcore/IMBClient.h"
#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "ix/CIXCommon.h"
#include "testdoubles/IXAnswerBuilder.h"
#include "userdata/BlockIndex.h"
#include "userdata/CCloudSvc.h"
#include "userdata/CCloudSyncTask.h"
#include "userdata/CSelfStockDS.h"
#include "userdata/tests/UserDataFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace userdatatest {

using qor::mobile::test::IXAnswer;
using qor::mobile::test::IXAnswerBuilder;

class CloudTaskTest : public ::testing::Test {
 protected:
  // 2023-11-15 06:13:20 at UTC+8.
  static constexpr INT64 kNow = 1700000000;

  CloudTaskTest() {
    // Dates in requests and answers are local times.
    ::setenv("TZ", "CST-8", 1);  // NOLINT(concurrency-mt-unsafe): before the test starts a thread
    ::tzset();
    core_.GetDataModel()->RegisterDataService(&CSelfStockDS::kInfo);
    client_ = core_.CreateMBClient(16, "CloudSession");
    client_->SetUserInfo("U100", "user1", "code", 0);
    session_ = core_.sessionManager.Session("CloudSession");
    core_.sessionManager.SetNow(kNow);
    std::filesystem::create_directories(core_.UserRoot());
    svc_ = std::make_unique<CCloudSvc>(
        client_, &core_,
        [](CCloudSvc& svc, INT64 nID) -> std::unique_ptr<userdata::ICloudTask> {
          return std::make_unique<CCloudSyncTask>(&svc, svc.GetOwner(), svc.AppCore(), nID);
        },
        [this] { return core_.sessionManager.Now(); });
    svc_->SetIXAnswer(false);
  }
  ~CloudTaskTest() override { svc_.reset(); }

  std::unique_ptr<CCloudSyncTask> Task(INT64 id = 77) {
    return std::make_unique<CCloudSyncTask>(svc_.get(), client_, &core_, id);
  }
  CSelfStockDS* Store() { return dynamic_cast<CSelfStockDS*>(core_.GetDataService(nullptr, "SelfStockDS")); }
  void WriteUser(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(core_.UserRoot() + name).parent_path());
    cfgtest::WriteFile(core_.UserRoot() + name, bytes);
    Store()->SetOpt("InvalidZOZCacheData");
  }
  std::string ReadUser(const std::string& name) { return cfgtest::ReadFile(core_.UserRoot() + name); }
  bool UserFileExists(const std::string& name) { return std::filesystem::exists(core_.UserRoot() + name); }
  // A group list of (title, code) records.
  static std::string GroupList(const std::vector<std::pair<std::string, std::string>>& groups) {
    std::string bytes;
    for (const auto& [title, code] : groups) bytes += userdata::MakeBlockRecord(title, code);
    return bytes;
  }
  qor::mobile::ILocalCfg& Cfg() { return *svc_->CacheCfg(); }
  void SetStatus(const std::string& key, const char* name, const std::string& value) {
    Cfg().SetString(("PriChange/Status/" + key).c_str(), name, value.c_str(), -1, true);
  }
  void SetStatusInt(const std::string& key, const char* name, int value) {
    Cfg().SetInt(("PriChange/Status/" + key).c_str(), name, value, -1, true);
  }
  std::string Status(const std::string& key, const char* name) {
    char sz[256] = {};
    return Cfg().GetString(("PriChange/Status/" + key).c_str(), name, sz, sizeof sz, -1, false);
  }
  int StatusInt(const std::string& key, const char* name) {
    return Cfg().GetInt(("PriChange/Status/" + key).c_str(), name, -1, false);
  }
  FakeJob* Last() { return session_->executed.empty() ? nullptr : session_->executed.back(); }
  size_t Sent() const { return session_->executed.size(); }
  // A field of an IX request body (field names carried).
  static std::string IXField(const FakeJob* job, const char* key) {
    if (!job) return "<none>";
    CIXCommon ix(nullptr, nullptr);
    if (!ix.CreateStructToNodeRead(job->name.c_str(), reinterpret_cast<const BYTE*>(job->body.c_str()),
                                   static_cast<DWORD>(job->body.size() + 1)))
      return "<unparsed>";
    ix.MoveToLine(1);
    std::vector<char> out(20000, '\0');
    ix.GetItemValueFromKey(key, out.data(), static_cast<WORD>(out.size() - 1));
    return out.data();
  }
  // A member of a JSON text as text; "<none>" when it is missing.
  static std::string JsonField(const std::string& json, const char* key) {
    CJsonRef root(CJson::ParseText(json.c_str(), 936, 936));
    CJsonRef item = JsonItem(root.get(), key);
    if (CJsonVariant::GetType(item.get()) == JT_NULL) return "<none>";
    if (CJsonVariant::GetType(item.get()) == JT_STRING) return CJsonVariant::AsStr(item.get(), TRUE).GetString();
    return CJsonVariant::ToText(item.get()).GetString();
  }
  std::string TaskParam(const CCloudSyncTask& task, const char* key) {
    return JsonField(CJsonVariant::ToText(task.DataInfo()).GetString(), key);
  }
  std::vector<std::pair<int, std::string>> Messages() { return core_.appInfo.Messages(); }
  // Answers the last sent job of a task with an IX body.
  void AnswerLast(CCloudSyncTask& task, const std::string& body) {
    FakeJob* job = Last();
    ASSERT_NE(job, nullptr);
    task.OnAnswer(userdata::ClassifyCloudAnswer(job->className.c_str(), job->name.c_str()), body.data(),
                  static_cast<int>(body.size()));
  }
  void AddSeconds(INT64 seconds) { core_.sessionManager.SetNow(core_.sessionManager.Now() + seconds); }

  platform::test::TempDir dir_{"cloudtask"};
  UserDataCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<CCloudSvc> svc_;
};

}  // namespace userdatatest
