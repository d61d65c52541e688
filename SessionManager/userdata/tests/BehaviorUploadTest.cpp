/*
 * Drives the uploads of the behaviour log against a fake session: batches of table rows, the login
 * record and recent-browsing lists. Tests fill the table through a second connection, call the
 * service directly and play the server by answering the jobs the session has collected. Batch
 * bodies are inflated and parsed back, so checks apply to what was really sent. A remade service
 * works on the same database and cache files, which is how a restart is played.
 */
#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "testdoubles/HeldTimerPass.h"
#include "userdata/tests/BehaviorFixture.h"

#include <zlib.h>

#include <cstddef>
#include <filesystem>
#include <vector>

namespace {

using namespace userdatatest;
using qor::mobile::test::HeldTimerPass;

constexpr const char* kSyncOn = "BehaviorAnalysisSync=1\r\n";

// The buffer is a fixed ceiling of 4 MiB; a body that inflates to more, or is no zlib stream,
// comes back as the marker text, so a comparison with expected content fails in the test itself.
std::string Inflate(const std::string& packed) {
  std::vector<Bytef> out(1 << 22);
  uLongf n = static_cast<uLongf>(out.size());
  if (uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())) !=
      Z_OK)
    return "<not zlib>";
  return std::string(reinterpret_cast<const char*>(out.data()), n);
}

class BehaviorUploadTest : public BehaviorTest {
 protected:
  BehaviorUploadTest() {
    core_.SetNetworkStatus(1);
    // The batch test expects "DEV-12", the twelfth field here, as DeviceID, so the number of
    // fields before it matters.
    core_.appInfo.machineInfo = "MAC;1.0;x;x;x;six;MID-7;x;x;x;x;DEV-12;x;CI";
  }
  // A service in sync mode whose table already holds `rows` final rows (op_index 1..rows).
  void MakeWithRows(int rows, const std::string& system = kSyncOn) {
    // The first service is there to create the table and is gone before the rows are written; the
    // second starts with the rows in place.
    Make(system);
    svc_.reset();
    // One transaction spares SQLite a commit for each of up to several hundred inserts.
    Db().ExecDML("BEGIN;");
    for (int i = 1; i <= rows; ++i)
      Db().ExecDML(("INSERT INTO t_behavior_analysis (op_index, qorid, op_date, op_time, page_id, cur_state, "
                    "end_flag, operation) VALUES (" +
                    std::to_string(i) + ", '', '2026-12-13', '12:34:56', 'P" + std::to_string(i) + "', 1, 1, '1');")
                       .c_str());
    Db().ExecDML("COMMIT;");
    Make(system);
    // A client is bound to one service object, so each newly made service needs it set again
    // before it can send.
    svc_->SetOpt("SetCurClient", client_);
  }
  // Answered jobs stay in the list, so an unchanged size shows that nothing new went out.
  FakeJob* Last() { return session_->executed.empty() ? nullptr : session_->executed.back(); }
  // The objects of a sent batch.
  CJsonRef Batch(FakeJob* job) { return CJsonRef(CJson::ParseText(Inflate(job->body).c_str(), 936, 936)); }
  int CacheInt(const char* key) {
    return core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false)
        ->GetInt("Public", key, -1, false);
  }
  std::string Member(CJsonVariant* object, const char* key) {
    return CJsonVariant::AsStr(JsonItem(object, key).get(), TRUE).GetString();
  }
};

// The test asks for one pass only. Each answer of 0 deletes its batch and sends the next, so 450
// rows go as 200, 200 and 50, starting at op_index 1, 201 and 401.
TEST_F(BehaviorUploadTest, AcknowledgedBatchesChainUntilTheTableIsEmpty) {
  MakeWithRows(450);
  At(100);
  ASSERT_EQ(svc_->SyncBehaviorData(), 0);
  std::vector<int> sizes;
  for (int i = 0; i < 3; ++i) {
    FakeJob* job = Last();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->name, "UBA:client_op_info");
    CJsonRef batch = Batch(job);
    sizes.push_back(CJsonVariant::GetCount(batch.get()));
    CJsonRef first = JsonItem(batch.get(), 0);
    EXPECT_EQ(Member(first.get(), "op_index"), std::to_string(1 + 200 * i));
    EXPECT_EQ(Member(first.get(), "machine_info"), core_.appInfo.machineInfo);
    // The rows were stored with an empty qorid and with separators in date and time; they go out
    // as user1, 20261213 and 123456.
    EXPECT_EQ(Member(first.get(), "qorid"), "user1");
    EXPECT_EQ(Member(first.get(), "op_date"), "20261213");
    EXPECT_EQ(Member(first.get(), "op_time"), "123456");
    EXPECT_EQ(Member(first.get(), "DeviceID"), "DEV-12");
    // The machine text travels with the first object; the second holds null in its place.
    EXPECT_EQ(CJsonVariant::GetType(JsonItem(JsonItem(batch.get(), 1).get(), "machine_info").get()), JT_NULL);
    session_->Answer(job, 0, "[[0,\"ok\"]]");
  }
  EXPECT_EQ(sizes, (std::vector<int>{200, 200, 50}));
  // The answer to the batch of 50 must not start an empty fourth job.
  EXPECT_EQ(session_->executed.size(), 3u);
  EXPECT_EQ(RowCount(), 0);
  // The stored position is the first op_index of the last acknowledged batch, 1 + 2 * 200 = 401,
  // not its final row 450.
  EXPECT_EQ(CacheInt("BehaviorAnalysisLastSyncPost"), 401);
  EXPECT_EQ(CacheInt("BehaviorAnalysisLastSyncTime"), static_cast<int>(kBehaviorStart + 100));
}

