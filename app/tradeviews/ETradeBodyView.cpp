#include "tradeviews/ETradeBodyView.h"

#include "tradeviews/TradeReceivers.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "records/localCache.h"
#include "ui/Alert.h"
#include "ui/BottomLeftFrame.h"
#include "ui/MainThread.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace etrade {
namespace {

constexpr std::int32_t kOrderPage = 6101;
constexpr std::int32_t kQueryPage = 6102;
constexpr std::int32_t kBankPage = 6103;
constexpr std::int32_t kCancelPage = 6104;
constexpr std::int32_t kRefreshPage = 6105;
constexpr std::int32_t kPasswordPage = 6107;
constexpr std::int32_t kCashRepayment = 22;
// The query page's list of the customer's fund accounts, beside the bank page's own-account form.
constexpr std::int32_t kOwnAccountList = 116;

std::string thirdText(const std::any& value) {
    if (const auto* text = std::any_cast<std::string>(&value)) return *text;
    if (const auto* chars = std::any_cast<const char*>(&value)) return *chars ? *chars : "";
    return {};
}

// The list beside order entry, by order kind: its kind, where it starts, and whether it
// has its toolbar (the contract lists of the extension kinds are narrower and paged).
struct SideQuery {
    std::int32_t ntag;
    double x;
    bool toolbar;
    bool plain;  // the holdings list that does not go to the sell page
};

SideQuery sideQueryFor(std::int32_t orderKind) {
    switch (orderKind) {
    case 20: return {110, 400, false, false};
    case 21: return {112, 400, false, false};
    case 22: return {113, 400, false, false};
    case 23: return {6, 400, false, false};
    case 24: return {123, 400, false, false};
    case 29: return {145, 220, true, false};
    case 30: return {146, 220, true, false};
    default: return {6, 400, false, true};
    }
}

}  // namespace

ETradeBodyView::ETradeBodyView(EGetData* theData, const QRectF& frame, QWidget* parent, const TradePageMakers& makers)
    : EUBase(frame, theData, parent) {
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) tradeindex = receivers->SetWinobjs(this);
    readYHXXFLag = false;
    const double W = frame.width();
    const double H = frame.height();
    const QRectF side(kOrderWidth, 0, W - kOrderWidth, H);
    wtView_ = makers.orderEntry(theData, QRectF(0, 0, kOrderWidth, H), this);
    wtView_->setBDelegates(this);
    platform::ui::BottomLeftFrame::place(wtView_, QRectF());
    breadyhxxflag2 = false;
    userInfo_ = makers.query(theData, side, this, 2);
    platform::ui::BottomLeftFrame::place(userInfo_, QRectF());
    wtView_->setM_queryDelegate(userInfo_);
    wtCancel_ = makers.cancel(theData, side, this, 0);
    bankView_ = makers.bank(theData, side, this);
    bankView_->setBDelegates(this);
    passwordView_ = makers.password(theData, side, this);
    for (TradePage* page : {static_cast<TradePage*>(wtCancel_), static_cast<TradePage*>(bankView_),
                            static_cast<TradePage*>(passwordView_)})
        platform::ui::BottomLeftFrame::place(page, QRectF());
    // The body and the form pages draw no focus of their own: a click still gives them the
    // keys, but Tab passes on to their controls, which show where the keys are. (The list
    // pages hand theirs to their grids; a policy set on them would reach the grids too.)
    for (QWidget* plain : {static_cast<QWidget*>(this), static_cast<QWidget*>(wtView_),
                           static_cast<QWidget*>(bankView_), static_cast<QWidget*>(passwordView_)})
        if (!plain->focusProxy()) plain->setFocusPolicy(Qt::ClickFocus);
}

ETradeBodyView::~ETradeBodyView() {
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) receivers->RemoveWinObjs(tradeindex);
}

bool ETradeBodyView::isShown(const TradePage* page) const { return page && page->isVisibleTo(this); }

void ETradeBodyView::attach(TradePage* page, const QRectF& frame) {
    platform::ui::BottomLeftFrame::place(page, frame);
    page->show();
}

void ETradeBodyView::clearAllView() {
    wtView_->RemoveObjs();
    userInfo_->RemoveObjs();
    wtCancel_->RemoveObjs();
    for (TradePage* page :
         {static_cast<TradePage*>(wtView_), static_cast<TradePage*>(userInfo_), static_cast<TradePage*>(wtCancel_),
          static_cast<TradePage*>(bankView_), static_cast<TradePage*>(passwordView_)}) {
        platform::ui::BottomLeftFrame::place(page, QRectF());
        page->hide();
    }
    userInfo_->cleardsdata();
    wtCancel_->cleardsdata();
}

