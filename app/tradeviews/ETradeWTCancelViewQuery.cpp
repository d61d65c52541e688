// The cancel page's list: which query it sends, gathering its chunks, paging and the
// answers that fill the grid.
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/UnsentRequest.h"

#include "quote/TradeRequests.h"
#include "ui/MainThread.h"
#include "uikit/myTableView2.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace etrade {

std::int32_t ETradeWTCancelView::GetQueryindexFromTag() const {
    switch (WTtag_) {
    case 0:
        if (m_bdrwtcx_) return 12;
        switch (m_ncdType_) {
        case 0: return 7;
        case 1: return 120;
        case 2: return 138;
        default: return 0;
        }
    case 1:
        if (m_bjjzndtcx_) return 84;
        return m_bdrwtcx_ ? 87 : 27;
    case 6: return m_blczndtcx_ ? 85 : 76;
    default: return 0;
    }
}

std::string ETradeWTCancelView::GetCdTitlestr() const {
    switch (WTtag_) {
    case 0: return "证券";
    case 1: return "基金";
    case 6: return "产品";
    default: return {};
    }
}

void ETradeWTCancelView::stopanimate() {
    m_bbusy_ = false;
    barView_->setQuerying(false);
}

void ETradeWTCancelView::refreshpage() {
    keptChosen_.clear();
    if (!IsCanQueryOther()) return;
    startanimate();
    platform::ui::MainThread::post(this, [this] { refreshpage1(); });
}

void ETradeWTCancelView::refreshKeepingChosen() {
    std::vector<std::string> chosen;
    for (const int row : selectedRows())
        if (row >= 0 && static_cast<std::size_t>(row) < showDataArray_.size())
            if (std::string number = cell(showDataArray_[static_cast<std::size_t>(row)], pos_.wtbh); !number.empty())
                chosen.push_back(std::move(number));
    refreshpage();
    keptChosen_ = std::move(chosen);
}

void ETradeWTCancelView::nextpage() {
    if (!IsCanQueryOther()) return;
    startanimate();
    platform::ui::MainThread::post(this, [this] { nextpage1(); });
}

void ETradeWTCancelView::previouspage() {
    if (!IsCanQueryOther()) return;
    startanimate();
    platform::ui::MainThread::post(this, [this] { previouspage1(); });
}

void ETradeWTCancelView::sendQuery(std::int32_t reqIndex, std::int32_t start, std::int32_t total,
                                   const std::string& position) {
    TradeRequests* trade = tradeRequests();
    if (trade == nullptr) return;
    const std::int32_t q = GetQueryindexFromTag();
    // Until the rows are in, the bar must not read as a list without orders.
    barView_->setQuerying(true);
    failedIndex_ = 0;
    trade->sendTradeQueryData(static_cast<std::int16_t>(q), static_cast<std::int16_t>(reqIndex),
                              static_cast<std::int16_t>(tradeindex), sessionId(), start, kChunkRows, total, position);
}

void ETradeWTCancelView::refreshpage1() {
    m_bfirstcxflag_ = true;
    pageIndex_ = 0;
    const std::int32_t q = GetQueryindexFromTag();
    if (q == 7 || q == 120 || q == 138)
        table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else if (q == 12)
        table_->setSelectionMode(QAbstractItemView::SingleSelection);
    cleardsdata();
    npagemode_ = kWholeQuery;
    sendQuery(q + kWholeQuery, 0, kMaxRows, std::string());
}

void ETradeWTCancelView::previouspage1() {
    if (pageIndex_ > 0 && nmaxpage_ > 1) {
        --pageIndex_;
        npagemode_ = kPrevPage;
        sendQuery(GetQueryindexFromTag() + kPrevPage, 0, static_cast<std::int32_t>(ntotalline_), m_positionstr_);
        return;
    }
    pageIndex_ = 0;
    stopanimate();
}

void ETradeWTCancelView::nextpage1() {
    if (pageIndex_ >= 0 && pageIndex_ < nmaxpage_ - 1) {
        ++pageIndex_;
        npagemode_ = kNextPage;
        const TradeRequests* trade = tradeRequests();
        sendQuery(GetQueryindexFromTag() + kNextPage, pageIndex_ * kChunkRows + (trade ? trade->GetStartIndex() : 0),
                  static_cast<std::int32_t>(ntotalline_), m_positionstr_);
        return;
    }
    pageIndex_ = std::max(0, nmaxpage_ - 1);
    stopanimate();
}

void ETradeWTCancelView::getButtonClick(std::int32_t code) {
    if (code == ETradeFuncBarView::kCancel)
        myWtCancel();
    else if (code == ETradeFuncBarView::kRefresh)
        onviewDidAppear(false);
}

void ETradeWTCancelView::buttonClick(std::int32_t tag) {
    if (!IsCanQueryOther()) return;
    if (tag == 2)
        nextpage();
    else if (tag == 3)
        previouspage();
    else if (tag == 5)
        refreshpage();
}

