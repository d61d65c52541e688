#include "tradeviews/ETradeUserInfoView.h"

#include "tradeviews/KeyboardGrid.h"
#include "tradeviews/QueryRowOrder.h"
#include "tradeviews/TradeReceivers.h"

#include "quote/HubState.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "ui/Alert.h"
#include "ui/BottomLeftFrame.h"
#include "ui/Fonts.h"
#include "ui/MainThread.h"
#include "ui/QtAppearance.h"
#include "uikit/myTableView2.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QLabel>
#include <QResizeEvent>

namespace etrade {
namespace {

constexpr double kUserInfoBarHeight = 25;
constexpr double kPriorityTipHeight = 75;
constexpr std::int32_t kPriorityQuery = 151;
constexpr std::int32_t kPositionsQuery = 6;
// The re-sort after a header click waits for the click to finish.
constexpr int kUserInfoResortMs = 21;

}  // namespace

ETradeUserInfoView::ETradeUserInfoView(const QRectF& frame, EGetData* theData, QWidget* parent, std::int32_t tag)
    : QueryPage(frame, theData, parent), WTtag_(tag), viewRect_(frame) {
    tradeindex = -1;
    TradePage::setNtag(0);
    InitIndex();
    barView_ = new ETradeFuncBarView(QRectF(), theData, this);
    barView_->setBarViewDelegate(this);
    // 资金股份 asks for the funds and the positions at once: each failure says which it is.
    lists_.setQueryName([this] { return GetQueryindexFromTag(ntag()) == 6 ? std::string("股份查询") : std::string(); });
    auto* grid = new KeyboardGrid(this);
    // Return does what a double-click does (a holding goes to the sell form).
    grid->setReturnAction([this] { doubleClick(); });
    table_ = grid;
    model_ = new QueryGridModel(
        &showDataArray_, [this] { return darkRows(); }, this);
    table_->setModel(model_);
    table_->setShowGrid(true);
    QueryGridModel::setUpTable(*table_, QAbstractItemView::SingleSelection);
    // The rows are read by keyboard too: the grid takes the page's focus and shows it.
    table_->setFocusPolicy(Qt::StrongFocus);
    table_->setTabKeyNavigation(false);
    setFocusProxy(table_);
    // Tab onto the page lands in the grid; the bar's stops come after it, the query button last.
    QWidget* previous = table_;
    for (QWidget* stop : barView_->tabStops()) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { headerClicked(c); });
    connect(table_, &QAbstractItemView::clicked, this, [this] { singleClick(); });
    connect(table_, &QAbstractItemView::doubleClicked, this, [this] { doubleClick(); });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = table_->rowAt(at.y());
        if (QMenu* menu = contextMenuFor(row)) {
            QAction* chosen = menu->exec(table_->viewport()->mapToGlobal(at));
            if (chosen) rightMenu(chosen->data().toInt(), row);
        }
    });
    m_fzchtip_ = new QLabel(this);
    m_fzchtip_->setWordWrap(true);
    m_fzchtip_->setFont(platform::ui::Fonts::named(QStringLiteral("Arial"), 13));
    m_fzchtip_->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    m_fzchtip_->setText(QStringLiteral(
        "温馨提示:\n请在偿还优先级中输入优先级别,输入数字(0-999999),序号越小表示优先级越高,输入的序号不能重复。\n"
        "“偿还优先级”为0表示不设置优先级。如果当日有偿还的合约,那么新设置的偿还优先级不能小于已偿还合约的优先级。"));
    place(m_fzchtip_, QRectF());
    place(table_, QRectF(0, 0, frame.width(), frame.height()));
}

ETradeUserInfoView::~ETradeUserInfoView() { RemoveObjs(); }

void ETradeUserInfoView::InitIndex() {
    m_bclickcolflag_ = false;
    m_ngnid_ = -1;
    m_nsortcol_ = -1;
    m_nsorttype_ = 0;
    pageIndex_ = 0;
    nmaxpage_ = 0;
    ntotalline_ = 0;
    m_positionstr_.clear();
    m_bbusy_ = false;
    m_bdoubleclickflag_ = false;
    m_bfirstviewflag_ = false;
    m_bfirstcxflag_ = false;
    isGotoMCView_ = false;
    m_zqdmindex_ = 0;
    npagemode_ = kWholeQuery;
    gpcode.clear();
}

void ETradeUserInfoView::startanimate() {
    // A new query: what failed before no longer stands for the page.
    failedIndex_ = 0;
    m_bbusy_ = true;
    barView_->setQuerying(true);
}

void ETradeUserInfoView::stopanimate() {
    m_bbusy_ = false;
    barView_->setQuerying(false);
}

