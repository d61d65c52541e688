/*
 * Tests a service that fetches files from the server and keeps a cached copy of each, with an
 * index of digest, length and time. DownFile registers a request under a number and Execute starts
 * it: request 4629 asks for length and digest, and if the cached copy does not match, 4631 asks
 * for chunks one after another. The fixture's Download plays the server for this exchange, and
 * Delivered shows what the client received. The tests also cover damaged downloads, refused names,
 * late answers and use from two threads.
 */
#include "marketdata/CHQFileSvc.h"

#include "appcore/CCfgJson.h"
#include "marketdata/tests/MaintainDataFixture.h"
#include "clib/ClibMD5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace maintaintest;

constexpr INT64 kNow = 1'796'950'000;
const std::string kNoFile = "\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda";  // 文件不存在
const std::string kBadDownload = "\xce\xc4\xbc\xfe\xd0\xa3\xd1\xe9\xca\xa7\xb0\xdc";  // 文件校验失败

std::string Md5(const std::string& bytes) {
  // 32 hex digits and the terminating zero.
  char hex[33] = {};
  clibMD5ToHex(bytes.data(), static_cast<int>(bytes.size()), hex);
  return hex;
}

// Used to give one side a digest in capitals, since digests have to match whatever their case. The
// cast is needed because toupper is undefined for negative char values.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The i / 251 term shifts the pattern as it goes on, so it does not simply repeat every 256 bytes
// and a chunk put in the wrong place changes the digest. Another seed gives a file of equal length
// with different bytes.
std::string FileBytes(size_t n, char seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i * 7 + i / 251));
  return s;
}

// The length sits at offset 4 and the digest text starts at offset 9, closed by a zero.
std::string InfoAnswer(int32_t length, const std::string& digest) {
  std::string b(9, '\0');
  std::memcpy(b.data() + 4, &length, 4);
  return b + digest + std::string(1, '\0');
}

// The byte count sits at offset 4 and the data starts at offset 8. Passing announced makes the
// count disagree with the bytes that really follow.
std::string ChunkAnswer(const std::string& bytes, int32_t announced = -1) {
  std::string b(8, '\0');
  const int32_t n = announced >= 0 ? announced : static_cast<int32_t>(bytes.size());
  std::memcpy(b.data() + 4, &n, 4);
  return b + bytes;
}

class HQFileSvcTest : public ::testing::Test {
 protected:
  HQFileSvcTest() {
    core_.sessionManager.SetNow(kNow);
    client_ = core_.CreateMBClient(16, "HQSession");
    client_->SetUserInfo("qorid", "user", "code", 0);
    session_ = core_.sessionManager.Session("HQSession");
    svc_ = std::make_unique<CHQFileSvc>(client_, &core_, [this] { return core_.sessionManager.Now(); });
  }
  ~HQFileSvcTest() override { svc_.reset(); }

  std::string TmpPath() { return core_.GetTmpPath(); }

  // The index entry of a key as stored on disk: "digest,length,time", or "" when absent.
  std::string Indexed(const std::string& key) {
    CCfgJson index(qor::mobile::CfgType_Json, (TmpPath() + "HQFileInfo.json").c_str(), false, true);
    char digest[64] = {};
    index.GetString(key.c_str(), "LocalMD5", digest, sizeof digest, -1, false);
    if (!*digest) return "";
    return std::string(digest) + "," + std::to_string(index.GetInt(key.c_str(), "FileLen", -1, false)) + "," +
        std::to_string(index.GetInt(key.c_str(), "UpdateTime", -1, false));
  }

