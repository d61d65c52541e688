// The order button: the form's check, the confirmation question and the side panels' own
// checks (cash repayment, new-share subscription, contract extension); the answers to the
// page's alerts and where the focus goes after a refusal.

#include "tradeviews/ETradeWTView.h"
#include "uikit/TradeSessionWatch.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtNumbers.h"
#include "tradeviews/WtOrderCheck.h"
#include "tradeviews/WtTradeDelegate.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/Tradeccf.h"
#include "shell/showBodyDelegate.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"
#include "uikit/CustonTextField.h"
#include "uikit/NSLabel.h"
#include "uikit/OperProcessDelegate.h"

#include "foundation/MainLoop.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <utility>

namespace etrade {

namespace {

// handleResult and dealErrorFocus switch on these values together with WtOrderCheck's tags, so all
// of them share one number range and a new one must not collide. kNowhereTag has no case in either
// switch: after it the focus stays where it is.
constexpr std::int32_t kConfirmTag = 0, kShownAnswerTag = 4, kExtendTag = 5, kConfirmAgainTag = 6, kNowhereTag = 10;
constexpr std::int32_t kMaxExtensionDays = 365;
// A repayment moves money, in cents.
constexpr std::int32_t kRepayDecimals = 2;
// The alert has gone by the time the focus moves, so the field keeps it.
constexpr std::chrono::milliseconds kFocusDelay{100};
constexpr std::chrono::milliseconds kAgainDelay{21};
// Where a code refusal in the fast order window sends the customer: the pane's cancel page.
constexpr std::int32_t kCancelPageType = 6104, kCancelFunction = 12;

}  // namespace

// Copies the controls, the page's flags and the session's values into one plain form, so that the
// check and the confirmation text built from it cannot differ, even if a field changes meanwhile.
// Without a hub state or an account the fields concerned keep their defaults.
WtOrderForm ETradeWTView::orderForm() const {
    const HubState* state = hubState();
    WtOrderForm f;
    f.tradeType = hubTradeType();
    f.ntag = ntag();
    f.credit = creditLogin();
    f.setcode = m_setcode;
    f.szNames = m_szsjwtfsmc;
    f.szCodes = m_nszsjwtfsdm;
    f.shNames = m_shsjwtfsmc;
    f.shCodes = m_nshsjwtfsdm;
    f.wayTitle = comboTitle(bjfsCombobox);
    f.code = codeText();
    f.name = gpnameLabel->text().toStdString();
    f.price = priceText();
    // A negative m_xsflag counts as no decimals.
    f.priceDecimals = std::max(m_xsflag, 0);
    f.quantity = gpnumText->text().toStdString();
    f.maxText = maxbuysellLabel->text().toStdString();
    f.limitUp = fztjg;
    f.limitDown = fdtjg;
    f.star = bkcbflag;
    f.chiNext = bcybflag;
    f.bond = m_bolzq;
    f.repo = m_bolhg;
    f.pledgeOut = m_bzyck;
    f.pledgeIn = m_bzyrk;
    f.marketWay = m_bsjwtflag;
    f.leastQuantity = m_fzdsl;
    f.bondUnit = m_ngzdw;
    if (m_gdmx) f.account = m_gdmx->GetGdDescribe();
    if (state) {
        f.sessionGddm = state->inputSave.gddm;
        f.transferDirection = state->HZFX;
        if (state->clientinfos && state->clientinfos->tradeccf)
            f.allowNoProtection = state->clientinfos->tradeccf->m_bAllowBjnull != 0;
    }
    f.tipBuy = m_strtip_jglz_buy;
    f.tipSell = m_strtip_jglz_sell;
    return f;
}

// The order of steps matters: the fields are trimmed before anything reads them. The three
// side-panel branches do their own checks and ask; every other kind is checked here, may wait for
// its maximum in confirmOrder and is checked again in doBuySell.
void ETradeWTView::doneButtonClick() {
    HubState* state = hubState();
    if (state && state->clientinfos) state->clientinfos->jyhasoper();
    if (!IsCanQueryOther()) return;
    trimTypedNumbers();
    AutoCheckWtsl();
    switch (hubTradeType()) {
    case WtOrderKinds::kCashRepay: xjhkdoBuySell(); return;
    case WtOrderKinds::kSubscribe: xgsgdoBuySell(); return;
    case WtOrderKinds::kExtendFinancing:
    case WtOrderKinds::kExtendShort: hyzqdoBuySell(); return;
    default:
        if (PredoBuySell()) confirmOrder();
    }
}

// Trimming can only shorten a text, so equal sizes mean nothing changed and setText, with the
// change signals it brings, is skipped. " 100 " has 5 characters and becomes "100" with 3, so it
// is written back.
void ETradeWTView::trimTypedNumbers() {
    for (CustonTextField* field : {gppriceText, gpnumText, panels.xjhkpriceText}) {
        if (!field) continue;
        const QString trimmed = field->text().trimmed();
        if (trimmed.size() != field->text().size()) field->setText(trimmed);
    }
}

void ETradeWTView::confirmOrder() {
    // Leaving the price field is what asks for its maximum; a click on the button does not
    // leave it.
    priceChanged();
    // With a maximum still being asked for, the order is parked: the flag marks it as waiting and
    // the button shows busy. Whatever clears the flag first ends the wait, and the timer then
    // finds nothing to do.
    if (maxQueriesOut_ > 0) {
        confirmAfterMaximum_ = true;
        startanimate();
        // The number tells waits apart. If click 1 was dropped by cleanscreen and click 2 is
        // waiting, the first timer holds 1, sees confirmWaits_ at 2 and leaves the second order
        // alone.
        platform::ui::MainThread::after(static_cast<int>(kMaximumWait.count()), this, [this, wait = ++confirmWaits_] {
            if (!confirmAfterMaximum_ || wait != confirmWaits_) return;
            confirmAfterMaximum_ = false;
            stopanimate();
            // What the label shows was asked for another price.
            maxbuysellLabel->clear();
            doBuySell();
        });
        return;
    }
    doBuySell();
}

// True means refused, with the customer already told, so callers just return. The way's index is
// stored before the check and therefore changes even when the form is refused.
bool ETradeWTView::refuse(const WtOrderForm& form) {
    m_nsjfsindex = WtOrderCheck::wayIndex(form);
    const auto refusal = WtOrderCheck::check(form);
    if (!refusal) return false;
    tellCustomer(refusal->message, refusal->tag);
    return true;
}

void ETradeWTView::tellCustomer(const std::string& message, std::int32_t tag) {
    // The watch starts before the box opens, so that a session ending while the customer reads is
    // noticed afterwards and the page is not touched again.
    const TradeSessionWatch session(this, hubState());
    platform::ui::Alert::show(QString::fromStdString(message), false, this);
    if (session.ended()) return;
    handleResult(true, tag);
}

// The answer has three outcomes. None at all leaves at once; a no goes to handleResult, which
// ignores it, and the held boxes are still told; a yes runs the action for the tag first and tells
// them after it.
void ETradeWTView::ask(const std::string& title, const std::string& text, std::int32_t tag) {
    const auto question = [&] {
        return platform::ui::Alert::show(QString::fromStdString(title), QString::fromStdString(text), true, this) ==
            platform::ui::AlertAnswer::Ok;
    };
    // The question had the keys: the typing before it is over, and a late box need not wait.
    const auto confirmed = unseenLate_.ask(this, hubState(), "委托", question, [this] { lastTyped_.reset(); });
    if (!confirmed) return;
    handleResult(*confirmed, tag);
    tellHeldLate();
}

void ETradeWTView::tellHeldLate() {
    lastTyped_.reset();
    unseenLate_.tellHeld();
}

bool ETradeWTView::PredoBuySell() { return !refuse(orderForm()); }

// Reads and checks the form afresh, because the price or the maximum may have changed since
// PredoBuySell passed it. The repeat after kConfirmAgainTag also enters here, without going
// through the button's first check.
void ETradeWTView::doBuySell() {
    const WtOrderForm form = orderForm();
    if (refuse(form)) return;
    setComboTitle(gddmCombobox, m_gdmx->GetGdDescribe());
    ask("交易确认", WtOrderCheck::confirmation(form), kConfirmTag);
}

void ETradeWTView::xjhkdoBuySell() {
    const std::string amount = panels.xjhkpriceText->text().toStdString();
    // An empty amount skips the check of the typing, so that it gets its own wording below, a
    // request to enter an amount, rather than a complaint about its form.
    if (auto words = amount.empty() ? std::nullopt : WtNumbers::typedRefusal("还款金额", amount, kRepayDecimals)) {
        tellCustomer(*words, WtOrderCheck::kCodeTag);
        return;
    }
    // One cent, the smallest step two decimals allow, is above the 0.001 limit and passes; "0" and
    // "0.00" are refused as not greater than zero.
    if (static_cast<double>(static_cast<float>(WtNumbers::doubleValue(amount))) <= 0.001) {
        tellCustomer(amount.empty() ? "请输入正确的还款金额" : "还款金额必须大于0", WtOrderCheck::kCodeTag);
        return;
    }
    ask("交易确认",
        WtOrderCheck::fill("请确认以下信息:\r\r操作类别:   %@\r还款金额:   %@ %@", {"现金还款", amount, "元"}),
        kConfirmTag);
}

// Refuses in a fixed order: text that is no whole number, then less than 1, then more than
// kMaxQuantity. Each refusal sends the focus back to the quantity; a confirmed subscription leaves
// through sendConfirmedOrder like an ordinary order.
void ETradeWTView::xgsgdoBuySell() {
    const std::string quantity = gpnumText->text().toStdString();
    if (auto words = quantity.empty() ? std::nullopt : WtNumbers::typedRefusal("申购数量", quantity, 0)) {
        tellCustomer(*words, WtOrderCheck::kNumTag);
        return;
    }
    if (WtNumbers::longValue(quantity) < 1) {
        tellCustomer(quantity.empty() ? "请输入申购数量" : "申购数量必须大于0", WtOrderCheck::kNumTag);
        return;
    }
    if (WtNumbers::longValue(quantity) > WtOrderCheck::kMaxQuantity) {
        tellCustomer(WtOrderCheck::quantityRange("申购数量"), WtOrderCheck::kNumTag);
        return;
    }
    const std::string text = WtOrderCheck::fill(
        "请确认以下信息:\r\r操作类别:   %@\r股票代码:   %@ %@\r申购价格:   %@ %@\r申购数量:   %@ %@\r",
        {"新股申购", codeText(), gpnameLabel->text().toStdString(), panels.sgjgLabel->text().toStdString(), "元",
         quantity, "股"});
    ask("交易确认", text, kConfirmTag);
}

// Here the quantity field holds days. 1 and 365 are accepted, 0 and 366 refused, and the days are
// checked before the selection.
void ETradeWTView::hyzqdoBuySell() {
    const std::string typed = gpnumText->text().toStdString();
    const std::int64_t days = WtNumbers::longValue(typed);
    if (!WtNumbers::typedNumber(typed, 0) || days < 1 || days > kMaxExtensionDays) {
        tellCustomer("请输入正确的展期天数!", kNowhereTag);
        return;
    }
    // No query delegate counts as nothing selected and ends in the same refusal. One contract goes
    // straight on; two or more need a yes, which returns through kExtendTag.
    const std::int32_t selected = queryDelegate() ? queryDelegate()->GetSelectRowCount() : 0;
    if (selected < 1) {
        tellCustomer("请选择要展期的合约!", kNowhereTag);
    } else if (selected == 1) {
        hyzqdoBuySell2();
    } else {
        ask("提示", "共有" + std::to_string(selected) + "笔合约需要申请延期,请确认!", kExtendTag);
    }
}

// The days are read from the field again rather than handed over, so a single contract, a
// confirmed group and OnZqSqContinue all send what the field holds at that moment.
void ETradeWTView::hyzqdoBuySell2() {
    if (WtTradeDelegate* query = queryDelegate())
        query->OnHyzq(static_cast<std::int32_t>(WtNumbers::longValue(gpnumText->text().toStdString())));
}

void ETradeWTView::OnZqSqContinue() { hyzqdoBuySell2(); }

void ETradeWTView::OnZqConfirm() {
    if (contractNotice) contractNotice(this);
}

// Carries out what follows a closed box. A no does nothing for any tag. Without trade requests
// there is no main loop to set a timer on, so the repeat and the focus move are dropped.
void ETradeWTView::handleResult(bool ok, std::int32_t tag) {
    if (!ok) return;
    TradeRequests* trade = tradeRequests();
    switch (tag) {
    case kConfirmTag: sendConfirmedOrder(); return;
    case kShownAnswerTag:
        // The keys the busy order button handed on, still where it left them, go to the code
        // field, where the next order starts, as after an accepted one.
        if (std::exchange(keysHanded_, false) && window()->focusWidget() == handedKeysTo_.data())
            focusField(gpcodeText);
        // The amount is emptied and the repayment data fetched anew once the answer has been
        // shown, so the old figure is not left ready to be sent again.
        if (hubTradeType() == WtOrderKinds::kCashRepay) {
            panels.xjhkpriceText->clear();
            getXJHKData();
        }
        return;
    case kExtendTag: hyzqdoBuySell2(); return;
    case kConfirmAgainTag:
        if (!trade) return;
        // One repeat at most is pending: a newer one replaces it. The timer holds a QPointer
        // because the page can be destroyed before the delay is over.
        againTimer_.cancel();
        // The confirmation comes after the timer's turn: inside it, the box would hold the
        // trade link while the trader reads.
        againTimer_ = trade->mainLoop().postDelayed(kAgainDelay, [page = QPointer<ETradeWTView>(this)] {
            if (page) platform::ui::MainThread::post(page, [page] { page->doBuySell(); });
        });
        return;
    default:
        if (!trade) return;
        focusTimer_.cancel();
        focusTimer_ = trade->mainLoop().postDelayed(kFocusDelay, [page = QPointer<ETradeWTView>(this), tag] {
            if (page) page->dealErrorFocus(tag);
        });
        return;
    }
}

// Price and quantity refusals just move the focus. A code refusal and a shown answer go to the
// code field and, with m_bsdmmgnflag set, also close the fast order window and open the cancel
// page.
void ETradeWTView::dealErrorFocus(std::int32_t tag) {
    switch (tag) {
    // The refused text is chosen, so that what is typed next takes its place.
    case WtOrderCheck::kPriceTag: focusAndChoose(gppriceText); return;
    case WtOrderCheck::kNumTag: focusAndChoose(gpnumText); return;
    case WtOrderCheck::kCodeTag:
    case kShownAnswerTag: break;
    default: return;
    }
    if (tag == WtOrderCheck::kCodeTag)
        focusAndChoose(gpcodeText);
    else
        focusField(gpcodeText);
    if (!m_bsdmmgnflag) return;
    if (showBodyDelegate* owner = showDelegate()) owner->closeFastWT();
    if (OperProcessDelegate* opener = operProcessDelegate())
        opener->getTradeProcess("", -1, kCancelPageType, kCancelFunction, 1, std::string());
}

// Escape has an effect in the fast order window alone; elsewhere the page stays open.
void ETradeWTView::getEsc(int) {
    if (!m_bsdmmgnflag) return;
    if (showBodyDelegate* owner = showDelegate()) owner->closeFastWT();
}

void ETradeWTView::setShowDelegate(showBodyDelegate* delegate) { showDelegate_ = delegate; }

showBodyDelegate* ETradeWTView::showDelegate() const { return showDelegate_.get(); }

}  // namespace etrade
