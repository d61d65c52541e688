// Sending a confirmed order and showing the trade answers to it.

#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/BodyDelegate.h"
#include "tradeviews/ETradeWTView.h"
#include "tradeviews/HeldForUnlock.h"
#include "tradeviews/TradeReceivers.h"
#include "tradeviews/UnsentRequest.h"
#include "uikit/TradeSessionWatch.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtNumbers.h"
#include "tradeviews/WtOrderCheck.h"

#include "quote/HubClocks.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "quote/TradeConnection.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "records/ParseRecv.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"
#include "uikit/CustonTextField.h"
#include "uikit/OperProcessDelegate.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <any>
#include <chrono>
#include <limits>

namespace etrade {

namespace {

constexpr std::int16_t kOrderIndex = 9, kTransferIndex = 111, kRepayIndex = 114, kStarOrderIndex = 132;
constexpr std::int16_t kBrokerPlainTexts = 16;
constexpr std::int32_t kShownTag = 4, kAgainTag = 6;
const char* const kAnswerNames[] = {"Notification_WTChange_", "Notification_WTChange1_", "Notification_WTChange2_"};
const char* const kLateLead = "收到迟到的委托应答:\r";
// A cash repayment is no order, and is called a repayment throughout.
const char* const kLateRepayLead = "收到迟到的还款应答:\r";
// Before the answer of a session that ended before its box could open: what it says may be old
// (the owed orders are looked up again at the next login).
const char* const kEndedSessionLead = "以下为已结束的交易登录中的应答,可能已过时:\r";

bool isOrderAnswer(std::int32_t reqIndex) {
    return reqIndex == kOrderIndex || reqIndex == kTransferIndex || reqIndex == kStarOrderIndex ||
        reqIndex == kRepayIndex;
}

// The order went out and no answer came in time: the broker may have taken it, so a
// failure would invite a second, doubled order. It names the order as the late box does.
std::string orderUnknownText(const ParseRecv& p, const std::string& order) {
    const std::string named = order.empty() ? std::string() : "\r委托:" + order + "\r";
    return "委托结果未知:" + named + "委托已发出,但未能及时收到证券系统的应答(" + p.psErrorData +
        ")。\r请先在“当日委托”中查看该委托是否已申报,再决定是否重新委托,以免重复下单!";
}

// Where the broker shows what a cash repayment did: the financing contracts' amounts owed.
constexpr const char* kRepayLook = "请在“信用融资合约查询”中查看未还金额是否已减少,再决定是否重新还款,以免重复还款!";

// A cash repayment is no order: the day's orders do not list it and the lookup after a new
// login does not find it, so the trader is told where to look instead.
std::string repayUnknownText(const ParseRecv& p, const std::string& repay) {
    const std::string named = repay.empty() ? std::string() : "\r还款:" + repay + "\r";
    const std::string wait = p.requestSerial != 0 ? "收到迟到的应答时将另行告知;未收到之前," : "";
    return "还款结果未知:" + named + "还款请求已发出,但未能及时收到证券系统的应答(" + p.psErrorData + ")。\r" + wait +
        kRepayLook;
}

// Its late answer will not come any more (the link that would carry it went).
std::string repayStillUnknownText(const std::string& repay) {
    const std::string named = repay.empty() ? std::string() : "\r还款:" + repay + "\r";
    return "还款结果仍未知:" + named + "该还款请求的应答已不会到达。\r" + kRepayLook;
}

// The order as the customer confirmed it, for a late answer to name: kind, code, price (a
// market order's way instead) and quantity.
std::string orderNamed(const WtOrderForm& f) {
    std::string text = WtOrderCheck::operationName(f) + " " + f.code;
    if (!f.name.empty()) text += " " + f.name;
    text += f.marketWay ? "," + f.wayTitle : ",价格" + f.price;
    return text + ",数量" + f.quantity + WtOrderCheck::unit(f);
}

}  // namespace

std::string ETradeWTView::GetFeatureID() const {
    const std::int32_t t = hubTradeType();
    const std::int32_t n = ntag();
    if (!creditLogin()) {
        if (n == 0 || n == 24) return "Stock.Buy";
        if (n == 27) return "Stock.Kcb_phdjmr";
        if (n == 28) return "Stock.Kcb_phdjmc";
        return "Stock.Sell";
    }
    if (n == 0) return "Credit.dbpmr";
    if (n == 1) return "Credit.dbpmc";
    switch (t) {
    case 2: return "Credit.Rzbuy";
    case 3: return "Credit.Rqsell";
    case 20: return "Credit.mqhk";
    case 21: return "Credit.Mqhq";
    case 23: return "Credit.Xqhq";
    case 22: return "Credit.hk";
    case 8: return "Credit.Dbphz";
    default: break;
    }
    if (n == 28) return "Stock.Kcb_phdjmc";
    if (n == 27) return "Stock.Kcb_phdjmr";
    return "Stock.Buy";
}

std::string ETradeWTView::orderShown() const {
    if (hubTradeType() == WtOrderKinds::kCashRepay)
        return "现金还款 " + panels.xjhkpriceText->text().toStdString() + "元";
    return orderNamed(orderForm());
}

OwedRequest ETradeWTView::owedOrder() const {
    OwedRequest owed;
    if (const HubState* state = hubState()) owed.account = state->inputSave.accout;
    owed.what = orderShown();
    // No list the terminal reads holds a repayment: kept all the same, so that one left in
    // doubt is told at the next login, with where to look.
    if (hubTradeType() == WtOrderKinds::kCashRepay) {
        owed.kind = OwedRequest::Kind::Repayment;
        owed.amount = panels.xjhkpriceText->text().toStdString();
        OwedRequestsTeller::stamp(owed, hubClocks(), tradeRequests());
        return owed;
    }
    const WtOrderForm f = orderForm();
    owed.kind = OwedRequest::Kind::Order;
    owed.code = f.code;
    owed.price = f.marketWay ? std::string() : f.price;
    owed.quantity = f.quantity;
    owed.side = ntag() == WtOrderKinds::kBuy ? 0 : ntag() == WtOrderKinds::kSell ? 1 : -1;
    OwedRequestsTeller::stamp(owed, hubClocks(), tradeRequests());
    return owed;
}

void ETradeWTView::settleIndexes() { tradeindex = timedOut_.settle(tradeReceivers(tradeRequests()), this, tradeindex); }

void ETradeWTView::sendConfirmedOrder() {
    startanimate();
    timedOut_.sent(tradeindex, owedOrder(), hubState());
    if (hubTradeType() == WtOrderKinds::kCashRepay)
        xjhkdoBuySell2();
    else if (bkcbflag && !creditLogin())
        doBuySell_Kcb();
    else
        doBuySell2();
    // Kept back before it went (a quantity out of range): nothing is out.
    if (!m_bbusy && timedOut_.out()) {
        timedOut_.ended(ParseRecv(), hubState());
        settleIndexes();
    }
}

void ETradeWTView::notSent() {
    // A request the builder dropped gets no answer: end the wait here instead of leaving the
    // button dead, and say whether the link, a new login or the typed values kept it back.
    stopanimate();
    timedOut_.ended(ParseRecv(), hubState());
    settleIndexes();
    const TradeRequests* trade = tradeRequests();
    const TradeConnection* link = trade ? trade->g_TradeComm() : nullptr;
    if (link && link->sessionLost()) {
        tellNotSent(UnsentRequest::kLinkDownText, true);
        return;
    }
    postAnswer(
        1, !link || link->bneedreloginflag ? "委托未能发送,请重新登录后再试" : "委托未能发送,委托内容不能含有“&”或“=”");
}

void ETradeWTView::tellNotSent(const std::string& reason, bool linkDown, bool answered) {
    // One box says it: the pane's notice of the same lost link is not shown beside it.
    const TradeRequests* trade = tradeRequests();
    TradeConnection* link = trade ? trade->g_TradeComm() : nullptr;
    if (link && (linkDown || link->sessionLost())) link->lossTold();
    if (answered)
        answerLater(1, "委托未能发送:" + reason);
    else
        postAnswer(1, "委托未能发送:" + reason);
}

std::optional<std::int32_t> ETradeWTView::orderQuantity() {
    std::int64_t n = WtNumbers::longValue(gpnumText->text().toStdString());
    if (m_ngzdw == 1) n *= 10;  // a bond counted in units of ten pieces
    if (n > std::numeric_limits<std::int32_t>::max()) {
        stopanimate();
        tellCustomer("请输入委托数量", WtOrderCheck::kNumTag);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(n);
}

void ETradeWTView::prepareOrder(bool emptyWithoutAccount) {
    HubState* state = hubState();
    if (m_gdmx) {
        state->inputSave.gddm = m_gdmx->gddm;
        state->inputSave.accoutType = static_cast<std::int16_t>(m_gdmx->wttype);
    } else {
        if (emptyWithoutAccount) state->inputSave.gddm.clear();
        state->inputSave.accoutType = 0;
    }
    if (OperZOZDelegate* watch = operZOZDelegate()) watch->addStock(codeText(), m_setcode);
}

void ETradeWTView::doBuySell2() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!trade || !state) return;
    const std::int32_t b = GetBsFlag();
    const std::int32_t k = WtOrderCheck::wayCode(orderForm());
    const std::int32_t way = m_bsjwtflag ? k : 0;
    const auto n = orderQuantity();
    if (!n) return;
    prepareOrder(false);
    const bool credit = creditLogin();
    const std::int32_t t = hubTradeType();
    std::string price = priceText();
    if (t == WtOrderKinds::kSubscribe) price = panels.sgjgLabel->text().toStdString();
    const bool nominal = m_bzyck || m_bzyrk || (m_bsjwtflag && !(credit && bkcbflag));
    if (nominal && t != WtOrderKinds::kSubscribe) price = "1.000";
    std::int16_t index = kOrderIndex;
    std::int32_t flag = b;
    if (credit) {
        if (t == WtOrderKinds::kCollateral) index = kTransferIndex;
        if (t == WtOrderKinds::kSubscribe) {
            flag = 0;
        } else {
            getMRMCFlag();
            flag = m_strMRMCFlag;
        }
    } else if (t == WtOrderKinds::kSubscribe) {
        flag = 0;
    }
    if (!trade->sendTradeWTData2(index, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID, codeText(),
                                 price, *n, flag, m_bolzq || m_bolhg, way, GetFeatureID()))
        notSent();
}