  // Puts a copy and its index entry in place independently, so that a test can make them disagree.
  // Keys in the index use '|' for '/', as in "x|y|f.bin" for "x/y/f.bin". The time 1 can't be
  // mistaken for the test clock, which shows later whether an entry was rewritten.
  void Cache(const std::string& name, const std::string& bytes, const std::string& digest, int length) {
    const std::filesystem::path path = svc_->CachePath(name);
    std::filesystem::create_directories(path.parent_path());
    cfgtest::WriteFile(path.string(), bytes);
    std::string key = name;
    std::replace(key.begin(), key.end(), '/', '|');
    // The index object the service holds: the data model keeps one per file.
    qor::mobile::ILocalCfg* index =
        core_.CreateLocalCfg("HQFileInfo.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
    index->SetString(key.c_str(), "LocalMD5", digest.c_str(), -1, true);
    index->SetInt(key.c_str(), "FileLen", length, -1, true);
    index->SetInt(key.c_str(), "UpdateTime", 1, -1, true);
  }

  FakeJob* Last() { return session_->executed.empty() ? nullptr : session_->executed.back(); }

  // Starts a request and plays the server for `file`: the positions of the chunks asked.
  std::vector<int32_t> Download(const std::string& name, const std::string& file, const std::string& digest,
                                INT64 number = 7, int flag = 3) {
    // The number is passed as an INT64 because SetOpt takes variable arguments, where nothing
    // converts an int to the width that is read.
    EXPECT_EQ(svc_->SetOpt("DownFile", name.c_str(), flag, number), 0);
    const size_t before = session_->executed.size();
    EXPECT_EQ(svc_->Execute(number, nullptr, 0), 0);
    EXPECT_EQ(session_->executed.size(), before + 1);
    FakeJob* info = Last();
    EXPECT_EQ(info->reqNo, 4629);
    EXPECT_EQ(info->target, 0);
    EXPECT_EQ(info->body.size(), 106u);
    EXPECT_EQ(std::string(info->body.c_str() + 6), name);
    std::vector<int32_t> positions;
    session_->Answer(info, 0, InfoAnswer(static_cast<int32_t>(file.size()), digest));
    // The service sends its next request while it handles an answer, so a further job beyond the
    // information request and the chunks counted so far means that it wants more.
    while (session_->executed.size() > before + 1 + positions.size()) {
      FakeJob* chunk = Last();
      EXPECT_EQ(chunk->reqNo, 4631);
      EXPECT_EQ(chunk->body.size(), 114u);
      EXPECT_EQ(hqbytes::I32At(chunk->body, 2), flag);
      EXPECT_EQ(hqbytes::I32At(chunk->body, 10), 30000);
      EXPECT_EQ(std::string(chunk->body.c_str() + 14), name);
      const int32_t pos = hqbytes::I32At(chunk->body, 6);
      positions.push_back(pos);
      // Asking exactly at the end gives an empty chunk, and the limit keeps substr from throwing
      // when a position lies beyond the end.
      const size_t from = std::min(file.size(), static_cast<size_t>(pos));
      session_->Answer(chunk, 0, ChunkAnswer(file.substr(from, 30000)));
      // Ends the test with wrong positions instead of looping for good if the service kept asking.
      if (positions.size() > 10) break;
    }
    return positions;
  }

  // The answers the client got: "jobData:errCode:errInfo:digest of the body" (no digest
  // for a failure).
  std::vector<std::string> Delivered() {
    std::vector<std::string> out;
    for (const auto& e : session_->queued) {
      auto* job = static_cast<FakeJob*>(e.pIJob);
      if (job->name != "Local:HQFileSvc") continue;
      out.push_back(std::to_string(job->jobData) + ":" + std::to_string(job->errCode) + ":" + job->errInfo + ":" +
                    (job->errCode == 0 ? Md5(job->body) : std::string()));
    }
    return out;
  }

  void ClearDelivered() {
    // The queue holds a reference to each job, so these are given back before the entries are
    // dropped.
    for (auto& e : session_->queued)
      if (e.pIJob) e.pIJob->Release();
    session_->queued.clear();
  }

  platform::test::TempDir dir_{"hqfilesvc"};
  TimerCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<CHQFileSvc> svc_;
};

// The index has the digest in capitals and the server reports it in small letters, and they still
// count as equal. One request goes out, since the server's current digest must be known before the
// copy can be used.
TEST_F(HQFileSvcTest, AMatchingCachedCopyIsAnsweredWithoutChunks) {
  const std::string file = FileBytes(1234);
  Cache("a/b.dat", file, Upper(Md5(file)), 1234);
  EXPECT_TRUE(Download("a/b.dat", file, Md5(file)).empty());
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"7:0::" + Md5(file)}));
  EXPECT_EQ(session_->executed.size(), 1u);
}

