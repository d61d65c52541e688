#pragma once
// Helpers the quote views' tests share: little-endian fields of request bodies, answers as
// a view receives them, a data hub pointed at a loopback quote server, the real main view
// with the quote views installed, and intraday minutes.

#include "quoteviews/InstallQuoteViews.h"
#include "quoteviews/StockArray.h"

#include "kline/chart/StockPageComponents.h"

#include "foundation/MainLoop.h"
#include "quote/EComm.h"
#include "quote/EGetData.h"
#include "records/Minute_Unit.h"
#include "shell/EUMainView.h"
#include "shell/testsupport/StandInPanes.h"

#include <filesystem>
#include <memory>

namespace quoteviewstest {

using namespace etrade;

template <class T>
T field(const Bytes& b, std::size_t at) {
    T v{};
    for (std::size_t i = 0; i < sizeof(T) && at + i < b.size(); ++i)
        v = static_cast<T>(v | (static_cast<std::uint64_t>(b[at + i]) << (8 * i)));
    return v;
}

// An answer body behind an empty 16-byte head.
inline HqResultData answer(const Bytes& body, std::int32_t stat = 1) {
    HqResultData r;
    r.resultStat = stat;
    r.resultData.assign(16, 0);
    r.resultData.insert(r.resultData.end(), body.begin(), body.end());
    r.receiveLen = static_cast<std::int32_t>(r.resultData.size());
    return r;
}

// A hub with a client state whose one quote site is the loopback server on `port`; its
// local time from `wallClock` (the real clock when null).
inline std::unique_ptr<EGetData> loopbackHub(EComm& comm, platform::MainLoop& loop, std::uint16_t port,
                                             std::shared_ptr<platform::SystemClock> wallClock = nullptr) {
    auto hub = std::make_unique<EGetData>(&comm, nullptr, loop, std::move(wallClock));
    hub->clientinfos = std::make_shared<ClientInfo>();
    hub->clientinfos->hqParams = std::make_shared<HqParamInfo>();
    hub->refreshTime = 5;
    TradeSite site;
    site.ip = "127.0.0.1";
    site.nport = port;
    hub->clientinfos->localhqsites->tradesites = {site};
    return hub;
}

// The main view with the quote views (but a stand-in status bar unless `statusBar`), stand-ins
// for the panes that are not quote views, and a watch list kept in `folder`.
inline std::unique_ptr<EUMainView> mainView(EGetData& hub, const QRectF& frame, platform::MainLoop& loop,
                                            const std::filesystem::path& folder, bool statusBar = false) {
    MainViewPaneMakers parts = standInPanes();
    installQuoteViews(parts, stockPageComponents());
    // The status bar's ticker requests would mix into the requests the page tests count; its
    // own tests make one.
    if (!statusBar) parts.statusBar = standInPanes().statusBar;
    parts.watchList = [folder] { return std::make_unique<StockArray>(folder); };
    return std::make_unique<EUMainView>(&hub, frame, loop, std::move(parts));
}

inline Minute_Unit minute(std::int16_t at, float now, float average, std::int32_t vol) {
    Minute_Unit m;
    m.minute = at;
    m.now = now;
    m.average = average;
    m.nowvol = vol;
    return m;
}

}  // namespace quoteviewstest
