#pragma once
// The jobs of a 5XH client's conversation with its gateway, all on command 3012 over HTTP:
// CTAJob_5xhSSLTouch fetches the gateway's public key, CTAJob_5xhSSLShake sends ours
// enciphered with it and installs the session key that comes back (the client is then
// secured), and CTAJob_5xHttp sends a trading function call (its parameter text and the
// caller's body, enciphered) and takes the function's answer, whose session id the client
// carries from then on.
//
// They run only on a CTAClient5XH (else 10005). A request that cannot be built completes with
// 10002 or 10018; a gateway failure with type 4 and the gateway's code and text, kept
// literally; a key that does not decode or install ends the touch or shake with 10017 and
// leaves the client unsecured; an answer that does not decipher gives 10013.

#include "foundation/Secret.h"
#include "zediv/CTABinaryJob.h"

#include <span>
#include <string>
#include <vector>

namespace qor::zediv {

class CTAClient5XH;

// What the three jobs share: the request built from a path and a payload, and the answer's
// content handed over once the answer is whole.
class CTA5xhJob : public CTABinaryJob {
 public:
  static constexpr int kCommand = 3012;

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

  virtual std::string Path(CTAClient5XH* pClient) = 0;
  // The payload; false after completing the job with the failure.
  virtual bool BuildPayload(CTAClient5XH* /*pClient*/, CTAPeerBase* /*pPeer*/,
                            platform::Secret<std::vector<BYTE>>& out) {
    out = platform::Secret<std::vector<BYTE>>();
    return true;
  }
  // Reads the answer; completes the job on failure, returns for the base's success.
  virtual void OnContent(CTAClient5XH* pClient, CTAPeerBase* pPeer, std::span<const uint8_t> content) = 0;
};

class CTAJob_5xhSSLTouch : public CTA5xhJob {
 public:
  static const CRTClass classRT;
  CTAJob_5xhSSLTouch();
  ~CTAJob_5xhSSLTouch() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  std::string Path(CTAClient5XH* pClient) override;
  void OnContent(CTAClient5XH* pClient, CTAPeerBase* pPeer, std::span<const uint8_t> content) override;
};

class CTAJob_5xhSSLShake : public CTA5xhJob {
 public:
  static const CRTClass classRT;
  CTAJob_5xhSSLShake();
  ~CTAJob_5xhSSLShake() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  std::string Path(CTAClient5XH* /*pClient*/) override { return "/Session.dll?CMD=sslshake"; }
  bool BuildPayload(CTAClient5XH* pClient, CTAPeerBase* pPeer, platform::Secret<std::vector<BYTE>>& out) override;
  void OnContent(CTAClient5XH* pClient, CTAPeerBase* pPeer, std::span<const uint8_t> content) override;
};

class CTAJob_5xHttp : public CTA5xhJob {
 public:
  static const CRTClass classRT;
  static constexpr int kMaxParameterText = 1023;
  CTAJob_5xHttp();
  ~CTAJob_5xHttp() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

  // "FUNCTYPE=%d&FUNCID=%d&BRANCHID=%d", the address texts as they are, then "&"; cut to
  // 1,023 characters.
  static std::string ParameterText(int nFuncType, int nFuncID, int nBranchID, const std::string& strIP,
                                   const std::string& strMAC);

 protected:
  std::string Path(CTAClient5XH* /*pClient*/) override { return "/Trade.dll?"; }
  bool BuildPayload(CTAClient5XH* pClient, CTAPeerBase* pPeer, platform::Secret<std::vector<BYTE>>& out) override;
  void OnContent(CTAClient5XH* pClient, CTAPeerBase* pPeer, std::span<const uint8_t> content) override;

 private:
  WORD m_wFuncType = 0;
  WORD m_wFuncID = 0;
  UINT64 m_u64SessionID = 0;
};

}  // namespace qor::zediv