void ETradeWTView::doBuySell_Kcb() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!trade || !state) return;
    const std::int32_t b = GetBsFlag();
    const std::int32_t way = WtOrderCheck::wayCode(orderForm());
    const auto n = orderQuantity();
    if (!n) return;
    prepareOrder(true);
    if (!trade->sendTradeWTData(kStarOrderIndex, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID,
                                codeText(), priceText(), *n, b, m_bolzq || m_bolhg, way, GetFeatureID()))
        notSent();
}

void ETradeWTView::xjhkdoBuySell2() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!trade || !state) return;
    if (!trade->sendTradeWTData2(kRepayIndex, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID, "",
                                 panels.xjhkpriceText->text().toStdString(), 0, 0, false, 0, "Credit.hk"))
        notSent();
}

std::int16_t ETradeWTView::brokerCode() const {
    const HubState* state = hubState();
    return state && state->clientinfos ? state->clientinfos->m_nQsbs : 0;
}

std::string ETradeWTView::acceptedText(std::int32_t reqIndex, const ParseRecv& p) const {
    std::string message = p.getFieldData(0, 149);
    if (!message.empty()) return message;
    const std::string contract = p.getFieldData(0, 146);
    if (reqIndex == kRepayIndex) return contract.empty() ? "还款已提交" : "还款已提交,合同号是" + contract;
    const bool plain = brokerCode() == kBrokerPlainTexts;
    return (plain ? "您的申请已提交,合同号是" : "委托已提交,合同号是") + contract;
}

