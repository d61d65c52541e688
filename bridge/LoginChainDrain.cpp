/*
 * Drains a login session and turns its events into steps of the login chain, pushes and job
 * answers. Run pops until the queue is empty and holds each job while HandleEvent works on it.
 * Connection results go to the handler given at construction, pushes to the state member chosen
 * there, and answers to the registry or a notice receiver. NamedQueriesOnly narrows the answer
 * handling and has to be set before Run to take effect.
 */
#include "bridge/LoginChainDrain.h"

#include "bridge/DrainDecode.h"
#include "bridge/ServiceNotices.h"

#include "appcore/ISession.h"
#include "session/IJobPtr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace bridge {

namespace {

constexpr int kChainLoginJobType = 2;

}  // namespace

LoginChainDrain::LoginChainDrain(SessionMgrBridge::State& state, SessionMgrOps& ops,
                                 platform::NotificationCenter& center,
                                 std::optional<PushNotifyParam> SessionMgrBridge::State::*pushHolder,
                                 ConnectionHandler onConnection)
    : state_(state), ops_(ops), center_(center), pushHolder_(pushHolder), onConnection_(std::move(onConnection)) {}

void LoginChainDrain::Run(std::int32_t sessionType, std::int32_t sessionId) {
    qor::mobile::SESSIONEVENT event{};
    while (ops_.PopSessionEvent(sessionType, event)) {
        if (!event.pIJob) continue;
        const qor::mobile::IJobPtr held(event.pIJob);
        HandleEvent(event, *event.pIJob, sessionId);
    }
}

void LoginChainDrain::HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job,
                                  std::int32_t sessionId) {
    DrainJobValues values = DrainJobValues::ReadCommon(job);
    switch (event.nEvent) {
    case qor::mobile::Event_JobFail: {
        const Value text = DrainDecode::ConnectError(values.errInfo);
        // An empty error text reaches the handler as an engaged empty string; only a null value
        // turns into nullopt.
        onConnection_(text.text() ? std::optional<std::string>(*text.text()) : std::nullopt);
        return;
    }
    case qor::mobile::Event_Connected:
    case qor::mobile::Event_ReConnected: onConnection_(std::nullopt); return;
    case qor::mobile::Event_Push: HandlePush(job, values, sessionId); return;
    case qor::mobile::Event_JobAns: HandleAnswer(event, job, values, sessionId); return;
    default: return;
    }
}

void LoginChainDrain::HandlePush(qor::zediv::IJob& job, DrainJobValues& values, std::int32_t sessionId) {
    if (!pushHolder_) return;
    // The holder is a pointer to a member of the state, so one class serves several families, and
    // the slot is read anew for each push. A receiver registered later is therefore found.
    const std::optional<PushNotifyParam>& slot = state_.*pushHolder_;
    if (!slot) return;
    // The copy and the locked pointer keep the receiver usable should it change its own slot
    // during the call.
    const PushNotifyParam holder = *slot;
    const auto notify = holder.notify.lock();
    if (!notify) return;
    values.ReadPush(job);
    std::optional<std::string> text;
    // Only the text up to the first zero byte is passed on. A push that is missing, empty or
    // undecodable is still delivered, with "" as its data.
    if (values.pushTQL && !values.pushTQL->empty()) text = DrainDecode::BodyText(values.pushTQL);
    ValueMap push;
    push.set("PUSH_DATA", text ? std::move(*text) : std::string());
    push.set("PUSH_TYPE", values.pushType);
    push.set("KEY_SESSIONID", sessionId);
    notify->OnPushNotify(Value(std::move(push)), holder.Param);
}

void LoginChainDrain::HandleAnswer(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job,
                                   DrainJobValues& values, std::int32_t sessionId) {
    // A login answer with a non-zero error type aborts the login whatever its class. This comes
    // before SendJobAnswer, so the abort cannot undo something the callback starts on the same
    // session.
    if (!namedQueriesOnly_ && values.jobType == kChainLoginJobType && values.errType != 0 && event.pISession) {
        event.pISession->AbortLoginOperator();
    }
    values.ReadAnswer(job);
    if (values.className == "CTAJob_InetTQL") {
        // The text is dropped before decoding, so InetTQLAnswer works without it here, whereas the
        // quote drain passes it on as read.
        values.jobDataString.reset();
        std::optional<std::string> content;
        ValueMap answer = DrainDecode::InetTQLAnswer(values, &content);
        const std::optional<ServiceNotices::Kind> notice = ServiceNotices::KindOf(values.name);
        // Other notice kinds are not diverted here; their answers fall through to the job callback
        // like those of any named query.
        if (notice && ServiceNotices::IsUpgradeOrWatchList(*notice)) {
            ServiceNotices(state_, center_).Deliver(*notice, std::move(answer), content, sessionId);
            return;
        }
        // Named queries are answered in both modes, while file transfers need the full mode. Other
        // classes, redirect and raw calls among them, get no callback from this drain.
        state_.SendJobAnswer(values.jobData, Value(std::move(answer)));
    } else if (!namedQueriesOnly_ &&
               (values.className == "CTAJob_TFSDownLoadEx" || values.className == "CTAJob_TFSUpLoadEx")) {
        values.ReadServerPath(job);
        state_.SendJobAnswer(values.jobData, Value(DrainDecode::FileAnswer(values)));
    }
}

}  // namespace bridge