TradeQueryLists& ETradeUserInfoView::lists() { return lists_.get(*hubState(), *tradeRequests(), *this); }

std::string ETradeUserInfoView::parseRows(ParseRecv& answer, std::int32_t query, std::vector<QueryRow>& rows,
                                          bool& ok) {
    std::int32_t count = 0;
    ok = true;
    // Held as an open box would hold it: the lists tell nothing of this failure. A function the
    // broker does not offer is said on the page instead: a box at every visit tells nothing new.
    if (!answer.bsucflag && (answer.IsNotOffered() || !mayTellFailure(answer))) lists().showAlertFlag = true;
    std::string position = lists().getCXInfo(&answer, rows, query, count, ok);
    // A closed error alert lets the next failure show its own.
    lists().handleResult(1);
    return position;
}

// The link's failure ("-100": no answer in time, or the link went) is told once a refresh,
// by the first of its requests to meet it (the funds follow the positions onto the same
// silent link), and that box stands for the pane's notice of the loss it turns into. Failed
// without a tip, the connection leaves the telling to that notice.
bool ETradeUserInfoView::mayTellFailure(const ParseRecv& answer) {
    if (!answer.IsTimeOut2()) return true;
    if (linkFailureTold_ || !answer.btipflag) return false;
    linkFailureTold_ = true;
    const TradeRequests* trade = tradeRequests();
    if (TradeConnection* link = trade ? trade->g_TradeComm() : nullptr) link->lossTold();
    return true;
}

std::uint64_t ETradeUserInfoView::sessionId() const {
    const HubState* state = hubState();
    return state ? state->inputSave.sessionID : 0;
}

bool ETradeUserInfoView::darkRows() const {
    const HubState* state = hubState();
    return platform::ui::QtAppearance::paletteIsDark() && state && state->m_fiosversion >= 10.14;
}

void ETradeUserInfoView::place(QWidget* child, const QRectF& frame) {
    platform::ui::BottomLeftFrame::place(child, frame);
}

void ETradeUserInfoView::RemoveObjs() {
    if (tradeindex >= 0)
        if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) receivers->RemoveWinObjs(tradeindex);
    tradeindex = -1;
}

void ETradeUserInfoView::resizeEvent(QResizeEvent* event) {
    QueryPage::resizeEvent(event);
    const QSize size = event->size();
    if (size.isEmpty()) return;
    viewRect_ = QRectF(0, 0, size.width(), size.height());
    dealBarView();
    resetToolbar();
    reloadGrid();
}

// ---- layout ----

void ETradeUserInfoView::dealBarView() {
    const double W = viewRect_.width();
    const double H = viewRect_.height();
    const std::int32_t tradeType = hubState() ? hubState()->tradeType : 0;
    if (tradeType == 2 || tradeType == 3) toolbarShowFlag_ = false;
    double B = 0;
    if (ntag() == kPriorityQuery) {
        place(m_fzchtip_, QRectF(0, 0, W, kPriorityTipHeight));
        B = kPriorityTipHeight;
    } else {
        place(m_fzchtip_, QRectF());
    }
    if (barShown()) {
        barView_->setFrame(QRectF(0, H - kUserInfoBarHeight, W, kUserInfoBarHeight));
        place(table_, QRectF(0, B, W, H - kUserInfoBarHeight - B));
    } else {
        barView_->setFrame(QRectF());
        place(table_, QRectF(0, B, W, H - B));
    }
    barView_->setShowType(GetQueryindexFromTag(ntag()));
}

void ETradeUserInfoView::resetToolbar() {
    const double W = viewRect_.width();
    const double H = viewRect_.height();
    barView_->setNmaxpage(nmaxpage_);
    barView_->setNtotalline(static_cast<std::int32_t>(ntotalline_));
    barView_->setPageIndex(pageIndex_);
    if (ntag() == kPositionsQuery && !toolbarShowFlag_) {
        place(table_, QRectF(0, 0, W, H));
        return;
    }
    if (ntag() == kPositionsQuery) {
        // A row for each funds line, more for a line broken to fit a narrow window.
        const double T = kUserInfoBarHeight * std::max(1, barView_->fundsRows(W));
        barView_->setFrame(QRectF(0, H - T, W, T));
        place(table_, QRectF(0, 0, W, H - T));
    } else {
        const double B = ntag() == kPriorityQuery ? kPriorityTipHeight : 0;
        // Words too wide to sit beside the date fields take rows of their own below them.
        const double T = kUserInfoBarHeight * barView_->statusRows(W);
        // A side list has no toolbar: its grid takes the toolbar's band too, as dealBarView
        // lays it out, or the band would stay black above the headings.
        const double bar = barShown() ? T : 0;
        barView_->setFrame(QRectF(0, H - T, W, T));
        place(table_, QRectF(0, B, W, H - bar - B));
    }
    if (!barShown()) barView_->setFrame(QRectF());
    barView_->resetbarView();
}

