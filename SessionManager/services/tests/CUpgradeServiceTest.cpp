/*
 * Drives the upgrade service through whole runs against fake jobs and a temporary file tree, then
 * checks the request bytes, notices, cache records and files that result. A typical test writes
 * the cache, builds the service, starts it with Execute, answers the version query and then
 * answers the chunk requests one after another. An answer can make the service issue its next job
 * at once, so the job to answer is the last one executed. Queued notices and executed jobs pile up
 * within a test, so tests that start several runs note the counts first and compare from there.
 */
#include "services/CUpgradeService.h"

#include "services/UpgradeChunk.h"
#include "services/tests/UpgradeFixture.h"

#include "appcore/CCfgJson.h"
#include "ix/CIXCommon.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace upgradetest;
namespace fs = std::filesystem;

// Writes the high nibble first and in lower case, so 0x4f gives "4f" and results compare directly
// with Md5Hex.
std::string ChunkHex(const std::uint8_t* p, std::size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

// Pins the wire layout: module in 16 bytes, path in 32, then offset (4), wanted length (2), file
// size (4) and MD5 (16), 74 in all. Numbers are little-endian: offset 0x12345 becomes 45 23 01 00
// and 61440, which is 0xF000, becomes 00 f0. Unused name bytes are zero.
TEST(UpgradeChunkTest, RequestIsTheGolden74Bytes) {
  upgradechunk::ChunkRequest request;
  request.module = "Update";
  request.path = "pkg.bin";
  request.nOffset = 0x12345;
  request.wWanted = 61440;
  request.hash.dwSize = 0x01020304;
  for (std::size_t i = 0; i < 16; ++i) request.hash.md5[i] = static_cast<std::uint8_t>(i);
  const auto body = upgradechunk::BuildRequest(request);
  EXPECT_EQ(ChunkHex(body.data(), body.size()),
            "55706461746500000000000000000000"
            "706b672e62696e00000000000000000000000000000000000000000000000000"
            "4523010000f004030201000102030405060708090a0b0c0d0e0f");
  // Names are cut so that their terminators stay.
  request.module = std::string(40, 'm');
  // Forty characters overflow both name fields. The module keeps 15 characters and a zero at index
  // 15; the path starts at 16, keeps 31 and has its zero at 47.
  request.path = std::string(40, 'p');
  const auto cut = upgradechunk::BuildRequest(request);
  EXPECT_EQ(cut[14], 'm');
  EXPECT_EQ(cut[15], 0);
  EXPECT_EQ(cut[46], 'p');
  EXPECT_EQ(cut[47], 0);
}

// An answer starts with 22 bytes: whole size (4), MD5 of the whole file (16) and chunk length (2).
// A body of 21 bytes is therefore one short of a header, and a length that reaches past the body's
// end is refused as well. A chunk of length zero is valid.
TEST(UpgradeChunkTest, AnswersAreBoundedByTheirBody) {
  const std::string whole = "0123456789";
  struct Case {
    std::string body;
    bool ok;
    std::size_t length;
  };
  std::string pastEnd = ChunkAnswer(whole, 0, 10);
  pastEnd.pop_back();  // the chunk claims one byte more than the body holds
  const std::vector<Case> cases = {
      {ChunkAnswer(whole, 0, 10), true, 10},
      {ChunkAnswer(whole, 10, 5), true, 0},  // an empty chunk
      {ChunkAnswer(whole, 0, 10).substr(0, 21), false, 0},
      {"", false, 0},
      {pastEnd, false, 0},
  };
  for (const Case& c : cases) {
    const auto chunk = upgradechunk::ReadAnswer(reinterpret_cast<const std::uint8_t*>(c.body.data()), c.body.size());
    ASSERT_EQ(chunk.has_value(), c.ok) << c.body.size();
    // Refused answers have no fields to compare; the optional must not be dereferenced.
    if (!chunk) continue;
    EXPECT_EQ(chunk->hash.dwSize, 10u);
    EXPECT_EQ(ChunkHex(chunk->hash.md5.data(), 16), Md5Hex(whole));
    EXPECT_EQ(chunk->wLength, c.length);
  }
}

// Both slash and backslash separate folders, and only the last dot splits off the extension, so
// "b.tar.gz" survives whole. The dot is added even when there is no extension: "noext" gives
// "noext." and an empty name gives ".".
TEST(UpgradeNamesTest, PackageFileNameIsTheLastNameWithItsExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.zip", "a.zip"},
      {"http://host.example/dir/sub/b.tar.gz", "b.tar.gz"},
      {"dir\\c.bin", "c.bin"},
      {"noext", "noext."},
      {"", "."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CUpgradeService::GetPkgFileName(in), out) << in;
}

// Adds the steps shared by the list tests: start a check and answer its query with rows, build
// such a row, and feed file contents to the chunk requests that follow.
class UpgradeServiceTest : public UpgradeTest {
 protected:
  // A query run with the rows as its answer.
  void RunQuery(const std::vector<std::vector<std::string>>& rows) {
    Svc().SetOpt("ExpandParam", 1, 0);
    // The 7 is the caller's job data; EmptyAndRefusedAnswersEndTheRun finds it again on the
    // notice. A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_EQ(Svc().Execute(7, nullptr, 0), 0);
    ASSERT_NE(LastExecuted(), nullptr);
    ASSERT_EQ(LastExecuted()->name, "VersionAdm2:QueryUpgradeInfo");
    AnswerLast(QueryAnswer(rows));
  }

  // A row of a raw package: type, name, file, MD5, folder, size, UpType, VersionST, URLType, UNZip, sign.
  static std::vector<std::string> Row(const std::string& name, const std::string& bytes, int nUpType, int nUnzip,
                                      const std::string& folder = "", const std::string& sign = "") {
    // The order must match QueryFields, because tests overwrite single columns by index, such as
    // row[3] for the MD5. Package name and file name are the same, so cache records are found
    // under the file name.
    return {"1",
            name,
            name,
            Md5Hex(bytes),
            folder,
            std::to_string(bytes.size()),
            std::to_string(nUpType),
            "0",
            "0",
            std::to_string(nUnzip),
            sign};
  }

  // Serves raw chunks until no further chunk request is outstanding.
  void ServeAll(const std::vector<std::pair<std::string, std::string>>& files) {
    // Answering a chunk may execute the next request, which raises ExecutedCount. If the count
    // stays as it was, the service asked for nothing more and the loop ends. A path that is not in
    // the list goes unanswered and ends the loop on the next turn. The guard bounds a service that
    // would keep asking.
    for (int guard = 0; guard < 64; ++guard) {
      FakeJob* pJob = LastExecuted();
      if (!pJob || pJob->className != "CTAJob_RAW" || served_ == ExecutedCount()) return;
      served_ = ExecutedCount();
      // The path follows the 16-byte module field and is zero-terminated, so the C string
      // constructor stops at its end.
      const std::string path(pJob->body.c_str() + 16);
      for (const auto& [name, bytes] : files)
        if (name == path) ServeChunk(bytes);
    }
  }

  // Value of ExecutedCount when ServeAll last looked at a request; an equal count means that
  // request has already been handled.
  std::size_t served_ = 0;
};

// Five cache records meet the clock at 1800000000. The device's own record supplies ClientVer, and
// the other four make up ModuleInfo as "name,MD5;" pairs in cache order. A record whose file is
// missing loses its MD5 if it is younger than 18000 s: "gone" is 17999 s old and is cleared, "old"
// is exactly 18000 s old and keeps "m3".
TEST_F(UpgradeServiceTest, QueryCarriesTheFieldsAndTheRecordedModules) {
  const std::string present = "present bytes";
  std::ofstream(Tmp() + "have.zip", std::ios::binary) << present;
  WriteCache(
      R"({"UserData": {"Account": "acc-1", "BranchID": "12"},)"
      R"("Region": {"region": "R", "city": "C", "country": "N", "isp": "I"},)"
      R"("Upgrade": {)"
      R"("IMAC-T": {"CurFrameworkVer": "fw-0123456789abcdef"},)"
      R"("have": {"CurMD5": "m1", "FileName": "have.zip", "URLType": 0, "DownCPLTime": "1799999000"},)"
      R"("gone": {"CurMD5": "m2", "FileName": "gone.zip", "URLType": 0, "DownCPLTime": "1799982001"},)"
      R"("old": {"CurMD5": "m3", "FileName": "old.zip", "URLType": 0, "DownCPLTime": "1799982000"},)"
      R"("web": {"CurMD5": "m4", "FileName": "http://h/x/web.zip", "URLType": 2, "DownCPLTime": "1799999999"}}})");
  // The record of "web" is one second old, so it keeps its MD5 only because this file exists; it
  // is looked up by the last name in the URL.
  std::ofstream(Tmp() + "web.zip") << "w";
  core_.SetNetworkStatus(4);
  MakeService();
  Svc().SetOpt("ExpandParam", 1, 1);
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  ASSERT_EQ(ExecutedCount(), 1u);
  FakeJob* pJob = LastExecuted();
  EXPECT_EQ(pJob->className, "CTAJob_InetTQL");
  EXPECT_EQ(pJob->jobType, 5);
  std::vector<BYTE> text(pJob->body.begin(), pJob->body.end());
  // The reader gets the query as zero-terminated text, and the job's body does not count a
  // terminator.
  text.push_back(0);
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToHostRead("VersionAdm2:QueryUpgradeInfo", text.data(), static_cast<DWORD>(text.size())));
  ASSERT_TRUE(ix.MoveToLine(1));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"DeviceName", "IMAC-T"},
      {"ClientVer", "fw-0123456789ab"},  // 15 characters of the device's record
      // "gone" vanished less than 18000 s ago: its MD5 is no longer claimed.
      {"ModuleInfo", "have,m1;gone,;old,m3;web,m4;"},
      {"GetFrame", "1"},
      {"ClientType", "0"},
      {"NetType", "4"},
      {"MachineInfo", "f1;f2;f3;f4;f5;13800000000;MACHINE-7;f8"},
      {"Account", "acc-1"},
      {"PhoneNum", "13800000000"},
      {"BranchID", "12"},
      {"Area", "R"},
      {"City", "C"},
      {"Country", "N"},
      {"ISP", "I"},
  };
  for (const auto& [field, value] : expected) {
    char out[512] = {};
    ix.GetItemValueFromKey(field.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), value) << field;
  }
  // The MD5 is dropped from the stored record too, not just from the query text.
  EXPECT_EQ(Record("gone", "CurMD5"), "");
  EXPECT_EQ(Record("old", "CurMD5"), "m3");
  // Between the query and its answer no run is under way.
  EXPECT_FALSE(Svc().IsRunning());
}

