// The bank page's requests, their answers and the result messages.
#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/ETradeBankView.h"
#include "tradeviews/HeldForUnlock.h"

#include "tradeviews/TradeFormControls.h"
#include "tradeviews/TradeReceivers.h"
#include "tradeviews/UnsentRequest.h"

#include "quote/HubClocks.h"
#include "quote/HubState.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/ParseRecv.h"
#include "ui/MainThread.h"
#include "uikit/CustonTextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace etrade {

namespace {

constexpr std::int16_t kBankBrokerSerialWording = 28;

// The server's line break as it arrives inside a text: backslash, r, backslash, n.
constexpr std::string_view kEscapedBreak = "\\r\\n";

std::string replaceBreaks(std::string_view text, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(kEscapedBreak); at != std::string_view::npos; at = text.find(kEscapedBreak, from)) {
        out.append(text.substr(from, at - from));
        out.append(with);
        from = at + kEscapedBreak.size();
    }
    out.append(text.substr(from));
    return out;
}

// Every stretch of text between the escaped breaks, each followed by a line feed.
std::string linesOf(std::string_view text) { return replaceBreaks(text, "\n") + "\n"; }

bool movesMoney(std::int32_t reqIndex) {
    return reqIndex == ETradeBankView::kTransferIndex || reqIndex == ETradeBankView::kCollectIndex ||
        reqIndex == ETradeBankView::kOwnTransferIndex;
}

// Money that may have moved: the customer looks before sending it again. It names the
// transfer as the late box does.
std::string transferUnknownText(const std::string& reason, const std::string& transfer) {
    const std::string named = transfer.empty() ? std::string() : "\r转账:" + transfer + "\r";
    return "转账结果未知:" + named + "转账请求已发出,但未能及时收到证券系统的应答(" + reason +
        ")。\r请先在“资金流水”中查看转账结果,再决定是否重新转账,以免重复转账!";
}

bool holdsPairBreak(const QString& typed) {
    return typed.contains(QLatin1Char('&')) || typed.contains(QLatin1Char('=')) || typed.contains(QChar(0));
}

}  // namespace

std::uint64_t ETradeBankView::fundMarkInDoubt() const {
    const HubState* state = hubState();
    const std::int32_t flag = passwordFlag();
    if (!state || flag == 0 || flag == 2 || zjmmText->text().isEmpty()) return 0;
    // A request sent before the change was given up says nothing of what became of it.
    const PasswordInDoubt::Kind fund = PasswordInDoubt::Kind::Fund;
    if (!state->passwordInDoubt({state->doubtAccount(), fund}) &&
        !state->passwordInDoubt({state->inputSave.accout, fund}))
        return 0;
    return HubState::passwordMark(TradeFormControls::secretText(*zjmmText).view());
}

std::string ETradeBankView::fundPasswordSettled(std::int32_t reqIndex, const ParseRecv& p) {
    const std::uint64_t used = std::exchange(fundMarkSent_, 0);
    HubState* state = hubState();
    if (!p.bsucflag || used == 0 || !state) return {};
    return state->fundPasswordWorked(used, reqIndex == kTransferIndex ? "转账" : "查询银行余额");
}

std::int32_t ETradeBankView::currencyOf(const Yhxxmx* record) const {
    if (m_bselbz_) return GetBzIndex(xzbzComboBox->currentText());
    return record ? record->nbz : 0;
}

void ETradeBankView::notSent() {
    stopanimate();
    timedOut_.ended(ParseRecv(), hubState());
    settleIndexes();
    const bool typedBreak = holdsPairBreak(zjmmText->text()) || holdsPairBreak(yhmmText->text());
    tell(typedBreak ? QStringLiteral("密码不能包含“&”或“=”!") : QStringLiteral("请求未能发送,请重新登录后再试"),
         typedBreak ? (holdsPairBreak(yhmmText->text()) ? 2 : 3) : 1);
}

void ETradeBankView::sendTransfer() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    const Yhxxmx* record = bankAt(m_nyhindex_);
    if (!trade || !state || !record) {
        stopanimate();
        tell(QStringLiteral("没有对应的银行信息"), 1);
        return;
    }
    const Yhxxmx bank = *record;
    startanimate();
    timedOut_.sent(tradeindex, owedTransfer(kTransferIndex), hubState());
    fundMarkSent_ = fundMarkInDoubt();
    const bool sent = trade->sendTradeBankData(
        kTransferIndex, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID,
        TradeFormControls::secretText(*zjmmText).view(), ntag() == kBankToFund ? 0 : 1, bank.yhdm,
        TradeFormControls::secretText(*yhmmText).view(), zzjeText->text().toStdString(), bank.yhzh, currencyOf(&bank));
    if (!sent) notSent();
}