std::string ETradeWTView::refusedText(std::int32_t reqIndex, const ParseRecv& p) const {
    // Every broker's refusal says that the order failed, never that it was submitted.
    const char* lead = brokerCode() == kBrokerPlainTexts ? "您的申请处理失败,原因是:\r"
        : reqIndex == kRepayIndex                        ? "还款失败,证券系统返回的原因:\r"
                                                         : "委托失败,证券系统返回的原因:\r";
    return lead + p.psErrorData;
}

void ETradeWTView::keepAnswered(std::int32_t reqIndex, const ParseRecv& p) {
    HubState* state = hubState();
    if (!state || reqIndex == kRepayIndex) return;
    state->answeredNumbers.addContract(state->inputSave.accout, p.getFieldData(0, 146),
                                       OwedRequestsTeller::now(hubClocks()),
                                       OwedRequestsTeller::linkOf(tradeRequests()));
    if (state->owedChanged) state->owedChanged();
}

bool ETradeWTView::dealOrderAnswer(std::int32_t reqIndex, const ParseRecv& p) {
    if (!isOrderAnswer(reqIndex)) return false;
    stopanimate();
    const std::string order = timedOut_.outWhat();
    const TradeRequests* trade = tradeRequests();
    const std::optional<std::string> unsent =
        p.bsucflag ? std::nullopt : UnsentRequest::reason(p, trade ? trade->g_TradeComm() : nullptr);
    // The broker's answer, told by a box: the order stays written ahead, with its number or
    // the broker's words, until the box opens (it may wait for the unlock, and the session
    // may end first). A time-out is kept for its late answer, and what follows goes under a
    // new key.
    const std::uint64_t box = timedOut_.answeredInTime(p, unsent.has_value(),
                                                       p.bsucflag ? p.getFieldData(0, 146) : std::string(), hubState());
    settleIndexes();
    const bool repay = reqIndex == kRepayIndex;
    if (p.bsucflag) {
        // The code stays until the form is emptied once its box is answered: the book under the
        // box reads it, and drawn again meanwhile (the window taking the keys back) it would
        // show its rows blank.
        keepAnswered(reqIndex, p);
        // The order took its funds: the maximum read before it is not taken for the next one
        // asked at the same price (the fast window, opened again for the code, shows no funds
        // that would tell them apart).
        lastprice.reset();
        answerLater(repay ? 1 : 0, acceptedText(reqIndex, p), box);
        return true;
    }
    // Sent, and no answer in time: whatever the connection does about the link, the
    // customer must hear that the order may stand.
    if (p.IsOutcomeUnknown()) {
        // The trader left trading with it on the wire: the question they answered named it,
        // and the next login of the account looks it up. Told again it would only repeat that.
        if (const TradeConnection* link = trade ? trade->g_TradeComm() : nullptr; link && link->m_blogout) return true;
        answerLater(1, repay ? repayUnknownText(p, order) : orderUnknownText(p, order));
        // The broker may hold the order and the funds it froze: the maximum shown is not
        // taken for the next one asked at the same price.
        lastprice.reset();
        return true;
    }
    // Ended by the connection, never written: surely not placed, and told so whatever the
    // record's flag says (an order that waited behind a heartbeat on a link found dead).
    if (unsent) {
        tellNotSent(*unsent, UnsentRequest::linkDown(p), true);
        return true;
    }
    if (!p.btipflag) return true;
    answerLater(1, refusedText(reqIndex, p), box);
    return true;
}

