#pragma once
// The key exchange (9902): sends the client's public key (Blowfish-enciphered) and its digest
// sealed for the server, and installs the session key the server returns. A key the peer
// cannot open fails the job (10017) and leaves the client without a session, so that later
// requests are never silently sent under the weaker cipher. Nothing is sent below EncryptLv 2.

#include "zediv/CTABinaryJob.h"

namespace qor::zediv {

class CTAJob_InetSSLShake : public CTABinaryJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 9902;

  CTAJob_InetSSLShake();
  ~CTAJob_InetSSLShake() override;

  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
};

}  // namespace qor::zediv
