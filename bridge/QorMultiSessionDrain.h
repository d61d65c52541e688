#pragma once
// The drain of the numbered quote sessions (5000 upward): every delivery of the quote
// session's drain, for pushes and answers of every job type, with the session's number as
// "KEY_SESSIONID". Connection events go to the login chain instead of a connect callback
// (a kick-out as the text "E_PKickout"), and a named query's answer that found its callback
// is then shown to the permission check. Every popped job is released once.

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

class QorMultiSessionDrain {
public:
    using ConnectionHandler = std::function<void(const std::optional<std::string>& error)>;
    using AnswerCheck = std::function<void(const Value& answer)>;

    QorMultiSessionDrain(SessionMgrBridge::State& state, SessionMgrOps& ops, platform::NotificationCenter& center,
                         ConnectionHandler onConnection, AnswerCheck checkAnswer);

    void Run(std::int32_t sessionId);

private:
    void HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, std::int32_t sessionId);

    SessionMgrBridge::State& state_;
    SessionMgrOps& ops_;
    platform::NotificationCenter& center_;
    ConnectionHandler onConnection_;
    AnswerCheck checkAnswer_;
};

}  // namespace bridge
