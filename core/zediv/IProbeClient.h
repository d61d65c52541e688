#pragma once
// What the host finder needs of a client: its cluster, its packet family and header tag, and
// the probe request and answer of its protocol. The engine's clients satisfy it; tests use
// small fakes.

#include "clib/ClibAddress.h"
#include "clib/ClibTypes.h"

struct SITE_FIND_INFO;

namespace qor::zediv {

class CTACluster;

class IProbeClient {
 public:
  virtual ~IProbeClient() = default;
  virtual CTACluster* GetCluster() = 0;
  virtual int GetFamily() = 0;
  virtual int GetHeaderTag() = 0;
  // The client's caller-facing interface, handed to a cluster's site filter.
  virtual void* GetIClient() = 0;
  // Writes the probe body into nRoom bytes; false when it cannot.
  virtual bool SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom, int* pnCommand,
                                       int* pnLength) = 0;
  // Fills the site result from the answer body; false when the answer is not usable.
  virtual bool SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) = 0;
};

}  // namespace qor::zediv
