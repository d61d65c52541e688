// What the broker's day orders say became of an order or a cancel of unknown outcome.
#include "records/OwedRequest.h"
#include "records/OwedRequestsKept.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

using etrade::AnsweredNumbers;
using etrade::LocalTime;
using etrade::OwedRequest;
using etrade::ParseRecv;
using etrade::RecvField;

// An answer table with one visible column per field id, in order, and the names given.
ParseRecv answer(const std::vector<std::int32_t>& ids, const std::vector<std::vector<std::string>>& rows,
                 const std::vector<std::string>& names = {}) {
    ParseRecv p;
    p.bsucflag = true;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        RecvField f;
        f.index = static_cast<std::int32_t>(i);
        f.nvisibleindex = static_cast<std::int32_t>(i);
        f.m_dwFieldId = ids[i];
        f.m_bvisible = true;
        if (i < names.size()) f.m_sFieldName = names[i];
        p.sFieldColstr.push_back(f);
        p.coldict[std::to_string(ids[i])] = f;
    }
    p.sData = rows;
    p.nrownum = static_cast<std::int16_t>(rows.size());
    return p;
}

// The day orders as the broker lists them: contract, code, side, price, quantity, state.
ParseRecv dayOrders(const std::vector<std::vector<std::string>>& rows) {
    return answer({146, 140, 130, 145, 144, 147}, rows);
}

OwedRequest order(const std::string& price, std::int32_t side = 0) {
    OwedRequest o;
    o.kind = OwedRequest::Kind::Order;
    o.code = "600000";
    o.side = side;
    o.price = price;
    o.quantity = "100";
    return o;
}

OwedRequest cancelOf(const std::string& contract) {
    OwedRequest o;
    o.kind = OwedRequest::Kind::Cancel;
    o.contract = contract;
    return o;
}

TEST(OwedRequest, TheDayOrdersNameWhatBecameOfIt) {
    const ParseRecv orders = dayOrders({{"1", "600000", "0", "9.50", "100", "已撤"},
                                        {"15", "600000", "0", "10.00", "200", "已报"},
                                        {"16", "600000", "0", "10.00", "100", "已成"},
                                        {"17", "600000", "1", "10.00", "100", "已报"},
                                        {"18", "000001", "0", "10.00", "100", "已报"},
                                        {"19", "600000", "0", "10.50", "100", "已报"},
                                        {"20", "600000", "0", "10.500", "100", "部成"}});
    const struct {
        const char* name;
        OwedRequest owed;
        std::string told;
    } cases[] = {
        {"one order of the day is it", order("10.00"), "委托已提交,合同号16,已成"},
        {"a sell is not a buy", order("10.00", 1), "委托已提交,合同号17,已报"},
        {"none is it", order("11.00"), "未在当日委托中找到,委托未送达"},
        {"two could be it: both named", order("10.5"),
         "当日委托中有2笔与之相同的委托,可能是其中之一:合同号19,已报;合同号20,部成"},
        {"a market order's price is not compared", order(""),
         "当日委托中有4笔与之相同的委托,可能是其中之一:合同号1,已撤;合同号16,已成;合同号19,已报;合同号20,部成"},
        {"a cancel names its order's state", cancelOf("1"), "该委托在当日委托中的状态:合同号1,已撤"},
        {"a cancel of an order not listed", cancelOf("99"), "未在当日委托中找到合同号99的委托"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.owed.outcomeIn(orders).value_or("(nothing)"), c.told);
    }
}

// The transfer records as the broker lists them: bank, serial, direction, amount, state.
ParseRecv transferRecords(const std::vector<std::vector<std::string>>& rows) {
    return answer({1101, 1106, 1108, 1107, 132, 1113}, rows, {"银行代码", "流水号", "方向", "金额", "币种", "状态"});
}

OwedRequest transferOf(const std::string& bank, std::int32_t direction, const std::string& amount) {
    OwedRequest o;
    o.kind = OwedRequest::Kind::Transfer;
    o.bank = bank;
    o.direction = direction;
    o.amount = amount;
    return o;
}

