/*
 * Turns calls into jobs on a session: a public method checks its arguments and builds a JobRequest
 * whose fill sets the job's fields, and SendJob creates, fills and executes the job and files the
 * callback under the job's number. Redirect calls first pass through the Change methods, which
 * rewrite the target and the price level request while the forced level-1 flag is set. File
 * transfers check the session type and the local path beforehand. The quote stream is offered to
 * the cloud component and becomes a job only if that gives no answer.
 */
#include "bridge/SessionMgrBridge.h"
#include "bridge/SessionMgrBridgeJobRequest.h"

#include "bridge/StringEncoding.h"

#include "appcore/ISession.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

namespace bridge {

namespace {

constexpr int kJobTypeCall = 5;
constexpr int kJobTypeLogin = 2;
constexpr const char* kTqlJob = "CTAJob_InetTQL";
constexpr const char* kRedirectJob = "CTAJob_Redirect";
// The one quote session that the forced level-1 mode sends to.
constexpr std::int32_t kQuoteSessionType = 0;
constexpr std::uint64_t kLevel2Target = 4;
constexpr std::int32_t kPriceLevelsFunc = 4650;
constexpr std::size_t kPriceLevelsOffset = 31;
// The block holds 3 leading zero bytes, up to 47 bytes of text and a closing zero: 3 + 47 + 1 =
// 51. Changing one of these three constants means changing the others.
constexpr std::size_t kEntryBlockSize = 51;
constexpr std::size_t kEntryOffset = 3;
constexpr std::size_t kEntryMaxLength = 47;

const std::string kEmptyBody = "0";

void SetBody(qor::zediv::IJob& job, std::string_view body) {
    // An empty body is replaced by "0", so the job gets a length of 1 rather than 0. The view then
    // points into kEmptyBody, which is why that text has to be a lasting object and not a
    // temporary.
    if (body.empty()) body = kEmptyBody;
    job.Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
}

// Views the bytes without copying them and goes through the text form, so that the replacement of
// an empty body holds here too.
void SetBody(qor::zediv::IJob& job, const Value::Bytes& body) {
    SetBody(job, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

// Page 7, batch 3 and view 9 with the cache wanted give
// {"PageID":"7","BatchID":3,"ViewID":"9","GetCache":"1"}: the batch is a bare number, the other
// values are quoted. The closing brace is added last so that OperType can still be put in before
// it; a null operType leaves that key out.
std::string CacheText(const HQCacheReqParam& reqParam, bool isGetCache, const std::string* operType) {
    // The fixed text takes 50 characters and three 64-bit numbers at most 20 each, 110 in all, so
    // nothing is cut.
    char text[256];
    std::snprintf(text, sizeof text,
                  R"({"PageID":"%)" PRIu64 R"(","BatchID":%)" PRIu64 R"(,"ViewID":"%)" PRIu64 R"(","GetCache":"%i")",
                  reqParam.pageID, reqParam.batchID, reqParam.viewID, isGetCache ? 1 : 0);
    std::string json = text;
    if (operType) json += R"(,"OperType":")" + *operType + "\"";
    return json + "}";
}

// Zero but for an entry text of 1-47 bytes, copied with its terminating zero from byte 3.
std::array<char, kEntryBlockSize> EntryBlock(const std::string& entry) {
    std::array<char, kEntryBlockSize> block{};
    // A text over 47 bytes is not shortened; the block then stays all zero, just as for an empty
    // one.
    if (!entry.empty() && entry.size() <= kEntryMaxLength)
        std::memcpy(block.data() + kEntryOffset, entry.data(), entry.size());
    return block;
}

// Web pages name the local side of a transfer; it must stay inside the temporary folder.
bool ConfinedLocalPath(const std::string& path) {
    // front() needs a non-empty path, which both transfer methods make sure of before they call
    // this.
    if (path.front() == '/') return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        // Looks at one part between slashes at a time, so "a/../b" is refused at its second part
        // while "a/..b" passes, as only a part equal to ".." counts. Without a further slash
        // substr takes all that is left, and it is compared before the loop ends, so "a/.." is
        // refused as well.
        const std::size_t slash = rest.find('/');
        if (rest.substr(0, slash) == "..") return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

// Limits transfers to the listed session types and to those from 3000 up; 1, 8 and 2999, for
// example, are refused.
bool TransferSessionType(std::int32_t sessionType) {
    switch (sessionType) {
    case 0:
    case 2:
    case 6:
    case 7:
    case 9: return true;
    default: return sessionType >= 3000;
    }
}

}  // namespace

// The common road of the job calls. It returns false when the session has no entry, no job can be
// created or Execute gives a non-zero result, and the callback is then not stored. The number is
// taken before these checks, so a failed call uses one up and the numbers of accepted jobs can
// have gaps.
bool SessionMgrBridge::SendJob(const JobRequest& request, SessionCallParam callback) {
    const std::uint32_t number = ++state_.m_nJobCurIndex;
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(request.sessionType);
    qor::mobile::ISession* session = entry ? entry->pISession : nullptr;
    if (!session) return false;
    qor::zediv::IJob* job = session->CreateJob(request.className, number, request.jobType);
    if (!job) return false;
    if (request.fill) request.fill(*job);
    // The result of Connect is not looked at: the job is handed over in either case, and only
    // Execute decides whether the call succeeds.
    if (!session->IsConnected()) session->Connect();
    const bool accepted = session->Execute(job) == 0;
    // Releases this method's reference whether or not the job was accepted, so it has to stay
    // ahead of the early return. The job must not be used after this line.
    job->Release();
    if (!accepted) return false;
    // The number given to CreateJob is the key, which ties the callback to its job. A callback
    // with nothing to call is not stored, so it leaves no entry behind.
    if (callback.RespondsToSel()) state_.m_dictJobCB[number] = std::move(callback);
    return true;
}

// ---- Named queries ---------------------------------------------------------------------------

namespace {

// The request of a named query whose body is the given text.
std::function<void(qor::zediv::IJob&)> TqlFill(std::string name, std::string body, std::string jobDataString = {}) {
    // The texts are moved into the closure, so the fill owns what it sets and does not depend on
    // the caller's strings. An empty jobDataString leaves that field unset, while an empty body
    // still goes out as "0" through SetBody.
    return [name = std::move(name), body = std::move(body),
            jobDataString = std::move(jobDataString)](qor::zediv::IJob& job) {
        job.Set("Name", name.c_str());
        SetBody(job, body);
        if (!jobDataString.empty()) job.Set("JobDataString", jobDataString.c_str());
    };
}

}  // namespace

bool SessionMgrBridge::CallTQL(const std::string& name, const std::string& option, std::int32_t sessionType,
                               SessionCallParam callback) {
    LogSessionInfo(sessionType, "CallTQL");
    // Refused before SendJob, so no job number is used up.
    if (name.empty() || option.empty()) return false;
    return SendJob({kTqlJob, kJobTypeCall, sessionType, TqlFill(name, option)}, std::move(callback));
}

bool SessionMgrBridge::LoginTQL(const std::string& name, const std::string& option, std::int32_t sessionType,
                                SessionCallParam callback) {
    LogSessionInfo(sessionType, "LoginTQL");
    if (name.empty() || option.empty()) return false;
    // Differs from CallTQL only in the job type, 2 instead of 5.
    return SendJob({kTqlJob, kJobTypeLogin, sessionType, TqlFill(name, option)}, std::move(callback));
}

bool SessionMgrBridge::CallTQLGBK(const std::string& name, const std::string& option, std::int32_t sessionType,
                                  SessionCallParam callback) {
    LogSessionInfo(sessionType, "CallTQLGBK");
    if (name.empty() || option.empty()) return false;
    // The check above looks at the option before encoding; should the encoded text come out empty,
    // SetBody sends "0" in its place.
    return SendJob({kTqlJob, kJobTypeCall, sessionType, TqlFill(name, EncodedText::gbkPrefix(option))},
                   std::move(callback));
}

bool SessionMgrBridge::LoginTQLGBK(const std::string& name, const std::string& option, std::int32_t sessionType,
                                   SessionCallParam callback) {
    LogSessionInfo(sessionType, "LoginTQLGBK");
    if (name.empty() || option.empty()) return false;
    return SendJob({kTqlJob, kJobTypeLogin, sessionType, TqlFill(name, EncodedText::gbkPrefix(option))},
                   std::move(callback));
}

bool SessionMgrBridge::CallTQLData(const std::string& name, const Value::Bytes& data, std::int32_t sessionType,
                                   SessionCallParam callback) {
    LogSessionInfo(sessionType, "CallTQLData");
    if (name.empty() || data.empty()) return false;
    // Copied byte for byte, zero bytes included, which survive because SetBody passes an explicit
    // length instead of relying on a terminator.
    std::string body(data.begin(), data.end());
    return SendJob({kTqlJob, kJobTypeCall, sessionType, TqlFill(name, std::move(body), "CallINetDataJob")},
                   std::move(callback));
}

bool SessionMgrBridge::CallTQL(const std::string& name, const std::string& option, const HQCacheReqParam& reqParam,
                               bool isGetCache, std::int32_t sessionType, SessionCallParam callback) {
    LogSessionInfo(sessionType, "CallTQL");
    if (name.empty() || option.empty()) return false;
    // The cache parameters travel as JSON in JobDataString beside the body; without an operType
    // argument that text has no OperType key.
    return SendJob(
        {kTqlJob, kJobTypeCall, sessionType, TqlFill(name, option, CacheText(reqParam, isGetCache, nullptr))},
        std::move(callback));
}

std::optional<std::string> SessionMgrBridge::GetTQLGBKData(const std::string&, const std::string&) {
    return std::nullopt;
}

void SessionMgrBridge::LogSessionInfo(std::int32_t, const std::string&) {}

// ---- Raw and redirect calls ------------------------------------------------------------------

bool SessionMgrBridge::CallRaw(std::int32_t cmdNo, const std::string& entry, const Value::Bytes& data,
                               std::int32_t sessionType, SessionCallParam callback) {
    // Nothing is refused at this level: an entry that is empty or too long gives a block of zeros,
    // and empty data gives a body of "0". Option gets the full 51 bytes whatever the length of the
    // entry.
    auto fill = [cmdNo, block = EntryBlock(entry), data](qor::zediv::IJob& job) {
        job.Set("CmdNo", static_cast<int>(cmdNo));
        SetBody(job, data);
        job.Set("Option", static_cast<LPCVOID>(block.data()), static_cast<int>(block.size()));
    };
    return SendJob({"CTAJob_RAW", kJobTypeCall, sessionType, fill}, std::move(callback));
}

namespace {

// The request of a redirect call; its body only when there are bytes to send.
std::function<void(qor::zediv::IJob&)> RedirectFill(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge,
                                                    Value::Bytes body, std::string jobDataString) {
    return [=, body = std::move(body), jobDataString = std::move(jobDataString)](qor::zediv::IJob& job) {
        job.Set("ReqNo", static_cast<int>(reqNo));
        // The target is 64 bits wide in the call but set as an int, so only values within the
        // range of int arrive unchanged.
        job.Set("Target", static_cast<int>(target));
        job.Set("UseBridge", static_cast<int>(useBridge));
        if (!body.empty()) job.Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
        if (!jobDataString.empty()) job.Set("JobDataString", jobDataString.c_str());
    };
}

}  // namespace

bool SessionMgrBridge::CallRedirectJob(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge,
                                       const Value::Bytes& data, std::int32_t sessionType, SessionCallParam callback) {
    // Numbered before the rewrite, like every call.
    JobRequest request{kRedirectJob, kJobTypeCall, ChangeSessionType(sessionType), {}};
    // ChangeHQInfoBspNum has to get the caller's target and not the result of ChangeTarget. It
    // acts only on target 4, which ChangeTarget turns into 0 in forced mode, so the changed value
    // would switch the body rewrite off.
    request.fill = RedirectFill(reqNo, ChangeTarget(target), useBridge, ChangeHQInfoBspNum(target, reqNo, data), {});
    return SendJob(request, std::move(callback));
}

bool SessionMgrBridge::CallRedirectJob(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge,
                                       const Value::Bytes& data, const HQCacheReqParam& reqParam, bool isGetCache,
                                       std::int32_t sessionType, SessionCallParam callback) {
    JobRequest request{kRedirectJob, kJobTypeCall, ChangeSessionType(sessionType), {}};
    request.fill = RedirectFill(reqNo, ChangeTarget(target), useBridge, ChangeHQInfoBspNum(target, reqNo, data),
                                CacheText(reqParam, isGetCache, nullptr));
    return SendJob(request, std::move(callback));
}

bool SessionMgrBridge::CallRedirectJob(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge,
                                       const Value::Bytes& data, const HQCacheReqParam& reqParam, bool isGetCache,
                                       const std::string& operType, std::int32_t sessionType,
                                       SessionCallParam callback) {
    JobRequest request{kRedirectJob, kJobTypeCall, ChangeSessionType(sessionType), {}};
    // The address of operType is passed even when the text is empty, so the key is then sent with
    // an empty value; only a null pointer would leave it out.
    request.fill = RedirectFill(reqNo, ChangeTarget(target), useBridge, ChangeHQInfoBspNum(target, reqNo, data),
                                CacheText(reqParam, isGetCache, &operType));
    return SendJob(request, std::move(callback));
}

bool SessionMgrBridge::CallRedirectJob(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge,
                                       const Value::Bytes& data, std::int32_t sessionType, SessionCallParam callback,
                                       bool isUpdateHQDataMaintain) {
    char noUpdate[32];
    // The flag is inverted on its way out: isUpdateHQDataMaintain true sends NoUpdate "0", false
    // sends "1".
    std::snprintf(noUpdate, sizeof noUpdate, R"({"NoUpdate":"%i"})", isUpdateHQDataMaintain ? 0 : 1);
    JobRequest request{kRedirectJob, kJobTypeCall, ChangeSessionType(sessionType), {}};
    request.fill =
        RedirectFill(reqNo, ChangeTarget(target), useBridge, ChangeHQInfoBspNum(target, reqNo, data), noUpdate);
    return SendJob(request, std::move(callback));
}

std::uint64_t SessionMgrBridge::ChangeTarget(std::uint64_t target) const {
    // The whole && expression is the condition: with the flag set 4 becomes 0 and 3 stays 3,
    // without it 4 stays 4.
    return state_.m_bForceTargetL1 && target == kLevel2Target ? 0 : target;
}

std::int32_t SessionMgrBridge::ChangeSessionType(std::int32_t sessionType) const {
    return state_.m_bForceTargetL1 && sessionType == kQuoteSessionType ? kQuoteSessionType : sessionType;
}

// In forced level-1 mode a request for ten price levels of one security asks for the five
// that level 1 has.
Value::Bytes SessionMgrBridge::ChangeHQInfoBspNum(std::uint64_t target, std::int32_t funcId,
                                                  const Value::Bytes& data) const {
    if (target != kLevel2Target || funcId != kPriceLevelsFunc || !state_.m_bForceTargetL1) return data;
    // Byte 31 has to exist, so at least 32 bytes are needed; this also covers the reads of bytes 2
    // and 3 below.
    if (data.size() <= kPriceLevelsOffset) return data;
    // The count is stored low byte first: bytes 1, 0 mean 1 and bytes 0, 1 mean 256. A count above
    // 1 leaves the body alone, while 0 is treated like 1.
    const unsigned count = data[2] | (data[3] << 8);
    if (count > 1 || data[kPriceLevelsOffset] != 10) return data;
    // The change is made in a copy, as the caller's bytes are const and may be used again; only
    // the one byte differs and the length stays the same.
    Value::Bytes changed = data;
    changed[kPriceLevelsOffset] = 5;
    return changed;
}

// ---- File transfers and the quote stream -----------------------------------------------------

bool SessionMgrBridge::DownLoadFile(const std::string& localPath, const std::string& remoteFile,
                                    std::int32_t sessionType, SessionCallParam callback) {
    if (!TransferSessionType(sessionType) || localPath.empty() || remoteFile.empty()) return false;
    if (!ConfinedLocalPath(localPath)) return false;
    // The engine reads local paths as GBK text.
    std::optional<std::string> local = EncodedText::gb18030(localPath);
    // A path that cannot be converted is refused here, before a job number is taken.
    if (!local) return false;
    // Only the local path is converted; remoteFile goes out in the encoding the caller used.
    auto fill = [remoteFile, local = std::move(*local)](qor::zediv::IJob& job) {
        job.Set("TFSParam", remoteFile.c_str(), local.c_str());
    };
    return SendJob({"CTAJob_TFSDownLoadEx", kJobTypeCall, sessionType, fill}, std::move(callback));
}

bool SessionMgrBridge::UpLoadFile(const std::string& localPath, const std::string& remoteFile, bool cover,
                                  std::int32_t sessionType, SessionCallParam callback) {
    if (!TransferSessionType(sessionType) || localPath.empty() || remoteFile.empty()) return false;
    if (!ConfinedLocalPath(localPath)) return false;
    std::optional<std::string> local = EncodedText::gb18030(localPath);
    if (!local) return false;
    auto fill = [remoteFile, local = std::move(*local), cover](qor::zediv::IJob& job) {
        // Takes one value more than the download: cover as 1 or 0.
        job.Set("TFSParam", remoteFile.c_str(), local.c_str(), cover ? 1 : 0);
        job.Set("RateControl", 37);
        job.Set("TFSParamFlag", 1);
    };
    return SendJob({"CTAJob_TFSUpLoadEx", kJobTypeCall, sessionType, fill}, std::move(callback));
}

bool SessionMgrBridge::CallHQStream(const std::string& name, const Value::Bytes& data, std::int32_t sessionType,
                                    SessionCallParam callback) {
    if (std::shared_ptr<QorSZCloudeSDKProtocol> delegate = state_.m_szcloudesdkNotify.lock()) {
        // Only an empty answer falls through to the job below. An answer of false is final, so a
        // stream the component refused is not sent a second time by the other way. The callback is
        // not moved here because the fallback may still need it.
        if (std::optional<bool> sent = delegate->DelegateHQStream(name, data, sessionType, callback)) return *sent;
    }
    return CallTQLData(name, data, sessionType, std::move(callback));
}

}  // namespace bridge
