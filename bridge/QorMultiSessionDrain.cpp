/*
 * Empties the event queue of one session and routes each job by its event type. Run pops until no
 * event is left, and HandleEvent reads the job's common values once before choosing a path.
 * Connection events end in onConnection_, while pushes and answers go to HQNotifyDrain. The state,
 * the operations and the notification center are held by reference and must outlive the object.
 */
#include "bridge/QorMultiSessionDrain.h"

#include "bridge/HQNotifyDrain.h"

#include "bridge/DrainDecode.h"
#include "bridge/ServiceNotices.h"

#include "session/IJobPtr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace bridge {

QorMultiSessionDrain::QorMultiSessionDrain(SessionMgrBridge::State& state, SessionMgrOps& ops,
                                           platform::NotificationCenter& center, ConnectionHandler onConnection,
                                           AnswerCheck checkAnswer)
    : state_(state), ops_(ops), center_(center), onConnection_(std::move(onConnection)),
      checkAnswer_(std::move(checkAnswer)) {}

void QorMultiSessionDrain::Run(std::int32_t sessionId) {
    qor::mobile::SESSIONEVENT event{};
    while (ops_.PopSessionEvent(sessionId, event)) {
        if (!event.pIJob) continue;
        // The holder lives until the end of this loop pass, so the job reference given to
        // HandleEvent stays valid through every callback made there.
        const qor::mobile::IJobPtr held(event.pIJob);
        HandleEvent(event, *event.pIJob, sessionId);
    }
}

void QorMultiSessionDrain::HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job,
                                       std::int32_t sessionId) {
    DrainJobValues values = DrainJobValues::ReadCommon(job);
    switch (event.nEvent) {
    case qor::mobile::Event_JobFail: {
        const Value text = DrainDecode::ConnectError(values.errInfo);
        onConnection_(text.text() ? std::optional<std::string>(*text.text()) : std::nullopt);
        return;
    }
    case qor::mobile::Event_KickOut: onConnection_(std::string("E_PKickout")); return;
    case qor::mobile::Event_Connected:
    case qor::mobile::Event_ReConnected:
        // The level-2 delegate needs the quote session's converter to exist.
        if (!state_.m_szcloudesdkNotify.expired()) ops_.GetProtocolSZSDK2QORSrc();
        onConnection_(std::nullopt);
        return;
    case qor::mobile::Event_Push: HQNotifyDrain::DeliverPush(state_, job, values, sessionId); return;
    case qor::mobile::Event_JobAns:
        HQNotifyDrain::DeliverAnswer(state_, center_, job, values, sessionId, checkAnswer_);
        return;
    // Other event types are dropped, yet their job has been popped and is still released by the
    // holder in Run.
    default: return;
    }
}

}  // namespace bridge
