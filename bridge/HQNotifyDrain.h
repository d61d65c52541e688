#pragma once
// The drain of the quote session (type 0): pops every queued event of that session and hands
// each to whoever expects it: the connect callback, the job callbacks of the registry, the
// push receivers and the service-notice receivers of the bridge's state. Each popped event
// that carries a job ends with exactly one release of that job, whatever path it takes.
//
// In answers-only mode it is the fallback for a session of a family without a drain of its
// own (every family of the session table has one today): job answers reach the registry's
// callbacks by the same rules, and every other event is only released.
//
// Callbacks run inside the loop, before the next event is popped; one that closes the
// session ends the loop, since the session is looked up again for every event. Records are
// taken out of the bridge's state before they are called, so a callback may change the
// registries freely. Main thread only.

#include "bridge/DrainJobValues.h"
#include "bridge/SessionMgrBridge.h"

#include <cstdint>
#include <functional>

namespace platform {
class NotificationCenter;
}

namespace bridge {

class HQNotifyDrain {
public:
    static constexpr std::int32_t kSessionType = 0;

    HQNotifyDrain(SessionMgrBridge::State& state, SessionMgrOps& ops, platform::NotificationCenter& center,
                  std::int32_t sessionType = kSessionType, bool answersOnly = false);

    // `sessionId` is what the notices and pushes carry as "KEY_SESSIONID".
    void Run(std::int32_t sessionId);

    // What every quote session does with a push and with a job's answer; the numbered quote
    // sessions' drain shares them. `delivered` sees each answer a job callback took.
    static void DeliverPush(SessionMgrBridge::State& state, qor::zediv::IJob& job, DrainJobValues& values,
                            std::int32_t sessionId);
    static void DeliverAnswer(SessionMgrBridge::State& state, platform::NotificationCenter& center,
                              qor::zediv::IJob& job, DrainJobValues& values, std::int32_t sessionId,
                              const std::function<void(const Value&)>& delivered = {});

private:
    void HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, std::int32_t sessionId);
    void HandleConnection(const qor::mobile::SESSIONEVENT& event, const DrainJobValues& job);

    SessionMgrBridge::State& state_;
    SessionMgrOps& ops_;
    platform::NotificationCenter& center_;
    std::int32_t sessionType_;
    bool answersOnly_;
};

}  // namespace bridge