// The limit is applied when a check starts, before any answer. The first cache has 31 records, one
// of them "done.zip" with all its 5 bytes loaded. That record goes although its time is the
// newest, and with 30 left no other has to.
TEST_F(UpgradeServiceTest, ThirtyOneRecordsAreTrimmedToTheNewestThirty) {
  std::string json = R"({"Upgrade": {"done.zip": {"FileLen": 5, "AlreadyDownLen": 5, "DownCPLTime": "1799999999"})";
  for (int i = 0; i < 30; ++i)
    json +=
        ",\"p" + std::to_string(i) + "\": {\"CurMD5\": \"x\", \"DownCPLTime\": \"" + std::to_string(1000 + i) + "\"}";
  json += "}}";
  WriteCache(json);
  MakeService();
  Svc().SetOpt("ExpandParam", 1, 0);
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  const std::string cache = CacheText();
  EXPECT_EQ(cache.find("done.zip"), std::string::npos);
  for (int i = 0; i < 30; ++i) EXPECT_NE(cache.find("\"p" + std::to_string(i) + "\""), std::string::npos) << i;

  // One more record: the oldest goes.
  json = R"({"Upgrade": {"new": {"DownCPLTime": "5000"})";
  // Here no record is a finished download, so age decides among the 31: "p0" with time 1000 is the
  // oldest and goes, while "p1" with 1001 stays.
  for (int i = 0; i < 30; ++i)
    json += ",\"p" + std::to_string(i) + "\": {\"DownCPLTime\": \"" + std::to_string(1000 + i) + "\"}";
  json += "}}";
  WriteCache(json);
  AnswerLast(QueryAnswer({}));
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  const std::string trimmed = CacheText();
  EXPECT_NE(trimmed.find("\"new\""), std::string::npos);
  EXPECT_EQ(trimmed.find("\"p0\""), std::string::npos);
  EXPECT_NE(trimmed.find("\"p1\""), std::string::npos);
}

