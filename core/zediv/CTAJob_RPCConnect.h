#pragma once
// The connect steps of an RPC relay on its client's connection, each one request judged by
// the base: CTAJob_RPCTouch (4561) presents the terminal in 61 bytes and marks the client
// opened; CTAJob_RPCSessionKey (4562) reports the best internet address in 17 bytes; both take
// the address the server sees from the first 16 bytes of their answer while the peer knows
// none. CTAJob_RPCLogin (4563) logs the relay in with its ServerID, login id and password
// (37 bytes, at most 15 characters each: a longer one is refused with 10018 rather than cut,
// so the relay never logs in as somebody else). The password is never logged and its copy is
// wiped once written.

#include "zediv/CTABinaryJob.h"

#include <optional>
#include <string>

namespace qor::zediv {

class CTAClient;

class CTARpcStepJob : public CTABinaryJob {
 protected:
  // The request body, or nothing when the job has completed with an error.
  virtual std::optional<std::string> MakeBody(CTAPeerBase* pPeer) = 0;
  virtual int Command() const = 0;
  virtual int EncryptWish() const { return 0; }
  void BuildRequest() override;
  // After the base handling of a complete answer without error: the server-seen address.
  void TakeSeenAddress(CTAPeerBase* pPeer);
};

class CTAJob_RPCTouch : public CTARpcStepJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 4561;
  static constexpr size_t kBodySize = 61;
  CTAJob_RPCTouch();
  ~CTAJob_RPCTouch() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  std::optional<std::string> MakeBody(CTAPeerBase* pPeer) override;
  int Command() const override { return kCommand; }
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
};

class CTAJob_RPCSessionKey : public CTARpcStepJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 4562;
  static constexpr size_t kBodySize = 17;
  CTAJob_RPCSessionKey();
  ~CTAJob_RPCSessionKey() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  std::optional<std::string> MakeBody(CTAPeerBase* pPeer) override;
  int Command() const override { return kCommand; }
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
};

class CTAJob_RPCLogin : public CTARpcStepJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 4563;
  static constexpr size_t kBodySize = 37;
  static constexpr size_t kMaxText = 15;
  enum : DWORD { kTooLong = 10018 };
  CTAJob_RPCLogin();
  ~CTAJob_RPCLogin() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  std::optional<std::string> MakeBody(CTAPeerBase* pPeer) override;
  int Command() const override { return kCommand; }
  int EncryptWish() const override;
};

}  // namespace qor::zediv
