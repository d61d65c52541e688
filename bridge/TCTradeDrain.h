#pragma once
// The drains of the trade sessions that speak TC through the engine's TCV5 jobs: the
// ordinary and credit account sessions (types 3 and 4) and the numbered TC sessions (2000
// upward). They serve connection events, TCV5 answers (an IX result set rendered as text, or
// a MOBIX body) and the 5xH key-handshake answers; nothing else. A numbered session with the
// check switched on posts "MSG_TC_KICKOUT" when the server ends its login (error type 4,
// code -5). Every popped event that carries a job ends with exactly one release of that job.
// Main thread only.

#include "bridge/DrainJobValues.h"
#include "bridge/SessionMgrBridge.h"

#include <cstdint>

namespace platform {
class NotificationCenter;
}

namespace bridge {

class TCTradeDrain {
public:
    enum class Kind { Single, Numbered };

    TCTradeDrain(SessionMgrBridge::State& state, SessionMgrOps& ops, platform::NotificationCenter& center, Kind kind);

    // Drains the session of the type; a numbered session's callbacks get the type as the
    // session id.
    void Run(std::int32_t sessionType);

    // "ERR_INFO" of a numbered session's answers and of key-handshake answers: the plain rule,
    // but an error text that decodes to nothing is tried once more without its last byte.
    static std::optional<std::string> RepairedErrInfo(const std::optional<std::string>& errInfo);

private:
    void HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job);
    void HandleConnection(const qor::mobile::SESSIONEVENT& event, const DrainJobValues& values);
    void HandleAnswer(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, DrainJobValues& values);

    SessionMgrBridge::State& state_;
    SessionMgrOps& ops_;
    platform::NotificationCenter& center_;
    Kind kind_;
    std::int32_t sessionType_ = 0;
};

}  // namespace bridge
