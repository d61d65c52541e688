// What the bridge's session drain makes of a job's values as they come from the core and its
// peers: answer dictionaries by job class, push dictionaries and the JSON content of service
// notices with their delivery to receivers. Every decoder must stay inside the bytes it was
// given, and the answers keep their invariants: an error text always gives "ERR_INFO", a
// marked data query and a raw call carry their body unchanged, a quote push loses exactly its
// two-byte head.
//
//   [options][errInfo length][errInfo][bytes]
//     options bits 0-2 pick: 0 named query, 1 marked data query, 2 redirect or raw call,
//     3 file transfer (bytes are the remote path), 4 stream push, 5 quote push, 6 text push,
//     7 service notice (bytes are its body; bits 3-6 pick the notice)
//     errInfo length 255: the job gives no error text at all
#include "bridge/DrainDecode.h"
#include "bridge/ServiceNotices.h"
#include "bridge/SessionMgrBridge.h"

#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using bridge::DrainDecode;
using bridge::DrainJobValues;
using bridge::Value;
using bridge::ValueMap;

// A receiver of every notice that reads what it is given.
class FuzzNoticeReceiver : public bridge::UpdateNotifyProtocol,
                           public bridge::SelfStockNotifyProtocol,
                           public bridge::HQCacheNotifyProtocol,
                           public bridge::QorSZCloudeSDKProtocol {
public:
    void OnStart(const Value& answer, const Value&) override { Touch(answer); }
    void OnUpdateDone(const Value& answer, const Value&) override { Touch(answer); }
    void OnSelfStockDone(const Value& answer, const Value&) override { Touch(answer); }
    void OnHQViewRefresh(const bridge::HQCacheReqParam& request, const Value&) override {
        seen += request.pageID + request.viewID + request.batchID;
    }
    void OnHQUpdateTime(const Value& time, std::int32_t page, const Value&) override {
        Touch(time);
        seen += static_cast<std::uint64_t>(page);
    }
    void OnTickUpdate(const Value& code, std::int32_t setcode, const Value&) override {
        Touch(code);
        seen += static_cast<std::uint64_t>(setcode);
    }
    void DelegateCall(const Value& object) override { Touch(object); }

    std::uint64_t seen = 0;

private:
    void Touch(const Value& value) { seen += value.description().size(); }
};

void CheckErrInfo(const ValueMap& answer, const DrainJobValues& job) {
    const Value* info = answer.find("ERR_INFO");
    if (job.errInfo.has_value() != (info != nullptr)) std::abort();
    if (info && (!info->text() || info->text()->empty())) std::abort();
}

void CheckBytes(const ValueMap& answer, std::string_view body) {
    const Value* data = answer.find("KEY_DATA");
    if (body.empty()) {
        if (data) std::abort();
        return;
    }
    if (!data || !data->bytes() || data->bytes()->size() != body.size()) std::abort();
    if (std::memcmp(body.data(), data->bytes()->data(), body.size()) != 0) std::abort();
}

void DeliverNotice(int pick, const DrainJobValues& job) {
    static constexpr const char* kNames[] = {"Local:UPDS_Start",          "Local:UpgradeService", "Local:SelfStockDS",
                                             "Local:CacheNotify",         "Local:HQDataNotify",   "Local:ConnectOk",
                                             "Local:ProtocolSZSDK2QORSrc"};
    const auto kind = bridge::ServiceNotices::KindOf(kNames[pick % 7]);
    if (!kind) std::abort();
    auto receiver = std::make_shared<FuzzNoticeReceiver>();
    bridge::SessionMgrBridge::State state;
    state.m_updateCB = bridge::UpdateNotifyParam{receiver, {}};
    state.m_selfstockCB = bridge::SelfStockNotifyParam{receiver, {}};
    state.m_hqcacheCB = bridge::HQCacheNotifyParam{receiver, {}, static_cast<std::uint64_t>(pick)};
    state.m_szcloudesdkNotify = receiver;
    platform::NotificationCenter center;
    std::optional<std::string> content;
    ValueMap answer = DrainDecode::InetTQLAnswer(job, &content);
    bridge::ServiceNotices(state, center).Deliver(*kind, std::move(answer), content, pick);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 18)) return 0;
    const uint8_t options = data[0];
    const std::size_t errLength = data[1];
    const std::size_t errTaken = errLength == 255 ? 0 : std::min(errLength, size - 2);
    // Exact-size copies, so that any read past the given bytes is caught.
    const std::string errInfo(reinterpret_cast<const char*>(data + 2), errTaken);
    const std::string bytes(reinterpret_cast<const char*>(data + 2 + errTaken), size - 2 - errTaken);

    DrainJobValues job;
    job.errType = options;
    job.errCode = -static_cast<int>(options);
    if (errLength != 255) job.errInfo = errInfo;
    job.body = std::string_view(bytes);
    DrainDecode::ConnectError(job.errInfo);

    switch (options & 7) {
    case 0:
    case 1: {
        if (options & 1) job.jobDataString = DrainDecode::kDataJobMarker;
        std::optional<std::string> content;
        const ValueMap answer = DrainDecode::InetTQLAnswer(job, &content);
        CheckErrInfo(answer, job);
        if (options & 1) CheckBytes(answer, bytes);
        if (content && !(answer.find("KEY_DATA") && answer.find("KEY_DATA")->text())) std::abort();
        break;
    }
    case 2: {
        const ValueMap answer = DrainDecode::RawAnswer(job);
        CheckErrInfo(answer, job);
        CheckBytes(answer, bytes);
        break;
    }
    case 3: {
        job.serverPath = bytes.substr(0, 512);
        const ValueMap answer = DrainDecode::FileAnswer(job);
        CheckErrInfo(answer, job);
        break;
    }
    case 4:
    case 5:
    case 6: {
        static constexpr std::int32_t kTypes[] = {113, 111, 7};
        job.pushType = kTypes[(options & 7) - 4];
        job.pushTQL = std::string_view(bytes);
        if (options & 8) job.jobDataString = errInfo;
        const std::optional<ValueMap> push = DrainDecode::Push(job, options);
        const Value* pushed = push ? push->find("PUSH_DATA") : nullptr;
        if (job.pushType == 7) {
            if (!pushed || !pushed->text()) std::abort();
        } else if (bytes.size() < 3) {
            if (push) std::abort();
        } else if (!pushed || !pushed->bytes() || pushed->bytes()->size() != bytes.size() - 2) {
            std::abort();
        }
        break;
    }
    default: DeliverNotice((options >> 3) & 15, job); break;
    }
    return 0;
}
