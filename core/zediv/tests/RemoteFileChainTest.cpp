/*
 * Moves files between a temporary home directory and a store behind the loopback server, using the
 * engine's download and upload jobs. SetUp hooks the store's responder to the server's call
 * command and then opens a session on that server. Download and Upload each run one job, hand back
 * its error text and return its error code, 0 meaning success. The tests then compare the local
 * files, the store's content and the calls the server recorded, and for uploads also the client's
 * job filter.
 */
#include "engineserver/EngineServer.h"
#include "engineserver/RemoteFileStore.h"
#include "testsupport/TempDir.h"
#include "zediv/CTAJob_TFSDownLoad.h"
#include "zediv/CTAJob_TFSUpLoad.h"
#include "zediv/JobClassTable.h"
#include "zediv/tests/EngineSession.h"
#include "zediv/tests/JobReads.h"
#include "zediv/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qor::zediv::CTAJob_TFSDownLoad;
using qor::zediv::CTAJob_TFSUpLoad;
using qor::zediv::IJob;
using zedivtest::JobErrInfo;
using zedivtest::JobNumber;

// The i / 97 term keeps the pattern from repeating every 256 bytes. Without it, blocks of 4096
// bytes would be identical and a swapped or doubled block would go unnoticed; with it, byte 0 is 0
// and byte 4096 is 42.
std::string FileContent(size_t nSize) {
  std::string content;
  for (size_t i = 0; i < nSize; ++i) content.push_back(static_cast<char>((i * 13 + i / 97) & 0xFF));
  return content;
}

// Plays a filter the client already had. The test compares its address and user pointer after the
// upload.
int ForeignFilter(void* pUser, IJob*, IJob**) {
  ++*static_cast<int*>(pUser);
  return 21114;
}

class RemoteFileChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Local names are resolved below tmp, and the streams that write the upload sources do not
    // create directories.
    fs::create_directories(m_home.path() / "tmp" / "web");
    m_server.respond(zedivtest::kCallCommand, m_store.responder());
    m_pSession = std::make_unique<zedivtest::EngineSession>(m_home.path().string(), m_server.port(),
                                                            std::initializer_list<const qor::zediv::CRTClass*>{});
    ASSERT_TRUE(m_pSession->IsReady());
  }
  void TearDown() override { m_pSession.reset(); }

  fs::path Local(const std::string& name) const { return m_home.path() / "tmp" / name; }

  int Download(const std::string& local, std::string* pText, int* pnNotified = nullptr,
               const std::string& remote = "web/page.bin") {
    auto* pJob = m_pSession->NewJob<CTAJob_TFSDownLoad>();
    EXPECT_NE(pJob, nullptr);
    pJob->Set("TFSParam", remote.c_str(), local.c_str());
    int nNotified = 0;
    pJob->Set("JobNotify", &zedivtest::CountFragment, static_cast<void*>(&nNotified));
    pJob->Execute();
    const int nCode = JobNumber(pJob, "ErrCode");
    *pText = JobErrInfo(pJob);
    if (pnNotified != nullptr) *pnNotified = nNotified;
    // A failure must carry type 7 whatever its code is.
    EXPECT_EQ(JobNumber(pJob, "ErrType"), nCode == 0 ? 0 : 7);
    if (nCode == 0) {
      // The store names files with '|' where the job is given '/'. The size is compared with this
      // one file, so a download that succeeds has to be of the default remote name.
      EXPECT_EQ(JobNumber(pJob, "TFSFullSize"), static_cast<int>(m_store.content("web|page.bin").size()));
    }
    pJob->Release();
    return nCode;
  }

  int Upload(const std::string& local, std::string* pText) {
    auto* pJob = m_pSession->NewJob<CTAJob_TFSUpLoad>();
    EXPECT_NE(pJob, nullptr);
    pJob->Set("TFSParam", "web/up.bin", local.c_str(), 1);
    pJob->Execute();
    const int nCode = JobNumber(pJob, "ErrCode");
    *pText = JobErrInfo(pJob);
    pJob->Release();
    return nCode;
  }

  // The call names of the requests from the nFrom-th on.
  std::vector<std::string> CallNames(size_t nFrom) const {
    std::vector<std::string> names;
    // Each option begins with the call name and a zero byte. Starting at nFrom leaves out the
    // calls of earlier transfers.
    const auto requests = m_server.requests();
    for (size_t i = nFrom; i < requests.size(); ++i)
      names.push_back(requests[i].option.substr(0, requests[i].option.find('\0')));
    return names;
  }

  platform::test::TempDir m_home{"zediv-chain"};
  engineserver::EngineServer m_server;
  // The store sends blocks of 4096 bytes, so a file of 10000 arrives as 4096, 4096 and 1808.
  engineserver::RemoteFileStore m_store{4096};
  std::unique_ptr<zedivtest::EngineSession> m_pSession;
};