// A query without rows is a normal end and gives a done notice with state 0. A query refused by
// the server gives an error notice that carries the server's own code and text. Neither leaves the
// service running.
TEST_F(UpgradeServiceTest, EmptyAndRefusedAnswersEndTheRun) {
  MakeService();
  RunQuery({});
  std::vector<Notice> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].name, "UPDS_Done");
  EXPECT_EQ(notices[0].content, R"({"UpdateState":0,"PkgList":""})");
  EXPECT_EQ(static_cast<FakeJob*>(session_->queued[0].pIJob)->jobData, 7);

  // Starting again without rebuilding the service shows that the empty answer left it ready for
  // another check.
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  AnswerLast(QueryAnswer({}, 23, "refused"));
  // Index 0 of the queue is the done notice of the first check, so reading starts behind it.
  notices = Notices(1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].name, "UpgradeService");
  EXPECT_EQ(notices[0].nCode, 23);
  EXPECT_EQ(notices[0].errInfo, "refused");
  EXPECT_FALSE(Svc().IsRunning());
}

// Packages with UpType 1 come first and end with a done notice of state 0; those with UpType 2
// follow and end with state 1 and "AllDone". Both notices carry the full package list, even the
// first one, which is sent before "c.bin" has been fetched.
TEST_F(UpgradeServiceTest, ListRunSendsTheDoneNoticesByUpType) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.bin", "aaaa"}, {"b.bin", "bbbbbb"}, {"c.bin", "cc"}};
  MakeService();
  RunQuery({Row("a.bin", "aaaa", 1, 0), Row("b.bin", "bbbbbb", 1, 0), Row("c.bin", "cc", 2, 0)});
  // The return value 1 refuses a second start; the run in progress goes on unharmed, as the
  // notices below show.
  EXPECT_EQ(Svc().Execute(0, nullptr, 0), 1);  // a run is under way
  ServeAll(files);
  EXPECT_FALSE(Svc().IsRunning());
  const std::vector<Notice> notices = Notices();
  std::vector<std::string> names;
  names.reserve(notices.size());
  // The content is joined on only for done notices, so that their state and list are compared
  // together with the order of the names.
  for (const Notice& n : notices) names.push_back(n.name == "UPDS_Done" ? n.name + n.content : n.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"UPDS_Start", "UPDS_progress", "UPDS_progress",
                                      R"(UPDS_Done{"UpdateState":0,"PkgList":"a.bin,b.bin,c.bin,"})", "UPDS_progress",
                                      R"(UPDS_Done{"UpdateState":1,"PkgList":"a.bin,b.bin,c.bin,","AllDone":1})"}));
  EXPECT_EQ(notices[1].content, R"({"FName":"a.bin","FSize":4,"AlreadDownLen":4})");
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(Record(name, "CurMD5"), Md5Hex(bytes)) << name;
    EXPECT_EQ(Record(name, "FileName"), name);
    EXPECT_EQ(Record(name, "DownCPLTime"), "1800000000");
    EXPECT_EQ(FileText(Tmp() + name), bytes);
  }
}

