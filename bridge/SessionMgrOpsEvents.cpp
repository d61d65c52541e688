#include "bridge/SessionMgrOps.h"

namespace bridge {

bool SessionMgrOps::PopSessionEvent(std::int32_t, qor::mobile::SESSIONEVENT&) { return false; }
bool SessionMgrOps::CommitGuestLogin(qor::mobile::ISession*, const char*, const char*, const char*, int) {
    return false;
}

}  // namespace bridge
