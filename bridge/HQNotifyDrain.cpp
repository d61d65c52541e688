/*
 * Empties a quote session's event queue and routes each event by its kind and then by its job's
 * class. Run pops an event and owns its job while HandleEvent works; HandleEvent reads the common
 * values, sends connection events to the connect callback, and passes pushes and answers on to the
 * two static methods. Those take the state as a parameter because another drain shares them, and
 * they read the remaining values from the job themselves, so the job must still be held when they
 * run.
 */
#include "bridge/HQNotifyDrain.h"

#include "bridge/DrainDecode.h"
#include "bridge/ServiceNotices.h"

#include "appcore/XLog.h"
#include "session/IJobPtr.h"

#include <optional>
#include <string>
#include <utility>

namespace bridge {

namespace {

constexpr char kHQDrainLogSource[] = "SessionManager/SessionMgrBridge";

void LogConnectionEvent(int code) {
    // The level is tested first, so no header is built when the line would not be logged.
    if (g_ModuleLog.GetLevel() <= 2) return;
    char header[XLog::kHeaderSize] = {};
    g_ModuleLog.MakeHeader(XLOG_INFO, 0, __LINE__, kHQDrainLogSource, header, XLog::kHeaderSize);
    g_ModuleLog.Print(XLOG_INFO, header, "OnHQNotify Event=%d", code);
}

}  // namespace

HQNotifyDrain::HQNotifyDrain(SessionMgrBridge::State& state, SessionMgrOps& ops, platform::NotificationCenter& center,
                             std::int32_t sessionType, bool answersOnly)
    : state_(state), ops_(ops), center_(center), sessionType_(sessionType), answersOnly_(answersOnly) {}

void HQNotifyDrain::Run(std::int32_t sessionId) {
    qor::mobile::SESSIONEVENT event{};
    while (ops_.PopSessionEvent(sessionType_, event)) {
        if (!event.pIJob) continue;
        // The event's one job reference goes back however its handling ends.
        const qor::mobile::IJobPtr held(event.pIJob);
        // The reference stays valid for the whole call because held is released only at the end of
        // this loop turn. The body views read from the job depend on that.
        HandleEvent(event, *event.pIJob, sessionId);
    }
}

void HQNotifyDrain::HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, std::int32_t sessionId) {
    // Returning early leaks nothing, since the holder in Run still gives the job back.
    if (answersOnly_ && event.nEvent != qor::mobile::Event_JobAns) return;
    DrainJobValues values = DrainJobValues::ReadCommon(job);
    switch (event.nEvent) {
    case qor::mobile::Event_KickOut:
    case qor::mobile::Event_Connected:
    case qor::mobile::Event_ReConnected:
    case qor::mobile::Event_JobFail: HandleConnection(event, values); return;
    default: break;
    }
    // This test comes after the switch on purpose of order: connection events are handled whatever
    // their job type, while pushes and answers of a type other than 5 are dropped.
    if (values.jobType != 5) return;
    if (event.nEvent == qor::mobile::Event_Push) {
        DeliverPush(state_, job, values, sessionId);
    } else if (event.nEvent == qor::mobile::Event_JobAns) {
        DeliverAnswer(state_, center_, job, values, sessionId);
    }
}

void HQNotifyDrain::HandleConnection(const qor::mobile::SESSIONEVENT& event, const DrainJobValues& job) {
    if (event.nEvent == qor::mobile::Event_JobFail) {
        state_.SendConnectResult(sessionType_, DrainDecode::ConnectError(job.errInfo));
    } else if (event.nEvent == qor::mobile::Event_KickOut) {
        state_.SendConnectResult(sessionType_, Value("E_PKickout"));
    } else {
        // A connection and a reconnection take the same path: the guest login is committed first,
        // and only then does the connect callback get a null value, which stands for success. A
        // callback that sends requests therefore runs after the commit.
        LogConnectionEvent(event.nEvent);
        ops_.CommitGuestLogin(event.pISession, "guest", "guest", "Branch", 0);
        // The level-2 delegate needs the quote session's converter to exist.
        if (!state_.m_szcloudesdkNotify.expired()) ops_.GetProtocolSZSDK2QORSrc();
        state_.SendConnectResult(sessionType_, Value());
    }
}

void HQNotifyDrain::DeliverPush(SessionMgrBridge::State& state, qor::zediv::IJob& job, DrainJobValues& values,
                                std::int32_t sessionId) {
    values.ReadPush(job);
    const std::optional<PushNotifyParam>& slot =
        DrainDecode::IsStreamPush(values.pushType) ? state.m_HQStreamCB : state.m_hqCB;
    if (!slot) return;
    // The receiver's record is copied and its weak pointer locked before the call, because
    // OnPushNotify may replace or clear the slot that the reference points to.
    const PushNotifyParam holder = *slot;
    const auto notify = holder.notify.lock();
    if (!notify) return;
    // A stream or quote push shorter than 3 bytes yields no dictionary, so its receiver is not
    // called. Any other type is delivered even with an empty text.
    if (std::optional<ValueMap> push = DrainDecode::Push(values, sessionId)) {
        notify->OnPushNotify(Value(std::move(*push)), holder.Param);
    }
}

void HQNotifyDrain::DeliverAnswer(SessionMgrBridge::State& state, platform::NotificationCenter& center,
                                  qor::zediv::IJob& job, DrainJobValues& values, std::int32_t sessionId,
                                  const std::function<void(const Value&)>& delivered) {
    values.ReadAnswer(job);
    if (values.className == "CTAJob_InetTQL") {
        std::optional<std::string> content;
        ValueMap answer = DrainDecode::InetTQLAnswer(values, &content);
        // The query name decides first: an answer that belongs to a service notice goes to the
        // notice receivers, and neither the job registry nor delivered sees it.
        if (const auto notice = ServiceNotices::KindOf(values.name)) {
            ServiceNotices(state, center).Deliver(*notice, std::move(answer), content, sessionId);
            return;
        }
        const Value sent(std::move(answer));
        // The answer is kept in a local value so that delivered gets the same one the job callback
        // got. It runs only when SendJobAnswer reports true, and an empty function is skipped.
        if (state.SendJobAnswer(values.jobData, sent) && delivered) delivered(sent);
    } else if (values.className == "CTAJob_Redirect" || values.className == "CTAJob_RAW") {
        state.SendJobAnswer(values.jobData, Value(DrainDecode::RawAnswer(values)));
    } else if (values.className == "CTAJob_TFSDownLoadEx" || values.className == "CTAJob_TFSUpLoadEx") {
        // The path has to be read before FileAnswer, which puts it under "KEY_DATA"; ReadAnswer
        // does not fetch it.
        values.ReadServerPath(job);
        state.SendJobAnswer(values.jobData, Value(DrainDecode::FileAnswer(values)));
    }
}

}  // namespace bridge