std::string ETradeBankView::transferShown(std::int32_t reqIndex) const {
    const std::string amount = zzjeText->text().toStdString();
    const std::string out = zczhComboBox->currentText().toStdString();
    switch (reqIndex) {
    case kTransferIndex: {
        const Yhxxmx* bank = bankAt(m_nyhindex_);
        return (ntag() == kBankToFund ? "银行转证券(转入) " : "证券转银行(转出) ") + (bank ? bank->yhmc : "") + " " +
            amount + "元";
    }
    case kOwnTransferIndex:
        return "转账 " + amount + "元,从" + out + "转到" + zrzhComboBox->currentText().toStdString();
    case kCollectIndex: return "资金归集 从" + out;
    default: return {};
    }
}

void ETradeBankView::keepAnswered(std::int32_t reqIndex, const ParseRecv& p) {
    HubState* state = hubState();
    if (!state || reqIndex != kTransferIndex) return;
    state->answeredNumbers.addSerial(state->inputSave.accout, p.getFieldData(0, 1106),
                                     OwedRequestsTeller::now(hubClocks()), OwedRequestsTeller::linkOf(tradeRequests()));
    if (state->owedChanged) state->owedChanged();
}

OwedRequest ETradeBankView::owedTransfer(std::int32_t reqIndex) const {
    OwedRequest owed;
    owed.kind = OwedRequest::Kind::Transfer;
    if (const HubState* state = hubState()) owed.account = state->inputSave.accout;
    owed.what = transferShown(reqIndex);
    owed.amount = zzjeText->text().toStdString();
    if (reqIndex == kTransferIndex) {
        const Yhxxmx* bank = bankAt(m_nyhindex_);
        owed.bank = bank ? bank->yhdm : std::string();
        owed.direction = ntag() == kBankToFund ? 0 : 1;
    }
    OwedRequestsTeller::stamp(owed, hubClocks(), tradeRequests());
    return owed;
}

void ETradeBankView::sendBalance() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!trade || !state) return;
    startanimate();
    const Yhxxmx* record = bankAt(m_nyhindex_);
    const Yhxxmx bank = record ? *record : Yhxxmx();
    fundMarkSent_ = fundMarkInDoubt();
    const bool sent =
        trade->sendTradeBankData(kBalanceIndex, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID,
                                 TradeFormControls::secretText(*zjmmText).view(), 0, bank.yhdm,
                                 TradeFormControls::secretText(*yhmmText).view(), {}, bank.yhzh, currencyOf(record));
    if (!sent) notSent();
}

void ETradeBankView::sendOwnAccounts() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    const bool transfer = nZJZZ_ != kCollect;
    const QString out = zczhComboBox->currentText();
    const QString in = zrzhComboBox->currentText();
    const Yhxxmx* outRecord = bankOfAccount(out);
    if (!trade || !state || !outRecord || (transfer && !bankOfAccount(in))) {
        stopanimate();
        tell(QStringLiteral("没有对应的账号信息"), 1);
        return;
    }
    const std::int32_t currency = currencyOf(outRecord);
    startanimate();
    timedOut_.sent(tradeindex, owedTransfer(transfer ? kOwnTransferIndex : kCollectIndex), hubState());
    const bool sent =
        trade->sendTradeBankData(transfer ? kOwnTransferIndex : kCollectIndex, static_cast<std::int16_t>(tradeindex),
                                 state->inputSave.sessionID, {}, 1, out.toStdString(), in.toStdString(),
                                 transfer ? zzjeText->text().toStdString() : std::string(), {}, currency);
    if (!sent) notSent();
}

// The list is the switcher's query page: asked under this page's own window index, its
// answer would reach a page that has no use for it and the balances shown would stay old.
void ETradeBankView::refreshpage2() {
    if (BodyDelegate* body = bDelegates_.get()) body->OnOwnAccountsChanged();
}

// The answers' boxes are told from the window system's loop, not from the trade loop's turn
// that brought them: a box waits for the trader, and the trade link goes on meanwhile.
void ETradeBankView::post(const std::string& name, const std::string& message, std::uint64_t box) {
    platform::ui::MainThread::post(this, [this, name, message, box] { tellAnswer(name, message, box); });
}

