// The single-stock page's requests and the routing of their answers to the components.
#include "quoteviews/EUZst.h"

#include "quoteviews/HqNoticeTexts.h"
#include "quoteviews/ServerClock.h"

#include "quote/EComm.h"
#include "quote/CodeTables.h"
#include "quote/CombDataCodec.h"
#include "quote/HubClocks.h"
#include "quote/InfoCodec.h"
#include "quote/QuoteRequests.h"
#include "quote/RequestCodes.h"
#include "ui/MainThread.h"

#include <QString>

namespace etrade {

namespace {

constexpr std::int32_t kFull = 1;
constexpr std::int32_t kParameterChange = 2;
constexpr std::int32_t kOlderBars = 3;
constexpr std::int32_t kRefresh = 4;

// The first minute and the minute before the open that the server counts a whole day from.
constexpr std::int32_t kPreOpenFirst = 511;
constexpr std::int32_t kPreOpenLast = 569;
constexpr std::size_t kMinutesOfDay = 240;
// The K-line chart's newest bars a refresh asks for: the bar under way and the one before,
// which may have traded on after the refresh before.
constexpr std::int32_t kLiveBars = 2;

}  // namespace

std::int32_t EUZst::period() const { return fxt_->periodIndex(); }

void EUZst::send(const Bytes& body, std::int32_t reqIndex) {
    const QuoteRequests* quotes = quoteRequests();
    if (!quotes || !quotes->g_pEComm() || body.size() > 0xFFFF) return;
    quotes->g_pEComm()->AsyncSendData(body, static_cast<std::uint16_t>(body.size()),
                                      static_cast<std::int16_t>(windindex), static_cast<std::int16_t>(reqIndex));
}

void EUZst::getHqData(const std::string& code, std::int32_t market, std::int32_t theReloadFlag) {
    hideZstCross();
    hideFxtCross();
    const bool another = code != gpcode || market != setcode;
    // The stock shown keeps its charts until its answers replace them: a reload that meets a
    // quote outage (asked again by every retry) would otherwise leave them empty throughout.
    if (another && showFlag_ == 2) {
        fxt_->setDataFlag(false);
        fxt_->setM_ReadNum(0);
        fxt_->update();
    } else if (another && theReloadFlag) {
        zst_->setDataFlag(false);
        zst_->update();
    }
    if (code != gpcode) {
        hq_->setShowFlag(false);
        hq_->update();
        tick_->showFlag = false;
        tick_->reloadData();
    }
    gpcode = code;
    setcode = market;
    if (another) {
        closeAfterHours();
        // The page is the new stock's from now on, whether or not its quote arrives: a server
        // that does not answer leaves it titled as what was asked for, not as the stock before,
        // and its charts empty rather than the stock before's name and price axis.
        const std::string name = codeTables() ? codeTables()->searchStockName(code, market) : std::string();
        gpname = name.empty() ? code : name;
        zst_->setDataFlag(false);
        zst_->m_MinuteData.clear();
        zst_->currInfo.reset();
        zst_->openedName = gpname;
        zst_->update();
        fxt_->setDataFlag(false);
        fxt_->setOpenedName(gpname);
        fxt_->update();
        hq_->setOpenedStock(code, market, name);
        hq_->update();
        if (auto* d = operProcessDelegate()) d->getTheTitleName(gpname);
    }
    send(QuoteRequests::getCombHQReq3(gpcode, setcode, 1), kOpenIndex);
}

void EUZst::getRefreshData() {
    if (gpcode.empty()) return;  // no stock opened yet
    if (reloadFlag) {
        reloadFlag = false;
        getHqData(gpcode, setcode, 1);
        return;
    }
    send(QuoteRequests::getCombHQReq3(gpcode, setcode, 1), kRefreshIndex);
}

bool EUZst::tradesAfterHours() const {
    // The quote panel shows after-hours figures for the same kinds.
    const std::string breed = HqNoticeTexts::breedOf(setcode, gpcode);
    return breed == "KCB" || breed == "CYB";
}

void EUZst::sendCombined(std::int32_t flags, std::int32_t r, std::int32_t startxh) {
    const std::int32_t p = period();
    send(QuoteRequests::getCombDataReqEx(gpcode, setcode, flags, p, 1, startxh, fxt_->m_PerReadNum(), -1,
                                         tick_->showNum, fxt_->fqFlag(), 0),
         p * 100 + r);
}

void EUZst::GetZstFxtHqData() {
    ResetFrame();
    std::int32_t flags = 0;
    if (showFlag_ == 2) {
        fxt_->setMoreFxtFlag(false);
        flags = 13;
    } else {
        zst_->haveMineFlag = false;
        zst_->m_MinuteData.clear();
        flags = 11;
    }
    if (financeShowFlag) flags += 32;
    // From the newest bar, whatever the chart still shows.
    sendCombined(flags, kFull, 0);
}

void EUZst::GetZstFxtHqData2() {
    if (setcode > 0) ResetFrame();
    const std::int32_t p = period();
    // The K-line chart takes its newest bars as the server made them: the quote tells neither
    // the trades between two refreshes (a minute bar's open, high and low) nor a long bar's
    // volume in the units the server gives it. A backward-adjusted chart keeps no live bar.
    if (showFlag_ == 2 && fxt_->fqFlag() != 2) {
        send(QuoteRequests::getCombDataReqEx(gpcode, setcode, 13, p, 1, 0, kLiveBars, -1, tick_->showNum,
                                             fxt_->fqFlag(), 0),
             p * 100 + kRefresh);
        return;
    }
    // The intraday chart takes the day's minutes again once one has ended: the server's own
    // figures of it, which the quote's running totals need not give to the unit.
    const auto now = tradingNow();
    const bool minutes = showFlag_ != 2 && now && zst_->awaitsServerMinutes(now->hour, now->minute);
    send(QuoteRequests::getCombDataReq(gpcode, setcode, minutes ? 11 : 9, p, 1, fxt_->m_ReadNum(), fxt_->m_PerReadNum(),
                                       -1, tick_->showNum),
         p * 100 + kRefresh);
}

std::optional<ServerClock::Time> EUZst::tradingNow() const {
    const HubClocks* clocks = hubClocks();
    if (!clocks) return std::nullopt;
    ClockOffsets o;
    o.yearDiff = clocks->yearDiff;
    o.monthDiff = clocks->monthDiff;
    o.dayDiff = clocks->dayDiff;
    o.hourDiff = clocks->hourDiff;
    o.minuteDiff = clocks->minuteDiff;
    o.secondDiff = clocks->secondDiff;
    const ServerClock::Time now = ServerClock::serverTime(wallClock_->now(), o);
    if (now.date != clocks->sysYMD) return std::nullopt;
    return now;
}

void EUZst::changeFXTPara() {
    hideFxtCross();
    fxt_->setMoreFxtFlag(false);
    sendCombined(4, kParameterChange, fxt_->m_ReadNum());
}

void EUZst::getMoreFXTData() {
    fxt_->setMoreFxtFlag(true);
    sendCombined(4, kOlderBars, fxt_->m_ReadNum());
}

// ---- Answers ----

void EUZst::OnReceiveData(std::int32_t funcCode, std::int32_t reqIndex, const HqResultData& hqResult) {
    const std::int32_t p = reqIndex / 100;
    const std::int32_t r = reqIndex % 100;
    if (hqResult.resultStat <= 0) {
        // A lost older-bars answer would leave the chart waiting for good.
        if (funcCode == hqfunc::kCombinedData && r == kOlderBars && p == period()) fxt_->setMoreFxtFlag(false);
        return;
    }
    switch (funcCode) {
    case hqfunc::kCombinedQuote: onQuote(reqIndex, hqResult); break;
    case hqfunc::kInfoTitles: onTitles(hqResult); break;
    case hqfunc::kCombinedData: {
        const QuoteRequests* quotes = quoteRequests();
        if (!quotes || r < kFull || r > kRefresh) return;
        CombDataResult dict;
        quotes->getCombDataAns(hqResult, dict, p, kindOf());
        switch (r) {
        case kFull: onFull(dict); break;
        case kParameterChange: onParameterChange(dict); break;
        case kOlderBars: onOlderBars(dict); break;
        default: onRefresh(dict, p); break;
        }
        break;
    }
    default: break;
    }
}

void EUZst::onQuote(std::int32_t r, const HqResultData& result) {
    std::int32_t total = 0;
    QuoteRequests::getCombHQAnsNew(quoteRows_, total, result);
    if (!quoteRows_.empty()) {
        // Copied over the shown quote, whose texts and book lists keep their storage.
        currInfo = quoteRows_.front();
        gpcode = currInfo->gpcode;
        setcode = currInfo->setcode;
        ResetFrame();
        gpname = currInfo->gpname;
        if (auto* d = operProcessDelegate()) d->getTheTitleName(gpname);
    }
    if (r == kOpenIndex)
        platform::ui::MainThread::post(this, [this] { GetZstFxtHqData(); });
    else if (r == kRefreshIndex)
        platform::ui::MainThread::post(this, [this] { GetZstFxtHqData2(); });
}

void EUZst::onTitles(const HqResultData& result) {
    InfoTitleResult dict;
    QuoteRequests::getInfoTitleDataAns(result, dict);
    if (dict.TITLENUM > 0 && !zst_->haveMineFlag) {
        zst_->haveMineFlag = true;
        zst_->update();
    } else if (dict.TITLENUM <= 0 && zst_->haveMineFlag) {
        zst_->haveMineFlag = false;
        zst_->update();
    }
}

std::string EUZst::kindOf() const {
    if (!currInfo || currInfo->gpcode.empty()) return {};
    return QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(currInfo->setcode), currInfo->gpcode);
}

