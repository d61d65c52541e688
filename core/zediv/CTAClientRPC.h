#pragma once
// The client callers get for the type "CT_RPC": one connection of a relay that calls the back
// end on behalf of many virtual users. It opens and logs in its connection itself: connect,
// touch, session key, login (steps 0 to 3, ready at 4), each step started when the job of the
// previous one completes; a failed step closes the connection (step 5) and leaves the client
// idle (step 6), from where the next readiness question starts again. While the closing flag
// is set (from construction and Disconnect until Connect) the client is never ready and the
// end of its connection is passed on to the caller.
//
// Packet family 11, version 4, header tag 11; heartbeat 4560 and close 9906 with a body of
// one zero byte. Its load figure is the number of calls in flight.

#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace qor::zediv {

class CTAIdentityRPC : public CTAIdentity {
 public:
  static const CRTClass classRT;
  CTAIdentityRPC();
  ~CTAIdentityRPC() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

class CTAClientRPC : public CTAClient {
 public:
  static const CRTClass classRT;
  static constexpr int kHeartBeatCommand = 4560;
  static constexpr int kCloseCommand = 9906;
  enum Step { kStepOpen = 0, kStepTouch, kStepSessionKey, kStepLogin, kStepReady, kStepClosing, kStepIdle };
  // The job class of a step by its class name; by default the engine's job class table.
  using StepClassLookup = std::function<const CRTClass*(LPCSTR lpszClassName)>;

  CTAClientRPC();
  ~CTAClientRPC() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

  // "ServerID" (int), "Domain" (text); the rest as the client base.
  int _set(LPCSTR lpszName, va_list args) override;
  // "ServerID" (int*); the rest as the client base.
  int _get(LPCSTR lpszName, va_list args) override;

  BOOL Connect() override;
  BOOL Disconnect() override;
  BOOL IsReady() override;
  int GetMaxValue() override { return static_cast<int>(m_dwInFlight.load()); }
  bool RemoveTransID(CTAOriginJob* pJob) override;

  // The cluster record the client is bound to (an RPC group's host); without one, the
  // engine's cluster of the client's cluster id.
  using CTAClient::SetCluster;
  void SetCluster(CTACluster* pCluster);
  CTACluster* GetCluster() override;

  // The load probe and load query of command 9900 (as the INET client's).
  bool SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom, int* pnCommand,
                               int* pnLength) override;
  bool SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) override;
  SKEP_TRANSACTION* LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwTag) override;
  // A body too short to hold both loads fails the probe.
  bool LoaderAnswerParser(const BYTE* pBody, int nLength, CTAHostTry& attempt) override;

  SKEP_TRANSACTION* HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) override;
  SKEP_TRANSACTION* CloseRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) override;

  DWORD GetServerID() const { return m_dwServerID; }
  std::string GetDomain();
  BYTE GetPartition() const { return m_bPartition; }
  BYTE GetMSFlag() const { return m_bMSFlag; }
  BYTE GetFromExtern() const { return m_bFromExtern; }
  // Written by the cluster loader from an RPC group's host.
  void SetGroupValues(BYTE bPartition, BYTE bMSFlag, BYTE bFromExtern);
  int GetStep();

  // Calls in flight, counted by the invoke jobs.
  void InvokeSent() { m_dwInFlight.fetch_add(1); }
  void InvokeEnded() { m_dwInFlight.fetch_sub(1); }

  void SetStepClassLookup(StepClassLookup lookup) { m_stepClass = std::move(lookup); }

 private:
  // Starts the job of the current step; false when it cannot be made. Under the step lock.
  bool StepConnect();
  bool TakeStepJob(CTAOriginJob* pJob);

  std::mutex m_optionLock;
  std::string m_strDomain = "Intranet";
  BYTE m_bPartition = 0;
  BYTE m_bMSFlag = 0;
  BYTE m_bFromExtern = 1;
  bool m_bClosing = true;
  std::atomic<bool> m_bSequence{false};
  int m_nStep = kStepIdle;
  std::recursive_mutex m_stepLock;
  DWORD m_dwServerID = 0;
  std::atomic<DWORD> m_dwInFlight{0};
  StepClassLookup m_stepClass;
  std::atomic<CTACluster*> m_pCluster{nullptr};
};

}  // namespace qor::zediv