void ETradeBankView::tellAnswer(const std::string& name, const std::string& message, std::uint64_t box) {
    // Its box names the account's transfer or balance: not over the locked pane.
    if (HeldForUnlock::locked(hubState())) {
        HeldForUnlock::hold(this, [this, name, message, box] { tellAnswer(name, message, box); });
        return;
    }
    // Told now: the next login has it to tell no more.
    timedOut_.take(box, hubState());
    platform::NotificationCenter::defaultCenter().post(name, this, std::any(message));
}

bool ETradeBankView::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!parser || !trade || !state) return true;
    const ParseRecv& p = *parser;
    if (!p.IsTimeOut()) trade->SetSessionID(p.sessionID);
    const std::int16_t broker = state->clientinfos ? state->clientinfos->m_nQsbs : 0;
    const std::string reason = p.psErrorData;
    std::string transfer;
    // Ended by the connection, never written: money that surely did not move, told so
    // whatever the record's flag says.
    std::optional<std::string> unsent;
    if (movesMoney(reqIndex)) unsent = UnsentRequest::reason(p, trade->g_TradeComm());
    std::uint64_t box = 0;
    if (movesMoney(reqIndex)) {
        transfer = timedOut_.outWhat();
        // The broker's answer, told by a box: the transfer stays written ahead, with its
        // number or the broker's words, until the box opens (it may wait for the unlock, and
        // the session may end first). A time-out is kept for its late answer, and what
        // follows goes under a new key.
        box = timedOut_.answeredInTime(p, unsent.has_value(), p.bsucflag ? p.getFieldData(0, 1106) : std::string(),
                                       hubState());
        settleIndexes();
    }
    if (movesMoney(reqIndex) && p.IsOutcomeUnknown()) {
        post(kNotification, transferUnknownText(reason, transfer));
        stopanimate();
        return true;
    }
    if (unsent) UnsentRequest::told(p, trade->g_TradeComm());
    // The fund password the broker let through tells what became of a change of it in doubt.
    const std::string settled =
        reqIndex == kTransferIndex || reqIndex == kBalanceIndex ? fundPasswordSettled(reqIndex, p) : std::string();
    const auto withSettled = [&settled](std::string message) {
        if (settled.empty()) return message;
        return message.empty() ? settled : message + "\r\r" + settled;
    };
    switch (reqIndex) {
    case kTransferIndex:
        // The passwords never outlast the answer, a refusal's either: the next try types them
        // again. A refused amount stays for it.
        zjmmText->clear();
        yhmmText->clear();
        if (p.bsucflag) {
            zzjeText->clear();
            keepAnswered(reqIndex, p);
            const std::string serial = p.getFieldData(0, 1106);
            std::string message = p.getFieldData(0, 149);
            if (!serial.empty())
                message = broker == kBankBrokerSerialWording
                    ? "银行流水号" + serial + ",请在转账查询中查看转账结果"
                    : "转账请求已提交,请在转账查询中查看转账结果!流水号:" + serial;
            post(kNotification2, withSettled(message), box);
        } else if (unsent) {
            post(kNotification, "转账未能发送:" + *unsent);
        } else if (p.btipflag) {
            // Whatever the broker, a refused transfer says that it failed.
            post(kNotification, "转账请求失败,证券系统返回的原因:\r" + (reason.empty() ? "转账失败" : reason), box);
        }
        break;
    case kBalanceIndex:
        zjmmText->clear();
        yhmmText->clear();
        if (p.bsucflag) {
            yhyeText->setText(QString::fromStdString(p.getFieldData(0, 1109)));
            const std::string message = withSettled(replaceBreaks(p.getFieldData(0, 149), "\r"));
            if (!message.empty()) post(kNotification1, message);
        } else if (p.btipflag) {
            yhyeText->clear();
            const std::string message = replaceBreaks(reason.empty() ? "查询失败" : reason, "\r");
            if (!message.empty()) post(kNotification, message);
        }
        break;
    case kCollectIndex:
    case kOwnTransferIndex:
        if (p.bsucflag) {
            zjmmText->clear();
            yhmmText->clear();
            zzjeText->clear();
            post(kNotification3, linesOf(p.getFieldData(0, 149)), box);
        } else if (unsent) {
            post(kNotification, (reqIndex == kCollectIndex ? "资金归集未能发送:" : "转账未能发送:") + *unsent);
        } else if (p.btipflag) {
            const bool collect = reqIndex == kCollectIndex;
            const std::string head =
                collect ? "资金归集请求失败,证券系统返回的原因:\r" : "转账请求失败,证券系统返回的原因:\r";
            post(kNotification, head + (reason.empty() ? (collect ? "资金归集失败" : "转账失败") : reason), box);
        }
        break;
    default: return true;
    }
    stopanimate();
    return true;
}