bool ETradeWTView::OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return false;
    // The link answers again: a lookup it left unanswered is asked afresh, not taken late.
    if (lookupAgain(reqIndex)) return true;
    if (!isOrderAnswer(reqIndex)) return false;
    // Known at once, though the box may wait for the trader's typing or the unlock: the
    // order is no longer out, and its number rules its row out of other lookups (once it is
    // written ahead with the order, whose own row it names).
    timedOut_.answered(*parser, parser->bsucflag ? parser->getFieldData(0, 146) : std::string(), hubState());
    if (parser->bsucflag) keepAnswered(reqIndex, *parser);
    // Unseen until its box opens: no order confirmed meanwhile goes.
    unseenLate_.came(this, [this, reqIndex, parser] { tellLate(reqIndex, parser); });
    return true;
}

void ETradeWTView::typed() {
    if (const TradeRequests* trade = tradeRequests()) lastTyped_ = trade->mainLoop().clock()->now();
}

std::chrono::milliseconds ETradeWTView::typingGoesOn() const {
    const TradeRequests* trade = tradeRequests();
    if (!trade || !lastTyped_) return std::chrono::milliseconds::zero();
    const auto since = trade->mainLoop().clock()->now() - *lastTyped_;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kTypingPause - since);
    return std::max(left, std::chrono::milliseconds::zero());
}