void EUZst::mergeBook(const CombDataResult& dict) {
    if (!dict.GGHQ) return;
    if (!currInfo) {
        currInfo = dict.GGHQ->deepCopy();
        return;
    }
    const SinHqInfo& from = *dict.GGHQ;
    currInfo->buyP.clear();
    currInfo->sellP.clear();
    currInfo->buyV.clear();
    currInfo->sellV.clear();
    for (std::size_t i = 0; i < 5; ++i) {
        if (i < from.buyP.size()) currInfo->buyP.push_back(from.buyP[i]);
        if (i < from.sellP.size()) currInfo->sellP.push_back(from.sellP[i]);
        if (i < from.buyV.size()) currInfo->buyV.push_back(from.buyV[i]);
        if (i < from.sellV.size()) currInfo->sellV.push_back(from.sellV[i]);
    }
}

void EUZst::showTicks(const CombDataResult& dict) {
    tick_->zsFlag = currInfo->zsflag;
    tick_->closep = currInfo->closeP;
    tick_->dataPre = currInfo->dataPre;
    tick_->showTable(dict.TICK ? *dict.TICK : std::vector<TickInfo>{});
}

std::int32_t EUZst::shownTradeDate() const {
    const std::optional<SinHqInfo>& shown = showFlag_ == 2 ? fxt_->currInfo() : zst_->currInfo;
    return shown && shown->gpcode == gpcode && shown->setcode == setcode ? shown->hqdate : 0;
}

