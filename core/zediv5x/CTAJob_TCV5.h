#pragma once
// The TC calls callers make through the engine on a 5X client: logins, raw, simple, function
// and multi-page calls, and their MOBIX forms (request and answer as MOBIX text in the Body).
//
// A TCV5 job is an engine job (options, Execute, Cancel, delivery) that runs its TC steps in
// a TC job of its own (CTcV5Call) on the 5X client's TC client and TC peer; the TC job's end
// completes it with the same result, and the result set stays readable through it.
//
// A simple call is sent with the TC flag that skips the client-state check, so the client's
// state never changes for it: a logged-in client stays logged in and takes later calls and
// logins. A job delivered to a queue the caller gave goes there (a synchronous caller would
// otherwise wait forever); without one it goes to the default queue.

#include "tcapi/CTcParameterSet.h"
#include "zediv/CTAOriginJob.h"

#include <mutex>

class CTcResultSet;

namespace qor::zediv {

class CTAClient5X;
class CTcV5Call;

class CTAJob_TCV5 : public CTAOriginJob {
 public:
  static const CRTClass classRT;
  static constexpr DWORD kTcapiDisabled = 10003;

  CTAJob_TCV5(WORD wDefaultFuncId, DWORD dwCallKind, bool bMobix);
  ~CTAJob_TCV5() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void DelayConstruct(CDUZodava* pEngine, CTAClient* pClient, int nJobType, DWORD dwFlags, UINT64 u64User) override;
  void OnJobEvent(BYTE bAborted, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) override;

  BYTE GetFuncType() const { return m_bFuncType; }
  WORD GetFuncId() const { return m_wFuncId; }
  const CTcParameterSet& GetParams() const { return m_params; }
  // The TC call's result set once the job sent one, else null.
  CTcResultSet* GetResultSet();
  // The TC call has ended: the job completes with its result (MOBIX members first write the
  // answer into the Body).
  void OnCallEnded(CTcV5Call* pCall);

 protected:
  void BuildRequest() override;
  // Starts the member's TC call; the job has completed when it could not.
  virtual void SendRequest();
  // Starts a TC call of that kind with the job's function and parameters; a login may start
  // at a later step and end at an earlier one, a function call may read its first page only.
  void StartCall(DWORD dwKind, DWORD dwTcFlags, WORD wFirstStep = 0, DWORD dwLastStep = 0, bool bSinglePage = false);
  CTAClient5X* Client5X() const;
  // The MOBIX request in the Body into the parameters; false when the job completed instead.
  bool TakeMobixRequest();
  bool IsMobix() const { return m_bMobix; }

 private:
  // Points the client's TC peer at the client's current engine peer.
  void FollowClientPeer();
  // The answer as MOBIX text into the Body; false when the job completed with an error.
  bool PutMobixAnswer(CTcV5Call* pCall);

  bool m_bMobix;
  BYTE m_bFuncType = 0;
  WORD m_wFuncId;
  DWORD m_dwUserValue = 0;
  CTcParameterSet m_params;
  std::mutex m_callLock;
  CTcV5Call* m_pCall = nullptr;
};

class CTAJob_TCV5_Login : public CTAJob_TCV5 {
 public:
  static const CRTClass classRT;
  CTAJob_TCV5_Login();
  ~CTAJob_TCV5_Login() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;

 protected:
  explicit CTAJob_TCV5_Login(bool bMobix);
  void SendRequest() override;

 private:
  WORD m_wFirstStep = 0;
  DWORD m_dwLastStep = 0;
};

class CTAJob_TCV5_Login_MOBIX : public CTAJob_TCV5_Login {
 public:
  static const CRTClass classRT;
  CTAJob_TCV5_Login_MOBIX();
  ~CTAJob_TCV5_Login_MOBIX() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

// The call members differ only in their function id, call kind and MOBIX form.
// NOLINTBEGIN(bugprone-macro-parentheses): Name is a class name
#define ZEDIV_TCV5_MEMBER(Name)                                                                                        \
  class Name : public CTAJob_TCV5 {                                                                                    \
   public:                                                                                                             \
    static const CRTClass classRT;                                                                                     \
    Name();                                                                                                            \
    ~Name() override;                                                                                                  \
    const CRTClass* GetRTClass() const override { return &classRT; }                                                   \
                                                                                                                       \
   protected:                                                                                                          \
    void SendRequest() override;                                                                                       \
  };
// NOLINTEND(bugprone-macro-parentheses)

ZEDIV_TCV5_MEMBER(CTAJob_TCV5_RawCall)
ZEDIV_TCV5_MEMBER(CTAJob_TCV5_SimpCall)
ZEDIV_TCV5_MEMBER(CTAJob_TCV5_SimpCall_MOBIX)
ZEDIV_TCV5_MEMBER(CTAJob_TCV5_FuncCall)
ZEDIV_TCV5_MEMBER(CTAJob_TCV5_MOBIX)
ZEDIV_TCV5_MEMBER(CTAJob_TCV5_MultiPageCall)
ZEDIV_TCV5_MEMBER(CTAJob_TCV5_MultiPageMOBIX)

#undef ZEDIV_TCV5_MEMBER

// Registers the members with the engine's registry.
void RegisterTcV5Jobs();

}  // namespace qor::zediv
