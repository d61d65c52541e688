// The login view's quote start-up: host data, the code lists, the version check, then the
// main window. Each step is left by the answer to its one request.
#include "shell/EULogin.h"

#include "quote/EComm.h"
#include "quote/CodeTables.h"
#include "quote/HubClocks.h"
#include "quote/HubSites.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/RequestCodes.h"
#include "quote/TradeRequests.h"
#include "records/TextNumber.h"
#include "records/ClientInfo.h"
#include "uikit/UiText.h"

#include <QPushButton>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>

namespace etrade {

std::int32_t EULogin::textIntValue(const std::string& text) {
    const double value = std::trunc(textDoubleValue(text));
    if (!std::isfinite(value)) return 0;
    if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// ---- Entries ----

void EULogin::initHQPara() {
    if (initHQFlag) return;
    setModeButtons(false);
    HubState* state = hubState();
    if (state && state->clientinfos && state->clientinfos->scinfos) state->clientinfos->scinfos->loadScInfos();
    disableAllbutton();
    findHqSiteThenBaseInfo();
}

void EULogin::findHqSiteThenBaseInfo() {
    // A quote server that hangs holds the form for the connection's whole time-out: "取 消"
    // stays usable meanwhile.
    quoteStartupPending_ = true;
    cancelButton->setEnabled(true);
    const HubState* state = hubState();
    HubSites* choice = hubSites();
    const TradeSiteInfo* sites = state && state->clientinfos ? state->clientinfos->localhqsites.get() : nullptr;
    if (choice && sites && sites->bfindbest && sites->tradesites.size() > 1) {
        setTips(QStringLiteral("正在查找最快行情主站......"));
        if (choice->FindFastedHqSite()) return;
    }
    getBaseInfo();
}

void EULogin::DoAfterFindHqBest() {
    // A search whose start-up was cancelled ends unheard.
    if (quoteStartupPending_) getBaseInfo();
}

bool EULogin::sendStartupRequest(const Bytes& body) {
    QuoteRequests* quotes = quoteRequests();
    EComm* comm = quotes ? quotes->g_pEComm() : nullptr;
    if (!comm) return false;
    return comm->AsyncSendData(body, static_cast<std::uint16_t>(body.size()), static_cast<std::int16_t>(windindex),
                               kStartupRequestIndex);
}

bool EULogin::startupLinkFailed() {
    QuoteRequests* quotes = quoteRequests();
    const EComm* comm = quotes ? quotes->g_pEComm() : nullptr;
    return comm && !comm->lastFailureTimedOut();
}

void EULogin::getBaseInfo() {
    // The start-up is the user's login: a proxy that fails it is told once by an alert.
    if (QuoteRequests* quotes = quoteRequests(); quotes && quotes->g_pEComm()) quotes->g_pEComm()->userActed();
    if (sendStartupRequest(CodeTables::getHostBaseDataReqEx())) {
        setTips(QStringLiteral("正在获取服务器信息......"));
        return;
    }
    quoteStartupEnded(QStringLiteral("连接行情主站失败......"));
}

void EULogin::getSoftVerInfo() {
    // A request the connection cannot send still ends, with a failure, like any other.
    sendStartupRequest(QuoteRequests::getSoftVerReq());
    setTips(QStringLiteral("正在检查版本信息......"));
}

// ---- Answers ----

void EULogin::OnReceiveData(std::int32_t reqid, std::int32_t, const HqResultData& hqResult) {
    if (!eGetData()) return;
    if (hqResult.resultStat <= 0) {
        startupFailed(hqResult.resultStat);
        return;
    }
    // A failure enabled the form: answers still on their way are not wanted any more.
    if (!m_bLoginFlag) return;
    switch (reqid) {
    case hqfunc::kHostBaseData: onHostBaseData(hqResult); break;
    case hqfunc::kCodeList: onCodePage(hqResult); break;
    case hqfunc::kSoftVersion: onVersion(hqResult); break;
    default: break;
    }
}

void EULogin::onHostBaseData(const HqResultData& result) {
    CodeTables* codes = codeTables();
    // A short answer would leave the counts of an earlier start in place.
    if (!codes->getHostBaseDataAnsEx(result)) {
        startupFailed(-1);
        return;
    }
    setTips(QStringLiteral("正在获取股票信息......"));
    GpdmlInfo cached;
    if (codeListCache.load && codeListCache.load(cached)) {
        codes->gpdmlInfo = cached;
        codes->szStockArray = cached.szGPArray;
        codes->shStockArray = cached.shGPArray;
        if (codes->szStockArray.size() == static_cast<std::size_t>(std::max<std::int16_t>(codes->szStockNum, 0)) &&
            codes->shStockArray.size() == static_cast<std::size_t>(std::max<std::int16_t>(codes->shStockNum, 0))) {
            getSoftVerInfo();
            return;
        }
        codes->szStockArray.clear();
        codes->shStockArray.clear();
    }
    requestNextCodePage();
}

// Shenzhen first, then Shanghai, each from the number of its records received so far. A
// market whose count is already met is skipped, and when both are met the lists are done:
// a page asked for nothing would only be ignored, and the start-up would wait for ever.
void EULogin::requestNextCodePage() {
    if (auto request = codeTables()->nextCodePageReq(kCodePageSize))
        sendStartupRequest(*request);
    else
        finishCodeLists();
}

void EULogin::onCodePage(const HqResultData& result) {
    CodeTables* codes = codeTables();
    const bool shenzhen = codes->szStockRec < codes->szStockNum;
    const auto records = codes->takeCodePage(result);
    if (!records) return;
    // A page without records would be asked for again and again.
    if (*records <= 0) {
        startupFailed(-1);
        return;
    }
    const std::int32_t percent = progressPercent();
    setTips(shenzhen ? QStringLiteral("正在获取深市股票信息%1％").arg(percent)
                     : QStringLiteral("正在获取沪市股票信息%1％").arg(percent));
    requestNextCodePage();
}

std::int32_t EULogin::progressPercent() const {
    const CodeTables* codes = codeTables();
    const std::int32_t received = codes->szStockRec + codes->shStockRec;
    const std::int32_t announced = codes->szStockNum + codes->shStockNum;
    return announced > 0 ? received * 100 / announced : 0;
}

void EULogin::finishCodeLists() {
    CodeTables* codes = codeTables();
    codes->gpdmlInfo.szGPArray = codes->szStockArray;
    codes->gpdmlInfo.shGPArray = codes->shStockArray;
    if (codeListCache.save) codeListCache.save(codes->gpdmlInfo);
    getSoftVerInfo();
}

void EULogin::onVersion(const HqResultData& result) {
    std::map<std::string, std::string> dict;
    QuoteRequests::getSoftVerAns(result, dict);
    auto value = [&dict](const char* key) {
        const auto it = dict.find(key);
        return it == dict.end() ? 0 : textIntValue(it->second);
    };
    const std::int32_t major = value("MAJORVER");
    const std::int32_t minor = value("MINORVER");
    const std::int32_t quit = value("QUITFLAG");
    const JyConfig* config = firstJyConfig();
    const std::int32_t mine = config ? textIntValue(config->fversion) : 0;
    const std::int32_t mineMinor = config ? textIntValue(config->assversion) : 0;
    // Versions compare as (major, minor) pairs: a client ahead in its major version is
    // never told to update. Without a major version of its own only the majors count.
    const bool outdated = mine < major || (mine != 0 && mine == major && mineMinor < minor);
    if (!outdated) {
        quoteStartupFinished();
        return;
    }
    const QString site = QString::fromStdString(brokerWebAddress);
    QString text;
    if (quit > 0)
        text = site.isEmpty() ? QStringLiteral("您的版本需要更新,请到券商官网下载新版本,谢谢!")
                              : QStringLiteral("您的版本需要更新,请到鸿屿证券官网（%1）下载新版本,谢谢").arg(site);
    else
        text = site.isEmpty() ? QStringLiteral("检测到新版本,请到券商官网下载新版本,谢谢!")
                              : QStringLiteral("检测到新版本,请到鸿屿证券官网（%1）下载新版本,谢谢").arg(site);
    showAlert(text, quit > 0 ? kTagForcedUpdate : kTagOfferedUpdate);
}

void EULogin::quoteStartupFinished() {
    quoteStartupPending_ = false;
    initHQFlag = true;
    if (auto* d = showDelegate()) d->afterInit();
}

// ---- Failure ----

std::int32_t EULogin::serverMinuteNow() const {
    const std::time_t now = std::chrono::system_clock::to_time_t(clock_->now());
    std::tm local{};
    localtime_r(&now, &local);
    const HubClocks* clocks = hubClocks();
    return EComm::serverMinute(local.tm_hour, local.tm_min, local.tm_sec, clocks->hourDiff, clocks->minuteDiff,
                               clocks->secondDiff);
}

void EULogin::startupFailed(std::int32_t resultStat) {
    const std::int32_t minute = serverMinuteNow();
    if (minute >= EComm::kInitWindowFirstMinute && minute <= EComm::kInitWindowLastMinute)
        quoteStartupEnded(QStringLiteral("行情主站正在进行初始化,请稍后再连接!"));
    else if (resultStat < 0)
        quoteStartupEnded(QStringLiteral("未知错误"));
    else if (const EComm* comm = quoteRequests() ? quoteRequests()->g_pEComm() : nullptr; comm && comm->proxyFailing())
        quoteStartupEnded(uitext::fromUtf8(comm->proxyFailureText()));  // the proxy, as its alert said
    else if (startupLinkFailed())
        quoteStartupEnded(QStringLiteral("连接行情主站失败......"));  // refused or dropped: no time-out to speak of
    else
        quoteStartupEnded(QStringLiteral("接收行情主站信息超时"));
}

void EULogin::cancelQuoteStartup() {
    // The view takes a new window index before the connection lets go of the request: its
    // failure, and anything still due to the old index, finds nobody.
    QuoteRequests* quotes = quoteRequests();
    if (EComm* comm = quotes ? quotes->g_pEComm() : nullptr) {
        const std::int32_t old = windindex;
        windindex = comm->areceiver().SetWinobjs(this);
        comm->areceiver().RemoveWinObjs(old);
        comm->clearAllRequest();
    }
    quoteStartupEnded(QStringLiteral("登录已取消"));
}

void EULogin::quoteStartupEnded(const QString& text) {
    quoteStartupPending_ = false;
    setModeButtons(true);
    enableAllButton();
    HubState* state = hubState();
    TradeRequests* trade = tradeRequests();
    HubSites* sites = hubSites();
    if (state->tradeLoginFlag) {
        trade->logoutTrade();
        sites->InitHqInfo();
        sites->InitClientInfo();
        onViewWillAppear();
    }
    // Last: the refreshed form moves the focus, whose hint would hide why the login ended.
    setTips(text);
}

}  // namespace etrade
