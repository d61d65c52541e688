/*
 * Runs whole delete, download and upload jobs against an EngineServer whose calls are answered by
 * a RemoteFileStore. The fixture connects a session to that server and keeps the local files in a
 * temporary home folder. A test fills the store or the folder, runs a job through Set, Execute and
 * Release, and then compares the error code, the files on disk and the requests the server
 * recorded. Faults such as a cut download or refused blocks are set on the store before the job
 * starts.
 */
#include "engineserver/EngineServer.h"
#include "engineserver/RemoteFileStore.h"
#include "testsupport/TempDir.h"
#include "testsupport/WaitFor.h"
#include "zediv/CTAJob_TFSDelete.h"
#include "zediv/CTAJob_TFSDownLoadEx.h"
#include "zediv/CTAJob_TFSUpLoadEx.h"
#include "zediv/ResumeRecord.h"
#include "zediv/tests/EngineSession.h"
#include "zediv/tests/JobReads.h"
#include "zediv/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::test::waitFor;
using qor::zediv::CTAJob_TFSDelete;
using qor::zediv::CTAJob_TFSDownLoadEx;
using qor::zediv::CTAJob_TFSUpLoadEx;
using qor::zediv::IJob;
using qor::zediv::ResumeRecord;
using zedivtest::JobErrInfo;
using zedivtest::JobNumber;

// The expected block counts and sizes depend on this value: 10,000 bytes split into 4096, 4096 and
// 1808.
constexpr uint16_t kBlockSize = 4096;

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The inner cast to uint8_t keeps a byte such as 0x90 from being sign-extended where char is
  // signed, which would set the upper bits of the result.
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s.at(at + i))) << (8 * i);
  return v;
}

// Three blocks of the store's 4,096 bytes, the last one short.
std::string SampleContent() {
  std::string content;
  // i * 7 alone repeats after 256 bytes, so the full blocks would be identical and a swap would go
  // unnoticed. The i / 251 part shifts the pattern: byte 0 is 0, while byte 4096 is 16.
  for (int i = 0; i < 10000; ++i) content.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  return content;
}

class RemoteFileJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_home.path() / "tmp" / "web");
    // The store's responder is in place before the session starts, so a job's first call already
    // finds an answer.
    m_server.respond(zedivtest::kCallCommand, m_store.responder());
    m_pSession = std::make_unique<zedivtest::EngineSession>(
        m_home.path().string(), m_server.port(),
        std::initializer_list<const qor::zediv::CRTClass*>{RTCLASS(CTAJob_TFSDelete), RTCLASS(CTAJob_TFSDownLoadEx),
                                                           RTCLASS(CTAJob_TFSUpLoadEx)});
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on a
    // session that isn't ready.
    ASSERT_TRUE(m_pSession->IsReady());
  }
  // Ends the session while the server, the store and the folder still exist.
  void TearDown() override { m_pSession.reset(); }

  template <typename Job>
  Job* NewJob() {
    Job* pJob = m_pSession->NewJob<Job>();
    // ASSERT_NE can't be used in a function that returns a value, so a missing job is recorded as
    // a non-fatal failure.
    EXPECT_NE(pJob, nullptr);
    return pJob;
  }
  // Runs a download to the end; gives its error code (0 for success) and text.
  int Download(const std::string& local, std::string* pText = nullptr, int* pnNotified = nullptr,
               int* pnCurrSize = nullptr) {
    auto* pJob = NewJob<CTAJob_TFSDownLoadEx>();
    pJob->Set("TFSParam", "web/page.bin", local.c_str());
    int nNotified = 0;
    // The job gets the address of a local counter, cast because the settings pass through variadic
    // arguments. The counter has to live as long as notifications can arrive.
    pJob->Set("JobNotify", &zedivtest::CountFragment, static_cast<void*>(&nNotified));
    pJob->Execute();
    const int nCode = JobNumber(pJob, "ErrCode");
    if (pText != nullptr) *pText = JobErrInfo(pJob);
    if (pnNotified != nullptr) *pnNotified = nNotified;
    if (pnCurrSize != nullptr) *pnCurrSize = JobNumber(pJob, "TFSCurrSize");
    // Failures of these jobs share the error type 7; the code and the text tell them apart.
    EXPECT_EQ(JobNumber(pJob, "ErrType"), nCode == 0 ? 0 : 7);
    // The results are read before this point because the job may be gone after the release.
    pJob->Release();
    return nCode;
  }
  fs::path Local(const std::string& name) const { return m_home.path() / "tmp" / name; }
  // Runs an upload as the bridge does; gives its error code and text.
  int Upload(const std::string& local, std::string* pText, std::string* pServerPath = nullptr, int nRoom = 512) {
    auto* pJob = NewJob<CTAJob_TFSUpLoadEx>();
    // The last argument asks for overwriting and arrives as byte 2 of the upload head;
    // TFSParamFlag below arrives at offset 303.
    pJob->Set("TFSParam", "web/up.bin", local.c_str(), 1);
    pJob->Set("RateControl", 37);
    pJob->Set("TFSParamFlag", 1);
    pJob->Execute();
    const int nCode = JobNumber(pJob, "ErrCode");
    *pText = JobErrInfo(pJob);
    if (pServerPath != nullptr) {
      std::string buffer(512, '\0');
      // nLength goes in as the room on offer and comes back as the number of bytes copied. nRoom
      // must not exceed the 512 bytes of the buffer.
      int nLength = nRoom;
      pJob->Get("TFSServerPath", buffer.data(), &nLength);
      *pServerPath = buffer.substr(0, static_cast<size_t>(nLength));
    }
    pJob->Release();
    return nCode;
  }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    // An option starts with the call's name and a zero byte. Without a zero byte, find gives npos
    // and the whole option is kept.
    for (const auto& request : m_server.requests())
      names.push_back(request.option.substr(0, request.option.find('\0')));
    return names;
  }

  // Members are destroyed in reverse order, so the folder outlasts the store, the server and the
  // session that use it.
  platform::test::TempDir m_home{"zediv-home"};
  engineserver::EngineServer m_server;
  engineserver::RemoteFileStore m_store{kBlockSize};
  std::unique_ptr<zedivtest::EngineSession> m_pSession;
};

