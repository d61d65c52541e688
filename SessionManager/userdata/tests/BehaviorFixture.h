#pragma once
// The fixture of the behaviour-log tests: a core double on a fake clock with a system
// configuration of the test's own, an owner client on a fake session, and a second
// connection to "CacheData2.db" through which tests set up and read the table.

#include "appcore/CppSQLite3DB.h"
#include "appcore/CppSQLite3Query.h"
#include "appcore/CppSQLite3Statement.h"
#include "userdata/CBehaviorAnalysisSvc.h"
#include "userdata/tests/UserDataFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace userdatatest {

// 2026-12-13, early afternoon in every zone the tests run in.
constexpr INT64 kBehaviorStart = 1'797'076'800;

class BehaviorTest : public ::testing::Test {
 protected:
  BehaviorTest() {
    core_.sessionManager.SetNow(kBehaviorStart);
    client_ = core_.CreateMBClient(16, "TPSer2Session");
    client_->SetUserInfo("qorid1", "user1", "code", 0);
    session_ = core_.sessionManager.Session("TPSer2Session");
  }
  ~BehaviorTest() override { svc_.reset(); }

  CBehaviorAnalysisSvc& Make(const std::string& system) {
    svc_.reset();
    core_.SetSystem(system);
    svc_ = std::make_unique<CBehaviorAnalysisSvc>(
        nullptr, &core_, [this] { return core_.sessionManager.Now(); }, recent_);
    return *svc_;
  }
  void At(INT64 offset) { core_.sessionManager.SetNow(kBehaviorStart + offset); }
  std::string DbPath() { return std::string(core_.GetTmpPath()) + "CacheData2.db"; }
  CppSQLite3DB& Db() {
    if (!db_) {
      db_ = std::make_unique<CppSQLite3DB>();
      db_->Open(DbPath().c_str());
    }
    return *db_;
  }
  // One text per row: the given columns joined by "|".
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> out;
    CppSQLite3Statement stmt = Db().CompileStatement(sql.c_str());
    for (CppSQLite3Query q = stmt.ExecQuery(); !q.IsEof(); q.NextRow()) {
      std::string row;
      for (int i = 0; i < q.NumFields(); ++i) row += (i ? "|" : "") + std::string(q.GetStringField(i, "NULL"));
      out.push_back(row);
    }
    return out;
  }
  int RowCount() { return Db().ExecScalar("SELECT count(*) FROM t_behavior_analysis;"); }
  void PageChange(const std::string& funcType, const std::string& pageID, const std::string& param = "") {
    const std::string json = "{\"FuncType\":\"" + funcType + "\",\"PageID\":\"" + pageID + "\",\"PageName\":\"n" +
        pageID + "\",\"FuncID\":\"f\",\"OperType\":\"PageChange\",\"OperParam\":\"" + param +
        "\",\"StaticInfo\":\"s\"}";
    svc_->SetOpt("PCClientOperInfo", json.c_str());
  }
  void Oper(const std::string& pageID, const std::string& oper, int chain = 0) {
    svc_->SetOpt("ClientOperInfo", pageID.c_str(), ("n" + pageID).c_str(), "f", "fn", oper.c_str(), "p", chain, "o", 1);
  }

  platform::test::TempDir dir_{"behavior"};
  UserDataCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::shared_ptr<RecentBrowsingState> recent_ = std::make_shared<RecentBrowsingState>();
  std::unique_ptr<CBehaviorAnalysisSvc> svc_;
  std::unique_ptr<CppSQLite3DB> db_;
};

}  // namespace userdatatest
