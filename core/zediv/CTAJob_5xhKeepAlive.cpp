/*
 * Execute writes a log line and calls CompleteJob without touching the error fields, so what the
 * creator put in them before running the job is what gets completed. No request is built on the
 * way.
 */
#include "zediv/CTAJob_5xhKeepAlive.h"

#include "zediv/CZedivLog.h"

namespace qor::zediv {

const CRTClass CTAJob_5xhKeepAlive::classRT = {"CTAJob_5xhKeepAlive", sizeof(CTAJob_5xhKeepAlive),
                                               &RTConstruct<CTAJob_5xhKeepAlive>, &CTAOriginJob::classRT};

CTAJob_5xhKeepAlive::CTAJob_5xhKeepAlive() {
  ZedivLogPrintf(5, "CTAJob_5xhKeepAlive(),0x%p", static_cast<void*>(this));
}

CTAJob_5xhKeepAlive::~CTAJob_5xhKeepAlive() {
  ZedivLogPrintf(5, "~CTAJob_5xhKeepAlive(),0x%p", static_cast<void*>(this));
}

void CTAJob_5xhKeepAlive::Execute() {
  ZedivLogPrintf(5, "%s::Execute() 0x%p", GetClassName(), static_cast<void*>(ToIJob()));
  CompleteJob();
}

}  // namespace qor::zediv
