// Which query the page sends, when, and how: the query index of a tag, the history range
// check, refreshing, chunked requests, paging and the lists kept in the client cache.
#include "tradeviews/ETradeUserInfoView.h"

#include "tradeviews/TradeReceivers.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "records/localCache.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"

#include <QAbstractItemView>
#include <QFontMetricsF>

#include "uikit/myTableView2.h"
#include "ui/Fonts.h"

#include <algorithm>
#include <array>
#include <utility>

namespace etrade {
namespace {

// Both the span check and the refusal text in refreshpageWithDate read this value, so the two
// change together.
constexpr std::int32_t kRangeLimitDays = 365;

// One row of the table GetQueryindexFromTag searches. While m_bxyjyflag is set, a matching
// tradeType puts query in place of the page's tag.
struct CreditQuery {
    std::int32_t tradeType;
    std::int32_t query;
};

// Each tradeType stands here once, since the search stops at the first match; one that is missing
// keeps the page's tag. Queries 112, 114 and 157 also stand in isOwnIndexCredit, whose answers
// pageAnswer matches without the npagemode_ offset.
constexpr std::array kCreditQueries = {
    CreditQuery{2, 157},  CreditQuery{3, 109},  CreditQuery{8, 111},  CreditQuery{9, 102},  CreditQuery{10, 105},
    CreditQuery{11, 121}, CreditQuery{12, 103}, CreditQuery{13, 104}, CreditQuery{14, 107}, CreditQuery{15, 108},
    CreditQuery{20, 110}, CreditQuery{21, 112}, CreditQuery{23, 114}, CreditQuery{29, 145}, CreditQuery{30, 146},
};

// Tested against the page's own tag, not against the index GetQueryindexFromTag may put in its
// place.
bool isHistoryQuery(std::int32_t tag) {
    static constexpr std::array kHistory = {35, 57, 58, 60, 61, 108, 120, 122, 124, 136, 137, 142, 143, 145, 146, 159};
    return std::find(kHistory.begin(), kHistory.end(), tag) != kHistory.end();
}

// A subset of the history tags. The others, such as 35, may span any length but still need an end
// date not before the start.
bool isRangeLimited(std::int32_t tag) {
    static constexpr std::array kLimited = {57, 58, 60, 136, 145, 159};
    return std::find(kLimited.begin(), kLimited.end(), tag) != kLimited.end();
}

}  // namespace

// More than a lookup: each call resets the table's selection mode and may clear the saved dates.
// OnReceiveData calls it too, so these effects also come with answers, not only with queries.
std::int32_t ETradeUserInfoView::GetQueryindexFromTag(std::int32_t tag) {
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    HubState* state = hubState();
    if (state == nullptr || !state->clientinfos || !state->clientinfos->m_bxyjyflag) return tag;
    for (const CreditQuery& c : kCreditQueries) {
        if (c.tradeType != state->tradeType) continue;
        // Only the nStartDate and nEndDate pair is zeroed; dstartDate and dendDate, which the span
        // check reads, keep their values.
        if (c.tradeType == 20 || c.tradeType == 21 || c.tradeType == 23) {
            state->saveDate.nStartDate = 0;
            state->saveDate.nEndDate = 0;
        }
        if (c.tradeType == 29 || c.tradeType == 30) table_->setSelectionMode(QAbstractItemView::MultiSelection);
        return c.query;
    }
    return tag;
}

bool ETradeUserInfoView::IsLscx() const { return WTtag_ == 2 && isHistoryQuery(ntag()); }

void ETradeUserInfoView::onviewDidAppear(bool) {
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) tradeindex = receivers->SetWinobjs(this);
    // The mark is good for one appearance: rows, sorting and position stay as they were and no
    // query goes out. The view has already taken its receiver index by then.
    if (m_bdoubleclickflag_) {
        m_bdoubleclickflag_ = false;
        return;
    }
    m_nsortcol_ = -1;
    m_nsorttype_ = 0;
    m_bclickcolflag_ = false;
    startanimate();
    const std::int32_t query = GetQueryindexFromTag(ntag());
    // The position belongs to the list shown before; buttonClick would otherwise send it along
    // with a page step of the new query.
    m_positionstr_.clear();
    // The page may have shown another query: its rows and headings go now, not when this
    // query's answer (or refusal) comes.
    cleardsdata();
    initGridFrame(nullptr);
    dealBarView();
    // The bar as an answer leaves it, saying the query is under way until then.
    resetToolbar();
    if (showCache(query)) return;
    m_bfirstviewflag_ = true;
    // Shown twice in one turn (a page opened, then handed a code): two whole queries out would
    // both fill the one list, each row twice. The posted query asks for what is shown when it runs.
    if (std::exchange(queryPosted_, true)) return;
    // The mark drops before the query runs, so an appearance after that can post a query of its
    // own.
    platform::ui::MainThread::post(this, [this] {
        queryPosted_ = false;
        refreshpage1();
    });
}

