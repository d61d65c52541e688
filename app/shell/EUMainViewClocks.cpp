// EUMainView's clocks: the automatic trading lock, the quote refresh cycle with its
// server-day check, the quote server's initialisation countdown, and the view's own quote
// answers that reload the host data and both code lists.

#include "shell/EUMainView.h"
#include "records/ClientInfo.h"

#include "quote/EComm.h"
#include "quote/CodeTables.h"
#include "quote/HubClocks.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/RequestCodes.h"
#include "uikit/PageTypes.h"

#include "foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

namespace etrade {

namespace {

using namespace std::chrono_literals;

constexpr std::int16_t kOwnRequestIndex = 1;
// Server minutes: requests are sent from 08:30 to 15:05; during the servers' start-up
// (08:31 to 09:29) a connection that keeps timing out is still asked.
constexpr std::int32_t kRefreshFirstMinute = 510;
constexpr std::int32_t kRefreshLastMinute = 905;
// The after-hours trading at the close runs to 15:30: the page of a stock that trades then
// goes on refreshing to that minute, and nothing else does.
constexpr std::int32_t kAfterHoursLastMinute = 930;
constexpr std::int32_t kStartupFirstMinute = 511;
constexpr std::int32_t kStartupLastMinute = 569;
// A refresh period below this (an unset setting) would send requests without pause.
constexpr float kShortestPeriodSeconds = 1.0f;

bool isStockPage(std::int32_t func) { return func == pagetype::kStockPage || func == pagetype::kStockPageKline; }

}  // namespace

// ---- Trading lock ----

void EUMainView::scheduleLockCheck() {
    lockTimer_ = loop_.postDelayed(1s, [this] { OnAutoLockScreen(); });
}

void EUMainView::OnAutoLockScreen() {
    HubState* state = hubState();
    HubClocks* clocks = hubClocks();
    if (state && clocks && state->tradeLoginFlag && state->clientinfos && !state->clientinfos->m_blocking) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(clocks->wallClock().now().time_since_epoch());
        const float idle = static_cast<float>(now.count() - state->m_nlastopertime);
        const float span = state->njylockspan * 60.0f;
        if (idle >= span) lockTrading();
    }
    scheduleLockCheck();
}

// ---- Refresh cycle ----

void EUMainView::continueRefresh() {
    const HubState* state = hubState();
    const float period = std::max(state ? state->refreshTime : 0.0f, kShortestPeriodSeconds);
    const auto delay = std::chrono::duration_cast<platform::Clock::duration>(std::chrono::duration<double>(period));
    refreshTimer_ = loop_.postDelayed(delay, [this] { getTheRefreshData(); });
}

std::optional<std::int32_t> EUMainView::serverMinuteToday() const {
    const HubClocks* clocks = hubClocks();
    const std::time_t now = std::chrono::system_clock::to_time_t(clocks->wallClock().now());
    std::tm local{};
    if (!localtime_r(&now, &local)) return std::nullopt;
    const std::int32_t serverDate = (local.tm_year + 1900 + clocks->yearDiff) * 10000 +
        (local.tm_mon + 1 + clocks->monthDiff) * 100 + (local.tm_mday + clocks->dayDiff);
    if (serverDate != clocks->sysYMD) return std::nullopt;
    return EComm::serverMinute(local.tm_hour, local.tm_min, local.tm_sec, clocks->hourDiff, clocks->minuteDiff,
                               clocks->secondDiff);
}

void EUMainView::getTheRefreshData() {
    HubClocks* clocks = hubClocks();
    HubState* state = hubState();
    QuoteRequests* quotes = quoteRequests();
    if (!clocks || !state || !quotes) return;
    if (clocks->b_yesterday > 0) return continueRefresh();
    if (state->netStat.load() == 0) {
        platform::Log::info("NotReachable");
        euBottom->showTips();
        return continueRefresh();
    }
    if (!state->clientinfos || !state->clientinfos->hqParams || !state->clientinfos->hqParams->bautorefreshhq)
        return continueRefresh();
    if (reloadFlag) {
        euBottom->getDpData();
        if (isStockPage(currFunc)) {
            euZst->setReloadFlag(true);
            euZst->getRefreshData();
        } else if (currFunc == pagetype::kQuoteList) {
            euGrid->getTheData(-1, -1);
        }
        reloadFlag = false;
        return continueRefresh();
    }
    const std::optional<std::int32_t> minute = serverMinuteToday();
    if (!minute) {
        // A new day on the server: its host data, then both code lists, then a full reload.
        // The answer continues the cycle.
        cancelRefresh();
        reloadFlag = true;
        if (!sendOwnRequest(CodeTables::getHostBaseDataReqEx())) continueRefresh();
        return;
    }
    EComm* comm = quotes->g_pEComm();
    const bool startup = *minute >= kStartupFirstMinute && *minute <= kStartupLastMinute;
    const bool tradingHours = *minute >= kRefreshFirstMinute && *minute <= kRefreshLastMinute;
    if (comm && !startup && !comm->connFlag && comm->ntimeoutnum >= 2) {
        euBottom->showTips();
        // A dead connection would wait for a key or a click on the tip. During trading hours
        // the terminal asks again by itself, once a period, as that click does; outside them
        // it waits.
        if (tradingHours && !comm->bconnflag) {
            comm->ntimeoutnum = 1;
            return startReconnect();
        }
        return continueRefresh();
    }
    if (tradingHours) {
        euBottom->getDpData();
        if (isStockPage(currFunc))
            euZst->getRefreshData();
        else if (currFunc == pagetype::kQuoteList)
            euGrid->refreshTheData();
        else
            euGrid->refreshTheData2();
    } else if (*minute > kRefreshLastMinute && *minute <= kAfterHoursLastMinute && isStockPage(currFunc) &&
               euZst->tradesAfterHours()) {
        euZst->getRefreshData();
    }
    continueRefresh();
}