TEST_F(RemoteFileJobTest, DeleteSendsTheStoresPathAndReadsItsResult) {
  m_store.put("a|b|c.txt", "x");
  // The same delete runs twice: the first finds the file and gives 0, the second finds it gone and
  // gives 10003.
  for (int nExpected : {0, 10003}) {
    auto* pJob = NewJob<CTAJob_TFSDelete>();
    pJob->Set("TFSParam", "a/b\\c.txt", 1);
    pJob->Execute();
    EXPECT_EQ(JobNumber(pJob, "ErrCode"), nExpected) << JobErrInfo(pJob);
    if (nExpected != 0) {
      EXPECT_EQ(JobErrInfo(pJob), "Delete File Failed");
    }
    LPCVOID pBody = nullptr;
    // Starting at -1 shows that Get really wrote the 0.
    int nBody = -1;
    pJob->Get("Body", &pBody, &nBody);
    EXPECT_EQ(nBody, 0);
    pJob->Release();
  }
  EXPECT_FALSE(m_store.has("a|b|c.txt"));
  const auto request = m_server.requests().front();
  EXPECT_EQ(request.option.substr(0, 14), std::string("QORDFS.Delete\0", 14));
  ASSERT_EQ(request.body.size(), 259u);
  EXPECT_EQ(request.body.substr(2, 10), std::string("a|b|c.txt\0", 10));
  EXPECT_EQ(request.body[258], 1);
}

TEST_F(RemoteFileJobTest, DownloadArrivesWholeAndChecked) {
  const std::string content = SampleContent();
  m_store.put("web|page.bin", content);
  std::string text;
  int nNotified = 0;
  int nCurrSize = 0;
  ASSERT_EQ(Download("web/page.bin", &text, &nNotified, &nCurrSize), 0) << text;
  // One notification for the header and one for each of the three blocks. The size below counts
  // file content without the headers.
  EXPECT_EQ(nNotified, 4);
  EXPECT_EQ(nCurrSize, 10000);
  EXPECT_EQ(zedivtest::FileText(Local("web/page.bin")), content);
  EXPECT_FALSE(fs::exists(Local("web/page.bin.part")));
  EXPECT_FALSE(fs::exists(Local("web/page.bin.cfg")));
}

TEST_F(RemoteFileJobTest, CutDownloadResumesFromItsRecord) {
  const std::string content = SampleContent();
  m_store.put("web|page.bin", content);
  // The store stops after block 0. The second download gets through without resetting this, so the
  // cut applies once.
  m_store.endAfterBlocks(1);
  std::string text;
  EXPECT_EQ(Download("web/page.bin", &text), 10003);
  EXPECT_EQ(text, "DownLoad File Failed, 254");
  EXPECT_FALSE(fs::exists(Local("web/page.bin")));
  // The record is written when the job goes, which may be just after the caller's release;
  // the file is made before its bytes arrive, so wait for the whole record.
  ASSERT_TRUE(waitFor([&] {
    // With an error code, file_size doesn't throw for a file that isn't there yet; it gives a
    // value that can't match, and the wait goes on.
    std::error_code error;
    return fs::file_size(Local("web/page.bin.cfg"), error) == ResumeRecord::kSize;
  }));

  ASSERT_EQ(Download("web/page.bin", &text), 0) << text;
  const auto request = m_server.requests().back();
  ASSERT_EQ(request.body.size(), 298u);
  // Block 0 is already on disk, so the request asks to go on at block 1 of 3.
  EXPECT_EQ(Le32(request.body, 290), 1u) << "next block";
  EXPECT_EQ(Le32(request.body, 294), 3u) << "number of blocks";
  EXPECT_EQ(zedivtest::FileText(Local("web/page.bin")), content);
  EXPECT_FALSE(fs::exists(Local("web/page.bin.cfg")));
}