// With no UpType 1 package ahead, the first pass is empty and its done notice is due at once. It
// is sent while the request for "c.bin" is still waiting for its answer.
TEST_F(UpgradeServiceTest, AListStartingWithUpTypeTwoSaysDoneFirst) {
  MakeService();
  RunQuery({Row("c.bin", "cc", 2, 0)});
  EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"UPDS_Start", "UPDS_Done"}));
  EXPECT_EQ(LastExecuted()->className, "CTAJob_RAW");
}

// Each refused case differs from the accepted one in a single point. The last three carry a
// correct signature, so what stops them is the absent key or the target folder.
TEST_F(UpgradeServiceTest, OnlySignedPackagesWithTheirTargetsInHomeAreInstalled) {
  const std::string zip = StoredZip({{"page.html", "<p>hi</p>"}});
  struct Case {
    std::string label;
    bool bPinKey;
    std::string folder;
    std::string sign;
    bool installed;
  };
  // A well-formed signature made with the right key, but over content one byte longer than the
  // package.
  std::string tampered = Signer().Sign(zip + "x");
  const std::vector<Case> cases = {
      {"signed", true, "web", Signer().Sign(zip), true},
      {"unsigned", true, "web", "", false},
      {"signed for other bytes", true, "web", tampered, false},
      {"no pinned key", false, "web", Signer().Sign(zip), false},
      {"target leaves home", true, "../outside", Signer().Sign(zip), false},
      {"absolute target", true, "/abs", Signer().Sign(zip), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The installed copy of an earlier case would otherwise satisfy or break the existence checks
    // of this one. The cache is emptied for the same reason.
    fs::remove_all(Home() + "web");
    WriteCache("{}");
    const std::size_t base = session_->queued.size();
    served_ = 0;
    MakeService(c.bPinKey);
    // UNZip 2 installs the package file itself instead of its entries: the folder receives
    // "pkg.zip" and a "loadsetting.json" that names it.
    RunQuery({Row("pkg.zip", zip, 2, 2, c.folder, c.sign)});
    ServeAll({{"pkg.zip", zip}});
    EXPECT_FALSE(Svc().IsRunning());
    EXPECT_EQ(fs::exists(Home() + "web/pkg.zip"), c.installed);
    EXPECT_FALSE(fs::exists(Home() + "../outside/pkg.zip"));
    if (c.installed) {
      EXPECT_EQ(FileText(Home() + "web/pkg.zip"), zip);
      EXPECT_EQ(FileText(Home() + "web/loadsetting.json"), R"({"CurUseName": "pkg.zip"})");
      EXPECT_EQ(Record("pkg.zip", "CurMD5"), Md5Hex(zip));
      EXPECT_TRUE(fs::exists(Tmp() + "pkg.zip"));
    } else {
      EXPECT_EQ(Record("pkg.zip", "CurMD5"), "");
      EXPECT_FALSE(fs::exists(Tmp() + "pkg.zip"));  // deleted
      // Counting from base keeps the error notices of earlier cases out of the search.
      const std::vector<std::string> names = NoticeNames(base);
      EXPECT_NE(std::find(names.begin(), names.end(), "UpgradeService"), names.end());
    }
  }
}

// Stands in for the engine and keeps each configuration text handed to it. The object lives on the
// test's stack, so releasing it does nothing.
class RecordingEngine : public qor::IObject {
 public:
  int _set(LPCSTR name, va_list args) override {
    if (std::strcmp(name, "ConfigXml") != 0) return 0;
    // The arguments must be read in the order they were passed, text first and then its length.
    // The text is copied because the pointer need not outlive the call. Other option names return
    // before any argument is read.
    const LPCSTR text = va_arg(args, LPCSTR);
    const int length = va_arg(args, int);
    configs.emplace_back(text, static_cast<std::size_t>(length));
    return 0;
  }
  int _get(LPCSTR, va_list) override { return -1; }
  void _release() override {}
  std::vector<std::string> configs;
};

// UNZip 1 unpacks the entries into the target folder, including subfolders. Since the package
// replaces the file behind the loaded engine configuration, the engine must be given the new text
// exactly once, with value 2 and not the 1 loaded at the start.
TEST_F(UpgradeServiceTest, UnpackedEngineConfigurationIsReloaded) {
  fs::create_directories(Home() + "cfg");
  std::ofstream(Home() + "cfg/zediv.json") << R"({"v":1})";
  CCfgJson zedivCfg(qor::mobile::CfgType_Json, (Home() + "cfg/zediv.json").c_str(), false, true);
  RecordingEngine engine;
  core_.zedivCfg = &zedivCfg;
  core_.sessionManager.duZodava = &engine;
  const std::string zip = StoredZip({{"zediv.json", R"({"v":2})"}, {"sub/readme.txt", "r"}});
  MakeService();
  RunQuery({Row("ZEDIVCfg.zip", zip, 1, 1, "cfg", Signer().Sign(zip))});
  ServeAll({{"ZEDIVCfg.zip", zip}});
  EXPECT_EQ(FileText(Home() + "cfg/zediv.json"), R"({"v":2})");
  EXPECT_EQ(FileText(Home() + "cfg/sub/readme.txt"), "r");
  ASSERT_EQ(engine.configs.size(), 1u);
  EXPECT_NE(engine.configs[0].find("\"v\""), std::string::npos);
  EXPECT_NE(engine.configs[0].find('2'), std::string::npos);
  EXPECT_EQ(Record("ZEDIVCfg.zip", "CurMD5"), Md5Hex(zip));
  // The core outlives this test body, so its pointers to the two local objects are cleared before
  // those objects are destroyed.
  core_.sessionManager.duZodava = nullptr;
  core_.zedivCfg = nullptr;
}

// The signature is valid, so the refusal rests on the entry name alone: "../escaped.txt" under
// "web" would land directly in the home folder. The package is deleted and left unrecorded, an
// error is reported, and the list continues with the next package.
TEST_F(UpgradeServiceTest, ZipEntriesLeavingTheTargetAreRefused) {
  const std::string zip = StoredZip({{"ok.txt", "fine"}, {"../escaped.txt", "bad"}});
  MakeService();
  RunQuery({Row("evil.zip", zip, 1, 1, "web", Signer().Sign(zip)), Row("next.bin", "n", 1, 0)});
  ServeAll({{"evil.zip", zip}, {"next.bin", "n"}});
  EXPECT_FALSE(fs::exists(Home() + "escaped.txt"));
  EXPECT_EQ(Record("evil.zip", "CurMD5"), "");
  EXPECT_FALSE(fs::exists(Tmp() + "evil.zip"));
  EXPECT_EQ(Record("next.bin", "CurMD5"), Md5Hex("n"));  // the run went on
  const std::vector<std::string> names = NoticeNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "UpgradeService"), names.end());
}