void EUMainView::afterReconnRefresh() {
    cancelRefresh();
    reloadFlag = true;
    getTheRefreshData();
}

void EUMainView::quoteLinkRemade() {
    CodeTables* codes = codeTables();
    // A load of host data and code lists under way asks what it needs itself.
    if (!codes || codes->initStockChainFlag) return;
    // The server's clock is read again on every page: the refresh cycle judges its trading
    // hours by it, and an old one would stop the list, the indexes and every page for good.
    // Only the stock page's charts are built on that clock, so only they are reloaded; a
    // list keeps its rows and its paging.
    cancelRefresh();
    if (isStockPage(currFunc)) {
        reloadFlag = true;
        euZst->setReloadFlag(true);
    }
    if (!sendOwnRequest(CodeTables::getHostBaseDataReqEx())) continueRefresh();
}

void EUMainView::startReconnect() {
    reloadFlag = true;
    getTheRefreshData();
}

void EUMainView::showConnTips() { euBottom->showTips(); }

void EUMainView::showSystemFunc(int flag) {
    if (flag != 1 && flag != 2) return;
    closeButtonClick();
    if (flag == 1)
        if (auto* d = showDelegate()) d->showLogin();
}

// ---- Initialisation countdown ----

void EUMainView::showInitConnTips() {
    if (CodeTables* codes = codeTables()) codes->initStockChainFlag = true;
    cancelRefresh();
    euZst->clearScreenInInit();
    euBottom->theRepeatCount = kInitCountdownSeconds;
    euBottom->showInitTips();
    initRefreshTimer_ = loop_.postRepeating(1s, [this] { checkTheInitRefresh(); });
}

void EUMainView::checkTheInitRefresh() {
    euBottom->theRepeatCount -= 1;
    euBottom->showRefreshTips();
    if (euBottom->theRepeatCount > 0) return;
    euBottom->showAfterInitTips();
    initRefreshTimer_.cancel();
    reloadFlag = true;
    sendOwnRequest(CodeTables::getHostBaseDataReqEx());
}

// ---- Host data and code lists ----

bool EUMainView::sendOwnRequest(const Bytes& body) {
    QuoteRequests* quotes = quoteRequests();
    EComm* comm = quotes ? quotes->g_pEComm() : nullptr;
    if (!comm) return false;
    return comm->AsyncSendData(body, static_cast<std::uint16_t>(body.size()), static_cast<std::int16_t>(windindex),
                               kOwnRequestIndex);
}

void EUMainView::ownAnswerFailed() {
    CodeTables* codes = codeTables();
    QuoteRequests* quotes = quoteRequests();
    codes->initStockChainFlag = false;
    EComm* comm = quotes->g_pEComm();
    if (comm && comm->initFlag) {
        comm->initFlag = false;
        euBottom->setTips("重连失败！");
        getTheRefreshData();
        return;
    }
    cancelRefresh();
    continueRefresh();
}

void EUMainView::OnReceiveData(std::int32_t funcID, std::int32_t, const HqResultData& hqResult) {
    if (!eGetData()) return;
    if (hqResult.resultStat <= 0) return ownAnswerFailed();
    if (funcID == hqfunc::kHostBaseData)
        onHostData(hqResult);
    else if (funcID == hqfunc::kCodeList)
        onCodePage(hqResult);
}

void EUMainView::onHostData(const HqResultData& result) {
    CodeTables* codes = codeTables();
    QuoteRequests* quotes = quoteRequests();
    // A short answer changes nothing: the old day's offsets would ask again for ever.
    if (!codes->getHostBaseDataAnsEx(result)) return ownAnswerFailed();
    if (codes->szStockArray.size() == static_cast<std::size_t>(std::max<std::int16_t>(codes->szStockNum, 0)) &&
        codes->shStockArray.size() == static_cast<std::size_t>(std::max<std::int16_t>(codes->shStockNum, 0))) {
        codes->initStockChainFlag = false;
        if (EComm* comm = quotes->g_pEComm()) comm->initFlag = false;
        getTheRefreshData();
        return;
    }
    codes->initStockChainFlag = true;
    codes->szStockRec = 0;
    codes->shStockRec = 0;
    cancelRefresh();
    euBottom->setTips("正在更新股票信息......");
    codes->szStockArray.clear();
    codes->shStockArray.clear();
    requestNextCodePage();
}

// Shenzhen first, then Shanghai, each from the number of its codes received so far. A
// market whose count is met is skipped: a page asked for there would be counted for the
// other market.
void EUMainView::requestNextCodePage() {
    if (auto request = codeTables()->nextCodePageReq(kCodePageSize))
        sendOwnRequest(*request);
    else
        codeListsLoaded();
}

void EUMainView::onCodePage(const HqResultData& result) {
    const auto records = codeTables()->takeCodePage(result);
    if (!records) return;
    // A page without codes would be asked for again and again.
    if (*records <= 0) return ownAnswerFailed();
    requestNextCodePage();
}

void EUMainView::codeListsLoaded() {
    CodeTables* codes = codeTables();
    HubState* state = hubState();
    QuoteRequests* quotes = quoteRequests();
    codes->gpdmlInfo.szGPArray = codes->szStockArray;
    codes->gpdmlInfo.shGPArray = codes->shStockArray;
    if (state->clientinfos && state->clientinfos->caches) state->clientinfos->caches->SaveGpdml(&codes->gpdmlInfo);
    codes->initStockChainFlag = false;
    if (EComm* comm = quotes->g_pEComm()) comm->initFlag = false;
    euBottom->setTips("");
    euBottom->showTips();
    getTheRefreshData();
}

}  // namespace etrade
