// Cancels of stock orders: confirmation, one request at a time over the confirmed rows,
// and one message for the outcome.
#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/HeldForUnlock.h"
#include "tradeviews/TradeReceivers.h"
#include "tradeviews/UnsentRequest.h"

#include "quote/HubState.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"
#include "uikit/myTableView2.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <utility>
#include <array>
#include <cstdio>
#include <string_view>
#include <syslog.h>

namespace etrade {
namespace {

const char* const kAuctionTip = "\r\r温馨提示：如属于集合竞价时段或委托已成交，\r交易所将不允许撤单";
// A cancel the builder dropped (a new login pending).
const char* const kNotSentText = "撤单未能发送,请重新登录后再试";
// A refused cancel says that it failed, whatever the broker.
const char* const kSystemReason = "撤单失败!\r\r证券系统返回的原因:\r";

bool isStockCancelQuery(std::int32_t q) { return q == 7 || q == 12 || q == 120 || q == 138; }

// The quantity a cancel took off its order (撤单数量), where the broker's answer says it: of a
// partly filled order only the rest is cancelled, which "撤单已提交" alone does not tell.
std::int64_t cancelledIn(const ParseRecv& answer) {
    if (!answer.bsucflag || answer.nrownum < 1) return 0;
    return std::max<std::int64_t>(TradeRequests::answerNumber(answer.getFieldData(0, 154)), 0);
}

std::string cancelledLine(std::int64_t quantity) {
    return quantity > 0 ? "\r撤单数量:" + std::to_string(quantity) : std::string();
}

}  // namespace

// A cancel that went out without an answer in time may have been carried out: the
// customer looks before cancelling again.
std::string ETradeWTCancelView::unknownText(const std::string& reason) const {
    std::string named;
    for (const std::string& cancel : unknownCancels_) named += "撤单:" + cancel + "\r";
    return "撤单结果未知:" + (named.empty() ? std::string() : "\r" + named) +
        "撤单请求已发出,但未能及时收到证券系统的应答(" + reason +
        ")。\r请先在“当日委托”中查看委托的状态,再决定是否重新撤单!";
}

std::optional<std::string> ETradeWTCancelView::unsentReason(const ParseRecv& answer) const {
    TradeRequests* trade = tradeRequests();
    TradeConnection* link = trade ? trade->g_TradeComm() : nullptr;
    std::optional<std::string> why = UnsentRequest::reason(answer, link);
    if (why) UnsentRequest::told(answer, link);
    return why;
}

bool ETradeWTCancelView::isCancelAnswer(std::int32_t reqIndex) const {
    switch (reqIndex) {
    case 8:
    case 54:
    case 55:
    case 93:
    case 95:
    case 139:
    case 140:
    case 141: return true;
    default: return false;
    }
}

std::int32_t ETradeWTCancelView::brokerCode() const {
    const HubState* state = hubState();
    return state && state->clientinfos ? state->clientinfos->m_nQsbs : 0;
}

std::int32_t ETradeWTCancelView::indexFor(std::int32_t plain, std::int32_t afterHours) const {
    return ntag() == 138 ? afterHours : plain;
}

std::string ETradeWTCancelView::confirmText() {
    const std::int32_t q = GetQueryindexFromTag();
    if (q == 27 || q == 76 || q == 84 || q == 85 || q == 87)
        return fundConfirmText(showDataArray_[static_cast<std::size_t>(selectedRows().front())]);
    if (!isStockCancelQuery(q)) return {};
    const std::vector<int> rows = selectedRows();
    if (rows.size() >= 2) {
        m_ncdflag_ = kSeveral;
        return "共有" + std::to_string(rows.size()) + "笔委托需要撤单,请确认";
    }
    const QueryRow& row = showDataArray_[static_cast<std::size_t>(rows.front())];
    const std::string word = GetCdTitlestr();
    return "请确认以下信息:\r\r操作类别:   股票撤单\r买卖方向:   " + cell(row, pos_.ywmc) + "\r" + word +
        "代码:   " + cell(row, pos_.gpcode) + "\r" + word + "名称:   " + cell(row, pos_.name) +
        "\r合同编号:   " + cell(row, pos_.wtbh) + "\r";
}

void ETradeWTCancelView::myWtCancel() {
    // Return and a double-click take no cancel while one is under way, as the bar's button does not.
    if (barView_->cancelling()) return;
    const std::vector<int> rows = selectedRows();
    if (rows.empty() || rows.front() >= static_cast<int>(showDataArray_.size())) {
        platform::ui::Alert::show(
            QStringLiteral("撤单确认"),
            QStringLiteral("请选择您要撤销的交易单,用Ctrl或者Shift键可以选中多条一起撤销！\r"
                           "您可以在此页面双击记录进行撤单，也可以在当日委托查询界面双击记录进行撤单!"),
            false, this);
        return;
    }
    const QueryRow& row = showDataArray_[static_cast<std::size_t>(rows.front())];
    if (GetQueryindexFromTag() == 12)
        if (const auto refusal = endedRefusal(row)) {
            platform::ui::Alert::show(QString::fromStdString(*refusal), false, this);
            return;
        }
    m_ncdflag_ = kSelected;
    const std::string text = confirmText();
    confirmRun(QStringLiteral("撤单确认"), QString::fromStdString(text));
}

void ETradeWTCancelView::confirmRun(const QString& title, const QString& text) {
    const auto question = [&] {
        return platform::ui::Alert::show(title, text, true, this) == platform::ui::AlertAnswer::Ok;
    };
    const auto confirmed = unseenLate_.ask(this, hubState(), "撤单", question, [this] { m_ncdflag_ = kIdle; });
    if (!confirmed) return;
    handleResult(*confirmed ? 1 : 0);
    unseenLate_.tellHeld();
}

void ETradeWTCancelView::OnWtCancelAll() {
    if (m_ncdflag_ != kIdle) return;
    m_ncdflag_ = kAllShown;
    confirmRun(platform::ui::Alert::kTitle, QStringLiteral("你确定要撤掉本页显示的全部委托吗?"));
}

void ETradeWTCancelView::DoCancelBuy() {
    if (m_ncdflag_ != kIdle) return;
    m_ncdflag_ = kAllBuys;
    confirmRun(platform::ui::Alert::kTitle, QStringLiteral("你确定要撤掉本页显示的全部买入委托吗?"));
}

void ETradeWTCancelView::DoCancelSell() {
    if (m_ncdflag_ != kIdle) return;
    m_ncdflag_ = kAllSells;
    confirmRun(platform::ui::Alert::kTitle, QStringLiteral("你确定要撤掉本页显示的全部卖出委托吗?"));
}

void ETradeWTCancelView::handleResult(int result) {
    if (result != 1) {
        // Declined: nothing is under way, and the next cancel, of whatever kind, is taken.
        m_ncdflag_ = kIdle;
        return;
    }
    if (HubState* state = hubState(); state && state->clientinfos) state->clientinfos->jyhasoper();
    // The run is fixed now: the rows confirmed, whatever the selection does later.
    runRows_.clear();
    runNext_ = 0;
    if (m_ncdflag_ == kSelected || m_ncdflag_ == kSeveral) {
        for (int r : selectedRows()) {
            if (r < static_cast<int>(showDataArray_.size()))
                runRows_.push_back(showDataArray_[static_cast<std::size_t>(r)]);
            if (m_ncdflag_ == kSelected) break;
        }
    } else {
        for (const QueryRow& row : showDataArray_) {
            if (countsInRun(row))
                runRows_.push_back(row);
            else if (static_cast<std::size_t>(pos_.bsflag) >= row.cells.size() && m_errinfo_.empty())
                m_errinfo_ = "未找到委托单!";
        }
    }
    startanimate();
    barView_->setCancelling(true);
    platform::ui::MainThread::post(this, [this] { DoWtCancel(); });
}

void ETradeWTCancelView::cancelEnded() {
    m_ncdflag_ = kIdle;
    barView_->setCancelling(false);
}

// An order filled whole, cancelled or refused has nothing left to cancel: the broker would
// only refuse the cancel. The refusal says why.
std::optional<std::string> ETradeWTCancelView::endedRefusal(const QueryRow& row) const {
    // Some counters give the state as the fourteenth cell, under a field of their own.
    const std::string state = row.cells.size() > 13 && row.cells[13] == "已撤单" ? "已撤单" : cell(row, pos_.state);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kWhy = {{
        {"已成", "该委托已全部成交,没有可撤销的数量。"},
        {"已撤", "该委托已撤单,不能再次撤单。"},
        {"已撤单", "该委托已撤单,不能再次撤单。"},
        {"部撤", "该委托已部分成交,其余部分已撤单,没有可撤销的数量。"},
        {"废单", "该委托为废单,没有可撤销的数量。"},
    }};
    for (const auto& [ended, why] : kWhy)
        if (state == ended) return "该记录不允许撤单:" + std::string(why);
    return std::nullopt;
}

bool ETradeWTCancelView::countsInRun(const QueryRow& row) const {
    if (pos_.bsflag < 0 || static_cast<std::size_t>(pos_.bsflag) >= row.cells.size()) return false;
    const int flag = std::atoi(row.cells[static_cast<std::size_t>(pos_.bsflag)].c_str());
    if (m_ncdflag_ == kAllBuys) return flag == 0;
    if (m_ncdflag_ == kAllSells) return flag == 1;
    return true;
}

void ETradeWTCancelView::sendCancel(const QueryRow& row, std::int32_t reqIndex) {
    TradeRequests* trade = tradeRequests();
    OwedRequest owed;
    owed.kind = OwedRequest::Kind::Cancel;
    if (const HubState* state = hubState()) owed.account = state->inputSave.accout;
    owed.what = "合同编号" + cell(row, pos_.wtbh) + "," + cell(row, pos_.ywmc) + " " + cell(row, pos_.gpcode) + " " +
        cell(row, pos_.name);
    owed.contract = cell(row, pos_.wtbh);
    OwedRequestsTeller::stamp(owed, hubClocks(), trade);
    timedOut_.sent(tradeindex, std::move(owed), hubState());
    if (trade != nullptr &&
        trade->sendTradeWTData(static_cast<std::int16_t>(reqIndex), static_cast<std::int16_t>(tradeindex), sessionId(),
                               cell(row, pos_.gpcode), cell(row, pos_.wtbh), cell(row, pos_.scflag),
                               cell(row, pos_.zhlb), cell(row, pos_.gddm), cell(row, pos_.bsflag)))
        return;
    // No answer will come to end it: the cancel ends here.
    timedOut_.ended(ParseRecv(), hubState());
    settleIndexes();
    cancelEnded();
    OnCdConfirm(kNotSentText);
}

void ETradeWTCancelView::DoWtCancel() {
    m_ntotal_ = 0;
    m_nsuc_ = 0;
    m_nfail_ = 0;
    m_nunknown_ = 0;
    unsent_ = 0;
    unknownCancels_.clear();
    cancelledQuantity_ = 0;
    refused_ = false;
    if (WTtag_ == 1 || WTtag_ == 6) {
        doFundCancel();
        return;
    }
    const bool none = runRows_.empty() && (m_ncdflag_ == kSelected || m_ncdflag_ == kSeveral);
    if (none) {
        // The confirmed rows were gone by "确定" (the list read again): nothing is under way,
        // and the trader hears so rather than nothing.
        cancelEnded();
        stopanimate();
        platform::ui::Alert::show(QStringLiteral("所选的委托已不在列表中,撤单未发送。\r请重新选择要撤销的委托。"),
                                  false, this);
        return;
    }
    switch (m_ncdflag_) {
    case kSelected: sendCancel(runRows_.front(), indexFor(8, 140)); break;
    case kSeveral:
        ++m_ntotal_;
        runNext_ = 1;
        sendCancel(runRows_.front(), indexFor(95, 141));
        break;
    case kAllShown:
    case kAllBuys:
    case kAllSells:
        if (runRows_.empty()) {
            cancelEnded();
            platform::ui::Alert::show(QStringLiteral("未找到对应类型的委托单!"), false, this);
            stopanimate();
            break;
        }
        ++m_ntotal_;
        runNext_ = 1;
        sendCancel(runRows_.front(), indexFor(55, 139));
        break;
    default: break;
    }
}

void ETradeWTCancelView::singleAnswer(std::int32_t reqIndex, const ParseRecv& answer) {
    cancelEnded();
    const std::int32_t broker = brokerCode();
    if (answer.bsucflag) {
        std::string message = "撤单已提交!";
        if (reqIndex == 8 && broker == 16) message = "您的申请已提交!";
        message += cancelledLine(cancelledIn(answer));
        if (reqIndex == 8 && broker == 51) message += kAuctionTip;
        OnCdConfirm1(message);
        return;
    }
    if (answer.IsOutcomeUnknown()) {
        OnCdConfirm(unknownText(answer.psErrorData));
        return;
    }
    if (const std::optional<std::string> why = unsentReason(answer)) {
        OnCdConfirm("撤单未能发送:" + *why);
        return;
    }
    if (!answer.btipflag) {
        OnCdRefused(std::string());
        return;
    }
    const std::string& reason = answer.psErrorData;
    std::string message;
    if (broker == 16)
        message = "您的申请处理失败,原因是:\r" + reason;
    else if (broker == 51 && reqIndex == 8)
        message = kSystemReason + reason + kAuctionTip;
    else
        message = kSystemReason + reason;
    OnCdRefused(message);
}

void ETradeWTCancelView::runAnswer(std::int32_t reqIndex, const ParseRecv& answer) {
    if (m_ncdflag_ == kIdle) return;
    if (answer.bsucflag) {
        ++m_nsuc_;
        cancelledQuantity_ += cancelledIn(answer);
    } else {
        ++m_nfail_;
        if (answer.IsOutcomeUnknown()) ++m_nunknown_;
        if (const std::optional<std::string> why = unsentReason(answer)) {
            ++unsent_;
            unsentWhy_ = *why;
        } else {
            if (answer.btipflag || answer.IsOutcomeUnknown()) m_errinfo_ = answer.psErrorData;
            if (!answer.IsOutcomeUnknown()) refused_ = true;
        }
    }
    if (reqIndex == 95 || reqIndex == 141) {
        // The answered row is no longer chosen: the selection shows the run's progress.
        if (runNext_ >= 1 && runNext_ - 1 < runRows_.size()) {
            const QueryRow& done = runRows_[runNext_ - 1];
            for (std::size_t r = 0; r < showDataArray_.size(); ++r) {
                if (showDataArray_[r].cells != done.cells) continue;
                if (QItemSelectionModel* selection = table_->selectionModel())
                    selection->select(model_->index(static_cast<int>(r), 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
                syslog(LOG_INFO, "cancelled row %zu", r);
                break;
            }
        }
    }
    if (runNext_ < runRows_.size()) {
        ++m_ntotal_;
        const QueryRow& next = runRows_[runNext_++];
        sendCancel(next, reqIndex);
        return;
    }
    endRun();
}

void ETradeWTCancelView::endRun() {
    cancelEnded();
    const std::int32_t broker = brokerCode();
    const bool clean = m_nfail_ == 0;
    const bool allFailed = m_nfail_ == m_ntotal_;
    std::string message;
    const std::string cancelled = cancelledLine(cancelledQuantity_);
    if (broker == 16) {
        if (clean)
            message = "您的申请已提交!" + cancelled;
        else if (!allFailed)
            message = "您的申请已提交,部分申请处理失败,原因是:\r" + m_errinfo_;
        else
            message = "您的申请处理失败,原因是:\r" + m_errinfo_;
    } else if (broker == 51) {
        message = clean ? "撤单已提交!" + cancelled + kAuctionTip : kSystemReason + m_errinfo_ + kAuctionTip;
    } else {
        message = clean ? "撤单已提交!" + cancelled : kSystemReason + m_errinfo_;
    }
    // Whatever the broker: a cancel that may have been carried out is not a failure.
    if (m_nunknown_ > 0)
        message = "共" + std::to_string(m_ntotal_) + "笔撤单,其中" + std::to_string(m_nunknown_) + "笔" +
            unknownText(m_errinfo_);
    // Cancels that never left were refused by no broker: said apart from those that were.
    if (unsent_ > 0) {
        const std::string unsent = std::to_string(unsent_) + "笔撤单未能发送:" + unsentWhy_;
        if (m_nunknown_ > 0)
            message += "\r另有" + unsent;
        else if (m_nfail_ > unsent_)
            message = "共" + std::to_string(m_ntotal_) + "笔撤单,其中" + unsent + "\r\r" + message;
        else
            message = "共" + std::to_string(m_ntotal_) + "笔撤单,其中" + unsent;
    }
    if (m_nsuc_ > 0)
        OnCdConfirm1(message);
    else if (refused_)
        OnCdRefused(message);
    else
        OnCdConfirm(message);
}

bool ETradeWTCancelView::OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (parser && fillLate(reqIndex, parser)) return true;
    if (!parser || !isCancelAnswer(reqIndex)) return false;
    // No longer out, though its box may wait.
    timedOut_.answered(*parser, std::string(), hubState());
    // Unseen until its box opens: no cancel confirmed meanwhile goes.
    unseenLate_.came(this, [this, parser] { tellLate(*parser); });
    return true;
}

void ETradeWTCancelView::tellLate(const ParseRecv& answer) {
    if (unseenLate_.holds([this, answer] { tellLate(answer); })) return;
    // Its box names the order: not over the locked pane. A session left meanwhile has the
    // order's state looked up at the next login.
    if (HeldForUnlock::locked(hubState())) {
        HeldForUnlock::hold(this, [this, answer] { tellLate(answer); });
        return;
    }
    unseenLate_.seen();
    if (TradeRequests* trade = tradeRequests(); trade && !answer.IsTimeOut()) trade->SetSessionID(answer.sessionID);
    // The list shows the orders as they stood before this answer.
    refreshpage();
    const std::string order = timedOut_.take(answer, hubState());
    settleIndexes();
    const QString lead = QStringLiteral("收到迟到的撤单应答:\r") +
        (order.empty() ? QString() : QStringLiteral("撤销的委托:%1\r").arg(QString::fromStdString(order)));
    if (answer.bsucflag)
        platform::ui::Alert::inform(
            lead + QStringLiteral("撤单已提交!") + QString::fromStdString(cancelledLine(cancelledIn(answer))), this);
    else
        platform::ui::Alert::show(lead + QString::fromStdString(kSystemReason + answer.psErrorData), false, this);
}

void ETradeWTCancelView::OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) {
    if (!isCancelAnswer(reqIndex)) return;
    // Still unknown: the broker's day orders are asked once the session is back.
    timedOut_.forget(serial, hubState());
    settleIndexes();
}

void ETradeWTCancelView::settleIndexes() {
    tradeindex = timedOut_.settle(tradeReceivers(tradeRequests()), this, tradeindex);
}

void ETradeWTCancelView::OnCdConfirm(const std::string& message) {
    stopanimate();
    tellRun(QString::fromStdString(message), false);
}

void ETradeWTCancelView::OnCdConfirm1(const std::string& message) {
    // Every cancel accepted is a success; with some refused the reasons are a warning.
    if (m_nfail_ == 0) {
        stopanimate();
        tellRun(QString::fromStdString(message), true);
    } else {
        OnCdConfirm(message);
    }
    refreshpage();
}

void ETradeWTCancelView::OnCdRefused(const std::string& message) {
    if (message.empty())
        stopanimate();
    else
        OnCdConfirm(message);
    // A refusal says that the order moved on under the page (cancelled or filled elsewhere,
    // "委托已撤销"): the list is read again, so that it shows the order as it stands.
    refreshpage();
}

void ETradeWTCancelView::tellRun(const QString& text, bool success) {
    // Told from the window system's loop, not from the trade loop's turn that brought the
    // last answer: the box waits for the trader, and the trade link goes on meanwhile.
    platform::ui::MainThread::post(
        this, [this, text, success, boxes = std::exchange(runBoxes_, {})] { showRun(text, success, boxes); });
}

void ETradeWTCancelView::showRun(const QString& text, bool success, const std::vector<std::uint64_t>& boxes) {
    // Its box names the orders: not over the locked pane, locked since the answers came.
    if (HeldForUnlock::locked(hubState())) {
        HeldForUnlock::hold(this, [this, text, success, boxes] { showRun(text, success, boxes); });
        return;
    }
    // Told now: the next login has them to tell no more.
    for (const std::uint64_t box : boxes) timedOut_.take(box, hubState());
    if (success)
        platform::ui::Alert::inform(text, this);
    else
        platform::ui::Alert::show(text, false, this);
}

}  // namespace etrade
