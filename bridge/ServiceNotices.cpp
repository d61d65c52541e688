/*
 * Recognises service notices by name and hands each one to the receiver registered for it. KindOf
 * turns the name into a kind, and Deliver picks the route: update and self-stock notices pass on
 * the whole answer with the session number added, while cache, data and level-2 notices pass on
 * their decoded content. The receivers come from the shared session state, and a notice whose
 * receiver is not registered or has expired makes no receiver call.
 */
#include "bridge/ServiceNotices.h"

#include "bridge/DrainDecode.h"

#include "foundation/NotificationCenter.h"

#include <array>
#include <utility>

namespace bridge {

namespace {

struct NoticeName {
    std::string_view name;
    ServiceNotices::Kind kind;
};

// Each name must begin with "Local:", because KindOf turns away other names before it looks here.
constexpr std::array<NoticeName, 9> kNoticeNames{{
    {"Local:UPDS_Start", ServiceNotices::Kind::UpdateStart},
    {"Local:UPDS_progress", ServiceNotices::Kind::UpdateProgress},
    {"Local:UPDS_Done", ServiceNotices::Kind::UpdateDone},
    {"Local:UpgradeService", ServiceNotices::Kind::UpgradeService},
    {"Local:SelfStockDS", ServiceNotices::Kind::SelfStock},
    {"Local:CacheNotify", ServiceNotices::Kind::CacheNotify},
    {"Local:HQDataNotify", ServiceNotices::Kind::HQDataNotify},
    {"Local:ConnectOk", ServiceNotices::Kind::ConnectOk},
    {"Local:ProtocolSZSDK2QORSrc", ServiceNotices::Kind::Level2Converter},
}};

using DataMethod = void (HQCacheNotifyProtocol::*)(const Value&, std::int32_t, const Value&);

struct DataNoticeMethod {
    std::string_view operType;
    DataMethod method;
};

// The five methods share one signature, so a single call site serves them. Calling through a
// member pointer still dispatches virtually and reaches the receiver's override.
constexpr std::array<DataNoticeMethod, 5> kDataNoticeMethods{{
    {"TickUpdate", &HQCacheNotifyProtocol::OnTickUpdate},
    {"ZSTUpdate", &HQCacheNotifyProtocol::OnZSTUpdate},
    {"CombHQUpdate", &HQCacheNotifyProtocol::OnCombHQUpdate},
    {"HQINFOUpdate", &HQCacheNotifyProtocol::OnHQInfoUpdate},
    {"QueueUpdate", &HQCacheNotifyProtocol::OnQueueUpdate},
}};

// The reference points into the object or to the static null, so it must not be used after the
// object is gone.
const Value& MemberOrNull(const Value& object, std::string_view key) {
    static const Value kNull;
    const Value* member = object.find(key);
    return member ? *member : kNull;
}

// The view refers to the string inside the content and is valid only as long as that is. A missing
// or non-text member gives an empty view, which matches no operation.
std::string_view OperType(const Value& content) {
    const Value* operType = content.find("OperType");
    const std::string* text = operType ? operType->text() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

}  // namespace

std::optional<ServiceNotices::Kind> ServiceNotices::KindOf(std::string_view name) {
    // Most answers are no notices; one look at the prefix settles them.
    if (name.substr(0, 6) != "Local:") return std::nullopt;
    for (const NoticeName& notice : kNoticeNames) {
        if (notice.name == name) return notice.kind;
    }
    // A name with the right prefix but no table entry, such as "Local:Other", is not a notice
    // either.
    return std::nullopt;
}

ServiceNotices::ServiceNotices(SessionMgrBridge::State& state, platform::NotificationCenter& center)
    : state_(state), center_(center) {}

void ServiceNotices::Deliver(Kind kind, ValueMap answer, const std::optional<std::string>& content,
                             std::int64_t sessionId) {
    switch (kind) {
    case Kind::UpdateStart:
    case Kind::UpdateProgress:
    case Kind::UpdateDone:
    case Kind::UpgradeService:
        // The number has to be set before the map is moved into the Value handed to the receiver.
        answer.set("KEY_SESSIONID", sessionId);
        DeliverUpdate(kind, Value(std::move(answer)));
        return;
    case Kind::SelfStock:
        answer.set("KEY_SESSIONID", sessionId);
        DeliverSelfStock(Value(std::move(answer)));
        return;
    case Kind::CacheNotify:
        // Content that yields no value ends the notice here without a call.
        if (std::optional<Value> json = DrainDecode::NoticeContent(content)) DeliverCacheNotice(*json);
        return;
    case Kind::HQDataNotify:
        if (std::optional<Value> json = DrainDecode::NoticeContent(content)) DeliverDataNotice(*json);
        return;
    case Kind::ConnectOk: DeliverConnectOk(); return;
    case Kind::Level2Converter:
        if (std::optional<Value> json = DrainDecode::NoticeContent(content)) {
            if (auto delegate = state_.m_szcloudesdkNotify.lock()) delegate->DelegateCall(*json);
        }
        return;
    }
}

void ServiceNotices::DeliverUpdate(Kind kind, const Value& answer) {
    if (!state_.m_updateCB) return;
    // The record is copied so that the parameter stays intact even if the receiver replaces or
    // clears its registration during the call.
    const UpdateNotifyParam holder = *state_.m_updateCB;
    // The locked pointer keeps the receiver alive until the call returns.
    const auto notify = holder.notify.lock();
    if (!notify) return;
    switch (kind) {
    case Kind::UpdateStart: notify->OnStart(answer, holder.Param); return;
    case Kind::UpdateProgress: notify->OnProcess(answer, holder.Param); return;
    // UpdateDone and UpgradeService both arrive here.
    default: notify->OnUpdateDone(answer, holder.Param); return;
    }
}

void ServiceNotices::DeliverSelfStock(const Value& answer) {
    if (state_.m_selfstockCB) {
        const SelfStockNotifyParam holder = *state_.m_selfstockCB;
        if (const auto notify = holder.notify.lock()) notify->OnSelfStockDone(answer, holder.Param);
    }
    // The post is made whether or not a receiver was registered or still alive, so observers of
    // the center get every self-stock result.
    center_.post("MSG_ZOZ_SYNC_RESULT", nullptr, answer);
}

void ServiceNotices::DeliverCacheNotice(const Value& content) {
    if (!state_.m_hqcacheCB) return;
    const HQCacheNotifyParam holder = *state_.m_hqcacheCB;
    const auto notify = holder.notify.lock();
    if (!notify) return;
    const std::string_view operType = OperType(content);
    const std::int64_t pageID = DrainDecode::IntegerValue(content.find("PageID"));
    // A refresh of another page is not this holder's.
    if (holder.pageID != static_cast<std::uint64_t>(pageID)) return;
    if (operType == "ViewRefresh") {
        HQCacheReqParam request;
        request.pageID = static_cast<std::uint64_t>(DrainDecode::IntValue(content.find("PageID")));
        request.viewID = static_cast<std::uint64_t>(DrainDecode::IntValue(content.find("ViewID")));
        request.batchID = static_cast<std::uint64_t>(DrainDecode::IntValue(content.find("BatchID")));
        notify->OnHQViewRefresh(request, holder.Param);
    } else if (operType == "UpdateTime") {
        notify->OnHQUpdateTime(MemberOrNull(content, "UpdateTime"), DrainDecode::IntValue(content.find("PageID")),
                               holder.Param);
    }
}

void ServiceNotices::DeliverDataNotice(const Value& content) {
    if (!state_.m_hqcacheCB) return;
    const HQCacheNotifyParam holder = *state_.m_hqcacheCB;
    const auto notify = holder.notify.lock();
    if (!notify) return;
    const std::string_view operType = OperType(content);
    for (const DataNoticeMethod& entry : kDataNoticeMethods) {
        // The comparison is exact, including case: "HQINFOUpdate" matches and "HQInfoUpdate" does
        // not. An unknown operation runs through the table without a call.
        if (entry.operType != operType) continue;
        ((*notify).*entry.method)(MemberOrNull(content, "Code"), DrainDecode::IntValue(content.find("SetCode")),
                                  holder.Param);
        return;
    }
}

void ServiceNotices::DeliverConnectOk() {
    if (!state_.m_msgNotifyCB) return;
    const SessionMsgNotifyParam holder = *state_.m_msgNotifyCB;
    // This notice carries no data, so the receiver gets an empty map instead of a null value.
    if (const auto notify = holder.notify.lock()) notify->OnSessionMsgLevel2ConnectOK(Value(ValueMap()), holder.Param);
}

// These are the same five kinds to which Deliver adds the session number. A new kind falls to
// false here unless it is listed.
bool ServiceNotices::IsUpgradeOrWatchList(Kind kind) {
    switch (kind) {
    case Kind::UpdateStart:
    case Kind::UpdateProgress:
    case Kind::UpdateDone:
    case Kind::UpgradeService:
    case Kind::SelfStock: return true;
    default: return false;
    }
}

}  // namespace bridge
