#pragma once
// One remote call of an RPC relay on behalf of a virtual user (4565): the option part names
// the client's domain, the call and the user's zone, entry point and organisation; the body
// carries the user's record, the call header (with the access-point id "%04X%08X" of ServerID
// and VUserID) and the caller's body. The answer's fragments are joined like a named query's,
// with the same relation info per route.
//
// From the time its request is built until its delivery (or its destruction) the call holds a
// reference to its user, counts in the client's calls in flight (also when it fails, is
// cancelled or times out, it counts out exactly once) and has its transaction id bound to the
// user. The body is never dumped to the log: it may carry a user's password.

#include "zediv/CTAJob_InetTQL.h"

#include <atomic>
#include <string>
#include <vector>

namespace qor::zediv {

class CTAClientRPC;
class CTARpcUserInfo;

class CTAJob_RPCInvoke : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 4565;
  static constexpr size_t kMaxName = 127;
  static constexpr size_t kSequenceSize = 65536;
  enum : DWORD { kCheckFailed = 10003, kOptionTooLarge = 10018, kBodyTooLarge = 10019 };
  enum : DWORD { kCallTQL = 3, kCallTJS = 4, kCallIX = 5 };

  CTAJob_RPCInvoke();
  ~CTAJob_RPCInvoke() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  // "Body" (VUserID, call type, call name, body, length), "VUserID", "CallType",
  // "InvokeName", "JNIBody" (body, length); the rest as the named query.
  int _set(LPCSTR lpszName, va_list args) override;
  // "VUserID" (DWORD*); the rest as the named query ("Name", "OptionRIJS").
  int _get(LPCSTR lpszName, va_list args) override;
  // Sends nothing without a call type and name.
  void Execute() override;

  // The access-point id of the user as the back end knows it.
  static std::string AccessPointId(DWORD dwServerID, DWORD dwVUserID);
  // 3, 4 or 5 for "CT_TQL", "CT_TJS", "CT_IX", else 0.
  static DWORD CallTypeOf(LPCSTR lpszText);

  // Gives up the user and the transaction binding (the client's completion handling).
  void EndCall(LPCSTR lpszWhy);
  DWORD GetVUserID() const { return m_dwVUserID; }

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
  void ReservedHookA() override { EndInFlight(); }
  void ReservedHookB() override { EndInFlight(); }

 private:
  // The request body into m_request; false when the job has completed with an error.
  bool MakeRPCInvokeSequence();
  void DropUser(LPCSTR lpszWhy);
  void EndInFlight();
  CTAClientRPC* RpcClient() const;

  CTARpcUserInfo* m_pUser = nullptr;
  std::vector<BYTE> m_request;
  DWORD m_dwVUserID = 0;
  DWORD m_dwCallType = 0;
  DWORD m_dwTransId = 0;
  std::atomic<bool> m_bInFlight{false};
};

}  // namespace qor::zediv