// "Param" names one file to fetch without a version query. The 150000 bytes take three requests:
// 61440, 61440 and the remaining 27120.
TEST_F(UpgradeServiceTest, SinglePackageComesInChunksAndIsOnlyRecorded) {
  std::string whole(150000, '\0');
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>(i * 7 + 3);
  MakeService();
  Svc().SetOpt("Param", 1, "frame.bin", "");
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  ServeAll({{"frame.bin", whole}});
  EXPECT_EQ(ExecutedCount(), 3u);
  // Later requests carry the size and MD5 the previous answer gave.
  EXPECT_EQ(session_->executed[1]->cmdNo, 9911);
  ASSERT_EQ(requests_.size(), 3u);
  // The 26 bytes after the two names are offset, wanted length, size and MD5. The first request
  // knows neither size nor MD5 and sends zeros.
  EXPECT_EQ(ChunkHex(reinterpret_cast<const std::uint8_t*>(requests_[0].data()) + 48, 26),
            "00000000"
            "00f0"
            "00000000"
            "00000000000000000000000000000000");
  // Offset 61440 is 0xF000, sent as 00 f0 00 00; size 150000 is 0x249F0, sent as f0 49 02 00.
  EXPECT_EQ(ChunkHex(reinterpret_cast<const std::uint8_t*>(requests_[1].data()) + 48, 26),
            "00f00000"
            "00f0"
            "f0490200" +
                Md5Hex(whole));
  EXPECT_EQ(FileText(Tmp() + "frame.bin"), whole);
  // Recorded under the device name; the MD5 is the server's, upper case.
  std::string upper = Md5Hex(whole);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Record("IMAC-T", "CurFrameworkVer"), upper);
  EXPECT_EQ(Record("IMAC-T", "AlreadyDownLen"), "150000");
  EXPECT_EQ(Record("IMAC-T", "Hash"), upper);
  EXPECT_FALSE(Svc().IsRunning());
  EXPECT_EQ(NoticeNames().back(), "UPDS_Done");

  // The next query names the first 15 characters as the client's version.
  Svc().SetOpt("Param", 0, "", "");
  Svc().SetOpt("ExpandParam", 1, 0);
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  EXPECT_NE(LastExecuted()->body.find(upper.substr(0, 15)), std::string::npos);
}

