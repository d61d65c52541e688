/*
 * Enters the 5X client type, the attachment maker for the TC client model and the TC call jobs
 * into the engine.
 */
#include "zediv5x/Zediv5xRegistration.h"

#include "zediv/EngineExtensions.h"
#include "zediv5x/CTAClient5X.h"
#include "zediv5x/CTAJob_TCV5.h"
#include "zediv5x/TcEngineModel.h"

namespace qor::zediv {

void RegisterZediv5X() {
  extensions::RegisterClientType("CT_5X", RTCLASS(CTAClient5X), RTCLASS(CTAIdentity5X));
  extensions::SetAttachmentMaker(&TcEngineModel::Make);
  RegisterTcV5Jobs();
}

}  // namespace qor::zediv