// ---- grid ----

void ETradeUserInfoView::reloadGrid() {
    model_->reload();
    const auto& columns = model_->columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        table_->setColumnWidth(static_cast<int>(i), std::max(columns[i].width, 20));
}

void ETradeUserInfoView::initGridFrame(const ParseRecv* answer) {
    std::vector<QueryGridColumn> columns;
    if (answer) findColumnPositions(*answer);
    const std::int32_t query = GetQueryindexFromTag(ntag());
    if (query == 100) {
        int i = 0;
        for (const char* title : {"市场", "股东代码", "股东姓名", "可申购额度(股)"})
            columns.push_back({i, QString::fromUtf8(title), 120, i == 3 ? 1 : 0}), ++i;
    } else if (answer && !answer->bsucflag && answer->sFieldColstr.empty()) {
        // A failed query brings no headings: the list's own, as last answered, stay over it.
        if (const auto known = headings_.find(query); known != headings_.end()) columns = known->second;
    } else if (answer) {
        const QFontMetrics metrics(table_->font());
        std::int32_t k = 0;
        for (const RecvField& field : answer->sFieldColstr) {
            if (!field.m_bvisible) continue;
            const QString title = QString::fromStdString(field.m_sFieldName);
            const std::int32_t width = field.maxwidth + (title == QStringLiteral("币种") ? 10 : 0);
            columns.push_back(
                {k, title, QueryGridModel::fittingWidth(metrics, title, width, rawDataArray_, k), field.m_cFieldType});
            ++k;
        }
    }
    if (answer && answer->bsucflag && !columns.empty()) headings_[query] = columns;
    model_->setEditedFirstCell(ntag() == kPriorityQuery);
    model_->setColumns(std::move(columns));
    reloadGrid();
    if (query != 123 || !answer) return;
    if (answer->bsucflag) {
        sendQuery(131, kQuotaRequest, 0, kMaxRows, std::string());
        return;
    }
    // A server that refused the list refuses its quota too, and the same box would open a
    // second time; the quotas read 0, as a refused quota query leaves them.
    if (HubState* state = hubState()) {
        state->saveDate.xgsg_ed_sz = '0';
        state->saveDate.xgsg_ed_sh = '0';
        state->saveDate.xgsg_ed_shkcb = '0';
    }
}

void ETradeUserInfoView::findColumnPositions(const ParseRecv& answer) {
    m_zqdmindex_ = answer.getQorIdIndex2(140);
    m_nxwdmindex_ = answer.getQorIdIndex2(173);
    m_nptgddmindex_ = answer.getQorIdIndex2(123);
    m_nzhlbindex_ = answer.getQorIdIndex2(125);
    m_nsclbindex_ = answer.getQorIdIndex2(101);
    m_nkmslindex_ = answer.getQorIdIndex2(201);
    m_nhybhindex_ = answer.getQorIdIndex2(759);
    m_nkcrqindex_ = answer.getQorIdIndex2(522);
    m_nxgsg_nameindex_ = answer.getQorIdIndex2(141);
    m_nxgsg_sgjgindex_ = answer.getQorIdIndex2(418);
    m_nxgsg_sgxxindex_ = answer.getQorIdIndex2(962);
    m_nxgsg_msgsindex_ = answer.getQorIdIndex2(133);
    m_nxgsg_sgsxindex_ = answer.getQorIdIndex2(961);
    m_nxgsg_kcbxgsgedindex_ = answer.getQorIdIndex2(965);
    m_nxgsg_zdksindex_ = answer.getQorIdIndex2(131);
}

void ETradeUserInfoView::SortDataArray() {
    if (m_nsorttype_ == 0) {
        // Edited priorities stay as they are until the list is fetched again.
        if (ntag() == kPriorityQuery && (!showDataArray_.empty() || rawDataArray_.empty())) return;
        showDataArray_ = rawDataArray_;
        return;
    }
    showDataArray_ = rawDataArray_;
    QueryRowOrder::sort(showDataArray_, m_nsortcol_, m_nsorttype_, ntag() == kPriorityQuery);
}

void ETradeUserInfoView::headerClicked(int column) {
    if (m_bclickcolflag_) return;
    if (!model_->sortOnHeaderClick(*table_->horizontalHeader(), column, m_nsortcol_, m_nsorttype_)) return;
    m_bclickcolflag_ = true;
    platform::ui::MainThread::after(kUserInfoResortMs, this, [this] {
        SortDataArray();
        reloadGrid();
        m_bclickcolflag_ = false;
    });
}

}  // namespace etrade
