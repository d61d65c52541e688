/*
 * Hands answers to kept callbacks: a job's record is used once, while a connect record stays for
 * further results.
 */
#include "bridge/SessionMgrBridge.h"

#include <utility>

namespace bridge {

bool SessionMgrBridge::State::SendJobAnswer(std::int64_t jobData, const Value& answer) {
    const auto it = m_dictJobCB.find(static_cast<std::uint32_t>(jobData));
    if (it == m_dictJobCB.end()) return false;
    // Taken out and erased before sending, so the callback can change the map and a second answer
    // finds nothing.
    const SessionCallParam callback = std::move(it->second);
    m_dictJobCB.erase(it);
    callback.Send(answer);
    return true;
}

void SessionMgrBridge::State::SendConnectResult(std::int32_t sessionType, const Value& result) {
    const auto it = m_dictConnectCB.find(sessionType);
    if (it == m_dictConnectCB.end()) return;
    // A copy: the callback may quit the session, which forgets the record.
    const SessionCallParam callback = it->second;
    callback.Send(result);
}

}  // namespace bridge
