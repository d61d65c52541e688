/*
 * Checks whether a server cluster can be reached by connecting a separate test client to it.
 * Execute creates the client on first use and starts the connect, and OnTimer repeats the connect
 * for as long as the test is open. Session events come in through Notify, which passes a
 * successful login to OnConnected; that reports the result and closes the test. The atomic
 * m_bTesting ties these together: it blocks a second start and tells the timer whether there is
 * still something to retry.
 */
#include "services/CTPConTestSvc.h"

#include "appcore/JobValues.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"

#include "docs/CJsonRef.h"

#include <vector>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr LPCSTR kStartLog = "\xc6\xf4\xb6\xaf\xc1\xb4\xbd\xd3\xbc\xec\xb2\xe9(%s)";  // 启动链接检查(%s)
constexpr LPCSTR kConnectedLog = "\xcd\xa8\xd6\xaa\xc1\xb4\xbd\xd3\xb3\xc9\xb9\xa6(%s)";  // 通知链接成功(%s)
constexpr LPCSTR kConnectedText = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xb4\xbd\xd3\xb3\xc9\xb9\xa6";  // 服务器链接成功
constexpr LPCSTR kTestSessionName = "TPConTestSvc";
constexpr int kTestLazyConnect = 64;
constexpr int kTestLazyTimeOut = 3;
constexpr int kTestBuildType = 37;
// Zero-based position in the machine info, which therefore needs 14 fields to supply a value.
constexpr size_t kTestInfoField = 13;
constexpr size_t kTestInfoMax = 31;
constexpr int kLoginJobType = 2;

// Holds a reference on the test session while it is used.
class TestSessionHold {
 public:
  explicit TestSessionHold(ISession* pISession) : m_pISession(pISession) {
    if (m_pISession) m_pISession->AddRef();
  }
  ~TestSessionHold() {
    if (m_pISession) m_pISession->Release();
  }
  TestSessionHold(const TestSessionHold&) = delete;
  TestSessionHold& operator=(const TestSessionHold&) = delete;
  ISession* get() const { return m_pISession; }

 private:
  ISession* m_pISession;
};

}  // namespace

const qor::mobile::DataServiceClassInfo CTPConTestSvc::kInfo = {"CTPConTestSvc", "TPConTestSvc", sizeof(CTPConTestSvc),
                                                                1, &CTPConTestSvc::CreateInstance};

CTPConTestSvc::CTPConTestSvc(IMBClient* pIOwner, IAppCore* pICore)
    : CDataServiceBase(pIOwner, pICore, "TPConTestSvc", 0) {}

CTPConTestSvc::~CTPConTestSvc() {
  // The timer calls back into this object, so it is stopped before anything is torn down.
  if (m_nTimerID != 0 && m_pIAppCore) m_pIAppCore->KillTimer(m_nTimerID);
  if (!m_pTestClient) return;
  // The core lists the client without a reference of its own: it must leave that list
  // before the last reference goes.
  if (m_pIAppCore) m_pIAppCore->RemoveMBClient(kTestSessionName);
  m_pTestClient->Release();
}

qor::mobile::IDataService* CTPConTestSvc::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CTPConTestSvc(pIOwner, pICore);
}

// The cluster must be set before the first Execute, since the test session receives it once, in
// its Init. A null text is stored as empty.
int CTPConTestSvc::SetOptV(LPCSTR lpszKey, va_list args) {
  if (lpszKey && std::string(lpszKey) == "ClusterID") {
    const LPCSTR lpszCluster = va_arg(args, LPCSTR);
    m_strClusterID = lpszCluster ? lpszCluster : "";
    return 0;
  }
  return CDataServiceBase::SetOptV(lpszKey, args);
}