// The return number has to be the JSON number 0. The text "0", null, another number or an
// unreadable answer keeps the three rows and the position, and the next round's pass shows that a
// refused batch does not block a new one.
TEST_F(BehaviorUploadTest, OnlyAnExplicitZeroDeletesTheBatch) {
  MakeWithRows(3);
  for (const char* answer : {"[[5]]", "[]", "[[\"0\"]]", "[[null]]", "not json", "[[\"abc\"]]"}) {
    ASSERT_EQ(svc_->SyncBehaviorData(), 0);
    session_->Answer(Last(), 0, answer);
    EXPECT_EQ(RowCount(), 3) << answer;
    EXPECT_EQ(CacheInt("BehaviorAnalysisLastSyncPost"), 0) << answer;
  }
}

// A batch whose deletion fails stops the counting: the service kills its timers while the
// timer runner may be calling them, holding its lock as the count tick waits for the service's.
TEST_F(BehaviorUploadTest, AFailedDeletionStopsTheTimersWhileATimerPassRuns) {
  HeldTimerPass pass(core_);
  MakeWithRows(3);
  ASSERT_EQ(svc_->SyncBehaviorData(), 0);
  FakeJob* job = Last();
  ASSERT_NE(job, nullptr);
  // Taken before the answer, as both ids read 0 once the timers are stopped.
  const std::vector<int> ids = {svc_->UpTimerID(), svc_->CountTimerID()};
  // Kills recorded during the set-up stay out of the comparison below.
  const size_t nKilledBefore = core_.killed.size();
  // Without its table the deletion that follows the acknowledgement has to fail.
  Db().ExecDML("DROP TABLE t_behavior_analysis;");
  if (!pass.Run(1, [&] { session_->Answer(job, 0, "[[0,\"ok\"]]"); })) {
    ADD_FAILURE() << "the failed deletion and the timer pass did not both finish";
    (void)svc_.release();  // held by a thread that waits for good
    return;
  }
  EXPECT_FALSE(svc_->IsSyncOn());
  EXPECT_EQ(svc_->UpTimerID(), 0);
  EXPECT_EQ(svc_->CountTimerID(), 0);
  // Each timer is killed exactly once, in the order of ids.
  EXPECT_EQ(std::vector<int>(core_.killed.begin() + static_cast<std::ptrdiff_t>(nKilledBefore), core_.killed.end()),
            ids);
}

// With PugCount=1 an answer of 0 moves the stored position to 1 but leaves the three rows in the
// table, and no second job may follow although rows remain.
TEST_F(BehaviorUploadTest, PageCountModeKeepsAcknowledgedRows) {
  MakeWithRows(3, "BehaviorAnalysisSync=1\r\nPugCount=1\r\n");
  ASSERT_EQ(svc_->SyncBehaviorData(), 0);
  session_->Answer(Last(), 0, "[[0]]");
  EXPECT_EQ(RowCount(), 3);
  EXPECT_EQ(CacheInt("BehaviorAnalysisLastSyncPost"), 1);
  EXPECT_EQ(session_->executed.size(), 1u);
}

// First the network is taken away, then the sync setting, by remaking the service with PugCount
// alone; either way the pass gives -1 and sends no job.
TEST_F(BehaviorUploadTest, PassesNeedNetworkSessionAndSync) {
  MakeWithRows(1);
  core_.SetNetworkStatus(0);
  EXPECT_EQ(svc_->SyncBehaviorData(), -1);
  core_.SetNetworkStatus(1);
  Make("PugCount=1\r\n");
  // Bound again so that the absent setting is the only reason left for the -1.
  svc_->SetOpt("SetCurClient", client_);
  EXPECT_EQ(svc_->SyncBehaviorData(), -1);
  EXPECT_TRUE(session_->executed.empty());
}

