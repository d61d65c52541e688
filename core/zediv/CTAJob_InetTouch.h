#pragma once
// The touch (9901): introduces the client to the server with its identity and local address
// and learns the server's clock, the client's address as the server sees it and, from
// EncryptLv 2 on, the server's security values and signed key data, which must verify
// against the root entry named like the client's OEM name while VerifySignOfServ is on.
// Refused once the client has exchanged a session key.

#include "zediv/CTABinaryJob.h"

#include <string>

namespace qor::zediv {

class CTAJob_InetTouch : public CTABinaryJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 9901;

  CTAJob_InetTouch();
  ~CTAJob_InetTouch() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  // "ServerNow" (int*).
  int _get(LPCSTR lpszName, va_list args) override;
  DWORD GetServerNow() const { return m_dwServerNow; }

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  DWORD m_dwServerNow = 0;
  // The key the touch handed the server, installed again before the job completes.
  std::string m_strWeakKey;
};

}  // namespace qor::zediv
