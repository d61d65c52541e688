// Cancels of fund and wealth-product orders and of periodic investment plans: their
// confirmations, requests and messages.
#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/ETradeWTCancelView.h"

#include "tradeviews/TradeReceivers.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/Tradeccf.h"
#include "ui/Alert.h"

#include <array>

namespace etrade {
namespace {

// Indexed by the period code in kkzqbh, so the order is fixed: 0 is monthly and 3 is weekly.
// fundConfirmText tests those same two codes to word the sending day, so a reordering here has to
// be matched there.
constexpr std::array<const char*, 4> kPeriodLabels = {"每月", "每季", "每天", "每周"};
constexpr std::array<const char*, 5> kWeekdayLabels = {"星期一", "星期二", "星期三", "星期四", "星期五"};
// Indexed by the label that planCondition sets: 0 for a date range, 1 for a number of deductions,
// 2 for an amount.
constexpr std::array<const char*, 3> kExpiryLabels = {"日期区间", "申请次数", "申请金额"};
const char* const kFundCancelNotSent = "撤单未能发送,请重新登录后再试";

// The index comes from the text of a row, so a code outside the table yields an empty string and
// leaves the caption blank instead of reading past the array.
template <std::size_t N>
std::string labelAt(const std::array<const char*, N>& labels, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < N ? std::string(labels[static_cast<std::size_t>(i)]) : std::string();
}

// Characters [from, from + count) of a date text, as far as it has them.
std::string datePart(const std::string& date, std::size_t from, std::size_t count) {
    // substr throws when the start lies beyond the end, so a short or empty date gives an empty
    // part. For "202403" the year and month come out and the day is empty.
    return from < date.size() ? date.substr(from, count) : std::string();
}

}  // namespace

// Tests the same tag and flag pairs for which GetQueryindexFromTag returns 84 and 85. The two must
// change together, or the confirmation would describe one kind of cancel and sendFundCancel would
// send the other.
bool ETradeWTCancelView::planMode() const { return (WTtag_ == 1 && m_bjjzndtcx_) || (WTtag_ == 6 && m_blczndtcx_); }

std::string ETradeWTCancelView::planAmount(const QueryRow& row) const {
    // jyje wins and occurje is used only when it is empty. The confirmation and the request both
    // take the amount from here, so the customer confirms the figure that is sent.
    const std::string amount = cell(row, pos_.jyje);
    return amount.empty() ? cell(row, pos_.occurje) : amount;
}

// Returns the condition as display text, each line ended by \r, and writes to label the index for
// kExpiryLabels.
std::string ETradeWTCancelView::planCondition(const QueryRow& row, int* label) const {
    // Without a type column, or with a row too short to hold it, the plan is treated as type 0, a
    // date range.
    const bool hasType = pos_.lx >= 0 && static_cast<std::size_t>(pos_.lx) < row.cells.size();
    const std::int32_t type = hasType ? TradeRequests::answerNumber(cell(row, pos_.lx)) : 0;
    if (type == 2 || type == 1) {
        *label = type;
        // With type 2 and dqtj "5000" this gives "到期金额: 5000元"; with type 1 and "12" it gives
        // "到期次数: 12次".
        return (type == 2 ? "到期金额: " : "到期次数: ") + cell(row, pos_.dqtj) + (type == 2 ? "元\r" : "次\r");
    }
    *label = type == 0 ? 0 : type;
    const std::string start = cell(row, pos_.ksrq);
    const std::string end = cell(row, pos_.zzrq);
    // Cuts by position and expects eight digits without separators: "20240315" becomes
    // "2024年03月15日".
    const auto ymd = [](const std::string& d) {
        return datePart(d, 0, 4) + "年" + datePart(d, 4, 2) + "月" + datePart(d, 6, 2) + "日\r";
    };
    // For this broker the same two cells carry other captions: ksrq is shown as the next deduction
    // date and zzrq as the end of the agreement.
    if (brokerCode() == 71) return "下一扣款日: " + ymd(start) + "协议期限: " + ymd(end);
    return "开始日期: " + ymd(start) + "结束日期: " + ymd(end);
}

std::string ETradeWTCancelView::fundConfirmText(const QueryRow& row) const {
    const std::int32_t q = GetQueryindexFromTag();
    const std::string code = cell(row, pos_.jjcode);
    const std::string name = cell(row, pos_.name);
    const std::string number = cell(row, pos_.wtbh);
    if (q == 27 || q == 87)
        return "请确认以下信息:\r\r操作类别: 基金撤单\r买卖方向: " + cell(row, pos_.ywmc) + "\r基金代码: " + code +
            "\r基金名称: " + name + "\r合同编号: " + number + "\r";
    if (q == 76)
        return "请确认以下信息:\r\r操作类别: 理财撤单\r买卖方向: " + cell(row, pos_.ywmc) + "\r产品代码: " + code +
            "\r产品名称: " + name + "\r合同编号: " + number + "\r\r\r\r\r\r\r\r\r";
    // Single orders have returned above. What remains is worded as a plan, on a fund for 84 and on
    // a product otherwise.
    const bool fund = q == 84;
    const std::int32_t p = TradeRequests::answerNumber(cell(row, pos_.kkzqbh));
    const std::int32_t d = TradeRequests::answerNumber(cell(row, pos_.mykkrq));
    // Monthly with 15 gives "15号"; weekly with 1 gives index 0, "星期一". For other periods the day
    // stays empty.
    std::string day;
    if (p == 0) day = std::to_string(d) + "号";
    if (p == 3) day = labelAt(kWeekdayLabels, d - 1);
    const std::string codeWord = fund ? "基金代码: " : "产品代码: ";
    const std::string nameWord = fund ? "基金名称: " : "产品名称: ";
    const std::string accountWord = fund ? "基金账号: " : "理财账号: ";
    const std::string account = cell(row, pos_.jjzhdm);
    const HubState* state = hubState();
    const bool shortForm =
        state && state->clientinfos && state->clientinfos->tradeccf && state->clientinfos->tradeccf->m_bjjzndtex;
    // The short form leaves out the amount per period and the expiry condition, so planCondition
    // is not needed for it.
    if (shortForm)
        return "请确认以下信息:\r\r操作类别: 新版定时定额撤销\r合  同  号: " + number + "\r" + codeWord + code + "\r" +
            nameWord + name + "\r" + accountWord + account + "\r扣款周期: " + labelAt(kPeriodLabels, p) +
            "\r周期发送日: " + day + "\r\r\r\r\r\r";
    int label = 0;
    // Has to run before the text is put together, since it also fills the label used there for the
    // expiry caption.
    const std::string condition = planCondition(row, &label);
    std::string operation = "撤销智能定投";
    switch (brokerCode()) {
    case 18:
    case 48: operation = "新版定时定额撤销"; break;
    case 36: operation = "新版定时定投撤销"; break;
    case 76: operation = "撤销定时定额"; break;
    case 71: operation = fund ? "撤销基金定投" : "撤销李柴定投"; break;
    default: break;
    }
    return "请确认以下信息:\r\r操作类别: " + operation + "\r合同号: " + number + "\r" + codeWord + code + "\r" +
        nameWord + name + "\r" + accountWord + account + "\r扣款周期: " + labelAt(kPeriodLabels, p) +
        "\r周期发送日: " + day + "\r每期投资金额: " + planAmount(row) +
        "元\r期满条件: " + labelAt(kExpiryLabels, label) + "\r" + condition + "\r\r\r\r\r\r\r\r";
}

void ETradeWTCancelView::doFundCancel() {
    TradeRequests* trade = tradeRequests();
    // In this mode no request is sent: the cancel is ended at once and reported with a count of 0.
    if (m_ncdflag_ == kAllShown) {
        cancelEnded();
        stopanimate();
        platform::ui::Alert::show(QStringLiteral("撤单完成,共撤了%1笔").arg(0), false, this);
        return;
    }
    if (m_ncdflag_ != kSelected || runRows_.empty() || trade == nullptr) {
        // Nothing goes out, so nothing is under way.
        cancelEnded();
        stopanimate();
        return;
    }
    // One request goes out per call, for the first row. This is a reference into runRows_, so the
    // vector must stay unchanged until sendFundCancel has read it.
    const QueryRow& row = runRows_.front();
    // Owed, so that its unknown outcome is told once the session is back; the day orders do
    // not list fund orders, so it is not looked up there.
    OwedRequest owed;
    owed.kind = OwedRequest::Kind::FundCancel;
    if (const HubState* state = hubState()) owed.account = state->inputSave.accout;
    owed.what = "合同编号" + cell(row, pos_.wtbh) + "," + cell(row, pos_.jjcode);
    owed.contract = cell(row, pos_.wtbh);
    OwedRequestsTeller::stamp(owed, hubClocks(), trade);
    // Recorded before the send, so that OnReceiveData finds the entry when the answer arrives.
    // owed is moved from here and must not be read afterwards.
    timedOut_.sent(tradeindex, std::move(owed), hubState());
    // True leaves the cancel under way; fundAnswer or planAnswer ends it later.
    if (sendFundCancel(*trade, row)) return;
    // No answer will come to end it: the cancel ends here.
    timedOut_.ended(ParseRecv(), hubState());
    settleIndexes();
    cancelEnded();
    OnCdConfirm(kFundCancelNotSent);
}

// Returns false only when nothing was sent, which lets doFundCancel close the record itself. The
// request number, 93 for a plan and 54 for a single order, is also what OnReceiveData uses to pick
// the answer's handler.
bool ETradeWTCancelView::sendFundCancel(TradeRequests& trade, const QueryRow& row) {
    if (!tradeTakesRequests(&trade)) return false;
    const auto id = static_cast<std::int16_t>(tradeindex);
    if (planMode()) {
        // planCondition needs somewhere to write the label, but only its text goes into the
        // request.
        int label = 0;
        trade.sendTradeWTData(93, id, sessionId(), cell(row, pos_.jjcode), cell(row, pos_.jjgsdm),
                              cell(row, pos_.jjzhdm), cell(row, pos_.wtbh), cell(row, pos_.lx), cell(row, pos_.mykkrq),
                              cell(row, pos_.ksrq), cell(row, pos_.zzrq), planAmount(row), cell(row, pos_.lsh),
                              planCondition(row, &label), cell(row, pos_.kkzqbh), cell(row, pos_.wtrq));
        return true;
    }
    trade.sendTradeWTData(54, id, sessionId(), cell(row, pos_.jjcode), cell(row, pos_.jjgsdm), cell(row, pos_.jjzhdm),
                          cell(row, pos_.wtdate), cell(row, pos_.wtnum), cell(row, pos_.wtvalue), cell(row, pos_.wtbh));
    return true;
}

// With bweaktip set the text is the bare error message; otherwise the kind and number of the error
// come before it.
std::string ETradeWTCancelView::failureText(const ParseRecv& answer) const {
    const HubState* state = hubState();
    const bool weak =
        state && state->clientinfos && state->clientinfos->tradeccf && state->clientinfos->tradeccf->bweaktip;
    if (weak) return answer.psErrorData;
    return "错误种类:" + answer.psErrorSign + " 错误代码:" + answer.psErrorNum + " 错误信息:" + answer.psErrorData;
}

void ETradeWTCancelView::fundAnswer(const ParseRecv& answer) {
    // Comes before any branch, so the cancel is ended whichever message follows.
    cancelEnded();
    if (answer.bsucflag) {
        OnCdConfirm1("撤单已提交!");
        return;
    }
    // Sent, and no answer in time: the cancel may stand, it did not fail.
    if (answer.IsOutcomeUnknown()) {
        OnCdConfirm(unknownText(answer.psErrorData));
        return;
    }
    // Checked before btipflag, so a request that never went out is not reported as a refusal.
    if (const std::optional<std::string> why = unsentReason(answer)) {
        OnCdConfirm("撤单未能发送:" + *why);
        return;
    }
    // The refusal is still passed on, with an empty text, as there is no error message to show.
    if (!answer.btipflag) {
        OnCdRefused(std::string());
        return;
    }
    const std::int32_t broker = brokerCode();
    std::string message;
    if (broker == 16)
        message = "您的申请处理失败,原因是:\r" + answer.psErrorData;
    else if (broker == 40)
        message = "基金撤单请求处理失败!\r\r证券系统返回的原因是:\r" + answer.psErrorData;
    else {
        const HubState* state = hubState();
        const bool weak =
            state && state->clientinfos && state->clientinfos->tradeccf && state->clientinfos->tradeccf->bweaktip;
        message = weak ? "撤单失败!\r\r证券系统返回的原因:\r" + answer.psErrorData : failureText(answer);
    }
    OnCdRefused(message);
}

void ETradeWTCancelView::planAnswer(const ParseRecv& answer) {
    cancelEnded();
    if (answer.bsucflag) {
        const std::int32_t broker = brokerCode();
        // These brokers get a fixed text, without looking for an order number in the answer.
        if (broker == 18 || broker == 48) {
            OnCdConfirm1("新版定时定额撤销请求已提交");
            return;
        }
        // The number is optional: if the field is empty the plain sentence is shown, otherwise the
        // number is appended, as in "委托编号为: 123".
        const std::string number = answer.getFieldData(0, 146);
        std::string done = "撤销智能定投已提交";
        std::string withNumber = "撤销智能定投已提交,委托编号为: ";
        if (broker == 26) {
            done = "撤销新版定时定额申请已提交";
            withNumber = "撤销新版定时定额申请已提交,委托编号为: ";
        } else if (broker == 71) {
            done = "撤销基金定投已提交";
            withNumber = "撤销基金定投已提交,委托编号为: ";
        } else if (broker == 76) {
            done = "撤销定时定额已提交";
        }
        OnCdConfirm1(number.empty() ? done : withNumber + number);
        return;
    }
    if (const std::optional<std::string> why = unsentReason(answer)) {
        OnCdConfirm("撤销未能发送:" + *why);
        return;
    }
    if (!answer.btipflag) {
        OnCdRefused(std::string());
        return;
    }
    // Unlike fundAnswer, a refused plan cancel has no wording by broker.
    OnCdRefused(failureText(answer));
}

}  // namespace etrade
