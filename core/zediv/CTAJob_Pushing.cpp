/*
 * Gives the push job its runtime class record, chained to the binary job's, and logs when an
 * instance is made and destroyed, with its address.
 */
#include "zediv/CTAJob_Pushing.h"

#include "zediv/CZedivLog.h"

namespace qor::zediv {

const CRTClass CTAJob_Pushing::classRT = {"CTAJob_Pushing", sizeof(CTAJob_Pushing), &RTConstruct<CTAJob_Pushing>,
                                          &CTABinaryJob::classRT};

CTAJob_Pushing::CTAJob_Pushing() { ZedivLogPrintf(5, "CTAJob_Pushing(),0x%p", static_cast<void*>(this)); }

CTAJob_Pushing::~CTAJob_Pushing() { ZedivLogPrintf(5, "~CTAJob_Pushing(),0x%p", static_cast<void*>(this)); }

}  // namespace qor::zediv