void EUZst::onFull(const CombDataResult& dict) {
    if (currInfo) setcode = currInfo->setcode;
    ResetFrame();
    mergeBook(dict);
    if (currInfo && gpcode == currInfo->gpcode) {
        const std::int32_t before = shownTradeDate();
        const std::int32_t flag = dict.FLAG;
        hq_->showBase(*currInfo);
        if (flag & 2) {
            const std::vector<Minute_Unit> minutes = dict.ZST ? *dict.ZST : std::vector<Minute_Unit>{};
            zst_->showMinute(minutes, *currInfo);
            // A server that tells the minute under way leaves it to the quote until it ends.
            if (const auto now = tradingNow()) zst_->takeServerMinutes(minutes, now->hour, now->minute);
        }
        if (flag & 4) {
            // The bars answered replace those the chart kept over the reload.
            fxt_->setM_ReadNum(0);
            fxt_->setTheOffset(dict.FXTOFFSET.value_or(0));
            fxt_->showAnalyse(dict.FXT ? *dict.FXT : std::vector<Analyse_Unit>{}, *currInfo);
        }
        if (flag & 8) showTicks(dict);
        // The stock's chart reloaded onto another trade date (the server's day moved on, or a
        // server of another day answers now) changes under the trader's eyes: say so.
        const std::int32_t after = currInfo->hqdate;
        const bool redrawn = (flag & (showFlag_ == 2 ? 4 : 2)) != 0;
        const bool dated = after / 100 % 100 >= 1 && after / 100 % 100 <= 12 && after % 100 >= 1 && after % 100 <= 31;
        if (redrawn && before > 0 && dated && before != after)
            if (auto* d = operProcessDelegate())
                d->showStatusTip(QStringLiteral("图表已切换到%1-%2-%3的行情")
                                     .arg(after / 10000)
                                     .arg(after / 100 % 100, 2, 10, QLatin1Char('0'))
                                     .arg(after % 100, 2, 10, QLatin1Char('0'))
                                     .toStdString());
    }
    send(QuoteRequests::getInfoTitleDataReq(3, 0, 1, gpcode, setcode, "", ""), period() * 100 + kFull);
}