void ETradeBodyView::dealTradeProcess(const std::string& code, std::int32_t market, std::int32_t typeID,
                                      std::int32_t pareOne, std::int32_t paraTwo, const std::any& pareThree) {
    cancelRefresh();
    setFocus();
    if (typeID == kRefreshPage) {
        refresh(pareOne);
        return;
    }
    currFunc = typeID;
    switch (typeID) {
    case kOrderPage: openOrderEntry(code, market, pareOne, thirdText(pareThree)); break;
    case kQueryPage: openQueries(pareOne, paraTwo); break;
    case kBankPage: openBank(pareOne); break;
    case kCancelPage: openCancel(pareOne); break;
    case kPasswordPage: openPassword(); break;
    default: break;
    }
}

void ETradeBodyView::refresh(std::int32_t pareOne) {
    switch (currFunc) {
    case kBankPage:
        if (bankView_->ntag() == 13) bankView_->cleanscreen();
        break;
    case kCancelPage: wtCancel_->onviewDidAppear(false); break;
    case kQueryPage: userInfo_->refreshpage2(); break;
    case kOrderPage:
        wtView_->refreshHqData();
        wtView_->readFundsAgain();
        userInfo_->setM_ngnid(pareOne);
        userInfo_->onviewDidAppear(false);
        break;
    default: break;
    }
}

void ETradeBodyView::openOrderEntry(const std::string& code, std::int32_t market, std::int32_t pareOne,
                                    const std::string& third) {
    const double H = height();
    clearAllView();
    attach(wtView_, QRectF(0, 0, kOrderWidth, H));
    wtView_->cleanscreen();
    if (pareOne >= 0) wtView_->setNtag(pareOne);
    if (!code.empty()) wtView_->setGpcodeText(code, market);
    if (!third.empty()) wtView_->setGppriceText(third);
    wtView_->setM_bdoublequeryflag(true);
    wtView_->setM_brefreshflag(false);
    if (TradeRequests::answerNumber(third) == 1) wtView_->OnDbphzFx();
    wtView_->onviewWillAppear();
    const std::int32_t tradeType = hubState() ? hubState()->tradeType : 0;
    if (tradeType != kCashRepayment) setUpSideQuery(pareOne);
    if (tradeType == 8 || tradeType == 24) return;
    if (tradeType == kCashRepayment) {
        getXJHKDataFromServer();
        return;
    }
    scheduleRefresh();
}

void ETradeBodyView::setUpSideQuery(std::int32_t orderKind) {
    const SideQuery side = sideQueryFor(orderKind);
    userInfo_->setToolbarShowFlag(false);
    userInfo_->setNtag(side.ntag);
    if (side.toolbar) userInfo_->setToolbarShowFlag(true);
    if (side.plain) userInfo_->setIsGotoMCView(false);
    platform::ui::BottomLeftFrame::place(userInfo_, QRectF(side.x, 0, width() - side.x, height()));
    userInfo_->setM_ngnid(orderKind);
    userInfo_->onviewDidAppear(false);
    userInfo_->show();
}

void ETradeBodyView::openQueries(std::int32_t pareOne, std::int32_t paraTwo) {
    clearAllView();
    userInfo_->setNtag(paraTwo == 108 ? 108 : pareOne);
    if (pareOne == 6) userInfo_->setIsGotoMCView(true);
    if (hubState()) hubState()->tradeType = 0;
    attach(userInfo_, QRectF(0, 0, width(), height()));
    userInfo_->setToolbarShowFlag(true);
    userInfo_->setM_ngnid(pareOne);
    userInfo_->onviewDidAppear(false);
    // Its rows are read with the arrows from the start, as the cancel page's are.
    userInfo_->setFocus(Qt::OtherFocusReason);
}

void ETradeBodyView::openBank(std::int32_t pareOne) {
    if (pareOne == 50) bankView_->cleanscreen();
    // One query at a time: a bank request while it is out is dropped, not sent again.
    if (readYHXXFLag) return;
    if (IsNeedQueryYhInfo() && !breadyhxxflag2) {
        readYHXXFLag = true;
        bakFunc = pareOne;
        if (TradeRequests* trade = tradeRequests())
            trade->sendTradeQueryData(kBankInfoIndex, static_cast<std::int16_t>(tradeindex),
                                      hubState()->inputSave.sessionID);
        return;
    }
    openBankPage(pareOne);
    breadyhxxflag2 = false;
}

