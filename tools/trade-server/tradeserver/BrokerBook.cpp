#include "tradeserver/BrokerBook.h"

#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeAnswers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace tradeserver {

namespace {

struct Security {
    std::string_view code;
    std::string_view name;
    std::int32_t market;  // 0 Shenzhen, 1 Shanghai
    double price;
};

// The last two are quoted in whole yuan and in tenths, as the loopback quote server lists them.
constexpr Security kSecurities[] = {
    {"600000", "浦发银行", 1, 10.50}, {"600519", "贵州茅台", 1, 1500.00}, {"688001", "华兴源创", 1, 52.10},
    {"000001", "平安银行", 0, 12.30}, {"300750", "宁德时代", 0, 180.00},  {"510050", "上证50ETF", 1, 2.60},
    {"159990", "整元基金", 0, 85.00}, {"510990", "一角基金", 1, 36.50},
};

const Security* findSecurity(std::string_view code) {
    for (const Security& s : kSecurities)
        if (s.code == code) return &s;
    return nullptr;
}

// The side of an order's flag: limit, market (67, 68) and after-hours fixed-price (102, 103)
// buys and sells; nothing for any other flag.
std::optional<std::int32_t> sideOf(std::string_view flag) {
    if (flag == "0" || flag == "67" || flag == "102") return 0;
    if (flag == "1" || flag == "68" || flag == "103") return 1;
    return std::nullopt;
}

std::string fieldOf(const BrokerBook::Fields& fields, std::string_view key) {
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return {};
}

// A positive decimal amount or price; nothing for anything else.
std::optional<double> amountOf(std::string_view text) {
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> countOf(std::string_view text) {
    std::int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

std::string money(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "0.00";
}

std::string refusal(std::string_view text) { return TradeAnswers::message("1", "-1", text); }

std::string one(std::int32_t fieldId, std::string_view name, std::string value) {
    return TradeAnswers::table(1, {{fieldId, std::string(name)}}, {{std::move(value)}});
}

}  // namespace

void BrokerBook::open(const BrokerAccount& account) {
    Ledger ledger;
    ledger.fundAccount = account.fundAccount;
    ledger.password = account.password;
    ledger.cash = account.cash;
    ledger.positions = account.positions;
    ledger.banks = account.banks;
    ledgers_[account.account] = std::move(ledger);
}

const std::string* BrokerBook::passwordOf(const std::string& account) const {
    const auto it = ledgers_.find(account);
    return it == ledgers_.end() ? nullptr : &it->second.password;
}

std::optional<std::string> BrokerBook::answer(const std::string& account, std::int32_t function, const Fields& fields) {
    const auto it = ledgers_.find(account);
    if (it == ledgers_.end()) return std::nullopt;
    Ledger& ledger = it->second;
    switch (function) {
    case 104: return funds(ledger);
    case 1114: return positions(ledger);
    case 110: return maximum(ledger, fields);
    case 102: return security(fields);
    case 1124: return securityFunds(ledger, fields);
    case 202: return order(ledger, fields);
    case 200: return cancel(ledger, fields);
    case 1384:  // the STAR board's and after-hours orders, and their cancels
        return fieldOf(fields, "F146").empty() ? order(ledger, fields) : cancel(ledger, fields);
    case 1100: return orders(ledger, true);
    case 1102: return orders(ledger, false);
    case 1108:  // nothing is filled in the simulation
        return TradeAnswers::table(0, {{146, "合同编号"}, {140, "证券代码"}, {131, "买卖标志"}}, {});
    case 908: return banks(ledger);
    case 900: return transfer(ledger, fields);
    case 902: return transfers(ledger);
    case 904: return bankBalance(ledger, fields);
    case 106:
    case 108: return changePassword(ledger, fields);
    default: return std::nullopt;
    }
}

std::string BrokerBook::funds(const Ledger& ledger) const {
    double value = 0;
    for (const BrokerPosition& p : ledger.positions)
        if (const Security* s = findSecurity(p.code)) value += s->price * static_cast<double>(p.quantity);
    return TradeAnswers::table(
        1,
        {{132, "币种"},
         {300, "资金余额"},
         {301, "可用资金"},
         {302, "可取资金"},
         {161, "冻结资金"},
         {205, "参考市值"},
         {310, "总资产"},
         {204, "浮动盈亏"}},
        {{"0", money(ledger.cash), money(ledger.cash - ledger.frozen), money(ledger.cash - ledger.frozen),
          money(ledger.frozen), money(value), money(ledger.cash + value), "0.00"}});
}

std::int64_t BrokerBook::sellable(const Ledger& ledger, std::string_view code, std::string_view gddm) const {
    std::int64_t quantity = 0;
    for (const BrokerPosition& p : ledger.positions)
        if (p.code == code && (gddm.empty() || p.gddm == gddm)) quantity += p.quantity;
    for (const Order& o : ledger.orders)
        if (o.open && o.side == 1 && o.code == code && (gddm.empty() || o.gddm == gddm)) quantity -= o.quantity;
    return std::max<std::int64_t>(quantity, 0);
}

std::string BrokerBook::positions(const Ledger& ledger) const {
    std::vector<std::vector<std::string>> rows;
    for (const BrokerPosition& p : ledger.positions) {
        const Security* s = findSecurity(p.code);
        const double price = s ? s->price : p.cost;
        const double value = price * static_cast<double>(p.quantity);
        rows.push_back({p.code, s ? std::string(s->name) : p.code, p.gddm, ledger.fundAccount, "",
                        std::to_string(p.quantity), std::to_string(sellable(ledger, p.code, p.gddm)), money(value),
                        money(value - p.cost * static_cast<double>(p.quantity)), "", "0"});
    }
    const auto total = static_cast<std::int32_t>(rows.size());
    return TradeAnswers::table(total,
                               {{140, "证券代码"},
                                {141, "证券名称"},
                                {123, "股东代码"},
                                {121, "资金账号"},
                                {173, "席位代码"},
                                {200, "证券数量"},
                                {201, "可卖数量"},
                                {205, "参考市值"},
                                {204, "浮动盈亏"},
                                {125, "账号类别"},
                                {213, "持仓标志"}},
                               rows);
}

std::string BrokerBook::maximum(const Ledger& ledger, const Fields& fields) const {
    const std::string code = fieldOf(fields, "F140");
    if (!findSecurity(code)) return refusal("证券代码不存在");
    std::int64_t most = 0;
    if (fieldOf(fields, "F130") == "1") {
        most = sellable(ledger, code, fieldOf(fields, "F123"));
    } else {
        const auto price = amountOf(fieldOf(fields, "F949"));
        if (!price) return refusal("委托价格无效");
        most = static_cast<std::int64_t>((ledger.cash - ledger.frozen) / *price) / 100 * 100;
    }
    return TradeAnswers::table(1, {{201, "最大数量"}, {301, "可用资金"}},
                               {{std::to_string(std::max<std::int64_t>(most, 0)), money(ledger.cash - ledger.frozen)}});
}

std::string BrokerBook::security(const Fields& fields) const {
    const Security* s = findSecurity(fieldOf(fields, "F140"));
    if (!s) return refusal("证券代码不存在");
    return TradeAnswers::table(
        1, {{140, "证券代码"}, {141, "证券名称"}, {100, "交易所"}, {145, "价格"}},
        {{std::string(s->code), std::string(s->name), std::to_string(s->market), money(s->price)}});
}

std::string BrokerBook::securityFunds(const Ledger& ledger, const Fields& fields) const {
    const Security* s = findSecurity(fieldOf(fields, "F140"));
    if (!s) return refusal("证券代码不存在");
    return TradeAnswers::table(
        1, {{140, "证券代码"}, {141, "证券名称"}, {100, "交易所"}, {301, "可用资金"}},
        {{std::string(s->code), std::string(s->name), std::to_string(s->market), money(ledger.cash - ledger.frozen)}});
}

std::string BrokerBook::order(Ledger& ledger, const Fields& fields) {
    const std::string code = fieldOf(fields, "F140");
    const Security* s = findSecurity(code);
    if (!s) return refusal("证券代码不存在");
    const auto quantity = countOf(fieldOf(fields, "F144"));
    if (!quantity) return refusal("委托数量无效");
    const auto price = amountOf(fieldOf(fields, "F145"));
    if (!price) return refusal("委托价格无效");
    const auto side = sideOf(fieldOf(fields, "F130"));
    if (!side) return refusal("买卖方向无效");
    Order o;
    o.code = code;
    o.gddm = fieldOf(fields, "F123");
    o.side = *side;
    o.price = *price;
    o.quantity = *quantity;
    if (o.side == 0) {
        const double amount = o.price * static_cast<double>(o.quantity);
        if (amount > ledger.cash - ledger.frozen) return refusal("可用资金不足");
        ledger.frozen += amount;
    } else if (o.quantity > sellable(ledger, code, o.gddm)) {
        return refusal("可卖数量不足");
    }
    o.id = std::to_string(nextOrder_++);
    ledger.orders.push_back(o);
    return TradeAnswers::table(1, {{146, "合同编号"}, {149, "提示信息"}}, {{o.id, "委托已提交,合同号" + o.id}});
}

std::string BrokerBook::cancel(Ledger& ledger, const Fields& fields) {
    const std::string id = fieldOf(fields, "F146");
    const auto it =
        std::find_if(ledger.orders.begin(), ledger.orders.end(), [&](const Order& o) { return o.id == id; });
    if (it == ledger.orders.end()) return refusal("委托不存在");
    if (!it->open) return refusal("委托已撤销");
    it->open = false;
    if (it->side == 0) ledger.frozen = std::max(0.0, ledger.frozen - it->price * static_cast<double>(it->quantity));
    return one(149, "提示信息", "撤单已提交");
}

std::string BrokerBook::orders(const Ledger& ledger, bool openOnly) const {
    std::vector<std::vector<std::string>> rows;
    for (const Order& o : ledger.orders) {
        if (openOnly && !o.open) continue;
        const Security* s = findSecurity(o.code);
        rows.push_back({o.id, o.code, s ? std::string(s->name) : o.code, std::to_string(o.side),
                        o.side == 0 ? "买入" : "卖出", money(o.price), std::to_string(o.quantity),
                        o.open ? "已报" : "已撤", s ? std::to_string(s->market) : "0", o.gddm});
    }
    const auto total = static_cast<std::int32_t>(rows.size());
    return TradeAnswers::table(total,
                               {{146, "合同编号"},
                                {140, "证券代码"},
                                {141, "证券名称"},
                                {130, "买卖标志", 1},
                                {131, "买卖"},
                                {145, "委托价格"},
                                {144, "委托数量"},
                                {147, "状态"},
                                {100, "交易所", 1},
                                {123, "股东代码"}},
                               rows);
}

std::string BrokerBook::banks(const Ledger& ledger) const {
    std::vector<std::vector<std::string>> rows;
    for (const BrokerBank& b : ledger.banks)
        rows.push_back({b.yhdm, b.yhmc, b.yhzh, "0", ledger.fundAccount, "0", "1", "0"});
    const auto total = static_cast<std::int32_t>(rows.size());
    return TradeAnswers::table(total,
                               {{1101, "银行代码"},
                                {1102, "银行名称"},
                                {1103, "银行账号"},
                                {132, "币种"},
                                {121, "资金账号"},
                                {1120, "转入密码"},
                                {1121, "转出密码"},
                                {1123, "查询密码"}},
                               rows);
}

std::string BrokerBook::transfer(Ledger& ledger, const Fields& fields) {
    const std::string code = fieldOf(fields, "F1101");
    const auto bank =
        std::find_if(ledger.banks.begin(), ledger.banks.end(), [&](const BrokerBank& b) { return b.yhdm == code; });
    if (bank == ledger.banks.end()) return refusal("银行不存在");
    const auto amount = amountOf(fieldOf(fields, "F1107"));
    if (!amount) return refusal("转账金额无效");
    Transfer t{code, fieldOf(fields, "F1108") == "1" ? 1 : 0, *amount};
    if (t.direction == 0) {
        if (t.amount > bank->balance) return refusal("银行余额不足");
        bank->balance -= t.amount;
        ledger.cash += t.amount;
    } else {
        // Only funds not frozen for an order may leave; the demo's fund password is its
        // trade password.
        if (fieldOf(fields, "F135") != ledger.password) return refusal("资金密码错误");
        if (t.amount > ledger.cash - ledger.frozen) return refusal("可取资金不足");
        ledger.cash -= t.amount;
        bank->balance += t.amount;
    }
    ledger.transfers.push_back(t);
    return one(149, "提示信息", "转账已提交");
}

std::string BrokerBook::transfers(const Ledger& ledger) const {
    std::vector<std::vector<std::string>> rows;
    for (const Transfer& t : ledger.transfers)
        rows.push_back({t.bank, t.direction == 0 ? "银行转证券" : "证券转银行", money(t.amount), "0"});
    const auto total = static_cast<std::int32_t>(rows.size());
    return TradeAnswers::table(total, {{1101, "银行代码"}, {1108, "方向"}, {1107, "金额"}, {132, "币种"}}, rows);
}

std::string BrokerBook::bankBalance(const Ledger& ledger, const Fields& fields) const {
    const std::string code = fieldOf(fields, "F1101");
    const auto bank =
        std::find_if(ledger.banks.begin(), ledger.banks.end(), [&](const BrokerBank& b) { return b.yhdm == code; });
    if (bank == ledger.banks.end()) return refusal("银行不存在");
    return TradeAnswers::table(1, {{149, "提示信息"}, {1109, "银行余额"}},
                               {{"银行余额查询成功", money(bank->balance)}});
}

std::string BrokerBook::changePassword(Ledger& ledger, const Fields& fields) {
    if (fieldOf(fields, "FuncID") == "108") return one(149, "提示信息", "资金密码已修改");
    const std::string fresh = fieldOf(fields, "F136");
    if (fresh.empty()) return refusal("新密码无效");
    ledger.password = fresh;
    return one(149, "提示信息", "交易密码已修改");
}

}  // namespace tradeserver