void EUZst::onParameterChange(const CombDataResult& dict) {
    if (showFlag_ != 2 || !currInfo) return;
    fxt_->setTheOffset(dict.FXTOFFSET.value_or(0));
    fxt_->showAnalyse(dict.FXT ? *dict.FXT : std::vector<Analyse_Unit>{}, *currInfo);
}

void EUZst::onOlderBars(const CombDataResult& dict) {
    const std::int32_t off = dict.FXTOFFSET.value_or(0);
    const std::vector<Analyse_Unit> bars = dict.FXT ? *dict.FXT : std::vector<Analyse_Unit>{};
    if (off == 0 && bars.empty()) {
        fxt_->setMoreFxtFlag(false);
        fxt_->setIsAllData(true);
        return;
    }
    const std::int32_t wanted = fxt_->theOffset() - off;
    if (wanted == fxt_->m_PerReadNum()) {
        fxt_->updateKLine(bars);
        fxt_->setTheOffset(off);
        return;
    }
    fxt_->setIsAllData(true);
    if (static_cast<std::int32_t>(bars.size()) == wanted) {
        fxt_->updateKLine(bars);
        fxt_->setTheOffset(off);
    } else {
        fxt_->setMoreFxtFlag(false);
        fxt_->calDataEx();
        fxt_->calIt();
        fxt_->update();
    }
}

void EUZst::onRefresh(const CombDataResult& dict, std::int32_t p) {
    // Marked for a reload since it was asked (a link made again, perhaps to a server with
    // another clock): the charts wait for the reload rather than take the quote as the next
    // minute or bar of what they hold.
    const bool reloadDue = reloadFlag;
    mergeBook(dict);
    if (!currInfo || !(currInfo->closeP > 0.01f) || gpcode != currInfo->gpcode) return;
    const SinHqInfo& q = *currInfo;
    const auto& panelInfo = hq_->currInfo();
    if (!panelInfo || q.gpcode != panelInfo->gpcode) {
        reloadFlag = true;
    } else {
        hq_->showBase(q);
        if (dict.FLAG & 8) showTicks(dict);
    }
    if (reloadDue) return;
    const auto tradingTime = tradingNow();
    if (!tradingTime) return;  // not the server's trading day: the charts wait
    const ServerClock::Time& now = *tradingTime;
    if (showFlag_ == 2) {
        const auto& chartInfo = fxt_->currInfo();
        if (!chartInfo || q.gpcode != chartInfo->gpcode)
            reloadFlag = true;
        else if (!(dict.FLAG & 4))
            reloadFlag = !fxt_->refreshAnalyse(q, now.date, now.hour, now.minute);
        else if (p == period())  // bars of a period left since are not the chart's
            reloadFlag = !fxt_->refreshBars(dict.FXT ? *dict.FXT : std::vector<Analyse_Unit>{}, q);
        return;
    }
    const std::int32_t minuteOfDay = now.hour * 60 + now.minute;
    if (minuteOfDay >= kPreOpenFirst && minuteOfDay <= kPreOpenLast && zst_->m_MinuteData.size() == kMinutesOfDay)
        return;  // yesterday's whole day stays until the open
    if (!zst_->currInfo || q.gpcode != zst_->currInfo->gpcode) {
        reloadFlag = true;
        return;
    }
    if ((dict.FLAG & 2) && dict.ZST) zst_->takeServerMinutes(*dict.ZST, now.hour, now.minute);
    reloadFlag = !zst_->refreshMinute(q, now.hour, now.minute);
}

}  // namespace etrade
