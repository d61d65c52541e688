#pragma once
// What a job call hands the bridge's common sending road: the job's class and type, the
// session type and what to set on the job before it is sent.

#include "bridge/SessionMgrBridge.h"

#include "zediv/IObject.h"

#include <cstdint>
#include <functional>

namespace bridge {

struct SessionMgrBridge::JobRequest {
    const char* className = "CTAJob_InetTQL";
    int jobType = 5;
    std::int32_t sessionType = 0;
    std::function<void(qor::zediv::IJob&)> fill;
};

}  // namespace bridge