// Noise grows under zlib, so the sender's output buffer needs more room than the 3000 bytes of
// input.
TEST_F(BehaviorUploadTest, AnIncompressibleTextStillGoesOut) {
  MakeWithRows(0);
  std::string noise;
  // The fixed seed gives the same bytes on each run; the top byte is used because the low bits of
  // such a generator repeat after short periods.
  for (unsigned i = 0, x = 7; i < 3000; ++i) noise += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  EXPECT_EQ(svc_->SendBehaviorData(noise), 0);
  ASSERT_NE(Last(), nullptr);
  EXPECT_GT(Last()->body.size(), noise.size());
  EXPECT_EQ(Inflate(Last()->body), noise);
}

// The first attempt has no client: it must send nothing and use up no index. The second sends its
// record under that same index, and only then does the index move on by one.
TEST_F(BehaviorUploadTest, TheLoginRecordCarriesTheRegion) {
  Make(kSyncOn);
  qor::mobile::ILocalCfg* cache =
      core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
  cache->SetString("Region", "region", "Guangdong", -1, false);
  cache->SetString("Region", "city", "Shenzhen", -1, false);
  cache->SetString("Region", "country", "CN", -1, false);
  cache->SetString("Region", "isp", "Telecom", -1, false);
  const int index = svc_->CurMaxIndex();
  svc_->SetOpt("ClientLoginInfo", "F1", "ignored", "{\"account\":\"acc9\"}");
  EXPECT_TRUE(session_->executed.empty());  // no session yet
  EXPECT_EQ(svc_->CurMaxIndex(), index);
  svc_->SetOpt("SetCurClient", client_);
  svc_->SetOpt("ClientLoginInfo", "F1", "ignored", "{\"account\":\"acc9\"}");
  ASSERT_NE(Last(), nullptr);
  EXPECT_EQ(Last()->name, "UBA:client_login_info");
  CJsonRef all(CJson::ParseText(Last()->body.c_str(), 936, 936));
  CJsonRef record = JsonItem(all.get(), 0);
  EXPECT_EQ(Member(record.get(), "op_index"), std::to_string(index));
  EXPECT_EQ(Member(record.get(), "page_id"), "login");
  EXPECT_EQ(Member(record.get(), "func_id"), "F1");
  EXPECT_EQ(Member(record.get(), "account"), "acc9");
  EXPECT_EQ(Member(record.get(), "qorid"), "qorid1");
  EXPECT_EQ(Member(record.get(), "Area"), "Guangdong");
  EXPECT_EQ(Member(record.get(), "City"), "Shenzhen");
  EXPECT_EQ(Member(record.get(), "Country"), "CN");
  EXPECT_EQ(Member(record.get(), "ISP"), "Telecom");
  EXPECT_EQ(Member(record.get(), "operation"), "1");
  // static_info is JSON held inside a string, so it takes a second parse.
  CJsonRef info(CJson::ParseText(Member(record.get(), "static_info").c_str(), 936, 936));
  EXPECT_EQ(Member(info.get(), "MachineInfo"), core_.appInfo.machineInfo);
  EXPECT_EQ(Member(info.get(), "IfReConnect"), "0");
  EXPECT_EQ(svc_->CurMaxIndex(), index + 1);
}

class RecentBrowsingTest : public BehaviorUploadTest {
 protected:
  // All elements share the total and differ in code and minute: with total 30, element 0 is
  // [1,"6100000","n","09:30",30] and element 1 has "6100001" and "09:31".
  static std::string List(int count, int total, int first = 0) {
    std::string text = "[";
    for (int i = 0; i < count; ++i)
      text += (i ? "," : "") + std::string("[1,\"6") + std::to_string(100000 + first + i) + "\",\"n\",\"09:3" +
          std::to_string(i % 10) + "\"," + std::to_string(total) + "]";
    return text + "]";
  }
  int Recent(const std::string& list) {
    return svc_->SetOpt("RecentBrowsing", list.c_str(), static_cast<int>(list.size()));
  }
  // Counts only jobs from index `from` on, so a later step is checked apart from earlier ones.
  std::vector<int> BatchSizes(size_t from) {
    std::vector<int> sizes;
    for (size_t i = from; i < session_->executed.size(); ++i)
      sizes.push_back(CJsonVariant::GetCount(Batch(session_->executed[i]).get()));
    return sizes;
  }
  std::string FirstStay(size_t job) {
    CJsonRef batch = Batch(session_->executed[job]);
    return Member(JsonItem(batch.get(), 0).get(), "stay_time");
  }
};