bool ETradeBankView::OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser || !movesMoney(reqIndex)) return false;
    // Known at once, though the box may wait: the transfer is no longer out, and its number
    // rules its record out of other lookups (once it is written ahead with the transfer, whose
    // own record it names).
    timedOut_.answered(*parser, parser->bsucflag ? parser->getFieldData(0, 1106) : std::string(), hubState());
    if (parser->bsucflag) keepAnswered(reqIndex, *parser);
    // Unseen until its box opens: no transfer confirmed meanwhile goes.
    unseenLate_.came(this, [this, reqIndex, parser] { tellLate(reqIndex, parser); });
    return true;
}

void ETradeBankView::tellLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (unseenLate_.holds([this, reqIndex, parser] { tellLate(reqIndex, parser); })) return;
    // Its box names the transfer: not over the locked pane. A session left meanwhile has the
    // transfer looked up at the next login.
    if (HeldForUnlock::locked(hubState())) {
        HeldForUnlock::hold(this, [this, reqIndex, parser] { tellLate(reqIndex, parser); });
        return;
    }
    unseenLate_.seen();
    const ParseRecv& p = *parser;
    TradeRequests* trade = tradeRequests();
    if (trade && !p.IsTimeOut()) trade->SetSessionID(p.sessionID);
    if (BodyDelegate* body = bDelegates_.get()) body->OnLateAnswerCame();
    const std::string transfer = timedOut_.take(p, hubState());
    settleIndexes();
    const QString lead = QStringLiteral("收到迟到的转账应答:\r") +
        (transfer.empty() ? QString() : QStringLiteral("转账:%1\r").arg(QString::fromStdString(transfer)));
    // Whether the trader has started the next transfer since (typed another amount, or sent
    // it): that work stays as it is; the box alone tells the late answer.
    const bool idle = !m_bbusy_ && !transfer.empty() && transferShown(reqIndex) == transfer;
    if (!p.bsucflag) {
        // As a refusal in time, when the form still shows it: the passwords never outlast
        // it, the amount stays.
        if (reqIndex == kTransferIndex && idle) {
            zjmmText->clear();
            yhmmText->clear();
        }
        const std::string reason = p.psErrorData.empty() ? "转账失败" : p.psErrorData;
        tell(lead + QString::fromStdString("转账请求失败,证券系统返回的原因:\r" + reason), -1);
        return;
    }
    // As a transfer made in time, when the form still shows it: emptied for the next one.
    if (idle) cleanscreen();
    const std::string serial = p.getFieldData(0, 1106);
    std::string message = replaceBreaks(p.getFieldData(0, 149), "\r");
    if (!serial.empty()) message = "转账请求已提交,请在转账查询中查看转账结果!流水号:" + serial;
    if (message.empty()) message = "转账请求已提交";
    TradeFormControls::inform(this, lead + QString::fromStdString(message));
    return;
}

void ETradeBankView::OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) {
    if (!movesMoney(reqIndex)) return;
    // Still unknown: the broker's transfer records are asked once the session is back.
    timedOut_.forget(serial, hubState());
    settleIndexes();
}

void ETradeBankView::settleIndexes() {
    tradeindex = timedOut_.settle(tradeReceivers(tradeRequests()), this, tradeindex);
}

void ETradeBankView::showResult(const platform::Notification& notification, bool success, bool moved) {
    const auto* text = std::any_cast<std::string>(&notification.info);
    const QString shown = QString::fromStdString(text ? *text : std::string());
    if (!success) {
        tell(shown, 1);
        return;
    }
    TradeFormControls::inform(this, shown);
    // Money moved: the form is emptied for the next transfer, which starts in its first field.
    if (moved)
        focusFirstField();
    else
        handleResult(true, 1);
}

void ETradeBankView::OnBankConfirm(const platform::Notification& notification) { showResult(notification, false); }

void ETradeBankView::OnBankConfirm1(const platform::Notification& notification) { showResult(notification, true); }

void ETradeBankView::OnBankConfirm2(const platform::Notification& notification) {
    showResult(notification, true, true);
    cleanscreen();
}

void ETradeBankView::OnBankConfirm3(const platform::Notification& notification) {
    showResult(notification, true, true);
    cleanscreen();
    refreshpage2();
}

}  // namespace etrade