void ETradeWTView::sessionEnded() {
    timedOut_.dropAll(hubState());
    unseenLate_.reset();
    HeldForUnlock::drop(this);
}

void ETradeWTView::tellLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    // Handed on with its session: the next login tells it.
    if (timedOut_.handedOver(*parser)) return;
    if (unseenLate_.holds([this, reqIndex, parser] { tellLate(reqIndex, parser); })) return;
    // Its box names the order: not over the locked pane. A session left meanwhile has the
    // order looked up at the next login.
    if (HeldForUnlock::locked(hubState())) {
        HeldForUnlock::hold(this, [this, reqIndex, parser] { tellLate(reqIndex, parser); });
        return;
    }
    // Nobody asked for this box: popped up while the trader types, it would take the keys
    // meant for the form. It waits for a pause in the typing.
    if (const auto wait = typingGoesOn(); wait > std::chrono::milliseconds::zero()) {
        // Timed by the main loop, shown from the window system's loop, never in a turn of
        // the main loop (a box there would hold the links).
        platform::ui::MainThread::after(static_cast<int>(wait.count()), this, [this, reqIndex, parser] {
            platform::ui::MainThread::post(this, [this, reqIndex, parser] { tellLate(reqIndex, parser); });
        });
        return;
    }
    unseenLate_.seen();
    const ParseRecv& p = *parser;
    TradeRequests* trade = tradeRequests();
    if (trade && !p.IsTimeOut()) trade->SetSessionID(p.sessionID);
    // What the account shows was read before this answer.
    if (BodyDelegate* body = bodyDelegate()) body->OnLateAnswerCame();
    const std::string order = timedOut_.take(p, hubState());
    settleIndexes();
    // Whether the trader has started something since: an order on the wire, one waiting for
    // its maximum to be confirmed, or a form no longer the one that went out. Their work
    // stays as it is; the box alone tells the late answer.
    const bool untouched = !m_bbusy && !order.empty() && orderShown() == order;
    const bool repay = reqIndex == kRepayIndex;
    const std::string lead = std::string(repay ? kLateRepayLead : kLateLead) +
        (order.empty() ? std::string() : (repay ? "还款:" : "委托:") + order + "\r");
    const TradeSessionWatch session(this, hubState());
    if (p.bsucflag)
        platform::ui::Alert::inform(QString::fromStdString(lead + acceptedText(reqIndex, p)), answerOwner());
    else
        platform::ui::Alert::show(QString::fromStdString(lead + refusedText(reqIndex, p)), false, answerOwner());
    if (session.ended()) return;
    // The maximum read before the answer is not taken for the next one asked at its price.
    lastprice.reset();
    // Left as the answer in time would have left it (OnWtConfirm, OnWtConfirm1): the funds
    // and the maximum shown were read before the order took its share. While the box was
    // open the trader may have started the next order: it is looked at again.
    if (m_bbusy) return;
    const bool idle = untouched && orderShown() == order;
    if (idle) handleResult(true, kShownTag);
    if (!p.bsucflag || reqIndex == kRepayIndex) {
        maximumAgain();
        return;
    }
    if (idle) cleanscreen();
    if (!m_bsdmmgnflag)
        OnGetWcdbbl();
    else if (idle && window()->isVisible())
        window()->close();
    if (!idle) maximumAgain();
}

void ETradeWTView::OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) {
    if (!isOrderAnswer(reqIndex)) return;
    // Still unknown: the broker's day orders are asked once the session is back.
    const std::string what = timedOut_.forget(serial, hubState());
    settleIndexes();
    if (reqIndex != kRepayIndex || what.empty()) return;
    // A repayment is not among them: the trader hears where to look, from the window system's
    // loop (never in the turn that brought the news).
    platform::ui::MainThread::post(this, [this, text = repayStillUnknownText(what)] {
        platform::ui::Alert::show(QString::fromStdString(text), false, answerOwner());
    });
}