TEST_F(RemoteFileChainTest, PlainDownloadArrivesWholeAndChecked) {
  const std::string content = FileContent(10000);
  m_store.put("web|page.bin", content);
  std::string text;
  int nNotified = 0;
  ASSERT_EQ(Download("web/page.bin", &text, &nNotified), 0) << text;
  EXPECT_EQ(nNotified, 4) << "header and three blocks";
  EXPECT_EQ(zedivtest::FileText(Local("web/page.bin")), content);
  // The partial file must be gone once the download is complete.
  EXPECT_FALSE(fs::exists(Local("web/page.bin.part")));
  const auto request = m_server.requests().back();
  ASSERT_EQ(request.body.size(), 290u);
  EXPECT_EQ(request.option.substr(0, 16), std::string("QORDFS.DownLoad\0", 16));
  // The remote name starts at byte 2 of the body, with '/' already turned into '|'; the 13th byte
  // compared is its ending zero.
  EXPECT_EQ(request.body.substr(2, 13), std::string("web|page.bin\0", 13));
}

TEST_F(RemoteFileChainTest, PlainDownloadFailuresLeaveNothingUnderTheName) {
  m_store.put("web|page.bin", FileContent(10000));
  struct Case {
    int nEndAfter;
    std::string md5;
    std::string text;
  };
  const std::vector<Case> cases = {
      {-1, std::string(32, 'A'), "DownLoad File Failed"},
      // An answer that stops before the last block is a failure, not a success.
      {2, "", "DownLoad File Failed"},
  };
  for (const auto& c : cases) {
    m_store.endAfterBlocks(c.nEndAfter);
    if (!c.md5.empty()) m_store.announceMD5(c.md5);
    std::string text;
    EXPECT_EQ(Download("web/page.bin", &text), 10003) << c.nEndAfter;
    EXPECT_EQ(text, c.text);
    EXPECT_FALSE(fs::exists(Local("web/page.bin")));
    EXPECT_FALSE(fs::exists(Local("web/page.bin.part")));
  }
  std::string text;
  EXPECT_EQ(Download("web/page.bin", &text, nullptr, "web/missing.bin"), 10003);
  EXPECT_EQ(text, "DownLoad File Failed, Result");
  // From tmp this path leads to the home directory itself, which is where the last check looks for
  // the file. The job fails on opening it, and the error text names the path as given.
  EXPECT_EQ(Download("../escape.bin", &text), 10003);
  EXPECT_EQ(text, "DownLoad Failed. OpenFile ../escape.bin");
  EXPECT_FALSE(fs::exists(m_home.path() / "escape.bin"));
}

TEST_F(RemoteFileChainTest, ChainedUploadSendsBlocksOfItsOwnJobsAndRestoresTheFilter) {
  int nForeign = 0;
  m_pSession->Client()->Set("JobFilterProc", &ForeignFilter, static_cast<void*>(&nForeign));
  // The empty file covers a chain without blocks: the head call is followed directly by the
  // closing one.
  for (size_t nSize : {size_t{5000}, size_t{0}}) {
    const size_t nFrom = m_server.requests().size();
    const std::string content = FileContent(nSize);
    // The stream is a temporary, so the file is written and closed before the upload reads it.
    std::ofstream(Local("web/up.bin"), std::ios::binary | std::ios::trunc) << content;
    std::string text;
    ASSERT_EQ(Upload("web/up.bin", &text), 0) << text;
    EXPECT_EQ(m_store.content("web|up.bin"), content);
    std::vector<std::string> expected = {"QORDFS.UpLoadHead"};
    if (nSize != 0) expected.insert(expected.end(), 3, "QORDFS.UpLoadBody");
    expected.push_back("QORDFS.UpLoadOver");
    EXPECT_EQ(CallNames(nFrom), expected) << nSize;
  }
  // 5000 bytes go up as 2046 + 2046 + 908. The list covers both rounds, so the empty file must
  // have added no block.
  EXPECT_EQ(m_store.blockSizes(), (std::vector<size_t>{2046, 2046, 908}));
  // Procedure and user pointer must both be those set before the first upload, and the upload's
  // own class must not stay behind in the filter.
  EXPECT_EQ(m_pSession->Client()->GetJobFilter().pProc, &ForeignFilter);
  EXPECT_EQ(m_pSession->Client()->GetJobFilter().pUser, &nForeign);
  EXPECT_FALSE(m_pSession->Client()->HasJobFilterClass(qor::zediv::FindJobClass("CTAJob_TFSUpLoad")));
}

TEST_F(RemoteFileChainTest, ChainedUploadFailuresReachTheStartingJob) {
  std::ofstream(Local("web/up.bin"), std::ios::binary) << FileContent(5000);
  std::string text;
  // A refused block ends the chain with a failure instead of a file the store never kept.
  m_store.refuseBlocks(1);
  // The block call is what fails, yet the code and text are read from the job that started the
  // chain, so the failure has to be carried back to it.
  EXPECT_EQ(Upload("web/up.bin", &text), 10003);
  EXPECT_EQ(text, "UpLoad File Failed");
  // No filter was set before this upload, so restoring it means null, after a failure as well.
  EXPECT_EQ(m_pSession->Client()->GetJobFilter().pProc, nullptr);

  // The source path leads out of tmp, and the upload must fail with the same code and text and
  // leave no filter behind.
  EXPECT_EQ(Upload("../up.bin", &text), 10003);
  EXPECT_EQ(text, "UpLoad File Failed");
  EXPECT_EQ(m_pSession->Client()->GetJobFilter().pProc, nullptr);
}

}  // namespace
