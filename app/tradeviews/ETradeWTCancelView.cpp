/*
 * Builds and lays out the cancel page's grid and bar, joins the page to the trade answers while it
 * is shown, and turns clicks into sorting, a chart or a cancel. rawDataArray_ keeps the rows in
 * answered order; showDataArray_ is the copy that gets sorted and that row numbers index.
 * initGridFrame takes the columns from an answer and records in pos_ where the cells lie that the
 * cancels send later. onviewWillAppear empties the headings and counters, then onviewDidAppear
 * takes a receiver index and posts the first query.
 */
#include "tradeviews/ETradeWTCancelView.h"

#include "tradeviews/KeyboardGrid.h"
#include "tradeviews/QueryRowOrder.h"
#include "tradeviews/TradeReceivers.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "ui/Alert.h"
#include "ui/BottomLeftFrame.h"
#include "ui/MainThread.h"
#include "ui/QtAppearance.h"
#include "uikit/myTableView2.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace etrade {
namespace {

constexpr double kCancelBarHeight = 25;
constexpr int kCancelResortMs = 21;

}  // namespace

ETradeWTCancelView::ETradeWTCancelView(const QRectF& frame, EGetData* theData, QWidget* parent, std::int32_t tag)
    : CancelPage(frame, theData, parent), WTtag_(tag), viewRect_(frame) {
    tradeindex = -1;
    TradePage::setNtag(0);
    auto* grid = new KeyboardGrid(this);
    // Return cancels what is chosen, as a double-click does.
    grid->setReturnAction([this] { doubleClick(); });
    table_ = grid;
    // The model is given the address of showDataArray_, so the rows are changed in place and
    // reloadGrid has to follow each change.
    model_ = new QueryGridModel(
        &showDataArray_, [this] { return darkRows(); }, this);
    table_->setModel(model_);
    QueryGridModel::setUpTable(*table_, QAbstractItemView::ExtendedSelection);
    // The orders are chosen by keyboard too: the grid takes the focus, the page's with it, and
    // Tab goes on to the bar's buttons.
    table_->setFocusPolicy(Qt::StrongFocus);
    table_->setTabKeyNavigation(false);
    setFocusProxy(table_);
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { headerClicked(c); });
    connect(table_, &QAbstractItemView::clicked, this, [this] { singleClick(); });
    connect(table_, &QAbstractItemView::doubleClicked, this, [this] { doubleClick(); });
    platform::ui::BottomLeftFrame::place(table_, QRectF(0, 0, frame.width(), frame.height()));
    barView_ = new ETradeFuncBarView(QRectF(), theData, this);
    barView_->setBarViewDelegate(this);
}

ETradeWTCancelView::~ETradeWTCancelView() {
    // With a cancel still out this only marks the page as left and keeps tradeindex, so dropAll is
    // needed after it.
    RemoveObjs();
    // What this page has out or gave up can reach it no more: the hub looks it up.
    timedOut_.dropAll(hubState());
}

// Both the hub state and the trade requests are dereferenced here, so callers need them to exist.
TradeQueryLists& ETradeWTCancelView::lists() { return lists_.get(*hubState(), *tradeRequests(), *this); }

std::uint64_t ETradeWTCancelView::sessionId() const {
    const HubState* state = hubState();
    return state ? state->inputSave.sessionID : 0;
}

bool ETradeWTCancelView::darkRows() const {
    const HubState* state = hubState();
    return platform::ui::QtAppearance::paletteIsDark() && state && state->m_fiosversion >= 10.14;
}

// A position outside the row gives an empty string: position 5 of a five-cell row, or the -1 of a
// missing state field.
std::string ETradeWTCancelView::cell(const QueryRow& row, std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= row.cells.size()) return {};
    return row.cells[static_cast<std::size_t>(position)];
}

void ETradeWTCancelView::resizeEvent(QResizeEvent* event) {
    CancelPage::resizeEvent(event);
    // An empty size is not taken over: a height of 0 would give the grid a height of -25 under a
    // shown bar.
    if (event->size().isEmpty()) return;
    viewRect_ = QRectF(0, 0, event->size().width(), event->size().height());
    dealBarView();
    resetToolbar();
}

void ETradeWTCancelView::dealBarView() {
    const double w = viewRect_.width();
    const double h = viewRect_.height();
    if (toolbarShowFlag_) {
        // At 800 by 600 the bar takes y 575 to 600 and the grid 0 to 575, so they meet without
        // overlapping.
        barView_->setFrame(QRectF(0, h - kCancelBarHeight, w, kCancelBarHeight));
        platform::ui::BottomLeftFrame::place(table_, QRectF(0, 0, w, h - kCancelBarHeight));
    } else {
        barView_->setFrame(QRectF());
        platform::ui::BottomLeftFrame::place(table_, QRectF(0, 0, w, h));
    }
    barView_->setShowType(GetQueryindexFromTag());
}