QWidget* ETradeWTView::answerOwner() {
    // The fast order window closed while its order was out: the main window shows it.
    if (window()->isVisible()) return this;
    return QApplication::activeWindow();
}

std::string ETradeWTView::notificationName(int which) const {
    return kAnswerNames[which] + std::to_string(m_bsdmmgnflag ? 1 : 0);
}

void ETradeWTView::observeAnswers() {
    const auto show = [this](void (ETradeWTView::*handler)(const std::string&)) {
        return [this, handler](const platform::Notification& note) {
            const auto* text = std::any_cast<std::string>(&note.info);
            (this->*handler)(text ? *text : std::string());
        };
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    answerObservers_[0] = center.addObserver(notificationName(0), show(&ETradeWTView::OnWtConfirm));
    answerObservers_[1] = center.addObserver(notificationName(1), show(&ETradeWTView::OnWtConfirm1));
    answerObservers_[2] = center.addObserver(notificationName(2), show(&ETradeWTView::OnWtConfirm2));
}

void ETradeWTView::answerLater(int which, std::string message, std::uint64_t box) {
    // Told from the window system's loop, not from the trade loop's turn that brought the
    // answer: its box waits for the trader, and the trade link goes on meanwhile (heartbeats,
    // answers, the requests confirmed behind the box).
    // A box open meanwhile may see the session end (a refused relogin): the answer is then of
    // an ended session, which the page, left idle or holding a later order, must not act on.
    const TradeSessionWatch session(this, hubState());
    platform::ui::MainThread::post(
        this, [this, which, message = std::move(message), session, box] { tellAnswer(which, message, session, box); });
}

void ETradeWTView::tellAnswer(int which, const std::string& message, const TradeSessionWatch& session,
                              std::uint64_t box) {
    // Handed on with its session before its box opened: the next login tells it.
    if (timedOut_.handedOver(box)) return;
    if (session.ended()) {
        platform::ui::Alert::show(QString::fromStdString(std::string(kEndedSessionLead) + message), false,
                                  QApplication::activeWindow());
        return;
    }
    // Its box names the order: not over the locked pane, locked since the answer came.
    if (HeldForUnlock::locked(hubState())) {
        HeldForUnlock::hold(this, [this, which, message, session, box] { tellAnswer(which, message, session, box); });
        return;
    }
    // Told now: the next login has it to tell no more.
    timedOut_.take(box, hubState());
    postAnswer(which, message);
}

void ETradeWTView::postAnswer(int which, const std::string& message) {
    platform::NotificationCenter::defaultCenter().post(notificationName(which), this, std::any(message));
}

void ETradeWTView::OnWtConfirm(const std::string& message) {
    // The order was accepted: a success, not a warning.
    const TradeSessionWatch session(this, hubState());
    platform::ui::Alert::inform(QString::fromStdString(message), answerOwner());
    if (session.ended()) return;
    handleResult(true, kShownTag);
    cleanscreen();
    if (BodyDelegate* body = bodyDelegate()) body->OnWtSuccess();
    if (m_bsdmmgnflag) {
        window()->close();
    } else {
        OnGetWcdbbl();
        // The next order starts in the emptied code field: while the order was out the keys
        // may have moved on to the list beside, where a digit would open the search.
        focusField(gpcodeText);
    }
}

void ETradeWTView::OnWtConfirm1(const std::string& message) {
    const TradeSessionWatch session(this, hubState());
    const auto answer = platform::ui::Alert::show(QString::fromStdString(message), false, answerOwner());
    if (session.ended()) return;
    handleResult(answer == platform::ui::AlertAnswer::Ok, kShownTag);
}

void ETradeWTView::OnWtConfirm2(const std::string& message) {
    const TradeSessionWatch session(this, hubState());
    const auto answer = platform::ui::Alert::show(QString::fromStdString(message), false, this);
    if (session.ended()) return;
    handleResult(answer == platform::ui::AlertAnswer::Ok, kAgainTag);
}

}  // namespace etrade
