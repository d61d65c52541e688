#pragma once
// The drains of the sessions whose connection events continue a login chain (the TPSer and
// TPSer2 sessions, single and numbered): failures (with the error text, or nothing when it
// does not decode) and connections (with nothing) go to the chain; kick-outs are dropped.
// Answers of every job type reach the job registry, the upgrade and watch-list notices
// their holders, text pushes the family's push holder. A failed login answer aborts the
// session's login before it is delivered. Every popped job is released once. The numbered
// trade sessions use the same drain with fewer deliveries.

#include "bridge/DrainJobValues.h"
#include "bridge/SessionMgrBridge.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {
class NotificationCenter;
}

namespace bridge {

class LoginChainDrain {
public:
    using ConnectionHandler = std::function<void(const std::optional<std::string>& error)>;

    LoginChainDrain(SessionMgrBridge::State& state, SessionMgrOps& ops, platform::NotificationCenter& center,
                    std::optional<PushNotifyParam> SessionMgrBridge::State::*pushHolder,
                    ConnectionHandler onConnection);

    // For the numbered trade sessions: answers of named queries only, no pushes (a null push
    // holder drops them) and no login abort.
    void NamedQueriesOnly() { namedQueriesOnly_ = true; }

    // Drains the type's session; `sessionId` is what pushes and notices carry.
    void Run(std::int32_t sessionType, std::int32_t sessionId);

private:
    void HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, std::int32_t sessionId);
    void HandlePush(qor::zediv::IJob& job, DrainJobValues& values, std::int32_t sessionId);
    void HandleAnswer(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, DrainJobValues& values,
                      std::int32_t sessionId);

    SessionMgrBridge::State& state_;
    SessionMgrOps& ops_;
    platform::NotificationCenter& center_;
    std::optional<PushNotifyParam> SessionMgrBridge::State::*pushHolder_;
    ConnectionHandler onConnection_;
    bool namedQueriesOnly_ = false;
};

}  // namespace bridge
