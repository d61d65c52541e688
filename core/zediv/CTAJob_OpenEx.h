#pragma once
// A whole session opening as one job: the connect, then the touch, the key exchange and, when
// asked with "HasCheckACC", the account check on the same client (CTAJob_OpenEx), or the RPC
// touch, session key and login (CTAJob_OpenRPCEx). While it runs the job is the client's job
// filter: each finished job of the chain yields the next one, and the opening job is
// delivered once, with the result of the last job or of the one that failed. The client's
// earlier filter is back after success, after a failure and when the job goes; jobs of other
// classes finishing meanwhile go to that earlier filter, or pass (21114).
//
// A chain that cannot make its next job (10002) or finds no engine, client or class name
// (10003) ends with that failure on the opening job: it never passes as an opened session.
//
// Options: "HasCheckACC" (BTYPE, ATYPE, AID, SID, PSWD, RYYB, LYYB texts; MC clients only,
// otherwise the job fails with 10003 "Client is NULL" when run); "ServerNow" read (int*).

#include "zediv/CTAClient.h"
#include "zediv/CTAJob_Open.h"

#include <array>

namespace qor::zediv {

class CTAJob_OpenEx : public CTAJob_Open {
 public:
  static const CRTClass classRT;
  static constexpr int kPass = 21114;

  CTAJob_OpenEx();
  ~CTAJob_OpenEx() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

  // The client's filter while the chain runs (user data: the opening job).
  static int ChainFilterProc(void* pUser, IJob* pJob, IJob** ppNext);
  // Takes the chain's filter off the client; after a failed connect also closes the peer and
  // resets the client's session.
  void RestoreJobFilter();

 protected:
  void BuildRequest() override;
  // The chain's answer for a finished job of the client: 0 with the next job, 0 without one
  // when the chain is done, 21114 (or the earlier filter's answer) for a foreign job, else a
  // code that ends the chain.
  virtual int OnChainJobCompleted(IJob* pJob, IJob** ppNext);

  // The steps by class name: the opening job's own, then the chain's; an empty name ends it.
  int RunChain(IJob* pJob, IJob** ppNext, const std::array<LPCSTR, 4>& names);
  // A job of the named class on the same client as the next job; 10002 when none can be made.
  int NextJob(LPCSTR lpszClass, IJob** ppNext);
  // The chain is done: the earlier filter goes back; 0 without a next job.
  int Finish();
  bool HasCheckACC() const { return m_bHasCheckACC; }

 private:
  // BTYPE, ATYPE, AID, SID, PSWD, RYYB, LYYB.
  void SetCheckACC(const std::array<LPCSTR, 7>& args);

  CTAClient::JobFilterProc m_pSavedProc = nullptr;
  void* m_pSavedUser = nullptr;
  bool m_bHasCheckACC = false;
  bool m_bNotMC = false;
  bool m_bFilterInstalled = false;
  int m_nRegisteredClass = -1;
  DWORD m_dwServerNow = 0;
};

class CTAJob_OpenRPCEx : public CTAJob_OpenEx {
 public:
  static const CRTClass classRT;

  CTAJob_OpenRPCEx();
  ~CTAJob_OpenRPCEx() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  int OnChainJobCompleted(IJob* pJob, IJob** ppNext) override;
};

}  // namespace qor::zediv
