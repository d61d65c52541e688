#pragma once
// The client callers get for the type "CT_INET": packet family 11, version 4, header tag 11,
// with the MC identity. Its connect steps and request builders come with the jobs that use
// them.

#include "zediv/CTAClient.h"

namespace qor::zediv {

// The INET client (type "CT_INET"): packet family 11, version 4, header tag 11.
class CTAClientMC : public CTAClient {
 public:
  static const CRTClass classRT;
  CTAClientMC();
  ~CTAClientMC() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

  // Heartbeat (9905) and close (9906) requests: a body of one zero byte; their answers carry
  // nothing the client keeps.
  static constexpr int kHeartBeatCommand = 9905;
  static constexpr int kCloseCommand = 9906;
  SKEP_TRANSACTION* HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) override;
  SKEP_TRANSACTION* CloseRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) override;
};

}  // namespace qor::zediv
