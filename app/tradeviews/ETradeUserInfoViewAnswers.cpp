// The answers that reach the query page: the chunks of the current query, the funds that
// follow the positions, the cached lists and the subscription quota.
#include "tradeviews/ETradeUserInfoView.h"
#include "tradeviews/TradeReceivers.h"

#include "quote/HubState.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/localCache.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"

#include <algorithm>
#include <array>
#include <utility>

namespace etrade {
namespace {

// Answers whose request index is the (credit) query itself.
bool isOwnIndexCredit(std::int32_t reqIndex) {
    static constexpr std::array kOwn = {106, 112, 114, 156, 157};
    return std::find(kOwn.begin(), kOwn.end(), reqIndex) != kOwn.end();
}

// What the page sends that changes the account: a contract extension, a priority change.
bool isAccountChange(std::int32_t reqIndex) { return reqIndex == 147 || (reqIndex >= 152 && reqIndex <= 154); }

}  // namespace

bool ETradeUserInfoView::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    ParseRecv& answer = *parser;
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (trade && !answer.IsTimeOut()) trade->SetSessionID(answer.sessionID);
    if (tradeindex >= 0) tradeindex = indexAfterEnding(trade, this, tradeindex, answer);
    const std::int32_t query = GetQueryindexFromTag(ntag());
    switch (reqIndex) {
    case 2: holderAnswer(answer); return true;
    case 19:
    case 20:
    case 21:
    case 70:
    case 71:
    case 72: {
        if (trade == nullptr || state == nullptr) return true;
        bool ok = false;
        switch (reqIndex) {
        case 19: ok = trade->getJjgsInfo(&answer); break;
        case 20: ok = trade->getJjZhInfo(&answer); break;
        case 21: ok = trade->getJjdmInfo(&answer); break;
        case 70: ok = trade->getLcgsInfo(&answer); break;
        case 71: ok = trade->getLcZhInfo(&answer); break;
        default: ok = trade->getLcdmInfo(&answer); break;
        }
        if (ok && state->clientinfos) {
            if (reqIndex < 70)
                state->clientinfos->caches->SaveJjxx(state->clientinfos->jjinfos.get());
            else
                state->clientinfos->caches->SaveLcxx(state->clientinfos->lcinfos.get());
        }
        return true;
    }
    case kQuotaRequest: quotaAnswer(answer); return true;
    case 147: extensionAnswer(answer); return true;
    case 152:
    case 153:
    case 154: priorityAnswer(reqIndex, answer); return true;
    default: break;
    }
    // The failure is the page's before its box shows: a late answer that comes while the box
    // is open finds the page waiting for it, and fills it once the failure has been told.
    const bool failed = !answer.bsucflag;
    const std::int32_t shownBefore = failedIndex_;
    const bool notOfferedBefore = failedNotOffered_;
    if (failed) {
        // The funds follow the positions even when those failed: the page's failure stays
        // the positions', so that only their late answer fills it, never the funds' alone.
        if (reqIndex != kFundsQuery || failedIndex_ == 0) {
            failedIndex_ = reqIndex;
            failedNotOffered_ = answer.IsNotOffered();
        }
        tellingFailure_ = true;
    }
    const bool own = pageAnswer(reqIndex, query, answer);
    if (!failed) return true;
    tellingFailure_ = false;
    if (!own) {
        // Not the page's query: what the page shows stands.
        if (failedIndex_ == reqIndex) {
            failedIndex_ = shownBefore;
            failedNotOffered_ = notOfferedBefore;
        }
        return true;
    }
    // Not a count of rows: 共0条 would read as a list known to be empty.
    barView_->setFailed(failedIndex_ != 0, failedNotOffered_);
    if (auto late = std::exchange(lateWhileTelling_, nullptr); late && failedIndex_ == reqIndex)
        OnLateAnswer(reqIndex, late);
    return true;
}

bool ETradeUserInfoView::pageAnswer(std::int32_t reqIndex, std::int32_t query, ParseRecv& answer) {
    if (reqIndex == kFundsQuery) {
        fundsAnswer(answer);
        return query == 6 && toolbarShowFlag_;
    }
    // A credit list answered under its own index belongs only to the query now shown.
    if (isOwnIndexCredit(reqIndex)) {
        if (reqIndex != query) return false;
        wholeQueryAnswer(query, answer);
        return true;
    }
    if (reqIndex - npagemode_ != query) return false;
    if (npagemode_ == kWholeQuery)
        wholeQueryAnswer(query, answer);
    else
        pageStepAnswer(query, answer);
    return true;
}