TEST_F(HQFileSvcTest, ACachedCopyThatNoLongerMatchesIsDownloadedAgain) {
  const std::string file = FileBytes(1234);
  const std::string other = FileBytes(1234, 1);
  const struct {
    std::string cached, indexedDigest;
    int indexedLength;
    const char* why;
  } cases[] = {
      {file, Md5(other), 1234, "the server has another version"},
      {file, Md5(file), 1000, "the index records another length"},
      {other, Md5(file), 1234, "the copy was damaged on disk"},
  };
  for (const auto& c : cases) {
    ClearDelivered();
    // Stored anew for every case, because the preceding download left a correct copy and entry
    // behind. In the last case the index agrees with the server, so the damage can be found just
    // by checking the file's own bytes.
    Cache("b.dat", c.cached, c.indexedDigest, c.indexedLength);
    EXPECT_EQ(Download("b.dat", file, Md5(file)), std::vector<int32_t>{0}) << c.why;
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"7:0::" + Md5(file)})) << c.why;
    EXPECT_EQ(cfgtest::ReadFile(svc_->CachePath("b.dat")), file) << c.why;
  }
}

// A chunk shorter than 30000 bytes ends the download. A file of 60000 therefore needs a third
// request at 60000, which is answered with no data, while 65000 ends with a chunk of 5000 at the
// same position. All cases use one name and get smaller, so a stored copy has to be replaced
// entirely, without a rest of the longer one.
TEST_F(HQFileSvcTest, DownloadsComeInChunksAndAreIndexedAfterTheCopyIsStored) {
  const struct {
    size_t size;
    std::vector<int32_t> positions;
  } cases[] = {{65000, {0, 30000, 60000}}, {60000, {0, 30000, 60000}}, {100, {0}}};
  INT64 number = 100;
  for (const auto& c : cases) {
    ClearDelivered();
    const std::string file = FileBytes(c.size, static_cast<char>(c.size));
    core_.sessionManager.SetNow(kNow + static_cast<INT64>(c.size));
    EXPECT_EQ(Download("x/y/f.bin", file, Upper(Md5(file)), ++number), c.positions) << c.size;
    EXPECT_EQ(Delivered(), (std::vector<std::string>{std::to_string(number) + ":0::" + Md5(file)})) << c.size;
    EXPECT_EQ(cfgtest::ReadFile(TmpPath() + "HQFileCache/x/y/f.bin"), file) << c.size;
    // The digest is indexed exactly as the server wrote it, and the time is that of the service's
    // clock.
    EXPECT_EQ(Indexed("x|y|f.bin"),
              Upper(Md5(file)) + "," + std::to_string(c.size) + "," +
                  std::to_string(kNow + static_cast<INT64>(c.size)));
  }
  EXPECT_EQ(svc_->GetPendingCount(), 0);
}

// The length and the digest are both checked before anything is replaced: 60000 + 4000 misses the
// announced 65000, while the corrupt case has the right length and fails on the digest. A missing
// digest counts as a failure too. Each time the old copy and its entry, with length 10 and time 1,
// must survive.
TEST_F(HQFileSvcTest, AShortOrCorruptDownloadIsNeitherStoredNorIndexed) {
  const std::string file = FileBytes(65000);
  const std::string old = FileBytes(10, 5);
  Cache("f.bin", old, Md5(old), 10);
  const struct {
    std::string reported;  // the digest the server reports
    int32_t reportedLength;
    std::string last;  // the answer to the third chunk request
    const char* why;
  } cases[] = {
      {Md5(file), 65000, ChunkAnswer(file.substr(60000, 4000)), "short"},
      {Md5(file), 65000, ChunkAnswer(FileBytes(5000, 9)), "corrupt"},
      {Md5(file), 64000, ChunkAnswer(file.substr(60000)), "longer than announced"},
      {Md5(file), 65000, ChunkAnswer(file.substr(60000, 100), 5000), "chunk longer than its answer"},
      {"", 65000, ChunkAnswer(file.substr(60000)), "no digest"},
  };
  for (const auto& c : cases) {
    ClearDelivered();
    ASSERT_EQ(svc_->SetOpt("DownFile", "f.bin", 0, INT64{9}), 0);
    const size_t before = session_->executed.size();
    ASSERT_EQ(svc_->Execute(9, nullptr, 0), 0);
    session_->Answer(session_->executed.at(before), 0, InfoAnswer(c.reportedLength, c.reported));
    session_->Answer(session_->executed.at(before + 1), 0, ChunkAnswer(file.substr(0, 30000)));
    session_->Answer(session_->executed.at(before + 2), 0, ChunkAnswer(file.substr(30000, 30000)));
    session_->Answer(session_->executed.at(before + 3), 0, c.last);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"9:-1:" + kBadDownload + ":"})) << c.why;
    EXPECT_EQ(cfgtest::ReadFile(svc_->CachePath("f.bin")), old) << c.why;
    EXPECT_EQ(Indexed("f.bin"), Md5(old) + ",10,1") << c.why;
  }
  EXPECT_EQ(svc_->GetPendingCount(), 0);
}