TEST_F(RemoteFileJobTest, DownloadFailuresLeaveNoFileUnderTheName) {
  m_store.put("web|page.bin", SampleContent());
  // The announced checksum can't match the content, so the download fails after the data has
  // arrived. The partial file goes too, since resuming it would end in the same mismatch.
  m_store.announceMD5(std::string(32, 'A'));
  std::string text;
  EXPECT_EQ(Download("web/page.bin", &text), 10003);
  EXPECT_EQ(text, "DownLoad File Failed, 213");
  EXPECT_FALSE(fs::exists(Local("web/page.bin")));
  EXPECT_FALSE(fs::exists(Local("web/page.bin.part")));

  // Paths out of the sandbox are refused before anything is sent.
  const size_t nSent = m_server.requests().size();
  // The second path starts inside the folder and then climbs out: from tmp/web, two steps up lead
  // to the home folder, where the last check looks for escape.bin.
  for (const std::string local : {"../escape.bin", "web/../../escape.bin", "/etc/hosts"}) {
    EXPECT_EQ(Download(local, &text), 10003) << local;
    EXPECT_EQ(text, "DownLoad Failed. OpenFile " + local);
  }
  EXPECT_EQ(m_server.requests().size(), nSent);
  EXPECT_FALSE(fs::exists(m_home.path() / "escape.bin"));
}

TEST_F(RemoteFileJobTest, UploadSendsBlocksOneAfterAnotherAndEnds) {
  const std::string content = SampleContent();
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // upload opens the file.
  std::ofstream(Local("web/up.bin"), std::ios::binary) << content;
  std::string text;
  std::string serverPath;
  ASSERT_EQ(Upload("web/up.bin", &text, &serverPath), 0) << text;
  EXPECT_EQ(m_store.content("web|up.bin"), content);
  EXPECT_EQ(m_store.blockSizes(), (std::vector<size_t>{4096, 4096, 1808}));
  EXPECT_EQ(CallNames(),
            (std::vector<std::string>{"QORDFS.UpLoadHead", "QORDFS.UpLoadBody", "QORDFS.UpLoadBody",
                                      "QORDFS.UpLoadBody", "QORDFS.UpLoadOver"}));
  const auto head = m_server.requests().front();
  ASSERT_EQ(head.body.size(), 337u);
  EXPECT_EQ(head.body[2], 1) << "overwrite";
  EXPECT_EQ(head.body.substr(3, 11), std::string("web|up.bin\0", 11));
  // The size field is 8 bytes wide; its low half is enough for 10,000.
  EXPECT_EQ(Le32(head.body, 291), 10000u);
  EXPECT_EQ(head.body[303], 1) << "upload flag";
  EXPECT_EQ(serverPath, "srv|web|up.bin");
  // The server path is copied no further than the caller's room.
  ASSERT_EQ(Upload("web/up.bin", &text, &serverPath, 5), 0) << text;
  EXPECT_EQ(serverPath, "srv|w");
}

TEST_F(RemoteFileJobTest, RefusedBlocksAreSentAgainUpToTheRetryLimit) {
  const std::string content = SampleContent();
  std::ofstream(Local("web/up.bin"), std::ios::binary) << content;
  std::string text;
  m_store.refuseBlocks(2);
  ASSERT_EQ(Upload("web/up.bin", &text), 0) << text;
  EXPECT_EQ(m_store.content("web|up.bin"), content);
  // Refused blocks are counted as well: two refusals and three accepted blocks make five.
  EXPECT_EQ(m_store.blockSizes().size(), 5u);

  // A third refusal uses up the tries, and the upload ends with an error instead of sending the
  // block again.
  m_store.refuseBlocks(3);
  EXPECT_EQ(Upload("web/up.bin", &text), 10003);
  EXPECT_EQ(text, "UpLoad File Failed! 1, retry count=3");
}

TEST_F(RemoteFileJobTest, EmptyFileSendsHeadAndEnd) {
  std::ofstream(Local("web/up.bin"), std::ios::binary).flush();
  std::string text;
  ASSERT_EQ(Upload("web/up.bin", &text), 0) << text;
  // No content means no blocks, but the head and the end are still sent, so the store learns of
  // the empty file.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"QORDFS.UpLoadHead", "QORDFS.UpLoadOver"}));
}

TEST_F(RemoteFileJobTest, UploadsReadOnlyInsideTheSandbox) {
  std::ofstream(m_home.path() / "private.txt") << "private";
  fs::create_symlink(m_home.path() / "private.txt", Local("web/link.txt"));
  std::string text;
  // The three ways out are a climbing path, a link inside the folder that points outside, and an
  // absolute path. The empty request list at the end shows that the local file is opened before
  // even the head is sent.
  for (const std::string& local :
       {std::string("../private.txt"), std::string("web/link.txt"), (m_home.path() / "private.txt").string()}) {
    EXPECT_EQ(Upload(local, &text), 10003) << local;
    EXPECT_EQ(text, "Can Not Open File") << local;
  }
  EXPECT_TRUE(m_server.requests().empty());
}

}  // namespace
