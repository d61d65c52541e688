#include "bridge/QorMultiSessionDrain.h"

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
    case qor::mobile::Event_Push: HandlePush(job, values, sessionId); return;
    case qor::mobile::Event_JobAns: HandleAnswer(job, values, sessionId); return;
    default: return;
    }
}

void QorMultiSessionDrain::HandlePush(qor::zediv::IJob& job, DrainJobValues& values, std::int32_t sessionId) {
    values.ReadPush(job);
    const std::optional<PushNotifyParam>& slot =
        DrainDecode::IsStreamPush(values.pushType) ? state_.m_HQStreamCB : state_.m_hqCB;
    if (!slot) return;
    const PushNotifyParam holder = *slot;
    const auto notify = holder.notify.lock();
    if (!notify) return;
    if (std::optional<ValueMap> push = DrainDecode::Push(values, sessionId)) {
        notify->OnPushNotify(Value(std::move(*push)), holder.Param);
    }
}

void QorMultiSessionDrain::HandleAnswer(qor::zediv::IJob& job, DrainJobValues& values, std::int32_t sessionId) {
    values.ReadAnswer(job);
    if (values.className == "CTAJob_InetTQL") {
        std::optional<std::string> content;
        ValueMap answer = DrainDecode::InetTQLAnswer(values, &content);
        if (const auto notice = ServiceNotices::KindOf(values.name)) {
            ServiceNotices(state_, center_).Deliver(*notice, std::move(answer), content, sessionId);
            return;
        }
        const Value delivered(std::move(answer));
        if (state_.SendJobAnswer(values.jobData, delivered)) checkAnswer_(delivered);
    } else if (values.className == "CTAJob_Redirect" || values.className == "CTAJob_RAW") {
        state_.SendJobAnswer(values.jobData, Value(DrainDecode::RawAnswer(values)));
    } else if (values.className == "CTAJob_TFSDownLoadEx" || values.className == "CTAJob_TFSUpLoadEx") {
        values.ReadServerPath(job);
        state_.SendJobAnswer(values.jobData, Value(DrainDecode::FileAnswer(values)));
    }
}

}  // namespace bridge