void ETradeWTCancelView::resetToolbar() {
    barView_->setNmaxpage(nmaxpage_);
    barView_->setNtotalline(static_cast<std::int32_t>(ntotalline_));
    barView_->setPageIndex(pageIndex_);
    barView_->resetbarView();
}

void ETradeWTCancelView::RemoveObjs() {
    if (timedOut_.out() && tradeindex >= 0) {
        // A cancel is out: its answer, and a run's cancels after it, still reach the page
        // under its index, and the outcome is told over the main window.
        leftWhileOut_ = true;
        return;
    }
    // With no cancel out the index is given up at once, and cancelEnded puts the mode back to
    // idle; otherwise OnWtCancelAll and its like would refuse the next run.
    timedOut_.leave(tradeReceivers(tradeRequests()), tradeindex);
    tradeindex = -1;
    leftWhileOut_ = false;
    cancelEnded();
}

void ETradeWTCancelView::onviewWillAppear() {
    pageIndex_ = 0;
    nmaxpage_ = 0;
    ntotalline_ = 0;
    m_positionstr_.clear();
    // Without an answer the grid gets no columns, but headings_ stays filled for a later failed
    // query.
    initGridFrame(nullptr);
}

void ETradeWTCancelView::onviewDidAppear(bool) {
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) {
        // Kept while the page was away: it goes once the cancel out under it has ended.
        if (std::exchange(leftWhileOut_, false)) timedOut_.leave(receivers, tradeindex);
        tradeindex = receivers->SetWinobjs(this);
    }
    m_nsortcol_ = -1;
    m_nsorttype_ = 0;
    m_bclickcolflag_ = false;
    table_->horizontalHeader()->setSortIndicatorShown(false);
    // Marks the page busy before the query is posted, so IsCanQueryOther already refuses in
    // between.
    startanimate();
    dealBarView();
    // The query goes out on the next pass of the loop; the bar, as an answer leaves it,
    // says so from now.
    barView_->setQuerying(true);
    resetToolbar();
    m_positionstr_.clear();
    platform::ui::MainThread::post(this, [this] { refreshpage1(); });
}

void ETradeWTCancelView::cleardsdata() {
    // Testing the raw rows is enough, as the shown ones are copied from them; an empty list is
    // spared the reload.
    if (!rawDataArray_.empty()) {
        rawDataArray_.clear();
        showDataArray_.clear();
        reloadGrid();
    }
    ntotalline_ = 0;
}

void ETradeWTCancelView::cleanscreen() {
    m_bdrwtcx_ = false;
    m_bjjzndtcx_ = false;
    m_blczndtcx_ = false;
    cleardsdata();
}

// ---- grid ----

void ETradeWTCancelView::reloadGrid() {
    // Widths are set again after each reload, so one dragged by hand is lost. A column of width 12
    // is shown at 20.
    model_->reload();
    const auto& columns = model_->columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        table_->setColumnWidth(static_cast<int>(i), std::max(columns[i].width, 20));
}

