#pragma once
// The job of a message the server pushes without a request: made by the engine peer for the
// pushed packet, it takes the answer exactly as a fragment-reading job does and is delivered
// like any finished job. The push parsers' jobs derive from it.

#include "zediv/CTABinaryJob.h"

namespace qor::zediv {

class CTAJob_Pushing : public CTABinaryJob {
 public:
  static const CRTClass classRT;

  CTAJob_Pushing();
  ~CTAJob_Pushing() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
};

}  // namespace qor::zediv