// Returns 0 when a test is started or already running, and 1 when the test client cannot be
// created. After such a failure the timer stays set, but its ticks do nothing because no test is
// open.
int CTPConTestSvc::Execute(INT64, LPCSTR, int) {
  if (m_bTesting.load()) return 0;
  MLOG_INFO(0, kStartLog, m_strClusterID.c_str());
  if (m_nTimerID == 0 && m_pIAppCore) m_nTimerID = m_pIAppCore->SetTimer(kRetrySeconds, this, true);
  if (!m_pTestClient && !PrepareTestClient()) return 1;
  TestSessionHold session(m_pTestClient->GetSession());
  // Must precede Connect: a login reported quickly clears the flag in OnConnected, and setting it
  // afterwards would leave a finished test marked as running.
  m_bTesting.store(true);
  if (session.get()) session.get()->Connect();
  return 0;
}

bool CTPConTestSvc::PrepareTestClient() {
  m_pTestClient = m_pIAppCore ? m_pIAppCore->CreateMBClient(kTestClientType, kTestSessionName) : nullptr;
  if (!m_pTestClient) return false;
  // This reference belongs to the service and is released in its destructor.
  m_pTestClient->AddRef();
  TestSessionHold session(m_pTestClient->GetSession());
  ISession* pISession = session.get();
  if (!pISession) return true;
  pISession->SetOpt("OpenJobName", "CTAJob_OpenEx");
  pISession->SetOpt("LazyTimeOut", kTestLazyTimeOut);
  pISession->SetOpt("PushQueueTag", 1);
  qor::mobile::IAppInfo* pIInfo = m_pIAppCore->GetAppInfo();
  std::vector<std::string> fields;
  SplitStrToArray(pIInfo ? pIInfo->GetMachineInfo() : "", ";", fields);
  const std::string info = fields.size() > kTestInfoField ? fields[kTestInfoField].substr(0, kTestInfoMax) : "";
  pISession->SetOpt("ClientInfo", "PhoneTest", "Phone", kTestBuildType, info.c_str(), 0, "", "", "", 0);
  // Registers this object for the session's events, which is how Notify gets called.
  pISession->Init(this, kTestLazyConnect, m_strClusterID.c_str());
  return true;
}

void CTPConTestSvc::Notify() {
  ISession* pISession = m_pTestClient ? m_pTestClient->GetSession() : nullptr;
  TestSessionHold session(pISession);
  SESSIONEVENT event{};
  // Takes one event per call. The job comes with a reference that is released at the end, whether
  // or not the event mattered.
  if (!pISession || !pISession->PopEvent(&event) || !event.pIJob) return;
  const bool bConnected =
      event.nEvent == qor::mobile::Event_Connected || event.nEvent == qor::mobile::Event_ReConnected;
  // Connect events of other job types do not count as success, and failures are not reported from
  // here: the test stays open and the next tick tries again.
  if (bConnected && jobvalue::Int(event.pIJob, "JobType") == kLoginJobType) OnConnected();
  event.pIJob->Release();
}

void CTPConTestSvc::OnConnected() {
  CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  AsyncNotify(content.get(), "ConnectOk", "0", 0, kConnectedText, true);
  MLOG_INFO(0, kConnectedLog, m_strClusterID.c_str());
  m_pTestClient->SetUserInfo("ClientTPTest", "ClientTPTest", "0001", 999);
  TestSessionHold session(m_pTestClient->GetSession());
  if (session.get()) {
    session.get()->CommitLoginSuccess();
    session.get()->SetOpt("SetBestHost");
  }
  // Up to this point Execute returns at once; from here a new test can be started and timer ticks
  // are ignored.
  m_bTesting.store(false);
}

void CTPConTestSvc::OnTimer(int nTimerID) {
  // The timer keeps running between tests, so a tick counts only while a test is open. There is no
  // limit on the number of tries.
  if (nTimerID != m_nTimerID || !m_bTesting.load() || !m_pTestClient) return;
  TestSessionHold session(m_pTestClient->GetSession());
  if (session.get()) session.get()->Connect();
}