TEST(OwedRequest, TheTransferRecordsNameWhatBecameOfATransfer) {
    const ParseRecv records = transferRecords({{"0102", "A1", "银行转证券", "500.00", "0", "成功"},
                                               {"0102", "A2", "银行转证券", "1000.00", "0", "成功"},
                                               {"0102", "A3", "1", "1000", "0", "处理中"},
                                               {"0301", "A4", "0", "800.00", "0", "成功"},
                                               {"0102", "A5", "证券转银行", "2000.00", "0", "成功"},
                                               {"0102", "A6", "证券转银行", "2000.00", "0", "失败"},
                                               {"0102", "", "银行转证券", "300.00", "0", ""}});
    const struct {
        const char* name;
        OwedRequest owed;
        std::string told;
    } cases[] = {
        {"one record is it, its serial and state named", transferOf("0102", 0, "1000"),
         "转账已提交,流水号A2,银行转证券,金额1000.00,状态成功"},
        {"the other way: a direction listed as a number", transferOf("0102", 1, "1000.00"),
         "转账已提交,流水号A3,1,金额1000,状态处理中"},
        {"another bank's record is not it", transferOf("0102", 0, "800"), "未在转账记录中找到,转账未送达"},
        {"none is it", transferOf("0102", 0, "700"), "未在转账记录中找到,转账未送达"},
        {"two could be it: both named", transferOf("0102", 1, "2000"),
         "转账记录中有2笔与之相同的转账,可能是其中之一:流水号A5,证券转银行,金额2000.00,状态成功;"
         "流水号A6,证券转银行,金额2000.00,状态失败"},
        {"a record without serial or state", transferOf("0102", 0, "300"), "转账已提交,银行转证券,金额300.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.owed.outcomeInTransfers(records).value_or("(nothing)"), c.told);
    }
    // Between the customer's own accounts (no bank), or an order: not in these records.
    EXPECT_FALSE(transferOf("", -1, "1000").outcomeInTransfers(records).has_value());
    EXPECT_FALSE(order("10.00").outcomeInTransfers(records).has_value());
    EXPECT_EQ(transferOf("0102", 0, "1000").outcomeInTransfers(ParseRecv()).value_or(""),
              "未在转账记录中找到,转账未送达");
}

TEST(OwedRequest, AnEmptyOrShortAnswerFindsNothingAndATransferIsNotLookedUpThere) {
    EXPECT_EQ(order("10.00").outcomeIn(ParseRecv()).value_or(""), "未在当日委托中找到,委托未送达");
    // A row shorter than its headings: its missing cells are read as empty, never past its end.
    EXPECT_EQ(order("10.00").outcomeIn(dayOrders({{"16", "600000"}})).value_or(""), "未在当日委托中找到,委托未送达");
    OwedRequest transfer;
    transfer.kind = OwedRequest::Kind::Transfer;
    EXPECT_FALSE(transfer.outcomeIn(dayOrders({{"16", "600000", "0", "10.00", "100", "已成"}})).has_value());
}

// 09:35:00 on the day of the lists, by the local clock.
constexpr std::int32_t kSentAt = 9 * 3600 + 35 * 60;
constexpr std::int32_t kListsDay = 20231016;

// The connection the requests of these tests went on, unless a case names another.
const std::string kLink = "127.0.0.1:7708#1";

// Sent at `at` by the local clock on kLink, the monotonic clock reading the same (no step).
OwedRequest sentAt(OwedRequest o, std::int32_t at = kSentAt) {
    o.account = "10000001";
    o.sentAt = at;
    o.sentDay = kListsDay;
    o.sentSteady = at;
    o.link = kLink;
    return o;
}

// Numbers answered for the accounts, each with when its answer came by the local clock
// (-1 not known), on kLink unless another is named, the monotonic clock as the local one
// unless `stepped` says the local clock was set that much ahead since.
struct Answered {
    std::string account;
    std::string number;
    std::int32_t came = -1;
    std::int32_t day = kListsDay;
    std::string link = kLink;
    std::int32_t stepped = 0;
};

AnsweredNumbers contractsAnswered(const std::vector<Answered>& numbers) {
    AnsweredNumbers answered;
    for (const Answered& a : numbers)
        answered.addContract(a.account, a.number, {a.day, a.came, a.came + a.stepped}, a.link);
    return answered;
}

AnsweredNumbers serialsAnswered(const std::vector<Answered>& numbers) {
    AnsweredNumbers answered;
    for (const Answered& a : numbers)
        answered.addSerial(a.account, a.number, {a.day, a.came, a.came + a.stepped}, a.link);
    return answered;
}

// What the lookup says of rows only the broker's clock put before the send.
std::string onlyEarlier(const std::string& rows) {
    return "当日委托中与之相同的委托按券商的时间早于其发出,无法确定是否为该委托,请在“当日委托”中核对:" + rows;
}

// Seconds of the day as a stamp reads, "HH:MM:SS"; around the day.
std::string stampOf(std::int32_t at) {
    at = (at % (24 * 3600) + 24 * 3600) % (24 * 3600);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
    return text;
}

// The order the trader placed minutes before (its answer came at 09:36:40 by our clock, the
// broker's the same), the owed one, and the one placed again by hand after the unknown box
// (its answer came): alike in all the request says.
TEST(OwedRequest, AnOrderIsNeverOneStampedBeforeItWentOutNorOneTheTerminalHoldsAnAnswerFor) {
    const ParseRecv orders = answer({146, 140, 130, 145, 144, 147, 150},
                                    {{"1", "600000", "0", "10.00", "100", "已报", "09:31:05"},
                                     {"2", "600000", "0", "10.00", "100", "已报", "09:35:01"},
                                     {"3", "600000", "0", "10.00", "100", "已报", "09:36:40"}});
    constexpr std::int32_t kThirdCame = 9 * 3600 + 36 * 60 + 40;
    const struct {
        const char* name;
        OwedRequest owed;
        AnsweredNumbers answered;
        std::string told;
    } cases[] = {
        {"the earlier one and the one placed again are not it", sentAt(order("10.00")),
         contractsAnswered({{"10000001", "3", kThirdCame}}), "委托已提交,合同号2,已报"},
        {"stamped before the send, with no answer to tell the broker's clock: it stays",
         sentAt(order("10.00")),
         {},
         "当日委托中有3笔与之相同的委托,可能是其中之一:合同号1,已报;合同号2,已报;合同号3,已报"},
        {"answered: ruled out", order("10.00"), contractsAnswered({{"", "1"}, {"", "3"}}), "委托已提交,合同号2,已报"},
        {"another account's answer rules nothing out", sentAt(order("10.00")),
         contractsAnswered({{"20000002", "3", kThirdCame}}),
         "当日委托中有3笔与之相同的委托,可能是其中之一:合同号1,已报;合同号2,已报;合同号3,已报"},
        {"an answer of another day rules nothing out", sentAt(order("10.00")),
         contractsAnswered({{"10000001", "3", kThirdCame, kListsDay - 1}}),
         "当日委托中有3笔与之相同的委托,可能是其中之一:合同号1,已报;合同号2,已报;合同号3,已报"},
        {"stamped within a few seconds of the send: it stays", sentAt(order("10.00"), 9 * 3600 + 31 * 60 + 9),
         contractsAnswered({{"10000001", "3", kThirdCame}}),
         "当日委托中有2笔与之相同的委托,可能是其中之一:合同号1,已报;合同号2,已报"},
        {"the send time not known: no stamp rules out", sentAt(order("10.00"), -1),
         contractsAnswered({{"10000001", "3", kThirdCame}}),
         "当日委托中有2笔与之相同的委托,可能是其中之一:合同号1,已报;合同号2,已报"},
        {"when the answer came not known: no stamp rules out", sentAt(order("10.00")),
         contractsAnswered({{"10000001", "3"}}),
         "当日委托中有2笔与之相同的委托,可能是其中之一:合同号1,已报;合同号2,已报"},
        {"only a row the clock puts before the send is left: named, never not sent", sentAt(order("10.00")),
         contractsAnswered({{"10000001", "2", kSentAt + 1}, {"10000001", "3", kThirdCame}}),
         onlyEarlier("合同号1,已报")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.owed.outcomeIn(orders, c.answered).value_or("(nothing)"), c.told);
    }
}

// An order or a transfer whose answer came but was never shown (its box went with the
// session) carries the number that answer gave: its row is that one, though the number is
// among those answered (which rule the row out of every other lookup), and it is never said
// to be missing, whatever the list.
TEST(OwedRequest, OneWhoseAnswerGaveItsNumberIsThatRowAndNeverMissing) {
    const ParseRecv orders =
        dayOrders({{"2", "600000", "0", "10.00", "100", "已报"}, {"3", "600000", "0", "10.00", "100", "已成"}});
    const AnsweredNumbers answered = contractsAnswered({{"10000001", "3"}});
    OwedRequest owed = order("10.00");
    owed.account = "10000001";
    EXPECT_EQ(owed.outcomeIn(orders, answered).value_or(""), "委托已提交,合同号2,已报");
    owed.contract = "3";
    EXPECT_EQ(owed.outcomeIn(orders, answered).value_or(""), "委托已提交,合同号3,已成");
    EXPECT_EQ(owed.outcomeIn(ParseRecv(), answered).value_or(""), "委托已提交,合同号3,请在“当日委托”中查看其结果");
    EXPECT_EQ(owed.answerSaid("历史委托").value_or(""), "委托已提交,合同号3,请在“历史委托”中查看其结果");

    const ParseRecv records = transferRecords(
        {{"0102", "A2", "银行转证券", "1000.00", "0", "成功"}, {"0102", "A3", "银行转证券", "1000.00", "0", "处理中"}});
    OwedRequest transfer = transferOf("0102", 0, "1000");
    transfer.account = "10000001";
    transfer.contract = "A3";
    EXPECT_EQ(transfer.outcomeInTransfers(records, serialsAnswered({{"10000001", "A3"}})).value_or(""),
              "转账已提交,流水号A3,银行转证券,金额1000.00,状态处理中");
    EXPECT_EQ(transfer.outcomeInTransfers(ParseRecv()).value_or(""), "转账已提交,流水号A3,请在“资金流水”中查看其结果");
    // A cancel's number is its order's, as always; a request without one said nothing.
    EXPECT_FALSE(cancelOf("3").answerSaid("当日委托").has_value());
    EXPECT_FALSE(order("10.00").answerSaid("当日委托").has_value());
}

// The lookup keeps the row it names as a request's own, so that no other request is told
// it: the one row found, or the row of the number its answer gave; never one of several that
// could be it, nor a cancel's (its order's row). Kept so, the row is ruled out for the next
// request alike as an answered one is, though it tells nothing of the broker's clock.
TEST(OwedRequest, TheRowNamedAsARequestsOwnIsGivenForTheLookupToKeep) {
    const ParseRecv orders = dayOrders({{"16", "600000", "0", "10.00", "100", "已成"},
                                        {"19", "600000", "0", "10.50", "100", "已报"},
                                        {"20", "600000", "0", "10.50", "100", "部成"}});
    const ParseRecv records = transferRecords(
        {{"0102", "A2", "银行转证券", "1000.00", "0", "成功"}, {"0102", "A3", "证券转银行", "500", "0", "成功"}});
    OwedRequest answeredOrder = order("10.50");
    answeredOrder.contract = "20";
    OwedRequest answeredTransfer = transferOf("0102", 0, "1000");
    answeredTransfer.contract = "A7";
    const struct {
        const char* name;
        OwedRequest owed;
        std::string told;
    } cases[] = {
        {"one order found", order("10.00"), "16"},
        {"two could be it", order("10.50"), ""},
        {"none found", order("11.00"), ""},
        {"its answer's number", answeredOrder, "20"},
        {"a cancel", cancelOf("16"), ""},
        {"one transfer found", transferOf("0102", 0, "1000"), "A2"},
        {"a transfer's answer's number, not listed", answeredTransfer, "A7"},
        {"no transfer found", transferOf("0102", 0, "700"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwedRequest::Told told{"(untouched)", 0};
        if (c.owed.kind == OwedRequest::Kind::Transfer)
            c.owed.outcomeInTransfers(records, {}, &told);
        else
            c.owed.outcomeIn(orders, {}, &told);
        EXPECT_EQ(told.name, c.told);
    }

    // Kept as told, 16 and A2 are no other request's; an answered number keeps its clock.
    AnsweredNumbers answered;
    answered.addContract("10000001", "19", {kListsDay, 36000, 36000}, kLink);
    answered.toldContract("10000001", "16", {kListsDay, 37000, 37000});
    answered.toldContract("10000001", "19", {kListsDay, 37000, 37000});
    answered.toldSerial("10000001", "A2", {kListsDay, 37000, 37000});
    EXPECT_EQ(answered.contracts.at({"10000001", "19"}).link, kLink);
    EXPECT_EQ(answered.contracts.at({"10000001", "19"}).at, 36000);
    EXPECT_EQ(answered.contracts.at({"10000001", "16"}).steady, -1);
    EXPECT_TRUE(answered.contracts.at({"10000001", "16"}).link.empty());
    EXPECT_EQ(sentAt(order("10.00")).outcomeIn(orders, answered).value_or(""), "未在当日委托中找到,委托未送达");
    EXPECT_EQ(sentAt(order("10.50")).outcomeIn(orders, answered).value_or(""), "委托已提交,合同号20,部成");
    EXPECT_EQ(sentAt(transferOf("0102", 0, "1000")).outcomeInTransfers(records, answered).value_or(""),
              "未在转账记录中找到,转账未送达");
    // A number of an earlier day is told afresh.
    answered.addContract("10000001", "21", {kListsDay - 1, 36000, 36000}, kLink);
    answered.toldContract("10000001", "21", {kListsDay, 37000, 37000});
    EXPECT_EQ(answered.contracts.at({"10000001", "21"}).day, kListsDay);
}

// A broker may list its rows without a number (合同号, 流水号). One told as a request's own is
// kept by what it shows and its place among the rows showing the same, so that an identical
// request is never told the same row: the one row listed is told once, then the second
// identical request is not sent; of two identical rows, one told leaves the other for the
// next; two untold ones are named as candidates and neither is taken. The request told is
// told by its row again (its box unseen), and without the list, that it was sent.
TEST(OwedRequest, ARowWithoutANumberToldAsOneRequestsOwnIsNeverToldAsAnothers) {
    const std::vector<std::string> oneTransfer = {"0102", "银行转证券", "1000.00", "0", "09:37:19"};
    const std::vector<std::string> otherTransfer = {"0102", "银行转证券", "1000.00", "0", "09:41:02"};
    const std::vector<std::string> oneOrder = {"600000", "0", "10.00", "100", "已报", "09:37:19"};
    const std::vector<std::string> filledOrder = {"600000", "0", "10.00", "100", "已成", "09:37:19"};
    const auto records = [](const std::vector<std::vector<std::string>>& rows) {
        return answer({1101, 1108, 1107, 132, 150}, rows, {"银行代码", "方向", "金额", "币种", "转账时间"});
    };
    const auto orders = [](const std::vector<std::vector<std::string>>& rows) {
        return answer({140, 130, 145, 144, 147, 150}, rows);
    };
    const std::string transferTold = "转账已提交,银行转证券,金额1000.00,转账时间09:37:19";
    const std::string orderTold = "委托已提交,委托时间09:37:19,已报";
    const struct {
        const char* name;
        bool transfer;
        ParseRecv list;  // the list the first is told from; the second's shows it again
        ParseRecv listAfter;
        std::string first, second;
        std::string again;  // the first told again from the second's list
    } cases[] = {
        {"one transfer row", true, records({oneTransfer}), records({oneTransfer}), transferTold,
         "未在转账记录中找到,转账未送达", transferTold},
        {"one order row, its state moved on", false, orders({oneOrder}), orders({filledOrder}), orderTold,
         "未在当日委托中找到,委托未送达", "委托已提交,委托时间09:37:19,已成"},
        {"two identical transfer rows, one told", true, records({oneTransfer}), records({oneTransfer, oneTransfer}),
         transferTold, transferTold, transferTold},
        {"two identical order rows, one told", false, orders({oneOrder}), orders({oneOrder, oneOrder}), orderTold,
         orderTold, orderTold},
        {"another transfer row, stamped later", true, records({oneTransfer}), records({otherTransfer, oneTransfer}),
         transferTold, "转账已提交,银行转证券,金额1000.00,转账时间09:41:02", transferTold},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwedRequest owed = c.transfer ? sentAt(transferOf("0102", 0, "1000")) : sentAt(order("10.00"));
        OwedRequest::Told told;
        AnsweredNumbers answered;
        const auto outcome = [&](const OwedRequest& o, const ParseRecv& list) {
            return (c.transfer ? o.outcomeInTransfers(list, answered, &told) : o.outcomeIn(list, answered, &told))
                .value_or("(nothing)");
        };
        EXPECT_EQ(outcome(owed, c.list), c.first);
        ASSERT_TRUE(told.name.starts_with(OwedRequest::kUnnumberedMark)) << told.name;
        const std::string first = told.name;
        if (c.transfer)
            answered.toldSerial("10000001", first, {kListsDay, 37100, -1});
        else
            answered.toldContract("10000001", first, {kListsDay, 37100, -1});
        EXPECT_EQ(outcome(owed, c.listAfter), c.second);
        EXPECT_NE(told.name, first);

        // The first, its box unseen, is told by its own row again, then as sent where the
        // list does not show it.
        OwedRequest again = owed;
        again.contract = first;
        EXPECT_EQ(outcome(again, c.listAfter), c.again);
        EXPECT_EQ(told.name, first);
        EXPECT_EQ(outcome(again, ParseRecv()),
                  c.transfer ? "转账已提交,请在“资金流水”中查看其结果" : "委托已提交,请在“当日委托”中查看其结果");
    }

    // Two identical rows, none told: both named, neither taken.
    OwedRequest::Told told{"(untouched)", 0};
    EXPECT_EQ(sentAt(transferOf("0102", 0, "1000")).outcomeInTransfers(records({oneTransfer, oneTransfer}), {}, &told),
              "转账记录中有2笔与之相同的转账,可能是其中之一:" + transferTold.substr(std::string("转账已提交,").size()) +
                  ";" + transferTold.substr(std::string("转账已提交,").size()));
    EXPECT_EQ(told.name, "");
    EXPECT_EQ(told.alike, 2u);
    EXPECT_EQ(sentAt(order("10.00")).outcomeIn(orders({oneOrder, oneOrder}), {}, &told),
              "当日委托中有2笔与之相同的委托,可能是其中之一:委托时间09:37:19,已报;委托时间09:37:19,已报");
    EXPECT_EQ(told.name, "");
    EXPECT_EQ(told.alike, 2u);
}

// The broker's clock may stand anywhere against ours, as may the quote server's: only the
// broker's own stamps of the orders answered here say where. The trader's order of 10:00:00
// (answered here), one alike placed elsewhere at 09:59:00 and the owed one, sent at 10:01:30
// by our clock and taken by the broker within a second: the owed one is named whatever the
// broker's clock, never "not sent", and neither earlier one is. A broker more than half a
// day off (its day another than ours), or one whose midnight falls between, is the same.
TEST(OwedRequest, NoBrokerClockDifferenceTurnsTheOrderIntoNotSentNorNamesAnEarlierOne) {
    constexpr std::int32_t kEarlier = 10 * 3600;
    constexpr std::int32_t kElsewhere = kEarlier - 60;
    constexpr std::int32_t kSent = kEarlier + 90;
    constexpr std::int32_t kMoreThanHalfADay = 12 * 3600 + 10 * 60;
    // The broker's midnight between the earlier order and the owed one.
    constexpr std::int32_t kAcrossMidnight = 13 * 3600 + 59 * 60;
    for (const std::int32_t ahead : {-90, -30, 0, 30, 90, -kMoreThanHalfADay, kMoreThanHalfADay, kAcrossMidnight}) {
        for (const std::int32_t taken : {0, 1}) {
            SCOPED_TRACE("the broker's clock " + std::to_string(ahead) + " s ahead, taken after " +
                         std::to_string(taken) + " s");
            const std::vector<std::string> elsewhere = {
                "1", "600000", "0", "10.00", "100", "已报", stampOf(kElsewhere + ahead)};
            const std::vector<std::string> earlier = {
                "2", "600000", "0", "10.00", "100", "已报", stampOf(kEarlier + ahead)};
            const std::vector<std::string> owed = {
                "3", "600000", "0", "10.00", "100", "已报", stampOf(kSent + taken + ahead)};
            const AnsweredNumbers answered = contractsAnswered({{"10000001", "2", kEarlier + taken}});
            const OwedRequest sent = sentAt(order("10.00"), kSent);
            EXPECT_EQ(sent.outcomeIn(answer({146, 140, 130, 145, 144, 147, 150}, {elsewhere, earlier, owed}), answered)
                          .value_or("(nothing)"),
                      "委托已提交,合同号3,已报");
            EXPECT_EQ(sent.outcomeIn(answer({146, 140, 130, 145, 144, 147, 150}, {owed, earlier, elsewhere}), answered)
                          .value_or("(nothing)"),
                      "委托已提交,合同号3,已报");
            // Not there at all: the one alike that only the clock puts before it is named for the
            // trader to judge, never taken for its absence.
            EXPECT_EQ(sent.outcomeIn(answer({146, 140, 130, 145, 144, 147, 150}, {elsewhere, earlier}), answered)
                          .value_or("(nothing)"),
                      onlyEarlier("合同号1,已报"));
            EXPECT_EQ(
                sent.outcomeIn(answer({146, 140, 130, 145, 144, 147, 150}, {earlier}), answered).value_or("(nothing)"),
                "未在当日委托中找到,委托未送达");
        }
    }
}

// The broker's clock as the day's answered rows show it may change (its clock put right, a
// reconnection to another of its sites, a row stamped at the open though taken before it) and
// ours may be stepped: rows that disagree, or that cannot speak for the connection the order
// went on, rule nothing out. Orders alike: 20 placed elsewhere at 09:50, 21 and 22 answered
// here, 23 the owed one, which the broker has: it is never "not sent", and neither answered
// one is ever named.
TEST(OwedRequest, ABrokerClockThatChangesOrDisagreesNeverTurnsTheOrderIntoNotSent) {
    constexpr std::int32_t h10 = 10 * 3600;
    const std::string other = "127.0.0.1:7709#2";
    const std::string both = "当日委托中有2笔与之相同的委托,可能是其中之一:合同号20,已报;合同号23,已报";
    const struct {
        const char* name;
        std::int32_t sent;  // by our clock
        std::vector<std::string> stamps;  // of 20, 21, 22, 23, by the broker's
        std::vector<Answered> answered;
        std::string told;
    } cases[] = {
        {"45 s ahead, then 240 s behind",
         h10 + 600,
         {"09:50:45", "10:00:45", "10:01:00", "10:06:00"},
         {{"10000001", "21", h10}, {"10000001", "22", h10 + 300}},
         both},
        {"45 s ahead, then on our clock",
         h10 + 600,
         {"09:50:45", "10:00:45", "10:05:00", "10:10:00"},
         {{"10000001", "21", h10}, {"10000001", "22", h10 + 300}},
         both},
        {"an order before the open stamped at the open, alone",
         9 * 3600 + 40 * 60,
         {"09:20:00", "09:15:00", "09:25:00", "09:40:00"},
         {{"10000001", "21", 9 * 3600 + 10 * 60 + 1}},
         onlyEarlier("合同号20,已报;合同号22,已报;合同号23,已报")},
        {"an order before the open stamped at the open, and one after",
         9 * 3600 + 40 * 60,
         {"09:20:00", "09:15:00", "09:30:00", "09:40:00"},
         {{"10000001", "21", 9 * 3600 + 10 * 60 + 1}, {"10000001", "22", 9 * 3600 + 30 * 60}},
         both},
        {"our clock stepped 30 s ahead between the answer and the send",
         h10 + 630,
         {"09:50:00", "10:00:00", "10:05:00", "10:10:00"},
         {{"10000001", "21", h10, kListsDay, kLink, 30}},
         "当日委托中有3笔与之相同的委托,可能是其中之一:合同号20,已报;合同号22,已报;合同号23,已报"},
        {"another site 45 s ahead, ours on our clock",
         h10 + 600,
         {"09:50:00", "10:00:45", "10:05:00", "10:10:00"},
         {{"10000001", "21", h10, kListsDay, other}, {"10000001", "22", h10 + 300}},
         "委托已提交,合同号23,已报"},
        {"only another site's rows",
         h10 + 600,
         {"09:50:00", "10:00:45", "10:05:00", "10:10:00"},
         {{"10000001", "21", h10, kListsDay, other}},
         "当日委托中有3笔与之相同的委托,可能是其中之一:合同号20,已报;合同号22,已报;合同号23,已报"},
        {"45 s ahead all day: the earlier one is ruled out",
         h10 + 600,
         {"09:50:45", "10:00:45", "10:05:45", "10:10:45"},
         {{"10000001", "21", h10}, {"10000001", "22", h10 + 300}},
         "委托已提交,合同号23,已报"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i < c.stamps.size(); ++i)
            rows.push_back({std::to_string(20 + i), "600000", "0", "10.00", "100", "已报", c.stamps[i]});
        const std::string told =
            sentAt(order("10.00"), c.sent)
                .outcomeIn(answer({146, 140, 130, 145, 144, 147, 150}, rows), contractsAnswered(c.answered))
                .value_or("(nothing)");
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(told.find("未送达"), std::string::npos);
        EXPECT_NE(told.find("合同号23"), std::string::npos);
        for (const Answered& a : c.answered) EXPECT_EQ(told.find("合同号" + a.number), std::string::npos);
    }
}

// Monotonic readings a kept file may hold, far from the send's: they say nothing of a step,
// and the rows answered then rule nothing out.
TEST(OwedRequest, MonotonicReadingsFarApartRuleNothingOut) {
    const ParseRecv orders = answer({146, 140, 130, 145, 144, 147, 150},
                                    {{"1", "600000", "0", "10.00", "100", "已报", "09:31:05"},
                                     {"9", "600000", "0", "10.00", "100", "已报", "09:30:00"}});
    for (const std::int64_t steady : {std::numeric_limits<std::int64_t>::max(), std::int64_t{5} + 2 * 86400}) {
        SCOPED_TRACE(steady);
        AnsweredNumbers answered;
        answered.addContract("10000001", "9", {kListsDay, 9 * 3600 + 30 * 60, steady}, kLink);
        OwedRequest owed = sentAt(order("10.00"));
        owed.sentSteady = 5;
        EXPECT_EQ(owed.outcomeIn(orders, answered).value_or("(nothing)"), "委托已提交,合同号1,已报");
    }
}

// An order answered here at 09:30:00, stamped by the broker at the same: its clock is ours.
TEST(OwedRequest, TheBrokersStampIsReadInItsFormsAndOneThatDoesNotReadLeavesTheRowACandidate) {
    const struct {
        const char* stamp;
        bool ruledOut;  // stamped before the send at 09:35:00
    } cases[] = {
        {"09:31:05", true},
        {"9:31:05", true},
        {"093105", true},
        {"93105", true},
        {"20231016 09:31:05", true},
        {"09:31:05.250", true},
        {"09:31:05  ", true},
        {"09:34:50", true},
        {"09:34:56", false},
        {"09:36:00", false},
        {"", false},
        {"09:31", false},
        {"9310", false},
        {"0931050", false},
        {"25:00:00", false},
        {"09:61:00", false},
        {"09:31:05:01", false},
        {"09::05", false},
        {"ab:cd:ef", false},
        {"上午", false},
    };
    const AnsweredNumbers answered = contractsAnswered({{"10000001", "9", 9 * 3600 + 30 * 60}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        const ParseRecv orders = answer({146, 140, 130, 145, 144, 147, 150},
                                        {{"9", "600000", "0", "10.00", "100", "已报", "09:30:00"},
                                         {"1", "600000", "0", "10.00", "100", "已报", c.stamp}});
        EXPECT_EQ(sentAt(order("10.00")).outcomeIn(orders, answered).value_or("(nothing)"),
                  c.ruledOut ? onlyEarlier("合同号1,已报") : "委托已提交,合同号1,已报");
    }
}

TEST(OwedRequest, ASideListedInWordsIsCompared) {
    // The side's number missing, its words in the column beside it, or words in its place.
    const ParseRecv words = answer({146, 140, 131, 145, 144, 147},
                                   {{"1", "600000", "买入", "10.00", "100", "已报"},
                                    {"2", "600000", "卖出", "10.00", "100", "已报"},
                                    {"3", "600000", "融资买入", "10.00", "100", "已报"},
                                    {"4", "600000", "担保品卖出", "10.00", "100", "已报"},
                                    {"5", "600000", "买卖", "10.00", "100", "已报"}});
    const ParseRecv inPlace = answer({146, 140, 130, 145, 144, 147},
                                     {{"1", "600000", "买入", "10.00", "100", "已报"},
                                      {"2", "600000", "卖出", "10.00", "100", "已报"},
                                      {"3", "600000", "99999999999", "10.00", "100", "已报"}});
    const std::string anyOfBuys = "当日委托中有3笔与之相同的委托,可能是其中之一:合同号1,已报;合同号3,已报;合同号5,已报";
    const std::string anyOfSells =
        "当日委托中有3笔与之相同的委托,可能是其中之一:合同号2,已报;合同号4,已报;合同号5,已报";
    EXPECT_EQ(order("10.00", 0).outcomeIn(words).value_or(""), anyOfBuys);
    EXPECT_EQ(order("10.00", 1).outcomeIn(words).value_or(""), anyOfSells);
    EXPECT_EQ(order("10.00", 0).outcomeIn(inPlace).value_or(""), "委托已提交,合同号1,已报");
    EXPECT_EQ(order("10.00", 1).outcomeIn(inPlace).value_or(""), "委托已提交,合同号2,已报");
}

// The broker counts more orders than the rows read: one not among them may be in the rest,
// so it is not said to be missing. A row read twice (pages that overlap, a page given again)
// is one order, and counts once towards the total.
TEST(OwedRequest, AListNotReadWholeNeverSaysAnOrderWasNotSent) {
    ParseRecv orders = dayOrders({{"1", "600000", "0", "9.50", "100", "已撤"},
                                  {"16", "600000", "0", "10.00", "100", "已成"},
                                  {"16", "600000", "0", "10.00", "100", "已成"}});
    const struct {
        const char* name;
        std::int32_t total;
        std::string price;
        std::string told;
    } cases[] = {
        {"more listed than read, none is it", 400, "11.00", "当日委托未能全部读出,委托结果仍未知,请在“当日委托”中查看"},
        {"more listed than read, one is it", 400, "10.00", "委托已提交,合同号16,已成"},
        {"a row read twice counts once: one not read, none is it", 3, "11.00",
         "当日委托未能全部读出,委托结果仍未知,请在“当日委托”中查看"},
        {"all read, none is it", 2, "11.00", "未在当日委托中找到,委托未送达"},
        {"no total given, none is it", 0, "11.00", "未在当日委托中找到,委托未送达"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orders.ntotalnum = c.total;
        EXPECT_EQ(order(c.price).outcomeIn(orders).value_or("(nothing)"), c.told);
    }
    // A cancel whose order is not among the rows read: its order may be in the rest.
    orders.ntotalnum = 400;
    EXPECT_EQ(cancelOf("99").outcomeIn(orders).value_or(""),
              "当日委托未能全部读出,撤单结果仍未知,请在“当日委托”中查看");
    orders.ntotalnum = 3;  // the row read twice is one: a row is still unread
    EXPECT_EQ(cancelOf("99").outcomeIn(orders).value_or(""),
              "当日委托未能全部读出,撤单结果仍未知,请在“当日委托”中查看");
    orders.ntotalnum = 2;
    EXPECT_EQ(cancelOf("99").outcomeIn(orders).value_or(""), "未在当日委托中找到合同号99的委托");
    ParseRecv records = transferRecords({{"0102", "A1", "银行转证券", "500.00", "0", "成功"}});
    records.ntotalnum = 40;
    EXPECT_EQ(transferOf("0102", 0, "1000").outcomeInTransfers(records).value_or(""),
              "转账记录未能全部读出,转账结果仍未知,请在“资金流水”中查看");
}

TEST(OwedRequest, ATransferIsNeverOneStampedBeforeItWentOutNorOneTheTerminalHoldsAnAnswerFor) {
    const ParseRecv records = answer({1101, 1106, 1108, 1107, 132, 1113, 150},
                                     {{"0102", "A1", "银行转证券", "1000.00", "0", "成功", "09:20:00"},
                                      {"0102", "A2", "银行转证券", "1000.00", "0", "成功", "09:35:02"},
                                      {"0102", "A3", "银行转证券", "1000.00", "0", "成功", "09:40:00"},
                                      {"0102", "A3", "银行转证券", "1000.00", "0", "成功", "09:40:00"}},
                                     {"银行代码", "流水号", "方向", "金额", "币种", "状态", "时间"});
    // A3's answer came at 09:40:00 by our clock: the broker's is ours.
    const AnsweredNumbers answered = serialsAnswered({{"10000001", "A3", 9 * 3600 + 40 * 60}});
    const AnsweredNumbers elsewhere = serialsAnswered({{"20000002", "A3", 9 * 3600 + 40 * 60}});
    const OwedRequest owed = sentAt(transferOf("0102", 0, "1000"));
    EXPECT_EQ(owed.outcomeInTransfers(records, answered).value_or(""),
              "转账已提交,流水号A2,银行转证券,金额1000.00,状态成功,时间09:35:02");
    EXPECT_EQ(owed.outcomeInTransfers(records, elsewhere).value_or(""),
              "转账记录中有3笔与之相同的转账,可能是其中之一:流水号A1,银行转证券,金额1000.00,状态成功,时间09:20:00;"
              "流水号A2,银行转证券,金额1000.00,状态成功,时间09:35:02;"
              "流水号A3,银行转证券,金额1000.00,状态成功,时间09:40:00");
    EXPECT_EQ(sentAt(transferOf("0102", 0, "1000"), -1).outcomeInTransfers(records, answered).value_or(""),
              "转账记录中有2笔与之相同的转账,可能是其中之一:流水号A1,银行转证券,金额1000.00,状态成功,时间09:20:00;"
              "流水号A2,银行转证券,金额1000.00,状态成功,时间09:35:02");
    // Only the one the clock puts before the send is left: named for the trader to judge, never
    // taken for the transfer's absence.
    const ParseRecv earlyOnly = answer({1101, 1106, 1108, 1107, 132, 1113, 150},
                                       {{"0102", "A1", "银行转证券", "1000.00", "0", "成功", "09:20:00"},
                                        {"0102", "A3", "银行转证券", "1000.00", "0", "成功", "09:40:00"}},
                                       {"银行代码", "流水号", "方向", "金额", "币种", "状态", "时间"});
    EXPECT_EQ(owed.outcomeInTransfers(earlyOnly, answered).value_or(""),
              "转账记录中与之相同的转账按券商的时间早于其发出,无法确定是否为该转账,请在“资金流水”中核对:"
              "流水号A1,银行转证券,金额1000.00,状态成功,时间09:20:00");
}

TEST(OwedRequest, AShortRowIsReadToItsEndAndStaysACandidate) {
    // Rows that stop before the stamp, the side or the serial: what is missing reads as empty.
    const ParseRecv orders =
        answer({146, 140, 145, 144, 147, 130, 150},
               {{"2", "600000", "10.00", "100", "已报"}, {"3", "600000", "10.00", "100"}, {"4", "600000", "10.00"}});
    EXPECT_EQ(sentAt(order("10.00")).outcomeIn(orders, contractsAnswered({{"10000001", "3", kSentAt}})).value_or(""),
              "委托已提交,合同号2,已报");
    const ParseRecv records =
        answer({1101, 1108, 1107, 1106, 150}, {{"0102", "银行转证券", "1000.00"}, {"0102", "银行转证券"}});
    EXPECT_EQ(sentAt(transferOf("0102", 0, "1000")).outcomeInTransfers(records).value_or(""),
              "转账已提交,银行转证券,金额1000.00");
}

// The send time is the local clock's, the day with it: no other server's clock stands for
// the broker's.
// A request as it went out, what its answer said since aside: an order's, a transfer's or a
// repayment's number is its answer's and goes, a cancel's is the order it names and stays;
// the broker's words go. What it was, where and when it went stay.
TEST(OwedRequest, AsSentDropsWhatItsAnswerSaidOnly) {
    using Kind = OwedRequest::Kind;
    const struct {
        Kind kind;
        bool keepsNumber;
    } cases[] = {
        {Kind::Order, false}, {Kind::Transfer, false},  {Kind::Repayment, false},
        {Kind::Cancel, true}, {Kind::FundCancel, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        OwedRequest answered;
        answered.kind = c.kind;
        answered.account = "10000001";
        answered.what = "现金还款 5000.00元";
        answered.amount = "5000.00";
        answered.sentDay = kListsDay;
        answered.sentAt = kSentAt;
        answered.contract = "C15";
        answered.refusal = "资金不足";
        const OwedRequest sent = answered.asSent();
        EXPECT_EQ(sent.contract, c.keepsNumber ? "C15" : "");
        EXPECT_FALSE(sent.refusal.has_value());
        EXPECT_EQ(sent.numberedByAnswer(), !c.keepsNumber);
        EXPECT_EQ(sent.kind, c.kind);
        EXPECT_EQ(sent.what, answered.what);
        EXPECT_EQ(sent.amount, answered.amount);
        EXPECT_EQ(sent.sentAt, kSentAt);
    }
}

TEST(OwedRequest, TheSendTimeIsTakenByTheLocalClock) {
    const auto localAt = [](int day, int hour, int minute, int second) {
        std::tm t{};
        t.tm_year = 2023 - 1900;
        t.tm_mon = 9;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        t.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&t));
    };
    const struct {
        std::chrono::system_clock::time_point now;
        std::int32_t day, at;
    } cases[] = {
        {localAt(16, 9, 30, 0), 20231016, 9 * 3600 + 30 * 60},
        {localAt(16, 23, 59, 59), 20231016, 24 * 3600 - 1},
        {localAt(17, 0, 0, 10), 20231017, 10},
    };
    for (const auto& c : cases) {
        OwedRequest o = order("10.00");
        o.stampSent(c.now);
        EXPECT_EQ(o.sentDay, c.day);
        EXPECT_EQ(o.sentAt, c.at);
        const LocalTime came = LocalTime::of(c.now);
        EXPECT_EQ(came.day, c.day);
        EXPECT_EQ(came.at, c.at);
    }
}

}  // namespace

// A transfer or an order the broker accepted without giving its number, answered (in time
// or late), then an identical one whose outcome stayed unknown: the first one's row is its
// own, never the owed one's, though no number rules it out. With no clock the broker's to
// place it, of two rows alike neither is told as the owed one's.
TEST(OwedRequest, ARowTheRequestAcceptedWithoutANumberTakesIsNeverAnIdenticalOwedOnes) {
    const std::vector<std::string> firstTransfer = {"0102", "银行转证券", "1000.00", "0", "09:37:19"};
    const std::vector<std::string> laterTransfer = {"0102", "银行转证券", "1000.00", "0", "09:41:02"};
    const std::vector<std::string> firstOrder = {"600000", "0", "10.00", "100", "已报", "09:37:19"};
    const std::vector<std::string> laterOrder = {"600000", "0", "10.00", "100", "已报", "09:41:02"};
    const auto records = [](const std::vector<std::vector<std::string>>& rows) {
        return answer({1101, 1108, 1107, 132, 150}, rows, {"银行代码", "方向", "金额", "币种", "转账时间"});
    };
    const auto orders = [](const std::vector<std::vector<std::string>>& rows) {
        return answer({140, 130, 145, 144, 147, 150}, rows);
    };
    const std::string unplacedTransfer =
        "转账记录中有2笔与之相同的转账,其中可能有1笔是此前已受理的相同转账(未给出流水号),无法确定是否有一笔为该转账,"
        "请在“资金流水”中核对:";
    const struct {
        const char* name;
        bool transfer;
        ParseRecv list;
        std::string said;  // of the owed one
    } cases[] = {
        {"one transfer row", true, records({firstTransfer}), "未在转账记录中找到,转账未送达"},
        {"one order row", false, orders({firstOrder}), "未在当日委托中找到,委托未送达"},
        {"two transfer rows", true, records({firstTransfer, laterTransfer}),
         unplacedTransfer + "银行转证券,金额1000.00,转账时间09:37:19;银行转证券,金额1000.00,转账时间09:41:02"},
        {"two order rows", false, orders({firstOrder, laterOrder}),
         "当日委托中有2笔与之相同的委托,其中可能有1笔是此前已受理的相同委托(未给出合同号),无法确定是否有一笔为该委托,"
         "请在“当日委托”中核对:委托时间09:37:19,已报;委托时间09:41:02,已报"},
        {"two transfer rows, the later listed first", true, records({laterTransfer, firstTransfer}),
         unplacedTransfer + "银行转证券,金额1000.00,转账时间09:41:02;银行转证券,金额1000.00,转账时间09:37:19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwedRequest request = c.transfer ? transferOf("0102", 0, "1000") : order("10.00");
        const OwedRequest accepted = sentAt(request, kSentAt - 60);
        AnsweredNumbers answered;
        const std::string name = answered.acceptedUnnumbered(accepted);
        ASSERT_TRUE(name.starts_with(OwedRequest::kAnsweredMark)) << name;
        OwedRequest::Told told;
        const auto outcome = [&](const OwedRequest& o) {
            return (c.transfer ? o.outcomeInTransfers(c.list, answered, &told) : o.outcomeIn(c.list, answered, &told))
                .value_or("(nothing)");
        };
        EXPECT_EQ(outcome(sentAt(request)), c.said);
        // The accepted one, its box unseen, is told as its answer said.
        OwedRequest again = accepted;
        again.contract = name;
        EXPECT_EQ(outcome(again),
                  c.transfer ? "转账已提交,请在“资金流水”中查看其结果" : "委托已提交,请在“当日委托”中查看其结果");
        // Of another day it takes nothing.
        answered.keepDay(kListsDay + 1);
        EXPECT_TRUE(answered.empty());
    }

    // Two accepted without a number take a row each; a second name is another.
    AnsweredNumbers answered;
    const std::string first = answered.acceptedUnnumbered(sentAt(transferOf("0102", 0, "1000"), kSentAt - 60));
    const std::string second = answered.acceptedUnnumbered(sentAt(transferOf("0102", 0, "1000"), kSentAt - 30));
    EXPECT_NE(first, second);
    EXPECT_EQ(
        sentAt(transferOf("0102", 0, "1000")).outcomeInTransfers(records({firstTransfer, laterTransfer}), answered),
        "未在转账记录中找到,转账未送达");
    // Another amount, another direction or a transfer between own accounts takes none.
    AnsweredNumbers other;
    other.acceptedUnnumbered(sentAt(transferOf("0102", 0, "500"), kSentAt - 60));
    other.acceptedUnnumbered(sentAt(transferOf("0102", 1, "1000"), kSentAt - 60));
    EXPECT_EQ(other.acceptedUnnumbered(sentAt(transferOf("", -1, "1000"), kSentAt - 60)), "");
    EXPECT_EQ(sentAt(transferOf("0102", 0, "1000")).outcomeInTransfers(records({firstTransfer}), other),
              "转账已提交,银行转证券,金额1000.00,转账时间09:37:19");
}

// The trader's transfer (or order) accepted in time without its number at 09:33:05, one alike
// made elsewhere at 09:21:00 (the bank's app, another terminal), and the owed one sent at
// 09:35:00: the accepted one's row is the one the broker stamped first at or after it went
// out, by the broker's clock as a row answered with its number on the same connection shows it
// (here 15 s ahead of ours), whichever the list puts first; the row made elsewhere is never
// the accepted one's, so it is left to the owed one only as one stamped before it went out.
// Where nothing tells the broker's clock, the accepted one may be any row alike: the owed one
// is told no row as its own. The owed one's own row, when the broker has it, is told.
TEST(OwedRequest, ARequestAcceptedWithoutANumberTakesOnlyARowStampedAtOrAfterItWentOut) {
    constexpr std::int32_t kAhead = 15;
    constexpr std::int32_t kAccepted = 9 * 3600 + 33 * 60 + 5;
    constexpr std::int32_t kClockRowCame = 9 * 3600 + 30 * 60;
    const std::string elsewhereAt = stampOf(9 * 3600 + 21 * 60 + kAhead);
    const std::string acceptedAt = stampOf(kAccepted + 1 + kAhead);
    const std::string owedAt = stampOf(kSentAt + 1 + kAhead);
    const std::string clockAt = stampOf(kClockRowCame + kAhead);
    // Rows alike: made elsewhere, the accepted one's, the owed one's; and the row the clock is
    // told by, answered with its number (B1, 9), another amount or code.
    const auto transfers = [&](bool numbered, const std::vector<std::string>& stamps) {
        std::vector<std::vector<std::string>> rows = {{"0102", "B1", "银行转证券", "500.00", "0", clockAt}};
        for (std::size_t i = 0; i < stamps.size(); ++i)
            rows.push_back(
                {"0102", numbered ? "A" + std::to_string(i + 1) : "", "银行转证券", "1000.00", "0", stamps[i]});
        return answer({1101, 1106, 1108, 1107, 132, 150}, rows, {"银行代码", "流水号", "方向", "金额", "币种", "时间"});
    };
    const auto orders = [&](bool numbered, const std::vector<std::string>& stamps) {
        std::vector<std::vector<std::string>> rows = {{"9", "000001", "0", "10.00", "100", "已报", clockAt}};
        for (std::size_t i = 0; i < stamps.size(); ++i)
            rows.push_back({numbered ? std::to_string(i + 1) : "", "600000", "0", "10.00", "100", "已报", stamps[i]});
        return answer({146, 140, 130, 145, 144, 147, 150}, rows);
    };
    const auto transferRow = [](const std::string& serial, const std::string& at) {
        return (serial.empty() ? "" : "流水号" + serial + ",") + "银行转证券,金额1000.00,时间" + at;
    };
    const auto orderRow = [](const std::string& contract, const std::string& at) {
        return (contract.empty() ? "委托时间" + at : "合同号" + contract) + ",已报";
    };
    const std::string transferEarly =
        "转账记录中与之相同的转账按券商的时间早于其发出,无法确定是否为该转账,请在“资金流水”中核对:";
    const struct {
        const char* name;
        bool transfer;
        bool clockKnown;
        ParseRecv list;
        std::string said;  // of the owed one
    } cases[] = {
        {"transfers numbered in the records", true, true, transfers(true, {elsewhereAt, acceptedAt}),
         transferEarly + transferRow("A1", elsewhereAt)},
        {"transfers numbered, the later listed first", true, true, transfers(true, {acceptedAt, elsewhereAt}),
         transferEarly + transferRow("A2", elsewhereAt)},
        {"transfers without numbers", true, true, transfers(false, {elsewhereAt, acceptedAt}),
         transferEarly + transferRow("", elsewhereAt)},
        {"transfers, the owed one's row there too", true, true, transfers(false, {owedAt, elsewhereAt, acceptedAt}),
         "转账已提交," + transferRow("", owedAt)},
        {"transfers, the broker's clock not known", true, false, transfers(false, {elsewhereAt, acceptedAt}),
         "转账记录中有2笔与之相同的转账,其中可能有1笔是此前已受理的相同转账(未给出流水号),无法确定是否有一笔为该转账,"
         "请在“资金流水”中核对:" +
             transferRow("", elsewhereAt) + ";" + transferRow("", acceptedAt)},
        {"orders numbered in the day orders", false, true, orders(true, {elsewhereAt, acceptedAt}),
         onlyEarlier(orderRow("1", ""))},
        {"orders without numbers", false, true, orders(false, {elsewhereAt, acceptedAt}),
         onlyEarlier(orderRow("", elsewhereAt))},
        {"orders without numbers, the later listed first", false, true, orders(false, {acceptedAt, elsewhereAt}),
         onlyEarlier(orderRow("", elsewhereAt))},
        {"orders, the owed one's row there too", false, true, orders(false, {elsewhereAt, owedAt, acceptedAt}),
         "委托已提交," + orderRow("", owedAt)},
        {"orders, the broker's clock not known", false, false, orders(false, {elsewhereAt, acceptedAt}),
         "当日委托中有2笔与之相同的委托,其中可能有1笔是此前已受理的相同委托(未给出合同号),无法确定是否有一笔为该委托,"
         "请在“当日委托”中核对:" +
             orderRow("", elsewhereAt) + ";" + orderRow("", acceptedAt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwedRequest request = c.transfer ? transferOf("0102", 0, "1000") : order("10.00");
        AnsweredNumbers answered;
        if (c.clockKnown && c.transfer)
            answered.addSerial("10000001", "B1", {kListsDay, kClockRowCame, kClockRowCame}, kLink);
        if (c.clockKnown && !c.transfer)
            answered.addContract("10000001", "9", {kListsDay, kClockRowCame, kClockRowCame}, kLink);
        answered.acceptedUnnumbered(sentAt(request, kAccepted));
        OwedRequest::Told told;
        const OwedRequest owed = sentAt(request);
        EXPECT_EQ(
            (c.transfer ? owed.outcomeInTransfers(c.list, answered, &told) : owed.outcomeIn(c.list, answered, &told))
                .value_or("(nothing)"),
            c.said);
        // Only a row it is told as its own is kept as told.
        EXPECT_EQ(told.name.empty(), c.said.find("已提交") == std::string::npos);
    }
}

// A request accepted without a number never takes a row the broker's answer numbered for
// another request (nor one told as another's), though alike and stamped after it went out:
// its row is the one left, and the owed one alike, which never reached the broker, is not sent.
TEST(OwedRequest, ARequestAcceptedWithoutANumberNeverTakesARowAnsweredByItsNumber) {
    constexpr std::int32_t kAccepted = 9 * 3600 + 33 * 60 + 5;
    constexpr std::int32_t kNumberedCame = kAccepted + 2;
    const std::string numberedAt = stampOf(kNumberedCame);
    const std::string acceptedAt = stampOf(kAccepted + 4);
    for (const bool transfer : {true, false}) {
        for (const bool told : {false, true}) {
            SCOPED_TRACE(std::string(transfer ? "a transfer" : "an order") + (told ? ", the row told" : ", answered"));
            const OwedRequest request = transfer ? transferOf("0102", 0, "1000") : order("10.00");
            AnsweredNumbers answered;
            // The clock told by the row answered with its number, or by another row answered.
            if (transfer) {
                answered.addSerial("10000001", told ? "B9" : "A1", {kListsDay, kNumberedCame, kNumberedCame}, kLink);
                if (told) answered.toldSerial("10000001", "A1", {kListsDay, kSentAt + 100, -1});
            } else {
                answered.addContract("10000001", told ? "9" : "1", {kListsDay, kNumberedCame, kNumberedCame}, kLink);
                if (told) answered.toldContract("10000001", "1", {kListsDay, kSentAt + 100, -1});
            }
            answered.acceptedUnnumbered(sentAt(request, kAccepted));
            const ParseRecv list = transfer ? answer({1101, 1106, 1108, 1107, 132, 150},
                                                     {{"0102", "B9", "银行转证券", "500.00", "0", numberedAt},
                                                      {"0102", "A1", "银行转证券", "1000.00", "0", numberedAt},
                                                      {"0102", "", "银行转证券", "1000.00", "0", acceptedAt}})
                                            : answer({146, 140, 130, 145, 144, 147, 150},
                                                     {{"9", "000001", "0", "10.00", "100", "已报", numberedAt},
                                                      {"1", "600000", "0", "10.00", "100", "已报", numberedAt},
                                                      {"", "600000", "0", "10.00", "100", "已报", acceptedAt}});
            const OwedRequest owed = sentAt(request);
            EXPECT_EQ((transfer ? owed.outcomeInTransfers(list, answered) : owed.outcomeIn(list, answered))
                          .value_or("(nothing)"),
                      transfer ? "未在转账记录中找到,转账未送达" : "未在当日委托中找到,委托未送达");
        }
    }
}

// A broker may list a row with its number at one lookup and without it at the next, or the
// other way: the row told as one request's own at the first is kept by its name, with what the
// request asked; at the second that request still is one of the identical rows, so an
// identical lost request is not sent. The first, its box unseen, is told by its row's name
// again: by the row where the list shows that name, as sent where it does not.
TEST(OwedRequest, ARowToldStaysToldWhetherItIsListedWithItsNumberOrWithout) {
    const auto transfers = [](const std::string& serial) {
        return answer({1101, 1106, 1108, 1107, 132, 150}, {{"0102", serial, "银行转证券", "1000.00", "0", "09:37:19"}},
                      {"银行代码", "流水号", "方向", "金额", "币种", "时间"});
    };
    const auto orders = [](const std::string& contract) {
        return answer({146, 140, 130, 145, 144, 147, 150},
                      {{contract, "600000", "0", "10.00", "100", "已报", "09:37:19"}});
    };
    for (const bool transfer : {true, false}) {
        for (const bool numberedFirst : {true, false}) {
            SCOPED_TRACE(std::string(transfer ? "a transfer" : "an order") +
                         (numberedFirst ? ", numbered first" : ", numbered next"));
            const std::string number = transfer ? "A2" : "16";
            const ParseRecv first =
                transfer ? transfers(numberedFirst ? number : "") : orders(numberedFirst ? number : "");
            const ParseRecv next =
                transfer ? transfers(numberedFirst ? "" : number) : orders(numberedFirst ? "" : number);
            const OwedRequest owed = sentAt(transfer ? transferOf("0102", 0, "1000") : order("10.00"));
            AnsweredNumbers answered;
            OwedRequest::Told told;
            const auto outcome = [&](const OwedRequest& o, const ParseRecv& list) {
                return (transfer ? o.outcomeInTransfers(list, answered, &told) : o.outcomeIn(list, answered, &told))
                    .value_or("(nothing)");
            };
            const std::string row = transfer ? "银行转证券,金额1000.00,时间09:37:19" : "委托时间09:37:19,已报";
            const std::string numbered = transfer ? "流水号A2," + row : "合同号16,已报";
            const std::string said = transfer ? "转账已提交," : "委托已提交,";
            EXPECT_EQ(outcome(owed, first), said + (numberedFirst ? numbered : row));
            if (numberedFirst) {
                ASSERT_EQ(told.name, number);
            } else {
                ASSERT_TRUE(told.name.starts_with(OwedRequest::kUnnumberedMark)) << told.name;
            }
            // Kept as the lookup keeps it.
            const OwedRequest::Told kept = told;
            if (transfer)
                answered.toldSerial("10000001", kept.name, {kListsDay, 37100, -1}, AnsweredNumbers::asked(owed));
            else
                answered.toldContract("10000001", kept.name, {kListsDay, 37100, -1}, AnsweredNumbers::asked(owed));
            EXPECT_EQ(outcome(owed, next),
                      transfer ? "未在转账记录中找到,转账未送达" : "未在当日委托中找到,委托未送达");
            OwedRequest again = owed;
            again.contract = kept.name;
            EXPECT_EQ(outcome(again, first), said + (numberedFirst ? numbered : row));
            EXPECT_EQ(told.name, kept.name);
            std::string unlisted = said;
            if (numberedFirst) unlisted += transfer ? "流水号A2," : "合同号16,";
            unlisted += transfer ? "请在“资金流水”中查看其结果" : "请在“当日委托”中查看其结果";
            EXPECT_EQ(outcome(again, next), unlisted);
            EXPECT_EQ(told.name, kept.name);
        }
    }
}

namespace {

// Transfer records (with or without 流水号 and a time column) and day orders (with or without
// 合同号) as a broker lists them, newest first.
ParseRecv recordsOf(const std::vector<std::string>& serials, const std::vector<std::string>& stamps) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < serials.size(); ++i) {
        rows.push_back({"0102", serials[i], "银行转证券", "1000.00", "0"});
        if (!stamps.empty()) rows.back().push_back(stamps[i]);
    }
    if (stamps.empty())
        return answer({1101, 1106, 1108, 1107, 132}, rows, {"银行代码", "流水号", "方向", "金额", "币种"});
    return answer({1101, 1106, 1108, 1107, 132, 150}, rows, {"银行代码", "流水号", "方向", "金额", "币种", "时间"});
}

ParseRecv ordersOf(const std::vector<std::string>& contracts, const std::vector<std::string>& stamps) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < contracts.size(); ++i) {
        rows.push_back({contracts[i], "600000", "0", "10.00", "100", "已报"});
        if (!stamps.empty()) rows.back().push_back(stamps[i]);
    }
    if (stamps.empty()) return answer({146, 140, 130, 145, 144, 147}, rows);
    return answer({146, 140, 130, 145, 144, 147, 150}, rows);
}

// The name a row listed without a number is kept by at `place` among those that show the same.
std::string unnumberedName(const ParseRecv& list, std::int32_t row, std::int32_t numberField, int place) {
    char hex[17] = {};
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(etrade::lastingShown(list, row, numberField)));
    return std::string(OwedRequest::kUnnumberedMark) + hex + "#" + std::to_string(place);
}

// The answered numbers as the next run reads them from the owed file.
AnsweredNumbers throughTheFile(const AnsweredNumbers& answered) {
    const auto kept = etrade::OwedRequestsKept::decodeKept(etrade::OwedRequestsKept::encode({}, answered));
    EXPECT_TRUE(kept.has_value());
    return kept ? kept->answered : AnsweredNumbers();
}

}  // namespace

// A lookup lists one transfer (or order) and tells it as a lost request's own, 流水号A1; at the
// next, newest first, an identical one stamped the same second (or with no time column) is
// listed before it, A2: it is the next lost request's own, by its number, though it now stands
// where the told one stood among the rows that show the same. The same from an owed file the
// build before wrote, which kept the told row by a name of what it shows and its place too.
TEST(OwedRequest, ANumberedRowIsTheRequestsByItsNumberAloneWhereverItIsListed) {
    for (const bool transfer : {true, false}) {
        for (const bool stamped : {true, false}) {
            for (const bool keptBefore : {false, true}) {
                SCOPED_TRACE(std::string(transfer ? "transfers" : "orders") +
                             (stamped ? ", stamped the same second" : ", no time column") +
                             (keptBefore ? ", kept by the build before" : ""));
                const std::vector<std::string> one =
                    stamped ? std::vector<std::string>{"09:37:19"} : std::vector<std::string>{};
                const std::vector<std::string> two =
                    stamped ? std::vector<std::string>{"09:37:19", "09:37:19"} : std::vector<std::string>{};
                const std::string first = transfer ? "A1" : "1";
                const std::string second = transfer ? "A2" : "2";
                const ParseRecv before = transfer ? recordsOf({first}, one) : ordersOf({first}, one);
                const ParseRecv after = transfer ? recordsOf({second, first}, two) : ordersOf({second, first}, two);
                const OwedRequest owed = sentAt(transfer ? transferOf("0102", 0, "1000") : order("10.00"));
                AnsweredNumbers answered;
                OwedRequest::Told told;
                const auto outcome = [&](const ParseRecv& list) {
                    return (transfer ? owed.outcomeInTransfers(list, answered, &told)
                                     : owed.outcomeIn(list, answered, &told))
                        .value_or("(nothing)");
                };
                const auto sent = [&](const std::string& number) {
                    return transfer
                        ? "转账已提交,流水号" + number + ",银行转证券,金额1000.00" + (stamped ? ",时间09:37:19" : "")
                        : "委托已提交,合同号" + number + ",已报";
                };
                EXPECT_EQ(outcome(before), sent(first));
                ASSERT_EQ(told.name, first);
                const LocalTime at{kListsDay, 37100, -1};
                const std::int32_t field = transfer ? 1106 : 146;
                const std::string shown = unnumberedName(before, 0, field, 1);
                for (const std::string& name :
                     keptBefore ? std::vector<std::string>{first, shown} : std::vector<std::string>{first}) {
                    const std::string asked = keptBefore ? std::string() : AnsweredNumbers::asked(owed);
                    if (transfer)
                        answered.toldSerial("10000001", name, at, asked);
                    else
                        answered.toldContract("10000001", name, at, asked);
                }
                answered = throughTheFile(answered);
                EXPECT_EQ(outcome(after), sent(second));
                EXPECT_EQ(told.name, second);
            }
        }
    }
}

// Every request this terminal has an answer for is one of the rows it could be, however the
// broker lists them: two transfers (or orders) answered with their numbers, then listed
// without (a broker whose answers carry the number and whose records do not), or two rows
// told without numbers, then listed with them; a lost identical one is not sent when the rows
// are no more than those, and otherwise the words say how many may be theirs. A row whose
// number was answered here is never named as a candidate.
TEST(OwedRequest, EveryAnsweredRequestCountsAgainstTheRowsHoweverTheyAreListed) {
    constexpr std::int32_t kClockRowCame = 9 * 3600 + 20 * 60;
    const std::vector<std::string> stamps = {"09:32:03", "09:31:02", "09:30:01"};
    enum class Kept { numbers, toldUnnumbered, numberAndUnnumbered };
    const struct {
        const char* name;
        Kept kept;
        bool listedNumbered;
        std::size_t rows;
        bool clockKnown;
        const char* transferSaid;  // "%" stands for the rows named, newest first
        const char* orderSaid;
    } cases[] = {
        {"two answered with numbers, listed without, two rows", Kept::numbers, false, 2, false,
         "未在转账记录中找到,转账未送达", "未在当日委托中找到,委托未送达"},
        {"two answered with numbers, listed without, three rows", Kept::numbers, false, 3, false,
         "转账记录中有3笔与之相同的转账,其中可能有2笔是此前已受理的相同转账(无法按流水号区分),"
         "无法确定是否有一笔为该转账,请在“资金流水”中核对:%",
         "当日委托中有3笔与之相同的委托,其中可能有2笔是此前已受理的相同委托(无法按合同号区分),"
         "无法确定是否有一笔为该委托,请在“当日委托”中核对:%"},
        {"two told without numbers, listed with, two rows", Kept::toldUnnumbered, true, 2, false,
         "未在转账记录中找到,转账未送达", "未在当日委托中找到,委托未送达"},
        {"two told without numbers, listed with, three rows", Kept::toldUnnumbered, true, 3, false,
         "转账记录中有3笔与之相同的转账,其中可能有2笔是此前已受理的相同转账(无法按流水号区分),"
         "无法确定是否有一笔为该转账,请在“资金流水”中核对:%",
         "当日委托中有3笔与之相同的委托,其中可能有2笔是此前已受理的相同委托(无法按合同号区分),"
         "无法确定是否有一笔为该委托,请在“当日委托”中核对:%"},
        {"two told without numbers, listed with, three rows stamped before it went out", Kept::toldUnnumbered, true, 3,
         true,
         "转账记录中与之相同的转账按券商的时间早于其发出,其中可能有2笔是此前已受理的相同转账(无法按流水号区分),"
         "无法确定是否为该转账,请在“资金流水”中核对:%",
         "当日委托中与之相同的委托按券商的时间早于其发出,其中可能有2笔是此前已受理的相同委托(无法按合同号区分),"
         "无法确定是否为该委托,请在“当日委托”中核对:%"},
        {"one answered with its number, one accepted without, listed without, three rows", Kept::numberAndUnnumbered,
         false, 3, false,
         "转账记录中有3笔与之相同的转账,其中可能有2笔是此前已受理的相同转账(无法按流水号区分),"
         "无法确定是否有一笔为该转账,请在“资金流水”中核对:%",
         "当日委托中有3笔与之相同的委托,其中可能有2笔是此前已受理的相同委托(无法按合同号区分),"
         "无法确定是否有一笔为该委托,请在“当日委托”中核对:%"},
        {"two answered with numbers, listed with them, three rows", Kept::numbers, true, 3, false,
         "转账已提交,流水号3,银行转证券,金额1000.00,时间09:32:03", "委托已提交,合同号3,已报"},
    };
    for (const bool transfer : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(transfer ? "transfers: " : "orders: ") + c.name);
            const OwedRequest request = transfer ? transferOf("0102", 0, "1000") : order("10.00");
            AnsweredNumbers answered;
            // The rows, newest first: the third, made elsewhere, then the two answered here.
            std::vector<std::string> numbers, rowStamps;
            for (std::size_t i = 0; i < c.rows; ++i) {
                numbers.push_back(c.listedNumbered ? std::to_string(c.rows - i) : "");
                rowStamps.push_back(stamps[stamps.size() - c.rows + i]);
            }
            ParseRecv list = transfer ? recordsOf(numbers, rowStamps) : ordersOf(numbers, rowStamps);
            if (c.clockKnown) {
                // A row of another amount answered here, by which the broker's clock is known.
                list.sData.push_back(
                    transfer ? std::vector<std::string>{"0102", "B9", "银行转证券", "500.00", "0", "09:20:00"}
                             : std::vector<std::string>{"9", "000001", "0", "10.00", "100", "已报", "09:20:00"});
                if (transfer)
                    answered.addSerial("10000001", "B9", {kListsDay, kClockRowCame, kClockRowCame}, kLink);
                else
                    answered.addContract("10000001", "9", {kListsDay, kClockRowCame, kClockRowCame}, kLink);
            }
            const auto keepNumber = [&](const std::string& number, std::int32_t at) {
                OwedRequest sent = sentAt(request, at);
                answered.answeredAs(sent, number);
                if (transfer)
                    answered.addSerial("10000001", number, {kListsDay, at + 1, at + 1}, "127.0.0.1:7708#0");
                else
                    answered.addContract("10000001", number, {kListsDay, at + 1, at + 1}, "127.0.0.1:7708#0");
            };
            const auto keepTold = [&](const std::string& name) {
                if (transfer)
                    answered.toldSerial("10000001", name, {kListsDay, 34000, -1}, AnsweredNumbers::asked(request));
                else
                    answered.toldContract("10000001", name, {kListsDay, 34000, -1}, AnsweredNumbers::asked(request));
            };
            const std::int32_t first = 9 * 3600 + 30 * 60;
            switch (c.kept) {
            case Kept::numbers:
                keepNumber("1", first);
                keepNumber("2", first + 61);
                break;
            case Kept::toldUnnumbered: {
                // Told from a list without numbers: the two rows, by the names they had then.
                const ParseRecv then =
                    transfer ? recordsOf({"", ""}, {stamps[1], stamps[2]}) : ordersOf({"", ""}, {stamps[1], stamps[2]});
                const std::int32_t field = transfer ? 1106 : 146;
                keepTold(unnumberedName(then, 0, field, 1));
                keepTold(unnumberedName(then, 1, field, 1));
                break;
            }
            case Kept::numberAndUnnumbered:
                keepNumber("1", first);
                answered.acceptedUnnumbered(sentAt(request, first + 61));
                break;
            }
            answered = throughTheFile(answered);
            std::string rows;
            for (std::int32_t row = 0; row < static_cast<std::int32_t>(c.rows); ++row) {
                const std::string number = numbers[static_cast<std::size_t>(row)];
                const std::string at = rowStamps[static_cast<std::size_t>(row)];
                if (row > 0) rows += ";";
                if (transfer)
                    rows.append(number.empty() ? "" : "流水号" + number + ",")
                        .append("银行转证券,金额1000.00,时间")
                        .append(at);
                else
                    rows.append(number.empty() ? "委托时间" + at : "合同号" + number).append(",已报");
            }
            std::string said = transfer ? c.transferSaid : c.orderSaid;
            if (const std::size_t mark = said.find('%'); mark != std::string::npos) said.replace(mark, 1, rows);
            const OwedRequest owed = sentAt(request);
            EXPECT_EQ((transfer ? owed.outcomeInTransfers(list, answered) : owed.outcomeIn(list, answered))
                          .value_or("(nothing)"),
                      said);
        }
    }
}