bool ETradeUserInfoView::OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (parser && isAccountChange(reqIndex)) {
        // Told from the window system's loop, not from the trade loop's turn that brought it.
        platform::ui::MainThread::post(this, [this, reqIndex, parser] {
            tellActionLate(reqIndex, parser);
            // What the page lists was read before; a run of extensions under way reads it after.
            if (parser->bsucflag && !m_bhyzqflag_) refreshpage();
        });
        return true;
    }
    if (!parser || failedIndex_ == 0 || reqIndex != failedIndex_) return false;
    if (tellingFailure_) {
        lateWhileTelling_ = parser;
        return true;
    }
    // Handled as if it had come in time; asking for the rest of the list, if any, is a
    // query under way again.
    startanimate();
    OnReceiveData(reqIndex, parser);
    return true;
}

void ETradeUserInfoView::OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t) {
    if (!isAccountChange(reqIndex)) return;
    platform::ui::MainThread::post(this, [this, reqIndex] { tellActionLate(reqIndex, nullptr); });
}

bool ETradeUserInfoView::continueGathering(std::size_t added, const ParseRecv& answer) const {
    // The server's total bounds the gathering, and so do a chunk without rows and the
    // page's own limit: a peer that keeps sending a position text cannot keep it asking.
    return answer.ntotalnum > 0 && added > 0 && ntotalline_ < answer.ntotalnum && ntotalline_ < kMaxRows;
}

void ETradeUserInfoView::wholeQueryAnswer(std::int32_t query, ParseRecv& answer) {
    const bool funds = query == 6 && toolbarShowFlag_;
    TradeRequests* trade = tradeRequests();
    if (funds && trade) trade->GetGfcxInfo(&answer);
    const std::size_t before = rawDataArray_.size();
    bool ok = false;
    m_positionstr_ = parseRows(answer, query, rawDataArray_, ok);
    if (ok) {
        ntotalline_ = static_cast<std::int64_t>(rawDataArray_.size());
        if (continueGathering(rawDataArray_.size() - before, answer)) {
            sendQuery(query, query + kWholeQuery, static_cast<std::int32_t>(ntotalline_), kMaxRows, answer.strpos);
            return;
        }
        nmaxpage_ = 1;
    } else {
        nmaxpage_ = ntotalline_ > 0 ? 1 : 0;
    }
    initGridFrame(&answer);
    if (funds) {
        SortDataArray();
        sendQuery(kFundsQuery, kFundsQuery, 0, kMaxRows, std::string());
        return;
    }
    resetToolbar();
    SortDataArray();
    reloadGrid();
    stopanimate();
    m_bfirstviewflag_ = false;
}

void ETradeUserInfoView::pageStepAnswer(std::int32_t query, ParseRecv& answer) {
    cleardsdata();
    bool ok = false;
    m_positionstr_ = parseRows(answer, query, rawDataArray_, ok);
    ntotalline_ = static_cast<std::int64_t>(rawDataArray_.size());
    showRows(&answer);
}

void ETradeUserInfoView::showRows(const ParseRecv* answer) {
    SortDataArray();
    initGridFrame(answer);
    resetToolbar();
    stopanimate();
    reloadGrid();
}

void ETradeUserInfoView::fundsAnswer(ParseRecv& answer) {
    if (answer.IsTimeOut()) {
        // The positions stay; the page is free for the next query rather than stuck busy.
        stopanimate();
        // Refused while the session is being brought back: the pane says so already.
        const TradeRequests* trade = tradeRequests();
        const TradeConnection* link = trade ? trade->g_TradeComm() : nullptr;
        if (answer.IsRefusal() && link && link->sessionLost()) return;
        if (!answer.psErrorData.empty() && mayTellFailure(answer))
            lists_.tellFailure(*this, "资金查询", "错误信息:" + answer.psErrorNum + "," + answer.psErrorData);
        return;
    }
    std::vector<QueryRow> scratch;
    bool ok = false;
    parseRows(answer, kFundsQuery, scratch, ok);
    barView_->setFundsRead(ok && answer.nrownum > 0);
    resetToolbar();
    stopanimate();
    reloadGrid();
    m_bfirstviewflag_ = false;
}

void ETradeUserInfoView::quotaAnswer(ParseRecv& answer) {
    bool ok = false;
    parseRows(answer, 131, rawDataArray_, ok);
    ntotalline_ = static_cast<std::int64_t>(rawDataArray_.size());
    SortDataArray();
    resetToolbar();
    stopanimate();
    reloadGrid();
}

void ETradeUserInfoView::holderAnswer(ParseRecv& answer) {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (trade == nullptr || state == nullptr) return;
    if (trade->getGDCXInfo(&answer) && state->clientinfos && state->clientinfos->gdinfos)
        state->clientinfos->caches->SaveGddm(state->clientinfos->gdinfos.get());
    if (state->tradeType != 8) showGddm();
}

}  // namespace etrade