void ETradeBodyView::openBankPage(std::int32_t pareOne) {
    const double W = width();
    const double H = height();
    switch (pareOne) {
    case 14:
    case 50:
        clearAllView();
        attach(bankView_, QRectF(0, 0, W, H));
        bankView_->setNtag(pareOne == 14 ? 10 : 13);
        bankView_->onviewWillAppear();
        break;
    case 115:
        clearAllView();
        attach(bankView_, QRectF(0, 0, kOrderWidth, H));
        bankView_->setNtag(14);
        bankView_->onviewWillAppear();
        platform::ui::BottomLeftFrame::place(userInfo_, QRectF(kOrderWidth, 0, W - kOrderWidth, H));
        userInfo_->setNtag(kOwnAccountList);
        userInfo_->show();
        userInfo_->setToolbarShowFlag(false);
        userInfo_->setM_ngnid(115);
        userInfo_->onviewDidAppear(false);
        break;
    case 143: reopen(kQueryPage, 143); break;
    default: break;
    }
}

void ETradeBodyView::openCancel(std::int32_t pareOne) {
    clearAllView();
    attach(wtCancel_, QRectF(0, 0, width(), height()));
    wtCancel_->setToolbarShowFlag(true);
    wtCancel_->setNtag(pareOne);
    switch (pareOne) {
    case 7:
        wtCancel_->setM_bdrwtcx(false);
        wtCancel_->setM_ncdType(0);
        break;
    case 12: wtCancel_->setM_bdrwtcx(true); break;
    case 120:
        wtCancel_->setM_bdrwtcx(false);
        wtCancel_->setM_ncdType(1);
        break;
    case 138:
        wtCancel_->setM_bdrwtcx(false);
        wtCancel_->setM_ncdType(2);
        break;
    default: break;
    }
    wtCancel_->onviewDidAppear(false);
    // Its orders are chosen with the arrows from the start, whether the page was opened by
    // keyboard or by mouse.
    wtCancel_->setFocus(Qt::OtherFocusReason);
}

void ETradeBodyView::openPassword() {
    clearAllView();
    attach(passwordView_, QRectF(0, 0, width(), height()));
    passwordView_->onviewWillAppear();
}

void ETradeBodyView::reopen(std::int32_t typeID, std::int32_t pareOne) {
    dealTradeProcess(std::string(), -1, typeID, pareOne, -1, std::string());
}

// ---- Re-layout ----

void ETradeBodyView::resizeEvent(QResizeEvent* event) {
    EUBase::resizeEvent(event);
    dealTradeShow();
    dealViewSize();
}

// A resize keeps the split a page was opened with (the extension kinds' narrower list
// included), so the list beside a page never slides under it.
void ETradeBodyView::dealTradeShow() {
    const double W = width();
    const double H = height();
    const auto besideX = [&] {
        const auto frame = platform::ui::BottomLeftFrame::frameOf(userInfo_);
        return frame && !frame->isEmpty() ? frame->x() : kOrderWidth;
    };
    switch (currFunc) {
    case kOrderPage:
    case kBankPage: {
        TradePage* main = currFunc == kOrderPage ? static_cast<TradePage*>(wtView_) : bankView_;
        const bool split = isShown(userInfo_);
        if (isShown(main)) platform::ui::BottomLeftFrame::place(main, QRectF(0, 0, split ? kOrderWidth : W, H));
        if (split) {
            const double x = besideX();
            platform::ui::BottomLeftFrame::place(userInfo_, QRectF(x, 0, W - x, H));
        }
        break;
    }
    case kQueryPage: platform::ui::BottomLeftFrame::place(userInfo_, QRectF(0, 0, W, H)); break;
    case kCancelPage: platform::ui::BottomLeftFrame::place(wtCancel_, QRectF(0, 0, W, H)); break;
    case kPasswordPage: platform::ui::BottomLeftFrame::place(passwordView_, QRectF(0, 0, W, H)); break;
    default: break;
    }
}

void ETradeBodyView::dealViewSize() {
    if (isShown(wtView_)) platform::ui::BottomLeftFrame::place(wtView_, QRectF(0, 0, kOrderWidth, height()));
}

// ---- Quote refresh of order entry ----

double ETradeBodyView::refreshDelaySeconds() const {
    const double span = hubState() ? hubState()->refreshTime : 0;
    // The settings keep the span at a second or more; a span below that would spin.
    return std::min(kMaxRefreshSeconds, std::max(1.0, span));
}

