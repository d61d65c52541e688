#pragma once
// The client callers get for the type "CT_INET": packet family 11, version 4, header tag 11,
// with the MC identity. It answers the host finder's probe and the connect job's load query
// with the same 30-byte identification body (command 9900); the answers carry the maximum load
// at bytes 1-4 and the current load at bytes 5-8.

#include "zediv/CTAClient.h"

namespace qor::zediv {

// The INET client (type "CT_INET"): packet family 11, version 4, header tag 11.
class CTAClientMC : public CTAClient {
 public:
  static const CRTClass classRT;
  static constexpr int kLoadCommand = 9900;
  static constexpr int kIdentificationSize = 30;
  static constexpr int kProbeAnswerMin = 25;

  CTAClientMC();
  ~CTAClientMC() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

  bool SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom, int* pnCommand,
                               int* pnLength) override;
  bool SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) override;
  SKEP_TRANSACTION* LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwTag) override;
  // A body too short to hold both loads is not read.
  bool LoaderAnswerParser(const BYTE* pBody, int nLength, CTAHostTry& attempt) override;

  // Entry point, local address, hardware address, client type and version (little-endian).
  void WriteIdentification(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer) const;
};

}  // namespace qor::zediv