// Rows that show the same, listed without a number, are kept by a place among them: a build
// before counted the numbered rows that show the same among the places too, the one before
// that did not. A row told by either, read from the owed file, is told by this build as the
// same row; a number listed twice in one page leaves that place as it was.
TEST(OwedRequest, AnUnnumberedRowKeptByAnyBuildIsReadAlike) {
    for (const bool transfer : {true, false}) {
        SCOPED_TRACE(transfer ? "transfers" : "orders");
        const std::string number = transfer ? "A1" : "1";
        const std::vector<std::string> stamps = {"09:37:19", "09:37:19"};
        // One numbered row and one without, alike (a broker that numbers some rows only).
        const ParseRecv list = transfer ? recordsOf({number, ""}, stamps) : ordersOf({number, ""}, stamps);
        const std::int32_t field = transfer ? 1106 : 146;
        const OwedRequest owed = sentAt(transfer ? transferOf("0102", 0, "1000") : order("10.00"));
        const std::string numberedSent =
            transfer ? "转账已提交,流水号A1,银行转证券,金额1000.00,时间09:37:19" : "委托已提交,合同号1,已报";
        // The row without a number told: its place among the unnumbered rows, or among all.
        for (const int place : {1, 2}) {
            SCOPED_TRACE(place == 1 ? "kept by the place among unnumbered rows" : "kept by the place among all");
            AnsweredNumbers answered;
            if (transfer)
                answered.toldSerial("10000001", unnumberedName(list, 1, field, place), {kListsDay, 37100, -1});
            else
                answered.toldContract("10000001", unnumberedName(list, 1, field, place), {kListsDay, 37100, -1});
            answered = throughTheFile(answered);
            OwedRequest::Told told;
            EXPECT_EQ(
                (transfer ? owed.outcomeInTransfers(list, answered, &told) : owed.outcomeIn(list, answered, &told))
                    .value_or("(nothing)"),
                numberedSent);
            EXPECT_EQ(told.name, number);
        }

        // The numbered row answered here and listed twice in one page: the row without a
        // number is told by its first place among the unnumbered rows, as a build before named it.
        const ParseRecv twice = transfer ? recordsOf({number, number, ""}, {"09:37:19", "09:37:19", "09:37:19"})
                                         : ordersOf({number, number, ""}, {"09:37:19", "09:37:19", "09:37:19"});
        AnsweredNumbers answered;
        if (transfer)
            answered.addSerial("10000001", number, {kListsDay, 36000, 36000}, kLink);
        else
            answered.addContract("10000001", number, {kListsDay, 36000, 36000}, kLink);
        OwedRequest::Told told;
        EXPECT_EQ((transfer ? owed.outcomeInTransfers(twice, answered, &told) : owed.outcomeIn(twice, answered, &told))
                      .value_or("(nothing)"),
                  transfer ? "转账已提交,银行转证券,金额1000.00,时间09:37:19" : "委托已提交,委托时间09:37:19,已报");
        EXPECT_EQ(told.name, unnumberedName(twice, 2, field, 1));
    }
}
