/*
 * Drains a TC trade session and hands its connection results and answers to the registered
 * callbacks. Run stores the type and pops events until none is left; each goes by its code to the
 * connection or the answer handler. Answers are sorted by job class, which decides how the data is
 * read, and are sent to the callback filed under the job's number. Single and numbered sessions
 * share this path but differ in where connection results go, how error texts are read and whether
 * a kick-out is posted.
 */
#include "bridge/TCTradeDrain.h"

#include "bridge/DrainDecode.h"
#include "bridge/IXResultText.h"
#include "bridge/StringEncoding.h"

#include "appcore/ISession.h"
#include "foundation/NotificationCenter.h"
#include "session/IJobPtr.h"

#include <array>
#include <string_view>
#include <utility>

// Declared outside the namespace, so that it names the global class and not a new one in bridge.
class CIXCommon;

namespace bridge {

namespace {

constexpr int kTCLoginJobType = 2;
constexpr std::int32_t kKickOutErrType = 4;
constexpr std::int32_t kKickOutErrCode = -5;

enum class TCAnswerClass { ResultSet, Mobix, Handshake, Other };

// Names must match in full: "CTAJob_TCV5_Login" and "CTAJob_TCV5_Login_MOBIX" belong to different
// classes, so a prefix test would mix them up.
TCAnswerClass ClassOf(std::string_view className) {
    constexpr std::array<std::string_view, 4> kResultSetClasses{"CTAJob_TCV5_FuncCall", "CTAJob_TCV5_Login",
                                                                "CTAJob_TCV5_SimpCall", "CTAJob_TCV5_MultiPageCall"};
    constexpr std::array<std::string_view, 3> kMobixClasses{"CTAJob_TCV5_MOBIX", "CTAJob_TCV5_Login_MOBIX",
                                                            "CTAJob_TCV5_SimpCall_MOBIX"};
    for (std::string_view name : kResultSetClasses) {
        if (name == className) return TCAnswerClass::ResultSet;
    }
    for (std::string_view name : kMobixClasses) {
        if (name == className) return TCAnswerClass::Mobix;
    }
    if (className == "CTAJob_5xhSSLShake" || className == "CTAJob_5xhSSLTouch") return TCAnswerClass::Handshake;
    return TCAnswerClass::Other;
}

CIXCommon* ResultSetOf(qor::zediv::IJob& job) {
    // Starts as null, so a Get that writes nothing yields null and not a stray pointer.
    CIXCommon* resultSet = nullptr;
    job.Get("ResultSet", &resultSet);
    return resultSet;
}

}  // namespace

TCTradeDrain::TCTradeDrain(SessionMgrBridge::State& state, SessionMgrOps& ops, platform::NotificationCenter& center,
                           Kind kind)
    : state_(state), ops_(ops), center_(center), kind_(kind) {}

// The bytes D6 D0 CE are one whole character and half of another: the first decode fails, the
// second reads D6 D0 and gives that character. Only one byte is ever dropped, so worse damage ends
// as kUnknownError. No text at all stays no text.
std::optional<std::string> TCTradeDrain::RepairedErrInfo(const std::optional<std::string>& errInfo) {
    if (!errInfo) return std::nullopt;
    // Must come before the second try, where size() - 1 would wrap round for an empty text.
    if (errInfo->empty()) return std::string(DrainDecode::kUnknownError);
    std::optional<std::string> text = EncodedText::decode(*errInfo, StringEncoding::GB18030);
    // A text cut inside its last character by the engine's buffer still reads without it.
    if (!text || text->empty())
        text = EncodedText::decode(errInfo->substr(0, errInfo->size() - 1), StringEncoding::GB18030);
    if (!text || text->empty()) return std::string(DrainDecode::kUnknownError);
    return text;
}

void TCTradeDrain::Run(std::int32_t sessionType) {
    sessionType_ = sessionType;
    qor::mobile::SESSIONEVENT event{};
    while (ops_.PopSessionEvent(sessionType_, event)) {
        if (!event.pIJob) continue;
        // The one release of the job happens when this goes out of scope, after the callbacks have
        // run.
        const qor::mobile::IJobPtr held(event.pIJob);
        HandleEvent(event, *event.pIJob);
    }
}

void TCTradeDrain::HandleEvent(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job) {
    DrainJobValues values = DrainJobValues::ReadCommon(job);
    switch (event.nEvent) {
    case qor::mobile::Event_Connected:
    case qor::mobile::Event_ReConnected:
    case qor::mobile::Event_JobFail: HandleConnection(event, values); return;
    case qor::mobile::Event_JobAns: HandleAnswer(event, job, values); return;
    default: return;
    }
}

void TCTradeDrain::HandleConnection(const qor::mobile::SESSIONEVENT& event, const DrainJobValues& values) {
    const Value result =
        event.nEvent == qor::mobile::Event_JobFail ? DrainDecode::ConnectError(values.errInfo) : Value();
    if (kind_ == Kind::Numbered) {
        const auto it = state_.m_dictTCMultiConnectCB.find(sessionType_);
        // A numbered session without a registered callback drops the event; there is no fallback
        // to the single sessions' connect result.
        if (it == state_.m_dictTCMultiConnectCB.end()) return;
        // A copy, because the callback may change the map and leave the iterator invalid.
        const SessionCallParam callback = it->second;
        callback.SendPair(result, Value(static_cast<std::int64_t>(sessionType_)));
        return;
    }
    state_.SendConnectResult(sessionType_, result);
}

void TCTradeDrain::HandleAnswer(const qor::mobile::SESSIONEVENT& event, qor::zediv::IJob& job, DrainJobValues& values) {
    values.ReadAnswer(job);
    // Comes before the early returns below, so a failed login is aborted even when nobody waits
    // for its answer.
    if (values.jobType == kTCLoginJobType && values.errType != 0 && event.pISession) {
        event.pISession->AbortLoginOperator();
    }
    const TCAnswerClass answerClass = ClassOf(values.className);
    if (answerClass == TCAnswerClass::Other) return;
    // Spares rendering a result set that has no taker. It also means that a kick-out is posted
    // only for an answer with a callback.
    if (!state_.m_dictJobCB.count(static_cast<std::uint32_t>(values.jobData))) return;

    ValueMap answer;
    answer.set("ERR_CODE", values.errCode);
    answer.set("ERR_TYPE", values.errType);
    // Handshake answers get the second decoding try in both kinds of session, the other answers
    // only in numbered ones.
    const bool repair = answerClass == TCAnswerClass::Handshake || kind_ == Kind::Numbered;
    const std::optional<std::string> errInfo =
        repair ? RepairedErrInfo(values.errInfo) : DrainDecode::ErrInfo(values.errInfo);
    if (errInfo) answer.set("ERR_INFO", *errInfo);
    if (answerClass == TCAnswerClass::ResultSet) {
        answer.set("KEY_DATA", IXResultText::Render(ResultSetOf(job)));
    } else if (answerClass == TCAnswerClass::Mobix) {
        // A body that gives no text leaves "KEY_DATA" out, and the answer is still sent with its
        // error fields.
        if (std::optional<std::string> content = DrainDecode::BodyText(values.body)) answer.set("KEY_DATA", *content);
    }
    // The answer goes out before the kick-out notice, and if it could not be sent there is no
    // notice.
    if (!state_.SendJobAnswer(values.jobData, Value(std::move(answer)))) return;

    // Error type 4 with code -5 on a login or call answer qualifies; the same pair on a handshake
    // answer or in a single session does not. The switch is read after the answer's callback has
    // run, so a change made there already counts.
    const bool kickedOut = kind_ == Kind::Numbered && answerClass != TCAnswerClass::Handshake &&
        state_.m_bCheckAnsIXErrorType && values.errType == kKickOutErrType && values.errCode == kKickOutErrCode;
    if (!kickedOut) return;
    ValueMap info;
    info.set("TC_KICKOUT_KEY_SESSIONID", static_cast<std::int64_t>(sessionType_));
    // An empty server text became kUnknownError in the answer but is left out of the notice. The
    // dereference holds because a numbered session has errInfo only when values.errInfo is
    // present.
    if (errInfo && !values.errInfo->empty()) info.set("ERR_INFO", *errInfo);
    center_.post("MSG_TC_KICKOUT", nullptr, Value(std::move(info)));
}

}  // namespace bridge