TEST_F(HQFileSvcTest, ACopyThatCannotBeStoredIsNotIndexedButStillDelivered) {
  const std::string file = FileBytes(500);
  // A folder with something in it occupies the file's path, so the copy can't be written there.
  // The client is served all the same, but an index entry would describe a file that does not
  // exist.
  std::filesystem::create_directories(svc_->CachePath("d.bin") + "/in-the-way");
  EXPECT_EQ(Download("d.bin", file, Md5(file)), std::vector<int32_t>{0});
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"7:0::" + Md5(file)}));
  EXPECT_EQ(Indexed("d.bin"), "");
}

// An answer that is too short for the length field, or a length of zero or less, is reported as a
// file that does not exist. An engine failure keeps its own code and text. In every case the
// request is finished afterwards, so none stays pending.
TEST_F(HQFileSvcTest, FailuresReachTheClientUnderTheRequestsNumber) {
  const struct {
    std::string info;  // the answer to the information request; "" makes the engine fail it
    std::string want;
  } cases[] = {
      {std::string(1, '\0'), "-1:" + kNoFile},
      {InfoAnswer(0, "abc"), "-1:" + kNoFile},
      {InfoAnswer(-5, "abc"), "-1:" + kNoFile},
      {std::string(6, '\0'), "-1:" + kNoFile},
      {"", "10001:timed out"},
  };
  INT64 number = 40;
  for (const auto& c : cases) {
    ClearDelivered();
    ASSERT_EQ(svc_->SetOpt("DownFile", "e.bin", 0, ++number), 0);
    const size_t before = session_->executed.size();
    EXPECT_EQ(svc_->Execute(number, nullptr, 0), 0);
    FakeJob* job = session_->executed.at(before);
    // The error text is set before the answer is given, because the service reads it while
    // handling the answer.
    if (c.info.empty()) job->Set("ErrInfo", "timed out");
    session_->Answer(job, c.info.empty() ? 10001 : 0, c.info);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{std::to_string(number) + ":" + c.want + ":"})) << c.want;
  }
  EXPECT_EQ(svc_->GetPendingCount(), 0);
  EXPECT_EQ(Indexed("e.bin"), "");
  // A request whose job cannot be made is over: it cannot be started again.
  ASSERT_EQ(svc_->SetOpt("DownFile", "e.bin", 0, INT64{50}), 0);
  session_->refuseCreateJob = true;
  // Returns 0 although no job was made, so this result alone does not prove that a request went
  // out.
  EXPECT_EQ(svc_->Execute(50, nullptr, 0), 0);
  session_->refuseCreateJob = false;
  EXPECT_EQ(svc_->Execute(50, nullptr, 0), 1);
}

