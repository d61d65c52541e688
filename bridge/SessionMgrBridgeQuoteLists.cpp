// Block XML, condition search, date calculation, hot list, the option list and the read of
// the core's quote cache.
#include "bridge/SessionMgrBridge.h"

#include "bridge/quote/BlockSearchCodec.h"
#include "bridge/quote/OptionListCodec.h"
#include "bridge/quote/QuoteBody.h"
#include "bridge/quote/QuoteReply.h"

#include "appcore/IDataService.h"
#include "session/SessionMgr.h"

#include <cstdio>
#include <vector>

namespace bridge {
namespace {

// Capacity of the cache read in bytes. A result that fills it completely counts as a miss, so the
// largest accepted entry is 40959 bytes.
constexpr std::uint32_t kHQCacheBufferSize = 40960;
// Goes into both ERR_TYPE and ERR_CODE when the cache gives nothing usable.
constexpr int kHQCacheMissed = 100;

}  // namespace

// The block, search, date and hot-list requests all come from BlockSearchCodec, each with its own
// build and decode function. A new request needs both, plus a handler that joins them.
std::int64_t SessionMgrBridge::GetXmlBlockInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                               std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::BlockSearchCodec::BuildXmlBlock(request), target, useBridge, sessionType,
                         std::move(callback), &SessionMgrBridge::OnGetXmlBlockInfo);
}

void SessionMgrBridge::OnGetXmlBlockInfo(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::BlockSearchCodec::DecodeXmlBlock);
}

std::int64_t SessionMgrBridge::GetQQSearchInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                               std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::BlockSearchCodec::BuildSearch(request), target, useBridge, sessionType,
                         std::move(callback), &SessionMgrBridge::OnGetQQSearchInfo);
}

void SessionMgrBridge::OnGetQQSearchInfo(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::BlockSearchCodec::DecodeSearch);
}

std::int64_t SessionMgrBridge::GetCalcDate(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                           std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::BlockSearchCodec::BuildCalcDate(request), target, useBridge, sessionType,
                         std::move(callback), &SessionMgrBridge::OnGetCalcDate);
}

void SessionMgrBridge::OnGetCalcDate(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::BlockSearchCodec::DecodeCalcDate);
}

std::int64_t SessionMgrBridge::GetHotInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                          std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::BlockSearchCodec::BuildHot(request), target, useBridge, sessionType,
                         std::move(callback), &SessionMgrBridge::OnGetHotInfoReceive);
}

void SessionMgrBridge::OnGetHotInfoReceive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::BlockSearchCodec::DecodeHot);
}

// The request argument is unused because the option list takes no parameters; only the routing
// arguments and the callback matter.
std::int64_t SessionMgrBridge::GetOptionInfo(const Value&, std::uint64_t target, std::uint64_t useBridge,
                                             std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::OptionListCodec::Build(), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnGetOptionInfoReceive);
}

// This overload decodes a network answer. The other one, which takes a pair, passes on a cache
// answer that is already finished.
void SessionMgrBridge::OnGetOptionInfoReceive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::OptionListCodec::Decode);
}

// Reads the cache within the call, but hands the result over later through the loop, so the
// callback does not run before this method returns.
std::int64_t SessionMgrBridge::GetHQCacheData(const Value& request, SessionCallParam callback) {
    const quote::QuoteArgs args(request);
    char key[64];
    // The key joins code, market and target with commas: ZQCODE 600000, ZQSETCODE 1 and TARGET 0
    // give "600000,1,0". The result is cut to 63 characters if it is longer.
    std::snprintf(key, sizeof key, "%s,%d,%d", args.text("ZQCODE").c_str(), static_cast<int>(args.integer("ZQSETCODE")),
                  static_cast<int>(args.integer("TARGET")));
    ValueMap answer;
    std::vector<char> buffer(kHQCacheBufferSize);
    // Stays zero when there is no cache service, which leads to the miss branch below.
    std::uint32_t length = 0;
    if (auto* cache = holder().GetAppCore().GetDataService(nullptr, "DataCache")) {
        // Passed in as the capacity and read back as the byte count. If the call leaves it
        // untouched it is still 40960, which the test below treats as a miss.
        length = kHQCacheBufferSize;
        cache->GetOpt("GetHQCacheData", static_cast<int>(args.integer("FUNCID")), key, buffer.data(), &length);
    }
    if (length >= 1 && length < kHQCacheBufferSize) {
        answer.set("ERR_TYPE", Value(0));
        answer.set("ERR_CODE", Value(0));
        // Only the reported bytes are copied, not the whole buffer, and they are handed over
        // without decoding.
        answer.set("KEY_DATA", Value(Value::Bytes(buffer.begin(), buffer.begin() + length)));
    } else {
        answer.set("ERR_TYPE", Value(kHQCacheMissed));
        answer.set("ERR_CODE", Value(kHQCacheMissed));
        answer.set("ERR_INFO", Value("取缓存数据失败"));
    }
    // The task may run after the bridge is gone, so it carries a watch on the bridge's lifetime
    // and checks it before touching any member. The callback and answer are moved into the task,
    // so they do not depend on this call's locals.
    loop_->post(
        [alive = alive_.watch(), this, delivery = std::make_pair(std::move(callback), Value(std::move(answer)))] {
            if (alive.alive()) OnGetOptionInfoReceive(delivery);
        });
    // A miss also returns 1, since it is reported through the callback as error 100.
    return 1;
}

void SessionMgrBridge::OnGetOptionInfoReceive(const std::pair<SessionCallParam, Value>& delivery) {
    delivery.first.Send(delivery.second);
}

}  // namespace bridge
