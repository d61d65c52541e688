#pragma once
// The drains of the single sessions that report connection events to a connect callback
// like the quote session: the second quote drain (type 0), the information session (9), the
// trade-query session (2), the TPJY session (5) and the CTP session (8 or the number posted).
// Each serves a subset of what the quote drain serves; its rules say which. Every popped
// event that carries a job ends with exactly one release of that job. Main thread only.

#include "bridge/DrainJobValues.h"
#include "bridge/SessionMgrBridge.h"

#include <cstdint>
#include <optional>

namespace platform {
class NotificationCenter;
}

namespace bridge {

struct SingleDrainRules {
    std::int32_t sessionType = 0;
    bool kickOut = false;  // 17 sends "E_PKickout"; else it is dropped
    bool guestLogin = false;  // 18 and 19 commit the guest login first
    const char* logName = nullptr;  // logs "<name> Event=%d" for 18 and 19 above the notice level
    bool callJobsOnly = false;  // only answers of jobs of type 5, and no pushes
    bool loginAbort = false;  // a failed login answer aborts the session's login first
    std::optional<PushNotifyParam> SessionMgrBridge::State::*pushHolder = nullptr;  // text pushes
    bool serviceNotices = false;  // the upgrade and watch-list notices
    bool rawAnswers = false;  // redirect and raw jobs
    bool fileAnswers = false;  // file transfers

    static SingleDrainRules HQ2();
    static SingleDrainRules ZX();
    static SingleDrainRules TQ();
    static SingleDrainRules TPJY();
    static SingleDrainRules CTP(std::int32_t sessionType);
};

class SingleSessionDrain {
public:
    SingleSessionDrain(SessionMgrBridge::State& state, SessionMgrOps& ops, platform::NotificationCenter& center,
                       const SingleDrainRules& rules);

    // `sessionId` is what the notices carry as "KEY_SESSIONID".
    void Run(std::int32_t sessionId);

private:
    void HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, std::int32_t sessionId);
    void HandleConnection(const qor::mobile::SESSIONEVENT& event, const DrainJobValues& values);
    void HandlePush(qor::zediv::IJob& job, DrainJobValues& values);
    void HandleAnswer(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, DrainJobValues& values,
                      std::int32_t sessionId);

    SessionMgrBridge::State& state_;
    SessionMgrOps& ops_;
    platform::NotificationCenter& center_;
    SingleDrainRules rules_;
};

}  // namespace bridge