// Both jobs run under number 5. The first answer matches the cached copy, delivers it and ends the
// request; the second would deliver the same if it were still looked at. The client must get one
// result per request, however many answers arrive.
TEST_F(HQFileSvcTest, AnAnswerWhoseRequestIsGoneDeliversNothing) {
  const std::string file = FileBytes(50);
  Cache("g.bin", file, Md5(file), 50);
  svc_->SetOpt("DownFile", "g.bin", 0, INT64{5});
  svc_->Execute(5, nullptr, 0);
  svc_->SetOpt("DownFile", "g.bin", 0, INT64{5});
  svc_->Execute(5, nullptr, 0);
  session_->Answer(session_->executed.at(0), 0, InfoAnswer(50, Md5(file)));
  session_->Answer(session_->executed.at(1), 0, InfoAnswer(50, Md5(file)));
  session_->Answer(session_->executed.at(1), 0, ChunkAnswer("late"));
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"5:0::" + Md5(file)}));
}

// A name becomes a path below the cache folder, so absolute names, steps upwards and backslashes
// are refused, and so is "a/..", which names the folder itself. Nothing is registered for them,
// hence Execute returns 1. Dots within a name are allowed.
TEST_F(HQFileSvcTest, NamesThatLeaveTheCacheFolderAreRefused) {
  const char* refused[] = {"/etc/passwd", "../up.bin", "a/../../up.bin", "a/..", "a\\b.bin", ""};
  for (const char* name : refused) {
    EXPECT_EQ(svc_->SetOpt("DownFile", name, 0, INT64{1}), -1) << name;
    EXPECT_EQ(svc_->Execute(1, nullptr, 0), 1) << name;
  }
  EXPECT_TRUE(session_->executed.empty());
  EXPECT_EQ(svc_->SetOpt("DownFile", "ok/name.v2.bin", 0, INT64{1}), 0);
  EXPECT_EQ(svc_->Execute(1, nullptr, 0), 0);
}

TEST_F(HQFileSvcTest, ExecuteNeedsAClientAndARegisteredRequest) {
  EXPECT_EQ(svc_->Execute(77, nullptr, 0), 1);
  EXPECT_EQ(svc_->SetOpt("NoSuchKey", 1), 0);
  CHQFileSvc ownerless(nullptr, &core_);
  // Registering works without a client; it is Execute that needs one and returns 1.
  EXPECT_EQ(ownerless.SetOpt("DownFile", "a.bin", 0, INT64{1}), 0);
  EXPECT_EQ(ownerless.Execute(1, nullptr, 0), 1);
  EXPECT_TRUE(session_->executed.empty());
}

// One thread adds requests 200 to 399 while another answers 0 to 199. Each early request must end
// in exactly one failure under its own number, and the 200 new ones must all still be pending.
TEST_F(HQFileSvcTest, RequestsFromOneThreadAndAnswersOnAnotherStayApart) {
  constexpr int kEach = 200;
  for (int i = 0; i < kEach; ++i) {
    ASSERT_EQ(svc_->SetOpt("DownFile", "t.bin", 0, static_cast<INT64>(i)), 0);
    ASSERT_EQ(svc_->Execute(i, nullptr, 0), 0);
  }
  // Copied before the threads start, because the session's list grows while the other thread sends
  // its requests.
  const std::vector<FakeJob*> first(session_->executed.begin(), session_->executed.end());
  std::thread registering([&] {
    for (int i = kEach; i < 2 * kEach; ++i) {
      svc_->SetOpt("DownFile", "t.bin", 0, static_cast<INT64>(i));
      svc_->Execute(i, nullptr, 0);
    }
  });
  std::thread answering([&] {
    for (FakeJob* job : first) session_->Answer(job, 0, std::string(1, '\0'));
  });
  registering.join();
  answering.join();
  std::vector<std::string> want;
  want.reserve(kEach);
  for (int i = 0; i < kEach; ++i) want.push_back(std::to_string(i) + ":-1:" + kNoFile + ":");
  std::vector<std::string> got = Delivered();
  // Both sides are sorted as text, so the order of delivery plays no part in the comparison.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(svc_->GetPendingCount(), kEach);
}

TEST_F(HQFileSvcTest, TheHookLeavesWithTheService) {
  // Kept as a plain address to look for after the service is gone; it is compared but not
  // followed.
  const qor::mobile::IEventHook* hook = svc_.get();
  EXPECT_TRUE(session_->HasHook(svc_.get()));
  svc_.reset();
  for (auto* pIHook : session_->Hooks()) EXPECT_NE(pIHook, hook);
}

}  // namespace