void ETradeUserInfoView::refreshpage() {
    if (!IsCanQueryOther()) return;
    startanimate();
    platform::ui::MainThread::post(this, [this] { refreshpage1(); });
}

// Starts the page's query over from its first row. IsCanQueryOther comes first, so a call it turns
// down leaves the rows and the page index alone.
void ETradeUserInfoView::refreshpage2() {
    if (!IsCanQueryOther()) return;
    startanimate();
    pageIndex_ = 0;
    const std::int32_t query = GetQueryindexFromTag(ntag());
    // These lists have their own branches in OnReceiveData. The one for 19 to 21 and 70 to 72
    // saves the list without stopping the animation, so it is stopped here.
    if (QueryCache(query)) {
        stopanimate();
        return;
    }
    // pageAnswer subtracts this mode from the answer's index to find the query, so it must equal
    // the offset added in the sendQuery call below.
    npagemode_ = kWholeQuery;
    linkFailureTold_ = false;
    barView_->markRangeQueried();
    // wholeQueryAnswer appends each chunk and takes the row count as the next start, so the
    // gathering has to begin with an empty list.
    cleardsdata();
    if (query == 6 && toolbarShowFlag_ && hubState() && hubState()->clientinfos)
        hubState()->clientinfos->strawzjgf = st_zjgfinfo{};
    sendQuery(query, query + kWholeQuery, 0, kMaxRows, std::string());
}

void ETradeUserInfoView::refreshpage1() {
    if (hubState() && hubState()->tradeType == 29) m_bfirstcxflag_ = true;
    // The rest is the plain requery; its busy guard is passed by clearing the mark first.
    stopanimate();
    refreshpage2();
}

void ETradeUserInfoView::refreshpageWithDate() {
    const HubState* state = hubState();
    if (state == nullptr) return;
    const DateSave& dates = state->saveDate;
    // The division keeps fractions: exactly 365 days pass, 365.5 are refused. A refusal returns
    // before refreshpage2, so the rows shown stay.
    if (isRangeLimited(ntag()) && (dates.dendDate - dates.dstartDate) / 86400.0 > kRangeLimitDays) {
        const QString why = QStringLiteral("查询间隔不能大于%1天").arg(kRangeLimitDays);
        barView_->setRangeRefused(why);
        platform::ui::Alert::show(why, false, this);
        return;
    }
    // Equal dates pass, so a single day can be queried.
    if (dates.nEndDate < dates.nStartDate) {
        barView_->setRangeRefused(QStringLiteral("结束日期早于开始日期"));
        platform::ui::Alert::show(QStringLiteral("时间设置错误:结束日期早于开始日期,请重新选择"), false, this);
        return;
    }
    refreshpage2();
}

// Asks for one chunk of at most kChunkRows rows from start. Both indexes are narrowed to 16 bits,
// so a query plus its mode offset must stay within 32767.
void ETradeUserInfoView::sendQuery(std::int32_t query, std::int32_t reqIndex, std::int32_t start, std::int32_t total,
                                   const std::string& position) {
    TradeRequests* trade = tradeRequests();
    if (trade == nullptr) return;
    trade->sendTradeQueryData(static_cast<std::int16_t>(query), static_cast<std::int16_t>(reqIndex), windowIndex(),
                              sessionId(), start, kChunkRows, total, position);
}

void ETradeUserInfoView::getButtonClick(std::int32_t code) {
    if (code == ETradeFuncBarView::kRefresh) {
        if (IsLscx())
            refreshpageWithDate();
        else
            refreshpage2();
        return;
    }
    // On tag 151 the paging codes do not turn pages but run the three YxjSz actions; on other tags
    // they do nothing here.
    if (ntag() != 151) return;
    if (code == ETradeFuncBarView::kFirstPage) SxYxjSz();
    if (code == ETradeFuncBarView::kNextPage) SaveYxjSz();
    if (code == ETradeFuncBarView::kPrevPage) ClearAllYxjSz();
}