void ETradeWTCancelView::initGridFrame(const ParseRecv* answer) {
    std::vector<QueryGridColumn> columns;
    const std::int32_t query = GetQueryindexFromTag();
    // A failed answer that does bring fields goes to the second branch and is laid out like a good
    // one.
    if (answer && !answer->bsucflag && answer->sFieldColstr.empty()) {
        // A failed query brings no headings: the list's own, as last answered, stay over it.
        if (const auto known = headings_.find(query); known != headings_.end()) columns = known->second;
    } else if (answer) {
        m_zqdmindex_ = answer->getQorIdIndex(140);
        const QFontMetrics metrics(table_->font());
        std::int32_t k = 0;
        for (const RecvField& field : answer->sFieldColstr) {
            if (!field.m_bvisible) continue;
            const QString title = QString::fromStdString(field.m_sFieldName);
            // Only visible fields advance k, so with the second of three hidden the third becomes
            // column 1. The width is fitted to rawDataArray_, which should hold this answer's rows
            // by now.
            columns.push_back({k, title, QueryGridModel::fittingWidth(metrics, title, field.maxwidth, rawDataArray_, k),
                               field.m_cFieldType});
            ++k;
        }
        const auto at = [answer](std::int32_t id) { return answer->getQorIdIndex(id); };
        if (WTtag_ == 0) {
            pos_.gpcode = at(140);
            pos_.wtbh = at(146);
            // Two extra cells follow the visible ones: with 12 visible fields the market code is
            // cell 12 and the buy/sell flag cell 13.
            pos_.scflag = k;
            pos_.bsflag = k + 1;
            pos_.zhlb = at(125);
            pos_.gddm = at(123);
            pos_.name = at(141);
            pos_.ywmc = at(131);
            pos_.state = at(147);
        } else if (WTtag_ == 1 || WTtag_ == 6) {
            const bool fund = WTtag_ == 1;
            pos_.wtbh = at(146);
            pos_.name = at(fund ? 403 : 392);
            pos_.jjcode = at(fund ? 402 : 391);
            pos_.jjgsdm = at(fund ? 426 : 393);
            pos_.jjzhdm = at(fund ? 417 : 390);
            // Each branch fills its own positions and leaves the other's at their earlier values,
            // so plan positions are good only in plan mode.
            if (planMode()) {
                pos_.kkzqbh = at(1228);
                pos_.mykkrq = at(449);
                pos_.jyje = at(405);
                pos_.occurje = at(303);
                pos_.lx = at(234);
                pos_.dqtj = at(1227);
                pos_.ksrq = at(126);
                pos_.zzrq = at(127);
                pos_.lsh = at(169);
                pos_.wtrq = at(142);
            } else {
                pos_.ywmc = at(306);
                pos_.wtdate = at(142);
                pos_.wtnum = at(414);
                pos_.wtvalue = at(405);
            }
        }
        // Copied before the move below, and only when there are columns, so an answer without any
        // does not wipe the remembered headings.
        if (!columns.empty()) headings_[query] = columns;
    }
    model_->setColumns(std::move(columns));
    reloadGrid();
}

void ETradeWTCancelView::SortDataArray() {
    // Sorting starts again from the answered order, not from the previous sort. Rows may change
    // places, so a row number taken before it can mean another order.
    showDataArray_ = rawDataArray_;
    QueryRowOrder::sort(showDataArray_, m_nsortcol_, m_nsorttype_);
}

void ETradeWTCancelView::headerClicked(int column) {
    if (m_bclickcolflag_) return;
    if (!model_->sortOnHeaderClick(*table_->horizontalHeader(), column, m_nsortcol_, m_nsorttype_)) return;
    // Until the timer fires, further header clicks are ignored. singleClick and doubleClick
    // swallow one click and clear the flag, but the re-sort still runs.
    m_bclickcolflag_ = true;
    platform::ui::MainThread::after(kCancelResortMs, this, [this] {
        SortDataArray();
        reloadGrid();
        m_bclickcolflag_ = false;
    });
}

// With three rows and the flag set, rows 0, 1 and 2 are refused; row 2 clears the flag and the
// next request is granted. An empty list never clears it.
bool ETradeWTCancelView::shouldSelectRow(int row) {
    if (!m_bfirstcxflag_) return true;
    if (row + 1 == static_cast<int>(showDataArray_.size())) m_bfirstcxflag_ = false;
    return false;
}

std::vector<int> ETradeWTCancelView::selectedRows() const {
    std::vector<int> rows;
    if (table_->selectionModel() == nullptr) return rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model promises no row order. Sorted, front() is the topmost chosen row and a
    // run over several goes down the list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ETradeWTCancelView::singleClick() {
    if (m_bclickcolflag_) {
        m_bclickcolflag_ = false;
        return;
    }
    const std::vector<int> rows = selectedRows();
    if (rows.empty() || rows.front() >= static_cast<int>(showDataArray_.size())) return;
    const QueryRow& row = showDataArray_[static_cast<std::size_t>(rows.front())];
    if (m_zqdmindex_ < 0 || static_cast<std::size_t>(m_zqdmindex_) >= row.cells.size()) return;
    OperProcessDelegate* opener = operProcessDelegate();
    if (!opener) return;
    // The chart follows the order chosen, but the keys stay with the list: Return then cancels
    // it, as a double-click does, instead of acting on the chart the main window now shows.
    QPointer<QWidget> keys = window()->focusWidget();
    // Focus held outside this page is not put back. The QPointer turns null if opening the chart
    // destroys the widget.
    if (keys && !isAncestorOf(keys)) keys = nullptr;
    opener->getHQProcess(row.cells[static_cast<std::size_t>(m_zqdmindex_)], -1, 6001, -1, 1);
    if (keys) keys->setFocus(Qt::OtherFocusReason);
}

void ETradeWTCancelView::doubleClick() {
    if (m_bclickcolflag_) {
        m_bclickcolflag_ = false;
        return;
    }
    // Return arrives here too. myWtCancel itself handles an empty selection and a cancel already
    // under way.
    myWtCancel();
}

}  // namespace etrade