void ETradeBodyView::scheduleRefresh() {
    const std::uint64_t generation = ++refreshGeneration_;
    refreshArmed_ = true;
    const int ms = static_cast<int>(std::lround(refreshDelaySeconds() * 1000));
    platform::ui::MainThread::after(ms, this, [this, generation] {
        if (generation != refreshGeneration_) return;
        refreshArmed_ = false;
        getRefreshTradeData();
    });
}

void ETradeBodyView::cancelRefresh() {
    ++refreshGeneration_;
    refreshArmed_ = false;
}

void ETradeBodyView::getRefreshTradeData() {
    if (currFunc != kOrderPage) return;
    wtView_->refreshHqData();
    scheduleRefresh();
}

void ETradeBodyView::getXJHKDataFromServer() {
    if (currFunc == kOrderPage) wtView_->getXJHKData();
}

void ETradeBodyView::getDBPHZ_GDDM() { wtView_->getDBPHZGDDMData(); }

void ETradeBodyView::OnWtSuccess() { userInfo_->refreshpage(); }

void ETradeBodyView::refreshShown(bool keepChosen) {
    // The query page keeps the kind of the last list it showed even while another page is
    // in view, so it is asked only while it is shown.
    switch (currFunc) {
    case kCancelPage:
        if (!isShown(wtCancel_)) break;
        if (keepChosen)
            wtCancel_->refreshKeepingChosen();
        else
            wtCancel_->refreshpage();
        break;
    case kOrderPage:
        // The funds and the maximum the form shows are the account's too.
        if (isShown(wtView_)) wtView_->readFundsAgain();
        if (isShown(userInfo_)) userInfo_->refreshpage();
        break;
    case kQueryPage:
    case kBankPage:
        if (isShown(userInfo_)) userInfo_->refreshpage();
        break;
    default: break;  // the password page lists nothing
    }
}

void ETradeBodyView::OnOwnAccountsChanged() {
    // Only while the account list stands beside the bank page: the query page may have moved
    // on to another list in the meantime.
    if (currFunc == kBankPage && isShown(userInfo_) && userInfo_->ntag() == kOwnAccountList) userInfo_->refreshpage();
}

void ETradeBodyView::cleandata() {
    cancelRefresh();
    wtView_->cleanscreen();
    wtCancel_->cleanscreen();
    userInfo_->cleardsdata();
    bankView_->cleardsdata();
}

// ---- Bank links before the first bank page ----

bool ETradeBodyView::IsNeedQueryYhInfo() {
    HubState* state = hubState();
    ClientInfo* client = state ? state->clientinfos.get() : nullptr;
    if (!client || !client->yhxxs) return false;
    if (client->yhxxs->bqueryyhflag) return false;
    if (client->caches && client->caches->loadYhxx(*client->yhxxs)) {
        client->yhxxs->bqueryyhflag = true;
        return false;
    }
    return true;
}

bool ETradeBodyView::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    if (!parser->IsTimeOut() && tradeRequests()) tradeRequests()->SetSessionID(parser->sessionID);
    if (reqIndex != kBankInfoIndex) return true;
    if (parser->IsTimeOut()) {
        // Told from the window system's loop, not from the trade loop's turn: the box waits
        // for the trader, and the trade link goes on meanwhile.
        const QString text =
            QStringLiteral("错误信息:%1,%2")
                .arg(QString::fromStdString(parser->psErrorNum), QString::fromStdString(parser->psErrorData));
        platform::ui::MainThread::post(this, [this, text] {
            platform::ui::Alert::show(text, false, this);
            platform::ui::MainThread::after(0, this, [this] { doasyncfail(); });
        });
        return true;
    }
    TradeRequests* trade = tradeRequests();
    ClientInfo* client = hubState() ? hubState()->clientinfos.get() : nullptr;
    if (trade && client && trade->getYHXXInfo(parser.get())) {
        if (client->caches) client->caches->SaveYhxx(client->yhxxs.get());
        client->yhxxs->bqueryyhflag = true;
        platform::ui::MainThread::after(0, this, [this] { doasyncsuc(); });
    } else {
        platform::ui::MainThread::after(0, this, [this] { doasyncfail(); });
    }
    return true;
}

void ETradeBodyView::doasyncsuc() {
    breadyhxxflag2 = true;
    readYHXXFLag = false;
    doyzzz();
}

void ETradeBodyView::doasyncfail() { doasyncsuc(); }

void ETradeBodyView::doyzzz() {
    switch (bakFunc) {
    case 14:
    case 50:
    // The transfer list goes through the bank request too, so that the answer's readiness
    // is used up by it and the next bank request asks again.
    case 115:
    case 143: reopen(kBankPage, bakFunc); break;
    default: break;
    }
}

}  // namespace etrade
