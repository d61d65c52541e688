#pragma once
// The notice a 5XH client gives when its heartbeat fails: a job that sends nothing and goes
// straight to its queue (the default queue, with the engine's job notification) carrying
// error type 0 with the gateway's code and word. Receivers know it by its class name.

#include "zediv/CTAOriginJob.h"

namespace qor::zediv {

class CTAJob_5xhKeepAlive : public CTAOriginJob {
 public:
  static const CRTClass classRT;
  CTAJob_5xhKeepAlive();
  ~CTAJob_5xhKeepAlive() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  // Completes at once with the error fields the creator set.
  void Execute() override;
};

}  // namespace qor::zediv
