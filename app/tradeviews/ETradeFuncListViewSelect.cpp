// Running a tree item: which page it opens, with which trade type, and the notice and risk
// check that come before a few of them.
#include "tradeviews/ETradeFuncListView.h"

#include "quote/TradeRequests.h"
#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"

#include <QUrl>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace etrade {
namespace {

// Turns a tree item's name into an action. The name is looked up in one fixed table, whose row
// gives the trade type to store in the hub state, the page to ask the opener for, and whether a
// notice or a risk query comes first. Names missing from the table are tried against the broker's
// web entries instead. The trade type is written before the page is requested, so the opener
// already finds it set. The risk query finishes later, when its answer comes back through
// OnReceiveData.
enum class SelAction { Page, Notice, RiskQuery };

// One table row. It holds no paraOne, because that comes from the clicked node's id. An empty
// tradeType leaves the hub's value alone, whereas 0 overwrites it.
struct SelRow {
    std::initializer_list<std::string_view> names;
    std::optional<std::int32_t> tradeType;  // none: not changed
    std::int32_t typeID;
    std::int32_t paraTwo;
    std::string_view paraThree;
    SelAction action = SelAction::Page;
    bool creditOnly = false;
};

constexpr std::int32_t kOrder = 6101;
constexpr std::int32_t kQuery = 6102;
constexpr std::int32_t kBank = 6103;
constexpr std::int32_t kCancel = 6104;
constexpr std::int32_t kPassword = 6107;
// Goes to getHQProcess, unlike the page types above, which go to getTradeProcess.
constexpr std::int32_t kWebPageType = 6007;

// In the order names are compared; the first row naming the item applies.
const SelRow kSelRows[] = {
    {{"买入"}, 0, kOrder, 1, ""},
    {{"卖出"}, 1, kOrder, 1, ""},
    {{"    科创板盘后定价买入", "    盘后定价买入", "科创板盘后定价买入"}, 0, kOrder, 1, ""},
    {{"    科创板盘后定价卖出", "    盘后定价卖出", "科创板盘后定价卖出"}, 1, kOrder, 1, ""},
    {{"担保品买入"}, 0, kOrder, 1, "", SelAction::Page, true},
    {{"担保品卖出"}, 1, kOrder, 1, "", SelAction::Page, true},
    {{"融资买入"}, 2, kOrder, 1, ""},
    {{"融券卖出"}, 3, kOrder, 1, ""},
    {{"    融资合约展期", "    合约展期申请"}, 29, kOrder, 1, ""},
    {{"    融券合约展期"}, 30, kOrder, 1, ""},
    {{"担保品划转"}, 8, kOrder, 1, "1"},
    {{"担保品划转撤单", "担保品划转查询"}, 0, kQuery, 1, ""},
    {{"卖券还款"}, 20, kOrder, 110, ""},
    {{"买券还券"}, 21, kOrder, 112, ""},
    {{"现金还款", "直接还款"}, 22, kOrder, 113, ""},
    {{"现券还券", "直接还券"}, 23, kOrder, 114, ""},
    {{"撤单", "盘后委托撤单"}, std::nullopt, kCancel, 1, ""},
    {{"资金股份"}, 0, kQuery, 1, ""},
    {{"当日委托"}, 0, kCancel, 1, ""},
    {{"当日成交", "盘后当日委托", "盘后当日成交", "盘后历史委托", "盘后历史成交", "历史委托", "    历史委托查询",
      "自定义负债偿还顺序", "历史成交", "    历史成交查询"},
     0,
     kQuery,
     1,
     ""},
    {{"可展期合约查询", "    可展期合约查询"}, std::nullopt, 0, 0, "", SelAction::Notice},
    {{"    风险能力评估"}, std::nullopt, 0, 0, "", SelAction::RiskQuery},
    {{"    风险等级查询", "风险等级查询", "    合约展期申请查询", "合约展期申请查询", "成交汇总", "委托汇总",
      "资金流水", "交割单", "    交割单", "对账单", "    对账单"},
     0,
     kQuery,
     1,
     ""},
    {{"新股申购"}, 0, kOrder, 123, ""},
    {{"    可申购新股查询", "配号查询"}, 0, kQuery, 1, ""},
    {{"中签查询"}, 15, kQuery, 108, ""},
    {{"    中签待缴款查询", "    新股申购额度查询", "股东查询"}, 0, kQuery, 1, ""},
    {{"    信用资产查询", "    综合信用查询", "    资产负债查询"}, 9, kQuery, 1, ""},
    {{"    信用融资合约查询", "    信用合约查询"}, 12, kQuery, 1, ""},
    {{"    信用融券合约查询"}, 13, kQuery, 1, ""},
    {{"    信用负债查询"}, 10, kQuery, 1, ""},
    {{"    信用上限查询"}, 11, kQuery, 1, ""},
    {{"    标的证券查询", "    融资标的证券查询", "    融券标的证券查询"}, 2, kQuery, 1, ""},
    {{"    担保品证券查询"}, 14, kQuery, 1, ""},
    {{"    资金明细查询", "    负债流水查询", "    未平仓合约查询", "    已平仓合约查询", "    签约信息查询",
      "    待缴款查询"},
     0,
     kQuery,
     1,
     ""},
    {{"银证转账", "银行余额", "资金转账", "转账查询"}, 0, kBank, 1, ""},
    {{"股东列表"}, 0, kQuery, 1, ""},
    {{"修改密码"}, std::nullopt, kPassword, 1, ""},
};

// Exact comparison, leading spaces included: "    盘后定价买入" finds a row, but the same name without
// its four spaces does not. Null means no row names the item.
const SelRow* selRowFor(const std::string& name) {
    for (const SelRow& row : kSelRows)
        for (std::string_view candidate : row.names)
            if (name == candidate) return &row;
    return nullptr;
}

}  // namespace