// The cache and the partial file agree on 61440 bytes. One request finds out that the server still
// has the same size and MD5, then two more fetch the bytes from 61440 and from 122880, three in
// all.
TEST_F(UpgradeServiceTest, InterruptedTransferResumesAndCompleteFileIsReused) {
  std::string whole(150000, 'z');
  std::string upper = Md5Hex(whole);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::ofstream(Tmp() + "frame.bin", std::ios::binary) << whole.substr(0, 61440);
  WriteCache(R"({"Upgrade": {"IMAC-T": {"AlreadyDownLen": 61440, "FileLen": 150000, "Hash": ")" + upper + R"("}}})");
  MakeService();
  Svc().SetOpt("Param", 1, "frame.bin", "");
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  ServeAll({{"frame.bin", whole}});
  // The first answer only tells the version; the transfer goes on from 61440.
  EXPECT_EQ(ExecutedCount(), 3u);
  EXPECT_EQ(FileText(Tmp() + "frame.bin"), whole);

  // Now the whole file is there and recorded: nothing more is fetched or written.
  const std::size_t before = session_->queued.size();
  served_ = 0;
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  ServeAll({{"frame.bin", whole}});
  // The one additional request asks the server for its version; a matching answer ends the run
  // with a progress notice at full length and a done notice.
  EXPECT_EQ(ExecutedCount(), 4u);
  const std::vector<Notice> notices = Notices(before);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].content, R"({"FName":"frame.bin","FSize":150000,"AlreadDownLen":150000})");
  EXPECT_EQ(notices[1].name, "UPDS_Done");
  EXPECT_EQ(FileText(Tmp() + "frame.bin"), whole);
}

// The record claims all 1000 bytes but the file holds 10, so the record cannot be relied on and
// the transfer starts over. The whole file fits into one chunk, hence a single request.
TEST_F(UpgradeServiceTest, ShorterFileThanRecordedIsFetchedAgain) {
  const std::string whole(1000, 'q');
  std::string upper = Md5Hex(whole);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::ofstream(Tmp() + "frame.bin", std::ios::binary) << whole.substr(0, 10);
  WriteCache(R"({"Upgrade": {"IMAC-T": {"AlreadyDownLen": 1000, "FileLen": 1000, "Hash": ")" + upper + R"("}}})");
  MakeService();
  Svc().SetOpt("Param", 1, "frame.bin", "");
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  ServeAll({{"frame.bin", whole}});
  EXPECT_EQ(ExecutedCount(), 1u);  // written from the first answer
  EXPECT_EQ(FileText(Tmp() + "frame.bin"), whole);
}