void ETradeUserInfoView::buttonClick(std::int32_t tag) {
    if (!IsCanQueryOther()) return;
    const std::int32_t query = GetQueryindexFromTag(ntag());
    const TradeRequests* trade = tradeRequests();
    const std::int32_t startBase = trade ? trade->GetStartIndex() : 0;
    if (tag == 2) {
        // Page indexes count from 0: with nmaxpage_ 3, index 2 is the last and a step on stays
        // there. With no pages the index falls back to 0.
        if (pageIndex_ < 0 || pageIndex_ >= nmaxpage_ - 1) {
            pageIndex_ = std::max(0, nmaxpage_ - 1);
            return;
        }
        ++pageIndex_;
        if (showCache(query)) return;
        // Any mode but kWholeQuery leads the answer to pageStepAnswer, which replaces the rows
        // instead of appending to them.
        npagemode_ = kNextPage;
        startanimate();
        sendQuery(query, query + kNextPage, pageIndex_ * kChunkRows + startBase, static_cast<std::int32_t>(ntotalline_),
                  m_positionstr_);
    } else if (tag == 3) {
        if (pageIndex_ <= 0 || nmaxpage_ < 2) {
            pageIndex_ = 0;
            return;
        }
        --pageIndex_;
        if (showCache(query)) return;
        npagemode_ = kPrevPage;
        startanimate();
        sendQuery(query, query + kPrevPage, pageIndex_ * kChunkRows + startBase, static_cast<std::int32_t>(ntotalline_),
                  m_positionstr_);
    } else if (tag == 5) {
        refreshpage();
    }
}

// True means the list was requested here and the caller must not send the page's query. These
// requests carry the bare query index, which is what the cases in OnReceiveData match.
bool ETradeUserInfoView::QueryCache(std::int32_t query) {
    TradeRequests* trade = tradeRequests();
    if (trade == nullptr) return false;
    switch (query) {
    case 2: trade->sendTradeQueryData(static_cast<std::int16_t>(2), windowIndex(), sessionId()); return true;
    case 19:
    case 20:
    case 21:
    case 70:
    case 71:
    case 72:
        // Start 0 with chunk and total both 10000 asks for the list in one request; its answer
        // branch does not ask for more.
        trade->sendTradeQueryData(static_cast<std::int16_t>(query), static_cast<std::int16_t>(query), windowIndex(),
                                  sessionId(), 0, 10000, 10000, std::string());
        return true;
    default: return false;
    }
}

// Sends nothing itself; true tells the caller that no page query is to follow.
bool ETradeUserInfoView::showCache(std::int32_t query) {
    switch (query) {
    case 2: showGddm(); return true;
    case 19:
    case 20:
    case 21:
    case 70:
    case 71:
    case 72: return true;
    default: return false;
    }
}

// Fills the page from the client's cache, both when it appears and when holderAnswer has new data.
// The headings are built by hand in a local ParseRecv, as there is no server answer at hand to
// bring them.
void ETradeUserInfoView::showGddm() {
    cleardsdata();
    ParseRecv local;
    std::int32_t i = 0;
    const QFontMetricsF metrics(platform::ui::Fonts::named(QStringLiteral("Arial"), 20));
    for (const char* title : {"股东代码", "股东姓名", "市场类别", "资金账号"}) {
        RecvField f;
        f.m_bvisible = true;
        f.nvisibleindex = i;
        f.index = i;
        f.m_sFieldName = title;
        f.maxwidth =
            std::max(f.maxwidth, static_cast<std::int32_t>(metrics.horizontalAdvance(QString::fromUtf8(title))));
        local.sFieldColstr.push_back(f);
        ++i;
    }
    HubState* state = hubState();
    if (state && state->clientinfos) {
        std::vector<CacheRow> cached;
        std::int32_t count = 0;
        bool ok = false;
        // The whole list from the page's start, as far as the gathering bound of a query: a
        // single window of rows would leave every holder account past it out of reach.
        m_positionstr_ =
            state->clientinfos->GetGdCacheInfo(cached, &local, pageIndex_ * kChunkRows + 1, kMaxRows, count, ok);
        for (CacheRow& row : cached) {
            QueryRow q;
            q.cells = std::move(row.cells);
            q.color = row.color;
            rawDataArray_.push_back(std::move(q));
        }
    }
    SortDataArray();
    ntotalline_ = static_cast<std::int64_t>(rawDataArray_.size());
    // Rounds up: kChunkRows + 1 rows make 2 pages, and no rows make 0.
    nmaxpage_ = static_cast<std::int32_t>((ntotalline_ + kChunkRows - 1) / kChunkRows);
    initGridFrame(&local);
    resetToolbar();
    stopanimate();
}

// Does nothing while the double-click mark is set, so the rows outlive that return to the page.
// Raw and shown rows are emptied together before the grid reloads, so that it does not draw from
// the old list.
void ETradeUserInfoView::cleardsdata() {
    if (m_bdoubleclickflag_) return;
    if (!rawDataArray_.empty()) {
        rawDataArray_.clear();
        showDataArray_.clear();
        reloadGrid();
    }
    ntotalline_ = 0;
    // OnLateAnswer requeries after a late account change only while this is false.
    m_bhyzqflag_ = false;
}

}  // namespace etrade
