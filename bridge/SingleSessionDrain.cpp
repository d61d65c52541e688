/*
 * Empties a session's event queue and turns the events into calls on the callbacks and notices the
 * bridge holds. One class serves several sessions: a factory fills in the rules, and the handlers
 * consult them to decide what to pass on and what to drop. Run pops an event, HandleEvent reads
 * the common job values and picks a handler by event code, and that handler reads what else it
 * needs from the job. The callbacks live in the shared bridge state; the drain's own rules do not
 * change after construction.
 */
#include "bridge/SingleSessionDrain.h"

#include "bridge/DrainDecode.h"
#include "bridge/ServiceNotices.h"

#include "appcore/ISession.h"
#include "appcore/XLog.h"
#include "session/IJobPtr.h"

#include <cstdio>
#include <string>
#include <utility>

namespace bridge {

namespace {

constexpr char kSingleDrainLogSource[] = "SessionManager/SessionMgrBridge";
constexpr int kCallJobType = 5;
constexpr int kLoginJobType = 2;

void LogSingleDrainEvent(const char* drainName, int code) {
    // Tested first, so no header is built for a line that would not be printed.
    if (g_ModuleLog.GetLevel() <= 2) return;
    char header[XLog::kHeaderSize] = {};
    g_ModuleLog.MakeHeader(XLOG_INFO, 0, __LINE__, kSingleDrainLogSource, header, XLog::kHeaderSize);
    g_ModuleLog.Print(XLOG_INFO, header, "%s Event=%d", drainName, code);
}

}  // namespace

// With callJobsOnly set, pushes and answers of other job types are dropped in HandleEvent, so no
// push holder is needed here.
SingleDrainRules SingleDrainRules::HQ2() {
    SingleDrainRules rules;
    rules.sessionType = 0;
    rules.kickOut = true;
    rules.guestLogin = true;
    rules.callJobsOnly = true;
    rules.rawAnswers = true;
    return rules;
}

SingleDrainRules SingleDrainRules::ZX() {
    SingleDrainRules rules;
    rules.sessionType = 9;
    rules.kickOut = true;
    rules.guestLogin = true;
    rules.logName = "OnZXNotify";
    rules.serviceNotices = true;
    rules.rawAnswers = true;
    rules.fileAnswers = true;
    return rules;
}

SingleDrainRules SingleDrainRules::TQ() {
    SingleDrainRules rules;
    rules.sessionType = 2;
    rules.loginAbort = true;
    rules.pushHolder = &SessionMgrBridge::State::m_tqCB;
    rules.fileAnswers = true;
    return rules;
}

// Connection results, inet answers and notices are all this session passes on: a kick-out, a push,
// a raw answer or a file answer is dropped.
SingleDrainRules SingleDrainRules::TPJY() {
    SingleDrainRules rules;
    rules.sessionType = 5;
    rules.serviceNotices = true;
    return rules;
}

// The number given is used both to pop events and to report connection results, so it must be the
// type the session was opened under.
SingleDrainRules SingleDrainRules::CTP(std::int32_t sessionType) {
    SingleDrainRules rules;
    rules.sessionType = sessionType;
    rules.guestLogin = true;
    rules.pushHolder = &SessionMgrBridge::State::m_ctpCB;
    rules.serviceNotices = true;
    rules.rawAnswers = true;
    return rules;
}

SingleSessionDrain::SingleSessionDrain(SessionMgrBridge::State& state, SessionMgrOps& ops,
                                       platform::NotificationCenter& center, const SingleDrainRules& rules)
    : state_(state), ops_(ops), center_(center), rules_(rules) {}

void SingleSessionDrain::Run(std::int32_t sessionId) {
    qor::mobile::SESSIONEVENT event{};
    // The session is looked up again on each pass, so one that a callback closes ends the loop
    // with a false return.
    while (ops_.PopSessionEvent(rules_.sessionType, event)) {
        // Drops connection events too when they carry no job.
        if (!event.pIJob) continue;
        // Releases the job at the end of the pass, whichever way HandleEvent returns; nothing may
        // keep the job reference longer.
        const qor::mobile::IJobPtr held(event.pIJob);
        HandleEvent(event, *event.pIJob, sessionId);
    }
}

void SingleSessionDrain::HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job,
                                     std::int32_t sessionId) {
    DrainJobValues values = DrainJobValues::ReadCommon(job);
    switch (event.nEvent) {
    case qor::mobile::Event_KickOut:
    case qor::mobile::Event_Connected:
    case qor::mobile::Event_ReConnected:
    case qor::mobile::Event_JobFail: HandleConnection(event, values); return;
    case qor::mobile::Event_Push:
        if (!rules_.callJobsOnly) HandlePush(job, values);
        return;
    case qor::mobile::Event_JobAns:
        // For the type 0 drain, a login answer (job type 2) stops here, before its answer values
        // are read.
        if (rules_.callJobsOnly && values.jobType != kCallJobType) return;
        HandleAnswer(event, job, values, sessionId);
        return;
    default: return;
    }
}