TEST_F(UpgradeServiceTest, DigestMismatchDeletesReportsAndResetsTheRun) {
  MakeService();
  std::vector<std::string> row = Row("a.bin", "aaaa", 1, 0);
  // The chunk's own header still carries the true MD5 of "aaaa"; what fails is the comparison with
  // the MD5 promised by the query row.
  row[3] = Md5Hex("other");
  RunQuery({row, Row("b.bin", "bb", 1, 0)});
  ServeAll({{"a.bin", "aaaa"}});
  const std::vector<Notice> notices = Notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().name, "UpgradeService");
  EXPECT_EQ(notices.back().nCode, -1);
  EXPECT_EQ(notices.back().errInfo, "\xce\xc4\xbc\xfe\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc");
  EXPECT_FALSE(fs::exists(Tmp() + "a.bin"));
  EXPECT_EQ(Record("a.bin", "CurMD5"), "");
  // Not wedged: the next check runs.
  EXPECT_FALSE(Svc().IsRunning());
  // Execute would return 1 if the failed run were still held as active.
  EXPECT_EQ(Svc().Execute(0, nullptr, 0), 0);
}

// The first bad answer is one byte short of the 22-byte header. The second has a full header that
// announces 4 bytes but only 3 follow. In contrast to a wrong digest, both skip just this package
// and the list moves on.
TEST_F(UpgradeServiceTest, MalformedChunksAndJobErrorsSkipThePackage) {
  const std::vector<std::string> bad = {ChunkAnswer("aaaa", 0, 4).substr(0, 21),
                                        ChunkAnswer("aaaa", 0, 4).substr(0, 25)};
  for (const std::string& answer : bad) {
    served_ = 0;
    WriteCache("{}");
    MakeService();
    RunQuery({Row("a.bin", "aaaa", 1, 0), Row("b.bin", "bb", 1, 0)});
    AnswerLast(answer);
    EXPECT_FALSE(fs::exists(Tmp() + "a.bin"));
    // The request for the next package is already out when AnswerLast returns.
    EXPECT_EQ(std::string(LastExecuted()->body.c_str() + 16), "b.bin");
    ServeAll({{"b.bin", "bb"}});
    EXPECT_EQ(Record("b.bin", "CurMD5"), Md5Hex("bb"));
    EXPECT_FALSE(Svc().IsRunning());
  }
  // A job error on the last package ends the list with a done notice and no "AllDone".
  const std::size_t base = session_->queued.size();
  MakeService();
  RunQuery({Row("c.bin", "c", 1, 0)});
  AnswerLast("", 7);
  const std::vector<Notice> notices = Notices(base);
  ASSERT_GE(notices.size(), 2u);
  // Index 0 is the start notice; the done notice lists "c.bin" although it was not fetched.
  EXPECT_EQ(notices[1].name, "UPDS_Done");
  EXPECT_EQ(notices[1].content, R"({"UpdateState":0,"PkgList":"c.bin,"})");
  EXPECT_FALSE(Svc().IsRunning());
}

// A folder cannot be opened for writing as a file, which forces the write error. Nothing counts as
// loaded afterwards, so a later run has no false position to resume from.
TEST_F(UpgradeServiceTest, FileThatCannotBeWrittenFailsTheRun) {
  fs::create_directories(Tmp() + "a.bin");  // the package file's name is taken by a folder
  MakeService();
  RunQuery({Row("a.bin", "aaaa", 1, 0)});
  ServeAll({{"a.bin", "aaaa"}});
  const std::vector<Notice> notices = Notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().errInfo, "\xce\xc4\xbc\xfe\xd0\xb4\xc8\xeb\xca\xa7\xb0\xdc");
  EXPECT_EQ(Record("a.bin", "CurMD5"), "");
  EXPECT_EQ(Record("a.bin", "AlreadyDownLen"), "0");
  EXPECT_FALSE(Svc().IsRunning());
}