// stay_time carries the growth since the last sending: 30 goes out first, the same list again
// sends nothing, and a total of 45 goes as 45 - 30 = 15.
TEST_F(RecentBrowsingTest, TheSameListGoesOnceAndOnlyGrownTotalsFollow) {
  MakeWithRows(0);
  ASSERT_EQ(Recent(List(2, 30)), 0);
  ASSERT_EQ(BatchSizes(0), (std::vector<int>{2}));
  CJsonRef batch = Batch(session_->executed[0]);
  CJsonRef first = JsonItem(batch.get(), 0);
  // The element's first three values are joined by "#".
  EXPECT_EQ(Member(first.get(), "op_param"), "1#6100000#n");
  EXPECT_EQ(Member(first.get(), "op_time"), "093000");
  EXPECT_EQ(Member(first.get(), "page_id"), "HQGG");
  EXPECT_EQ(Member(first.get(), "stay_time"), "30");
  ASSERT_EQ(Recent(List(2, 30)), 0);
  EXPECT_EQ(session_->executed.size(), 1u);
  ASSERT_EQ(Recent(List(1, 45)), 0);
  ASSERT_EQ(BatchSizes(1), (std::vector<int>{1}));
  EXPECT_EQ(FirstStay(1), "15");
  // A list that cannot be parsed is answered with 1.
  EXPECT_EQ(Recent("[[1,"), 1);
}

// Had the unsent list left its MD5 or totals behind, the repeat would pass for already sent;
// instead both elements go with their full 30.
TEST_F(RecentBrowsingTest, NothingIsRememberedUntilItWasSent) {
  Make(kSyncOn);  // no session bound
  ASSERT_EQ(Recent(List(2, 30)), 0);
  EXPECT_TRUE(session_->executed.empty());
  svc_->SetOpt("SetCurClient", client_);
  ASSERT_EQ(Recent(List(2, 30)), 0);
  EXPECT_EQ(BatchSizes(0), (std::vector<int>{2}));
  EXPECT_EQ(FirstStay(0), "30");
}

// A restart is a fresh state object plus a new service, so earlier totals can come only from the
// file of the last list.
TEST_F(RecentBrowsingTest, ARestartSeedsFromTheLastListOnlyTheSameDay) {
  MakeWithRows(0);
  ASSERT_EQ(Recent(List(2, 30)), 0);
  const std::string file = cfgtest::ReadFile(std::string(core_.GetTmpPath()) + "RecentBrowsingLast.dat");
  EXPECT_EQ(file, List(2, 30));
  // Same day, fresh process state: only the grown element goes.
  recent_ = std::make_shared<RecentBrowsingState>();
  At(60);
  Make(kSyncOn);
  svc_->SetOpt("SetCurClient", client_);
  std::string grown = List(2, 30);
  // Raises the last element alone from 30 to 50; the other has not grown and stays behind, and
  // this one goes as 50 - 30 = 20.
  grown.replace(grown.rfind("30]"), 3, "50]");
  ASSERT_EQ(Recent(grown), 0);
  ASSERT_EQ(BatchSizes(1), (std::vector<int>{1}));
  EXPECT_EQ(FirstStay(1), "20");
  // Next day: the file is ignored and every element goes.
  recent_ = std::make_shared<RecentBrowsingState>();
  At(86400 + 60);
  Make(kSyncOn);
  svc_->SetOpt("SetCurClient", client_);
  ASSERT_EQ(Recent(List(2, 60)), 0);
  EXPECT_EQ(BatchSizes(2), (std::vector<int>{2}));
}

// Both batches leave in one call with no answer in between, unlike the table's. As 201 + 200 uses
// up all 401 elements, the batch left at the end is empty and no job is sent for it.
TEST_F(RecentBrowsingTest, FourHundredAndOneElementsGoAsTwoHundredAndOneThenTwoHundred) {
  MakeWithRows(0);
  ASSERT_EQ(Recent(List(401, 5)), 0);
  EXPECT_EQ(BatchSizes(0), (std::vector<int>{201, 200}));
  // The whole list went out, so it is remembered although its last batch was empty.
  EXPECT_EQ(cfgtest::ReadFile(std::string(core_.GetTmpPath()) + "RecentBrowsingLast.dat"), List(401, 5));
  EXPECT_EQ(CacheInt("RecentBrowsingLastSyncTime"), static_cast<int>(kBehaviorStart));
  ASSERT_EQ(Recent(List(401, 5)), 0);
  EXPECT_EQ(session_->executed.size(), 2u);
}

// Two batches are in flight at once. The list's answer must not be taken for that of the table
// batch sent before it, whose own answer still deletes the three rows afterwards.
TEST_F(RecentBrowsingTest, ItsAcknowledgementsNeverDeleteTableRows) {
  MakeWithRows(3);
  ASSERT_EQ(svc_->SyncBehaviorData(), 0);
  FakeJob* tableBatch = Last();
  ASSERT_EQ(Recent(List(1, 5)), 0);
  session_->Answer(Last(), 0, "[[0]]");
  EXPECT_EQ(RowCount(), 3);
  session_->Answer(tableBatch, 0, "[[0]]");
  EXPECT_EQ(RowCount(), 0);
}

}  // namespace