void SingleSessionDrain::HandleConnection(const qor::mobile::SESSIONEVENT& event, const DrainJobValues& values) {
    if (event.nEvent == qor::mobile::Event_JobFail) {
        state_.SendConnectResult(rules_.sessionType, DrainDecode::ConnectError(values.errInfo));
    } else if (event.nEvent == qor::mobile::Event_KickOut) {
        if (rules_.kickOut) state_.SendConnectResult(rules_.sessionType, Value("E_PKickout"));
    } else {
        if (rules_.logName) LogSingleDrainEvent(rules_.logName, event.nEvent);
        // The guest login is committed before the connect callback runs, so a caller that reacts
        // to the result finds the login already made.
        if (rules_.guestLogin) ops_.CommitGuestLogin(event.pISession, "guest", "guest", "Branch", 0);
        state_.SendConnectResult(rules_.sessionType, Value());
    }
}

void SingleSessionDrain::HandlePush(qor::zediv::IJob& job, DrainJobValues& values) {
    if (!rules_.pushHolder) return;
    // The rule is a pointer to a member of the state, so the slot is read at the time of the push
    // and a callback registered later is still seen.
    const std::optional<PushNotifyParam>& slot = state_.*rules_.pushHolder;
    if (!slot) return;
    // Copied, so a callback that replaces or clears the slot does not change the values in use
    // here.
    const PushNotifyParam holder = *slot;
    // The lock keeps the receiver alive during the call; a receiver that is already gone costs the
    // push, and the job body is then not read.
    const auto notify = holder.notify.lock();
    if (!notify) return;
    values.ReadPush(job);
    // Every push of these sessions is text, whatever its type says.
    std::optional<std::string> text;
    if (values.pushTQL && !values.pushTQL->empty()) text = DrainDecode::BodyText(values.pushTQL);
    ValueMap push;
    // A missing, empty or undecodable body still notifies, with empty text.
    push.set("PUSH_DATA", text ? std::move(*text) : std::string());
    push.set("PUSH_TYPE", values.pushType);
    notify->OnPushNotify(Value(std::move(push)), holder.Param);
}

void SingleSessionDrain::HandleAnswer(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job,
                                      DrainJobValues& values, std::int32_t sessionId) {
    // Done before the class is looked at, so a failed login is aborted even when its answer is of
    // a class that gets no callback.
    if (rules_.loginAbort && values.jobType == kLoginJobType && values.errType != 0 && event.pISession) {
        event.pISession->AbortLoginOperator();
    }
    values.ReadAnswer(job);
    if (values.className == "CTAJob_InetTQL") {
        // These sessions never hand a body over as bytes.
        values.jobDataString.reset();
        std::optional<std::string> content;
        ValueMap answer = DrainDecode::InetTQLAnswer(values, &content);
        if (rules_.serviceNotices) {
            const std::optional<ServiceNotices::Kind> notice = ServiceNotices::KindOf(values.name);
            // Other kinds of notice fall through and reach the job callback as ordinary answers.
            if (notice && ServiceNotices::IsUpgradeOrWatchList(*notice)) {
                // The answer is moved away here, so the return must follow; the job callback below
                // is not called for it.
                ServiceNotices(state_, center_).Deliver(*notice, std::move(answer), content, sessionId);
                return;
            }
        }
        state_.SendJobAnswer(values.jobData, Value(std::move(answer)));
    } else if (rules_.rawAnswers && (values.className == "CTAJob_Redirect" || values.className == "CTAJob_RAW")) {
        state_.SendJobAnswer(values.jobData, Value(DrainDecode::RawAnswer(values)));
    } else if (rules_.fileAnswers &&
               (values.className == "CTAJob_TFSDownLoadEx" || values.className == "CTAJob_TFSUpLoadEx")) {
        // FileAnswer works from the values alone, so the path has to be read from the job first.
        values.ReadServerPath(job);
        state_.SendJobAnswer(values.jobData, Value(DrainDecode::FileAnswer(values)));
    }
}

}  // namespace bridge