// With frameworks wanted, the framework row displaces the rest: one query and one chunk, no start
// notice, and the version recorded as CurFrameworkVer. Without, it is fetched like an ordinary
// package beside "a.bin": one query, two chunks, one start notice, and CurMD5 alone.
TEST_F(UpgradeServiceTest, FrameworkRowRunsAloneWhenFrameworksAreWanted) {
  for (const int nGetFrame : {1, 0}) {
    SCOPED_TRACE(nGetFrame);
    WriteCache("{}");
    const std::size_t base = session_->queued.size();
    const std::size_t executed = ExecutedCount();
    served_ = 0;
    MakeService();
    std::vector<std::string> frame = Row("fw.bin", "ffff", 1, 0);
    frame[0] = "0";  // PKGType
    frame[7] = "2";  // VersionST
    Svc().SetOpt("ExpandParam", 1, nGetFrame);
    ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
    AnswerLast(QueryAnswer({Row("a.bin", "aaaa", 1, 0), frame}));
    ServeAll({{"a.bin", "aaaa"}, {"fw.bin", "ffff"}});
    const std::vector<std::string> names = NoticeNames(base);
    EXPECT_EQ(std::count(names.begin(), names.end(), "UPDS_Start"), nGetFrame ? 0 : 1);
    EXPECT_EQ(ExecutedCount() - executed, nGetFrame ? 2u : 3u);  // the query and the chunks
    EXPECT_EQ(Record("fw.bin", "CurFrameworkVer"), nGetFrame ? Md5Hex("ffff") : "");
    EXPECT_EQ(Record("fw.bin", "CurMD5"), Md5Hex("ffff"));
    EXPECT_FALSE(Svc().IsRunning());
  }
}

// When the query brings no rows and the first "ExpandParam" value is 0, the modules come from
// "upgrade.json" under the device's name. "m2" stands first in the file but has UPType 2, so "m1"
// with UPType 1 is fetched before it; "m3" with UPType 3 is not requested.
TEST_F(UpgradeServiceTest, DescriptionFileListsTheModulesByPass) {
  const std::string one = StoredZip({{"one.txt", "1"}});
  const std::string two = StoredZip({{"two.txt", "2"}});
  std::ofstream(Tmp() + "upgrade.json") << R"({"IMAC-T": {"SubMM": {)"
                                        << R"("m2": {"MD5": ")" << Md5Hex(two)
                                        << R"(", "FName": "two.zip", "UnZipPath": "web", "UPType": 2, "Sign": ")"
                                        << Signer().Sign(two) << R"("},)"
                                        << R"("m1": {"MD5": ")" << Md5Hex(one)
                                        << R"(", "FName": "one.zip", "UnZipPath": "web", "UPType": 1, "Sign": ")"
                                        << Signer().Sign(one) << R"("},)"
                                        << R"("m3": {"MD5": "x", "FName": "three.zip", "UPType": 3}}}})";
  MakeService();
  Svc().SetOpt("ExpandParam", 1, 0);
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  Svc().SetOpt("ExpandParam", 0, 0);  // changed while the query was out
  AnswerLast(QueryAnswer({}));
  ServeAll({{"one.zip", one}, {"two.zip", two}});
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(std::string(requests_[0].c_str() + 16), "one.zip");
  EXPECT_EQ(std::string(requests_[1].c_str() + 16), "two.zip");
  EXPECT_EQ(FileText(Home() + "web/one.txt"), "1");
  EXPECT_EQ(FileText(Home() + "web/two.txt"), "2");
  std::string upper = Md5Hex(two);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // These records go by module name, not file name, and hold the MD5 in upper case, unlike those
  // of a query list.
  EXPECT_EQ(Record("m2", "CurMD5"), upper);
  EXPECT_FALSE(Svc().IsRunning());

  // A description without this device's modules is reported.
  std::ofstream(Tmp() + "upgrade.json") << R"({"OTHER": {"SubMM": {"m": {"UPType": 1}}}})";
  const std::size_t base = session_->queued.size();
  Svc().SetOpt("ExpandParam", 1, 0);
  ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
  Svc().SetOpt("ExpandParam", 0, 0);
  AnswerLast(QueryAnswer({}));
  const std::vector<Notice> notices = Notices(base);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].name, "UpgradeService");
  EXPECT_EQ(notices[0].nCode, -1);
  EXPECT_FALSE(Svc().IsRunning());
}

TEST_F(UpgradeServiceTest, SessionlessServiceEndsTheRunQuietly) {
  MakeService();
  // The cast gives the variable argument list a real pointer; a bare nullptr or 0 would not have
  // the client pointer's type.
  Svc().SetOpt("SetCurClient", static_cast<qor::mobile::IMBClient*>(nullptr));
  Svc().SetOpt("Param", 1, "frame.bin", "");
  EXPECT_EQ(Svc().Execute(0, nullptr, 0), 0);
  EXPECT_FALSE(Svc().IsRunning());
  EXPECT_EQ(Svc().GetOpt("Target"), 0);
  EXPECT_EQ(Svc().GetOpt("Other"), 1);
}

}  // namespace
