#pragma once
// The client callers get for the type "CT_INET": packet family 11, version 4, header tag 11,
// with the MC identity. It answers the host finder's probe and the connect job's load query
// with the same 30-byte identification body (command 9900); the answers carry the maximum load
// at bytes 1-4 and the current load at bytes 5-8.

#include "zediv/CTAClient.h"

#include <atomic>
#include <mutex>
#include <string>

namespace qor::zediv {

class CTAJob_CheckACC;
class CTAOriginJob;

// The INET client (type "CT_INET"): packet family 11, version 4, header tag 11.
class CTAClientMC : public CTAClient {
 public:
  static const CRTClass classRT;
  static constexpr int kLoadCommand = 9900;
  static constexpr int kFilterPass = 21114;
  static constexpr DWORD kEngineErrorType = 7;

  CTAClientMC();
  ~CTAClientMC() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

  // Connect steps: each step's job starts when the previous one completed without an error; a
  // failed step closes the connection and leaves the client idle until it is asked again.
  enum : int {
    kStepConnecting = 0,
    kStepTouching = 1,
    kStepHandshake = 2,
    kStepAccountCheck = 3,
    kStepReady = 4,
    kStepClosing = 5,
    kStepIdle = 6,
  };
  // Starts the steps from the connect job; false when that job cannot be made.
  BOOL Connect() override;
  // Ends the connection with a close job; the steps are left as they are.
  BOOL Disconnect() override;
  // True once the steps reached "ready"; an idle client starts them again.
  BOOL IsReady() override;
  // Takes the finished job of the current step (or the close that ended a failed one) and
  // starts the next step.
  bool RemoveTransID(CTAOriginJob* pJob) override;
  int GetConnectStep();

  // The account-check texts (the login ID and password live in the identity).
  struct AccountTexts {
    std::string strBType;
    std::string strAType;
    std::string strSID;
    std::string strRYYB;
    std::string strLYYB;
  };
  void SetAccountTexts(AccountTexts texts);
  AccountTexts GetAccountTexts();
  // An account check for this client from its texts and its identity's login ID and password,
  // with the creator's reference; null without an identity or when none can be made.
  CTAJob_CheckACC* NewAccountCheck();

  bool SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom, int* pnCommand,
                               int* pnLength) override;
  bool SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) override;
  SKEP_TRANSACTION* LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwTag) override;
  // A body too short to hold both loads is not read.
  bool LoaderAnswerParser(const BYTE* pBody, int nLength, CTAHostTry& attempt) override;

  // The job-filter chain of a client of any class, for a finished job: a job of a chain-start
  // class opens the chain (which holds it), the client's procedure then answers for every
  // finished job: 0 with a follow-up job runs that job and takes the finished one, 21114 lets
  // it pass, anything else ends the chain, delivering its first job with the last job's
  // result. True when the job was taken.
  static bool FilterCompletionJob(CTAClient* pClient, CTAOriginJob* pJob);

  // Heartbeat (9905) and close (9906) requests: a body of one zero byte; their answers carry
  // nothing the client keeps.
  static constexpr int kHeartBeatCommand = 9905;
  static constexpr int kCloseCommand = 9906;
  SKEP_TRANSACTION* HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) override;
  SKEP_TRANSACTION* CloseRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) override;

 private:
  // Starts the current step's job; false when it cannot be made. Under the step lock.
  bool StepConnect();
  bool StartStepJob(const CRTClass* pClass, LPCSTR lpszLog, bool bUseBalance);
  bool StartAccountCheck();

  std::atomic<bool> m_bClosing{true};
  std::atomic<bool> m_bSequence{false};
  // The connection ended while a step's job ran: that step fails when its job ends.
  std::atomic<bool> m_bLinkLost{false};
  std::recursive_mutex m_stepLock;
  int m_nStep = kStepIdle;
  std::mutex m_textLock;
  AccountTexts m_accountTexts;
};

}  // namespace qor::zediv
