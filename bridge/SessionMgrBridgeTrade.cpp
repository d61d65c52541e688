/*
 * Turns trade checks, trade function calls and logins into engine jobs, and passes login results,
 * branch changes and logouts on to the matching session. The Call5xH methods refuse empty fields,
 * pick a job class and meet in SendTradeCall; the SSL and TQ calls go to SendJob directly. A
 * request may carry a fill step that writes the options into the job. Session types 3 and 4 are
 * the two 5xH sessions, and type 2 serves the TQ check and quit.
 */
#include "bridge/SessionMgrBridge.h"
#include "bridge/SessionMgrBridgeJobRequest.h"

#include "bridge/TradeFields.h"
#include "bridge/util/BridgeText.h"

#include "appcore/IAppCore.h"
#include "appcore/IDataService.h"
#include "appcore/IMBClient.h"
#include "appcore/ISession.h"

#include <utility>

namespace bridge {

namespace {

constexpr int kTradeLoginJobType = 2;
constexpr int kTradeCallJobType = 5;
constexpr std::int32_t kQuerySessionType = 2;

// Stage 2 alone takes the simple call class; every other value takes the login class, which
// SendTradeCall narrows for stages 1 and 3 with TransRang.
const char* CheckClass(std::int32_t stage) { return stage == 2 ? "CTAJob_TCV5_SimpCall" : "CTAJob_TCV5_Login"; }

const char* JobClass(bool pages) { return pages ? "CTAJob_TCV5_MultiPageCall" : "CTAJob_TCV5_FuncCall"; }

// The name of the 5xH session of a type; nothing for other types.
const char* TradeSessionName(std::int32_t sessionType) {
    if (sessionType == 3) return "JY5xHSession";
    if (sessionType == 4) return "XY5xHSession";
    return nullptr;
}

}  // namespace

// The shared end of the four Call5xH methods. The stage is read only for kTradeLoginJobType, so
// Call5xHJob can pass 0.
bool SessionMgrBridge::SendTradeCall(const char* className, int jobType, std::int32_t funcId,
                                     const std::vector<TradeField>& fields, std::int32_t sessionType,
                                     SessionCallParam callback, std::int32_t stage) {
    // SessionMgrOps::Init fills this list from the profile's SCNTR keys. For funcId 150, one entry
    // that leadingInt32 reads as 150 is enough to set FuncType; with an empty list the option
    // stays unset.
    bool funcType = false;
    for (const std::string& counter : holder().m_arrScntr) {
        if (BridgeText::leadingInt32(counter) == funcId) {
            funcType = true;
            break;
        }
    }
    const bool check = jobType == kTradeLoginJobType;
    // Everything is captured by value and the parameters are converted here, so the fill step does
    // not depend on the caller's fields and can run after this method has returned.
    auto fill = [funcId, funcType, check, stage, params = TradeFields::Params(fields, funcId)](qor::zediv::IJob& job) {
        job.Set("FuncID", static_cast<int>(funcId));
        if (funcType) job.Set("FuncType", 1);
        for (const TradeParam& param : params) {
            job.Set("ParamString", static_cast<int>(param.id), param.gbkValue.c_str(), param.secure ? 1 : 0);
        }
        if (!check) return;
        // Stage 3 sends the pair 3, 0 and stage 1 the pair 0, 2; other stages leave TransRang
        // unset.
        if (stage == 3) job.Set("TransRang", 3, 0);
        if (stage == 1) job.Set("TransRang", 0, 2);
    };
    return SendJob({className, jobType, sessionType, std::move(fill)}, std::move(callback));
}

bool SessionMgrBridge::Call5xHCheck(std::int32_t funcId, const std::string& fields, std::int32_t sessionType,
                                    SessionCallParam callback, std::int32_t stage) {
    // Empty fields fail before any job is requested, and the callback is dropped without being
    // called.
    if (fields.empty()) return false;
    return SendTradeCall(CheckClass(stage), kTradeLoginJobType, funcId, TradeFields::Parse(fields, funcId), sessionType,
                         std::move(callback), stage);
}

bool SessionMgrBridge::Call5xHCheck(std::int32_t funcId, const std::vector<TradeField>& fields,
                                    std::int32_t sessionType, SessionCallParam callback, std::int32_t stage) {
    if (fields.empty()) return false;
    return SendTradeCall(CheckClass(stage), kTradeLoginJobType, funcId, fields, sessionType, std::move(callback),
                         stage);
}

bool SessionMgrBridge::Call5xHJob(std::int32_t funcId, const std::string& fields, std::int32_t sessionType,
                                  SessionCallParam callback) {
    if (fields.empty()) return false;
    // Whether pages are wanted is read from the raw text, before Parse turns it into fields; the
    // overload below asks the same of the field list.
    return SendTradeCall(JobClass(TradeFields::AsksForPages(fields)), kTradeCallJobType, funcId,
                         TradeFields::Parse(fields, funcId), sessionType, std::move(callback), 0);
}

bool SessionMgrBridge::Call5xHJob(std::int32_t funcId, const std::vector<TradeField>& fields, std::int32_t sessionType,
                                  SessionCallParam callback) {
    if (fields.empty()) return false;
    return SendTradeCall(JobClass(TradeFields::AsksForPages(fields)), kTradeCallJobType, funcId, fields, sessionType,
                         std::move(callback), 0);
}

bool SessionMgrBridge::Call5xhSSLShake(std::int32_t sessionType, SessionCallParam callback) {
    // The fill step is empty, so the request carries no options of its own.
    return SendJob({"CTAJob_5xhSSLShake", kTradeLoginJobType, sessionType, {}}, std::move(callback));
}

bool SessionMgrBridge::Call5xhSSLTouch(std::int32_t sessionType, SessionCallParam callback) {
    return SendJob({"CTAJob_5xhSSLTouch", kTradeLoginJobType, sessionType, {}}, std::move(callback));
}

bool SessionMgrBridge::CallTQCheck(const std::string& name, const std::string& option, SessionCallParam callback) {
    // The body goes out by length, without relying on a terminator. An empty option becomes the
    // one-byte text "0", so the body always has at least one byte.
    auto fill = [name, body = option.empty() ? std::string("0") : option](qor::zediv::IJob& job) {
        job.Set("Name", name.c_str());
        job.Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    };
    return SendJob({"CTAJob_InetTQL", kTradeLoginJobType, kQuerySessionType, std::move(fill)}, std::move(callback));
}

void SessionMgrBridge::JYLoginSuccess(const std::string& qorId, const std::string& userId, const std::string& branchId,
                                      std::int32_t qsId, std::int32_t sessionType) {
    // Types other than 3 and 4 have no name here, and their login is ignored without an error.
    if (const char* name = TradeSessionName(sessionType)) ops_.SetLoginSuccess(name, qorId, userId, branchId, qsId);
}

void SessionMgrBridge::TQLoginSuccess(const std::string& qorId, const std::string& userId, const std::string& branchId,
                                      std::int32_t qsId) {
    ops_.SetLoginSuccess("TQSession", qorId, userId, branchId, qsId);
}

void SessionMgrBridge::JYSetBranchID(std::int32_t branchId, std::int32_t sessionType) {
    const char* name = TradeSessionName(sessionType);
    if (!name) return;
    // Goes from the session name to the client, its session and its engine client. A missing link
    // at any step leaves the branch unset without an error, so the call has an effect only once
    // the session exists.
    qor::mobile::IMBClient* client = holder().GetAppCore().FindMBClientBySessionName(name);
    qor::mobile::ISession* session = client ? client->GetSession() : nullptr;
    qor::IObject* engineClient = session ? session->GetTAClient() : nullptr;
    if (engineClient) engineClient->Set("BranchID", static_cast<int>(branchId));
}

void SessionMgrBridge::JYQuit(std::int32_t sessionType) {
    // Checked first, so that another type neither quits its session here nor removes the trade
    // passwords.
    if (!TradeSessionName(sessionType)) return;
    QuitSession(sessionType);
    // The store does not know which session a password belongs to, so a trade logout leaves
    // none behind: the next login asks again rather than finding the last customer's.
    if (qor::mobile::IDataService* store = holder().GetAppCore().GetDataService(nullptr, "CryptoSvr"))
        store->SetOpt("RemoveTradeCrypto", static_cast<const char*>(nullptr));
}

void SessionMgrBridge::TQQuit() { QuitSession(kQuerySessionType); }

}  // namespace bridge
