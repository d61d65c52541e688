// What the broker's day orders say became of an order or a cancel of unknown outcome.
#include "records/OwedRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

}  // namespace