bool ETradeWTCancelView::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    ParseRecv& answer = *parser;
    if (TradeRequests* trade = tradeRequests(); trade && !answer.IsTimeOut()) trade->SetSessionID(answer.sessionID);
    if (isCancelAnswer(reqIndex)) {
        if (answer.IsOutcomeUnknown()) unknownCancels_.push_back(timedOut_.outWhat());
        // The broker's answer, told by the run's box: the cancel stays written ahead until
        // the box opens (it may wait for the unlock, and the session may end first).
        const TradeRequests* trade = tradeRequests();
        const bool unsent =
            !answer.bsucflag && UnsentRequest::reason(answer, trade ? trade->g_TradeComm() : nullptr).has_value();
        if (const std::uint64_t box = timedOut_.answeredInTime(answer, unsent, std::string(), hubState()))
            runBoxes_.push_back(box);
        // A time-out sends what follows in the run under a new key.
        settleIndexes();
        QPointer<ETradeWTCancelView> alive(this);
        if (reqIndex == 8 || reqIndex == 140)
            singleAnswer(reqIndex, answer);
        else if (reqIndex == 54)
            fundAnswer(answer);
        else if (reqIndex == 93)
            planAnswer(answer);
        else
            runAnswer(reqIndex, answer);
        // The run is over, or its next cancel went out: an index kept for this one goes.
        if (alive) settleIndexes();
        return true;
    }
    const std::int32_t q = GetQueryindexFromTag();
    if (reqIndex - npagemode_ != q) return true;
    // The failure is the page's before its box shows: a late answer that comes while the box
    // is open finds the page waiting for it, and fills the list once the failure is told.
    const bool failed = !answer.bsucflag;
    if (failed) {
        failedIndex_ = reqIndex;
        tellingFailure_ = true;
    }
    queryAnswer(q, answer);
    if (!failed) return true;
    tellingFailure_ = false;
    // Not a count of rows: 共0条 here would read as "the order is not there".
    barView_->setFailed(failedIndex_ != 0, answer.IsNotOffered());
    if (auto late = std::exchange(lateWhileTelling_, nullptr); late && failedIndex_ == reqIndex)
        fillLate(reqIndex, late);
    return true;
}

bool ETradeWTCancelView::fillLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (failedIndex_ == 0 || reqIndex != failedIndex_) return false;
    if (tellingFailure_) {
        lateWhileTelling_ = parser;
        return true;
    }
    // Handled as if it had come in time; asking for the rest of the list, if any, is a
    // query under way again.
    failedIndex_ = 0;
    startanimate();
    barView_->setQuerying(true);
    OnReceiveData(reqIndex, parser);
    return true;
}

void ETradeWTCancelView::queryAnswer(std::int32_t query, ParseRecv& answer) {
    std::int32_t count = 0;
    bool ok = true;
    // Said on the bar, not in a box: the broker does not offer the list, at any visit.
    if (answer.IsNotOffered()) lists().showAlertFlag = true;
    if (npagemode_ != kWholeQuery) {
        cleardsdata();
        m_positionstr_ = lists().getCXInfo(&answer, rawDataArray_, query, count, ok);
        lists().handleResult(1);
        gridUpdate(&answer);
        return;
    }
    const std::size_t before = rawDataArray_.size();
    m_positionstr_ = lists().getCXInfo(&answer, rawDataArray_, query, count, ok);
    lists().handleResult(1);
    if (!ok) {
        nmaxpage_ = ntotalline_ <= 0 ? 0 : 1;
        gridUpdate(&answer);
        return;
    }
    ntotalline_ = static_cast<std::int64_t>(rawDataArray_.size());
    // Bounded by the server's total, by a chunk that adds nothing and by the page's limit,
    // so a peer that keeps sending a position text cannot keep the page asking.
    const bool more = answer.ntotalnum > 0 && rawDataArray_.size() > before && ntotalline_ < answer.ntotalnum &&
        ntotalline_ < kMaxRows;
    if (more) {
        sendQuery(query + kWholeQuery, static_cast<std::int32_t>(ntotalline_), kMaxRows, answer.strpos);
        return;
    }
    nmaxpage_ = 1;
    gridUpdate(&answer);
}

void ETradeWTCancelView::gridUpdate(const ParseRecv* answer) {
    initGridFrame(answer);
    ntotalline_ = static_cast<std::int64_t>(rawDataArray_.size());
    resetToolbar();
    SortDataArray();
    reloadGrid();
    // After a refresh no row is chosen until the customer clicks one, but for a re-read the
    // customer did not ask for: what was chosen stays so.
    table_->clearSelection();
    const std::vector<std::string> chosen = std::exchange(keptChosen_, {});
    if (!chosen.empty() && table_->selectionModel()) {
        for (std::size_t row = 0; row < showDataArray_.size(); ++row)
            if (std::find(chosen.begin(), chosen.end(), cell(showDataArray_[row], pos_.wtbh)) != chosen.end())
                table_->selectionModel()->select(gridModel()->index(static_cast<int>(row), 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    stopanimate();
}

}  // namespace etrade