// Ignores creditOnly, so a credit row reports its page type for an ordinary account too.
std::int32_t ETradeFuncListView::pageTypeOf(const std::string& name) {
    const SelRow* row = selRowFor(name);
    return row && row->action == SelAction::Page ? row->typeID : 0;
}

namespace {

// The risk answer's text keeps its line breaks as the four characters \r\n.
std::string unescapeLineBreaks(std::string text) {
    static constexpr std::string_view kEscaped = "\\r\\n";
    // Each match shrinks to one character, so at + 1 is the first character after the new line
    // break. With a match at 1, the search resumes at 2.
    for (std::size_t at = text.find(kEscaped); at != std::string::npos; at = text.find(kEscaped, at + 1))
        text.replace(at, kEscaped.size(), "\n");
    return text;
}

}  // namespace

// Passes an empty code and -1 as market, so no security is preselected by this call. Does nothing
// when no opener is set.
void ETradeFuncListView::openPage(std::int32_t typeID, std::int32_t paraOne, std::int32_t paraTwo,
                                  const std::string& paraThree) {
    if (OperProcessDelegate* opener = operProcessDelegate())
        opener->getTradeProcess(std::string(), -1, typeID, paraOne, paraTwo, paraThree);
}

void ETradeFuncListView::OnSelNode(const Node& node) {
    HubState* state = hubState();
    // Cleared before any lookup, so even a refused or unknown item drops the stored value.
    if (state) state->saveDate.xwdm.clear();
    const SelRow* row = selRowFor(node.name);
    if (!row) {
        openServiceEntry(node);
        return;
    }
    // A missing hub state or client record counts as not being a credit account. Returning here
    // leaves the trade type untouched.
    if (row->creditOnly && !(state && state->clientinfos && state->clientinfos->m_bxyjyflag)) return;
    if (row->tradeType && state) state->tradeType = *row->tradeType;
    // For "卖券还款" the trade type is now 20 and the page request is 6101, the node's id, 110 and an
    // empty text. The other two actions are queued, so this call returns before a modal notice can
    // run.
    switch (row->action) {
    case SelAction::Page: openPage(row->typeID, node.ngnid, row->paraTwo, std::string(row->paraThree)); break;
    case SelAction::Notice: platform::ui::MainThread::after(0, this, [this] { OnZqConfirm(); }); break;
    case SelAction::RiskQuery: platform::ui::MainThread::after(0, this, [this] { OnFxNlpg(); }); break;
    }
}

