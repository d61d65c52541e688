#pragma once
// The fixture of the upgrade tests: a core double with a device name and a system
// configuration of the test's own, one client with its session, the service under test
// answering in JSON, a signing key made for the test run, and small helpers to build chunk
// answers, query answers and stored zip archives.

#include "services/CUpgradeService.h"
#include "services/tests/ServicesFixture.h"

#include "testdoubles/IXAnswerBuilder.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace upgradetest {

using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

class UpgradeCore : public servicetest::ServiceCore {
 public:
  using ServiceCore::ServiceCore;
  LPCSTR GetDeviceName() override { return "IMAC-T"; }
};

// An Ed25519 pair made once per process; Sign gives Base64 signatures of its private key.
class TestSigner {
 public:
  TestSigner();
  ~TestSigner();
  std::string PublicPem() const;
  std::string Sign(const std::string& content) const;

 private:
  EVP_PKEY* pKey_ = nullptr;
};

const TestSigner& Signer();
std::string Md5Hex(const std::string& bytes);
// A zip of stored entries {name, bytes}.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);
// A 9911 answer: total size, MD5 of the whole package and one chunk.
std::string ChunkAnswer(const std::string& whole, std::size_t nFrom, std::size_t nLength);

struct Notice {
  std::string name;
  int nCode = 0;
  std::string errInfo;
  std::string content;  // compact JSON of "Content"
};

class UpgradeTest : public ::testing::Test {
 protected:
  UpgradeTest();
  ~UpgradeTest() override;

  // A new service after the system configuration (key pinned unless told otherwise).
  void MakeService(bool bPinKey = true, const std::string& extraPublic = "");
  CUpgradeService& Svc() { return *svc_; }
  std::string Tmp() { return core_.GetTmpPath(); }
  std::string Home() { return core_.GetHomePath(); }
  void WriteCache(const std::string& json);
  std::string CacheText();
  std::string Record(const std::string& pkg, const std::string& key);
  // Local answers delivered to the session from the index on.
  std::vector<Notice> Notices(std::size_t from = 0);
  std::vector<std::string> NoticeNames(std::size_t from = 0);
  FakeJob* LastExecuted() { return session_->executed.empty() ? nullptr : session_->executed.back(); }
  std::size_t ExecutedCount() const { return session_->executed.size(); }
  // Answers the last executed job (a raw chunk request) with the chunk it asks for.
  void ServeChunk(const std::string& whole, std::size_t nLength = CUpgradeService::kChunkSize);
  void AnswerLast(const std::string& body, int nErrType = 0);
  // A query answer with one row per package.
  static std::string QueryAnswer(const std::vector<std::vector<std::string>>& rows, int nReturn = 0,
                                 const std::string& message = "");
  static const std::vector<std::string>& QueryFields();
  static std::string FileText(const std::string& path);

  platform::test::TempDir dir_{"upgrade"};
  UpgradeCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<CUpgradeService> svc_;
  std::int64_t now_ = 1800000000;
  std::vector<std::string> requests_;  // bodies of the served chunk requests, in order
};

}  // namespace upgradetest
