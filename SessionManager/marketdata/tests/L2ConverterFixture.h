#pragma once
// The fixture of the level-2 converter tests: a core double with main-thread timers on the
// session manager's clock and "[Public] UserSZYL2=1", the client of "HQSession", a scripted
// SDK joined through the bridge's relay, a recording stand-in for "HQDataMaintainSvr", and
// quote jobs built byte by byte. TZ is pinned to UTC+8.

#include "marketdata/CProtocolSZSDK2QORSrc.h"
#include "marketdata/L2SdkRelay.h"
#include "marketdata/tests/MaintainDataFixture.h"
#include "marketdata/tests/FakeL2Sdk.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace l2test {

using hqbytes::Bytes;
using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeL2Sdk;
using qor::mobile::test::FakeSession;

// Records what reaches "HQDataMaintainSvr": "key|type", and the record bytes.
class MaintainRecorder : public CDataServiceBase {
 public:
  MaintainRecorder(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore)
      : CDataServiceBase(pIOwner, pICore, "HQDataMaintainSvr", 1) {}
  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore) {
    return new MaintainRecorder(pIOwner, pICore);
  }
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }
  int SetOptV(LPCSTR lpszKey, va_list args) override {
    const BYTE* p = va_arg(args, const BYTE*);
    const int n = va_arg(args, int);
    const int nType = va_arg(args, int);
    calls.push_back(std::string(lpszKey) + "|" + std::to_string(nType));
    records.emplace_back(p, p + n);
    return 0;
  }
  std::vector<std::string> calls;
  std::vector<Bytes> records;
};

inline const qor::mobile::DataServiceClassInfo MaintainRecorder::kInfo = {
    "MaintainRecorder", "HQDataMaintainSvr", sizeof(MaintainRecorder), 1, &MaintainRecorder::Create};

// A snapshot request (4680): market at 2, code at 4, has_bspnum at 26; 37 bytes.
inline Bytes SnapshotRequestBytes(uint16_t market, const std::string& code, int8_t levels) {
  Bytes b(37, 0);
  hqbytes::PutU16(b, 0, 4680);
  hqbytes::PutU16(b, 2, market);
  hqbytes::PutText(b, 4, code, 22);
  b[26] = static_cast<uint8_t>(levels);
  return b;
}

// An order-queue request (4671): market at 2, code at 4.
inline Bytes QueueRequestBytes(uint16_t market, const std::string& code) {
  Bytes b(26, 0);
  hqbytes::PutU16(b, 0, 4671);
  hqbytes::PutU16(b, 2, market);
  hqbytes::PutText(b, 4, code, 22);
  return b;
}

inline float F32(const Bytes& b, size_t at) { return platform::ByteReader(b).at<float>(at); }
inline int32_t I32(const Bytes& b, size_t at) { return platform::ByteReader(b).at<int32_t>(at); }
inline int16_t I16(const Bytes& b, size_t at) { return platform::ByteReader(b).at<int16_t>(at); }
inline uint16_t U16(const Bytes& b, size_t at) { return platform::ByteReader(b).at<uint16_t>(at); }
inline Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class DirectReceiver : public L2SdkReceiver {
 public:
  void OnAnswer(const std::string& json) override { pService->SetOpt("SetAnsData", json.c_str()); }
  void OnPush(const std::string& json, const std::string& code, int nMarket) override {
    pService->SetOpt("SetPushData", json.c_str(), code.c_str(), nMarket);
  }
  qor::mobile::IDataService* pService = nullptr;
};

class L2Fixture : public ::testing::Test {
 protected:
  explicit L2Fixture(const std::string& cfg = "[Public]\r\nUserSZYL2=1\r\n") {
    ::setenv("TZ", "CST-8", 1);  // NOLINT(concurrency-mt-unsafe): before the test starts a thread
    ::tzset();
    const std::string path = (dir_.path() / "sys.ini").string();
    cfgtest::WriteFile(path, cfg);
    core_.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
    core_.GetDataModel()->RegisterDataService(&MaintainRecorder::kInfo);
    core_.GetDataModel()->RegisterDataService(&CProtocolSZSDK2QORSrc::kInfo);
    client_ = core_.CreateMBClient(16, "HQSession");
    session_ = core_.sessionManager.Session("HQSession");
  }
  ~L2Fixture() override {
    relay_.reset();
    svc_.reset();
    core_.Uninit();
    for (FakeJob* job : jobs_) job->Release();
  }

  // The converter under test, on the core's clock, owned by the test; the SDK answers it
  // directly, the relay only hands its requests on.
  void MakeService(qor::mobile::IMBClient* pIOwner) {
    svc_ = std::make_unique<CProtocolSZSDK2QORSrc>(pIOwner, &core_, [this] { return core_.sessionManager.Now(); });
    relay_ = std::make_unique<L2SdkRelay>(&core_, &sdk_);
    direct_.pService = svc_.get();
    sdk_.SetReceiver(&direct_);
  }

  FakeJob* NewJob(int reqNo, const Bytes& body, int target = 4, const std::string& className = "CTAJob_Redirect") {
    auto* job = static_cast<FakeJob*>(session_->CreateJob(className.c_str(), 0, 5));
    job->reqNo = reqNo;
    job->target = target;
    job->body.assign(body.begin(), body.end());
    jobs_.push_back(job);
    return job;
  }
  // Executes on the session: true when a hook took this job over.
  bool Send(FakeJob* job) {
    const size_t before = session_->stopped.size();
    session_->Execute(job);
    return std::find(session_->stopped.begin() + static_cast<std::ptrdiff_t>(before), session_->stopped.end(), job) !=
        session_->stopped.end();
  }
  // Hands every local answer the session queued since the last call to the relay.
  void ForwardNotices() {
    for (; forwarded_ < session_->queued.size(); ++forwarded_) relay_->Forward(session_->queued[forwarded_].pIJob);
  }
  // Answers delivered to the session for the job (the converter's RecvJob calls).
  int Delivered(FakeJob* job) {
    int n = 0;
    for (const auto& e : session_->received) n += e.pIJob == job ? 1 : 0;
    return n;
  }
  MaintainRecorder* Maintain() {
    return static_cast<MaintainRecorder*>(core_.GetDataService(nullptr, "HQDataMaintainSvr"));
  }

  platform::test::TempDir dir_{"l2conv"};
  maintaintest::TimerCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  FakeL2Sdk sdk_;
  DirectReceiver direct_;
  std::unique_ptr<CProtocolSZSDK2QORSrc> svc_;
  std::unique_ptr<L2SdkRelay> relay_;
  std::vector<FakeJob*> jobs_;
  size_t forwarded_ = 0;
};

}  // namespace l2test