// The temporary node is enough because the queued actions capture only this, never the node. An
// unknown name carries the id -1.
void ETradeFuncListView::openFunction(const std::string& name) {
    Node item;
    item.name = name;
    item.ngnid = GetGnIDFromName(name);
    OnSelNode(item);
}

// Only addresses the broker put in the resource are opened; the account travels
// percent-encoded, so that it can never add or change a query key.
bool ETradeFuncListView::openServiceEntry(const Node& node) {
    for (const ServiceEntry& entry : services_) {
        if (entry.name != node.name) continue;
        std::string address = entry.address;
        // The account is appended only when the address ends in this key; other addresses go out
        // unchanged.
        if (address.ends_with("khh=") && hubState())
            address += QUrl::toPercentEncoding(QString::fromStdString(hubState()->inputSave.accout)).toStdString();
        if (OperProcessDelegate* opener = operProcessDelegate())
            opener->getHQProcess(address, -1, kWebPageType, node.ngnid, -1);
        // True means an entry matched, even if there was no opener to receive it.
        return true;
    }
    return false;
}

// With the flag set the notice is skipped and the page opens at once. The flag is only read here.
void ETradeFuncListView::OnZqConfirm() {
    if (m_bfirstzqflag) {
        OnZqSqContinue();
        return;
    }
    if (windows_.contractNotice) windows_.contractNotice(this);
}

void ETradeFuncListView::OnZqSqContinue() {
    if (hubState()) hubState()->tradeType = 0;
    openPage(kQuery, 148, 1, std::string());
}

// The reply is recognised in OnReceiveData by this same index, so the two must stay equal. Without
// a trade link or hub state nothing is sent and nothing is shown.
void ETradeFuncListView::OnFxNlpg() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!trade || !state) return;
    trade->sendTradeQueryData(kRiskQueryIndex, kRiskQueryIndex, static_cast<std::int16_t>(tradeindex),
                              state->inputSave.sessionID, 0, 300, 900000, "");
}

bool ETradeFuncListView::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    // Done before the index check, so every reply that did not time out updates the session id,
    // not just the risk answer.
    if (!parser->IsTimeOut() && tradeRequests()) tradeRequests()->SetSessionID(parser->sessionID);
    if (reqIndex != kRiskQueryIndex || parser->IsTimeOut()) return true;
    // Stays empty when the query failed, when field 1223 is not 4, or when field 149 has no text.
    // OnFxConfirm takes empty as the sign to open the questionnaire. A timeout has already
    // returned above and leads to neither.
    std::string message;
    if (parser->bsucflag && TradeRequests::answerNumber(parser->getFieldData(0, 1223)) == 4)
        message = unescapeLineBreaks(parser->getFieldData(0, 149));
    // From the window system's loop, not the trade loop's: the notice waits for the trader,
    // and the trade link goes on meanwhile.
    platform::ui::MainThread::post(this, [this, message] { OnFxConfirm(message); });
    return true;
}

void ETradeFuncListView::OnFxConfirm(const std::string& message) {
    if (!message.empty()) {
        platform::ui::Alert::show(QString::fromStdString(message), false, this);
        return;
    }
    // The list is both the listener for the questionnaire and the owner of its window.
    if (windows_.questionnaire) windows_.questionnaire(eGetData(), showDelegate(), this, this);
}

}  // namespace etrade
