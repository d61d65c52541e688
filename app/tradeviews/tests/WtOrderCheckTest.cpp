/*
 * Pins down what WtOrderCheck answers for an order form: check() refuses it with a message and a
 * tag, operationName() names the operation, warning() lists doubts that do not refuse it, and
 * confirmation() builds the text the user is asked to confirm. The tests are mostly tables whose
 * rows edit a fresh goodBuy() form, or swap it for a starForm(), and then compare the whole
 * result. Message texts, punctuation and line ends are therefore part of what is tested, and a
 * changed wording breaks rows here.
 */
#include "tradeviews/WtOrderCheck.h"

#include <functional>
#include <gtest/gtest.h>

namespace etrade {
namespace {

// A Shenzhen main-board limit buy that passes every check.
WtOrderForm goodBuy() {
    // Fields left out here keep WtOrderForm's defaults, and the tables depend on that: a row that
    // leaves ntag alone expects a buy, and with setcode untouched the way is looked up in the sz
    // lists, which is why clearing szNames is enough to be refused.
    WtOrderForm f;
    f.szNames = {"限价委托", "对方最优价格", "本方最优价格"};
    f.szCodes = {"0", "1", "2"};
    f.shNames = {"限价委托", "五档即成剩撤"};
    f.shCodes = {"0", "4"};
    f.wayTitle = "限价委托";
    f.code = "000001";
    f.name = "平安";
    f.price = "10.00";
    f.quantity = "100";
    f.maxText = "1000";
    f.account = "深A 0012345678";
    return f;
}

// Turns goodBuy() into a STAR order: setcode 1 moves the way lookup to the sh lists, refilled here
// with a limit, a market and an after-hours way. wayIndex picks the title by position and must be
// 0, 1 or 2, because the indexing does not check it.
WtOrderForm starForm(std::int32_t wayIndex) {
    WtOrderForm f = goodBuy();
    f.setcode = 1;
    f.code = "688001";
    f.star = true;
    f.quantity = "200";  // the board's least buy
    f.shNames = {"限价委托", "对方最优价格", "盘后定价委托"};
    f.shCodes = {"0", "1", "10"};
    f.wayTitle = f.shNames[static_cast<std::size_t>(wayIndex)];
    return f;
}

// A row expects nullopt when the form passes. The tag tells the group of the faulty field: 1 for
// code, way and account, 2 for price, 3 for quantity.
TEST(WtOrderCheckTest, RefusesEachFaultWithItsMessageAndTag) {
    struct Case {
        const char* name;
        std::function<void(WtOrderForm&)> change;
        std::optional<WtRefusal> expected;
    };
    // The inner lambda is stored in the table and runs after this call has returned, so it must
    // capture by value; references to way, price and allow would dangle. It replaces the whole
    // form, discarding the goodBuy() it is given.
    const auto star = [](int way, const char* price, bool allow) {
        return [=](WtOrderForm& f) {
            f = starForm(way);
            f.price = price;
            f.allowNoProtection = allow;
        };
    };
    // Several rows sit on a boundary. Read as a float, 9999.98 becomes about 9999.9805 and passes,
    // while 9999.99 becomes about 9999.9902, just over 9999.99, and is refused. The quantity
    // 999999999 passes; one digit more is refused, and a number too big for 64 bits has to give
    // that same message instead of wrapping round to something acceptable.
    const std::vector<Case> cases = {
        {"good", [](WtOrderForm&) {}, std::nullopt},
        {"no code", [](WtOrderForm& f) { f.code.clear(); }, WtRefusal{"请输入股票代码", 1}},
        {"4 characters", [](WtOrderForm& f) { f.code = "0000"; }, WtRefusal{"输入完整的股票代码", 1}},
        {"5 characters", [](WtOrderForm& f) { f.code = "00000"; }, WtRefusal{"输入完整的股票代码", 1}},
        {"7 characters", [](WtOrderForm& f) { f.code = "0000011"; }, WtRefusal{"输入完整的股票代码", 1}},
        {"no ways", [](WtOrderForm& f) { f.szNames.clear(); }, WtRefusal{"请选择报价方式", 1}},
        {"other market skips the way", [](WtOrderForm& f) { f.setcode = 2; }, std::nullopt},
        {"no price", [](WtOrderForm& f) { f.price.clear(); }, WtRefusal{"请输入委托价格!", 2}},
        {"price 0", [](WtOrderForm& f) { f.price = "0"; }, WtRefusal{"请输入有效的交易价格!", 2}},
        {"9999.98 passes", [](WtOrderForm& f) { f.price = "9999.98"; }, std::nullopt},
        {"9999.99 as a float", [](WtOrderForm& f) { f.price = "9999.99"; }, WtRefusal{"请输入有效的交易价格!", 2}},
        {"market order needs no price",
         [](WtOrderForm& f) {
             f.wayTitle = "对方最优价格";
             f.price.clear();
         },
         std::nullopt},
        {"collateral transfer needs no price",
         [](WtOrderForm& f) {
             f.tradeType = 8;
             f.price.clear();
         },
         std::nullopt},
        {"STAR limit, no price", star(0, "", true), WtRefusal{"请输入委托价格!", 2}},
        {"STAR after hours, no price", star(2, "", true), WtRefusal{"请输入委托价格!", 2}},
        {"STAR after hours, bad price", star(2, "0", true), WtRefusal{"请输入有效的交易价格!", 2}},
        {"STAR market, no price, allowed", star(1, "", true), std::nullopt},
        {"STAR market, no price, demanded", star(1, "", false), WtRefusal{"请输入科创板保护限价!", 2}},
        {"STAR market, bad price, demanded", star(1, "10000", false), WtRefusal{"请输入有效的保护限价!", 2}},
        {"STAR market, bad price, allowed", star(1, "10000", true), std::nullopt},
        {"no quantity", [](WtOrderForm& f) { f.quantity.clear(); }, WtRefusal{"请输入委托数量", 3}},
        {"quantity 0", [](WtOrderForm& f) { f.quantity = "0"; }, WtRefusal{"委托数量必须大于0", 3}},
        {"nine digits", [](WtOrderForm& f) { f.quantity = "999999999"; }, std::nullopt},
        {"ten digits", [](WtOrderForm& f) { f.quantity = "1000000000"; },
         WtRefusal{"委托数量应为1到999999999之间的整数,请重新输入!", 3}},
        {"past 64 bits", [](WtOrderForm& f) { f.quantity = "99999999999999999999"; },
         WtRefusal{"委托数量应为1到999999999之间的整数,请重新输入!", 3}},
        {"no account", [](WtOrderForm& f) { f.account.reset(); }, WtRefusal{"请选择对应的股东!", 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WtOrderForm f = goodBuy();
        c.change(f);
        EXPECT_EQ(WtOrderCheck::check(f), c.expected);
    }
}

// A warning is a chain of clauses in a fixed order, price, then lot, then maximum, closed by the
// caution. With no clause it is empty, and the caution is left out too.
TEST(WtOrderCheckTest, WarnsByTheSideTable) {
    struct Case {
        const char* name;
        std::function<void(WtOrderForm&)> change;
        std::string operation, warning;
    };
    const auto priced = [](std::int32_t ntag, const char* price) {
        return [=](WtOrderForm& f) {
            f.ntag = ntag;
            f.price = price;
            f.limitUp = 11;
            f.limitDown = 9;
        };
    };
    const std::string caution = "\r\n交易可能不会成功!";
    const std::vector<Case> cases = {
        {"buy within limits", priced(0, "10"), "买入", ""},
        {"buy above", priced(0, "12"), "买入", "买入价格高于涨停价," + caution},
        {"buy below", priced(0, "8"), "买入", "买入价格低于跌停价," + caution},
        {"sell above", priced(1, "12"), "卖出", "卖出价格高于涨停价," + caution},
        {"limits unknown",
         [](WtOrderForm& f) {
             f.price = "12";
             // A limit of 0 means unknown. Taken as a number, it would make the price of 12, and
             // any other positive price, look too high.
             f.limitUp = 0;
         },
         "买入", ""},
        {"buy at market", [&](WtOrderForm& f) { (priced(0, "12"))(f), f.marketWay = true; }, "买入", ""},
        {"too many", [](WtOrderForm& f) { f.quantity = "2000"; }, "买入", "买入数量大于最大可买," + caution},
        {"maximum of 0", [](WtOrderForm& f) { f.maxText = "0"; }, "买入", "买入数量大于最大可买," + caution},
        {"buy of an odd lot", [](WtOrderForm& f) { f.quantity = "150"; }, "买入",
         "买入数量不是100股的整数倍," + caution},
        {"odd lot over the maximum and the limit",
         [&](WtOrderForm& f) {
             (priced(0, "12"))(f);
             // All three clauses at once: 12 is over the limit of 11, 1050 leaves 50 over a
             // multiple of 100, and 1050 is more than the maximum of 1000.
             f.quantity = "1050";
         },
         "买入", "买入价格高于涨停价,买入数量不是100股的整数倍,买入数量大于最大可买," + caution},
        {"sell of an odd lot",
         [](WtOrderForm& f) {
             f.ntag = 1;
             f.quantity = "150";
         },
         "卖出", ""},
        {"STAR buy of single shares",
         [](WtOrderForm& f) {
             f.star = true;
             // STAR buys have a least quantity of 200 but no multiple, so 201 is fine where an
             // ordinary buy would be warned.
             f.quantity = "201";
         },
         "买入", ""},
        {"STAR buy below the board's least",
         [](WtOrderForm& f) {
             f.star = true;
             f.quantity = "150";
         },
         "买入", "买入数量低于科创板最低申报数量200股," + caution},
        {"STAR buy below the broker's least",
         [](WtOrderForm& f) {
             f.star = true;
             // A leastQuantity set in the form takes the place of the board's 200: 250 would clear
             // 200 but falls short of 300, and the message quotes 300.
             f.leastQuantity = 300;
             f.quantity = "250";
         },
         "买入", "买入数量低于科创板最低申报数量300股," + caution},
        {"STAR subscription, which the board's least buy does not bind",
         [](WtOrderForm& f) {
             f.star = true;
             f.ntag = 24;
             f.quantity = "100";
         },
         "买入", ""},
        {"STAR repo, which the board's least buy does not bind",
         [](WtOrderForm& f) {
             f.star = true;
             f.repo = true;
             f.quantity = "100";
         },
         "融资", ""},
        {"STAR sell of the last shares",
         [](WtOrderForm& f) {
             f.star = true;
             f.ntag = 1;
             f.quantity = "150";
         },
         "卖出", ""},
        {"bond buy in its own unit",
         [](WtOrderForm& f) {
             f.bond = true;
             f.quantity = "15";
         },
         "买入", ""},
        {"maximum not read", [](WtOrderForm& f) { f.maxText.clear(); }, "买入", "最大可买数量未能读取," + caution},
        {"maximum not read, price over the limit",
         [&](WtOrderForm& f) {
             (priced(0, "12"))(f);
             // An empty maximum is not the same as "0": empty gives its own clause saying it could
             // not be read, while "0" is a real maximum that 100 shares exceed.
             f.maxText.clear();
         },
         "买入", "买入价格高于涨停价,最大可买数量未能读取," + caution},
        {"sell, maximum not read",
         [](WtOrderForm& f) {
             f.ntag = 1;
             f.maxText.clear();
         },
         "卖出", "最大可卖数量未能读取," + caution},
        {"sell over the maximum",
         [](WtOrderForm& f) {
             f.ntag = 1;
             f.quantity = "2000";
         },
         "卖出", "卖出数量大于最大可卖," + caution},
        {"repo buy", [&](WtOrderForm& f) { (priced(0, "12"))(f), f.repo = true; }, "融资",
         "融资价格高于涨停价," + caution},
        {"pledge out",
         [&](WtOrderForm& f) {
             (priced(0, "12"))(f);
             // Pledging out is tested on quantity alone: the price of 12 is over the limit of 11
             // just as in the repo buy, but no price clause is expected.
             f.repo = f.pledgeOut = true;
             f.quantity = "5000";
         },
         "出库", "出库数量大于最大可出," + caution},
        {"pledge in",
         [](WtOrderForm& f) {
             f.ntag = 1;
             f.repo = f.pledgeIn = true;
             f.quantity = "5000";
         },
         "入库", "入库数量大于最大可入," + caution},
        {"repo sell", [&](WtOrderForm& f) { (priced(1, "8"))(f), f.repo = true; }, "融券",
         "融券价格低于跌停价," + caution},
        {"STAR market buy",
         [&](WtOrderForm& f) {
             (priced(0, "12"))(f);
             // A STAR market order carries a protection price, so the limit test stays on and the
             // clause names that price; an ordinary market buy at the same 12 gives no warning.
             // The quantity of 200 keeps the least-quantity clause out.
             f.star = f.marketWay = true;
             f.quantity = "200";
         },
         "买入", "保护限价高于涨停价," + caution},
        {"STAR sell tests the limit-down first",
         [&](WtOrderForm& f) {
             (priced(1, "12"))(f);
             f.star = true;
             // The limits contradict each other: with the limit-up at 11 and the limit-down at 13,
             // a price of 12 breaks both, and the single clause in the result shows which test
             // runs first.
             f.limitDown = 13;
         },
         "卖出", "卖出价格低于跌停价," + caution},
        {"ordinary sell tests the limit-up first",
         [&](WtOrderForm& f) {
             (priced(1, "12"))(f);
             f.limitDown = 13;
         },
         "卖出", "卖出价格高于涨停价," + caution},
        {"credit transfer in",
         [](WtOrderForm& f) {
             f.ntag = 1;
             f.tradeType = 8;
             f.credit = true;
             f.quantity = "5000";
         },
         "担保品划入", "划入数量大于最大可划" + caution},
        {"credit transfer out",
         [](WtOrderForm& f) {
             f.ntag = 1;
             f.tradeType = 8;
             f.credit = true;
             // The direction is what differs from the transfer in; ntag stays 1, so the name and
             // the verb follow the direction and not the side.
             f.transferDirection = 1;
             f.quantity = "5000";
         },
         "担保品划出", "划出数量大于最大可划" + caution},
        {"credit return",
         [](WtOrderForm& f) {
             f.ntag = 23;
             f.tradeType = 23;
             f.credit = true;
             f.quantity = "5000";
         },
         "现券还券", "还券数量大于最大可还" + caution},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WtOrderForm f = goodBuy();
        c.change(f);
        EXPECT_EQ(WtOrderCheck::operationName(f), c.operation);
        EXPECT_EQ(WtOrderCheck::warning(f), c.warning);
    }
}

// Type 24 has no credit name of its own and falls back to the name of the side, here the default
// buy.
TEST(WtOrderCheckTest, NamesCreditOperationsByTradeType) {
    const std::vector<std::pair<std::int32_t, std::string>> names = {
        {0, "担保品买入"},  {1, "担保品卖出"},  {2, "融资买入"},  {3, "融券卖出"},
        {20, "卖券还款"},   {21, "买券还券"},   {22, "现金还款"}, {23, "现券还券"},
        {25, "科创板买入"}, {26, "科创板卖出"}, {24, "买入"}};
    for (const auto& [type, name] : names) {
        WtOrderForm f = goodBuy();
        f.credit = true;
        f.tradeType = type;
        EXPECT_EQ(WtOrderCheck::operationName(f), name) << type;
    }
    WtOrderForm plain = goodBuy();
    plain.tradeType = 2;
    EXPECT_EQ(WtOrderCheck::operationName(plain), "买入");
}

TEST(WtOrderCheckTest, ComposesEachConfirmationFormat) {
    const std::string head = "请确认以下信息:\r\r操作类别:   买入\r股票代码:   000001 平安\r";
    // The four line ends at the close are two before the warning and two after it, with the
    // warning empty. The row that has a warning can't use this constant, since its text goes in
    // between.
    const std::string holder = "股东代码:   深A 0012345678\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r\r\r";
    // Expected for a STAR limit buy whose tipBuy is left unset; it goes between the holder lines
    // and the last two line ends.
    const std::string starTip =
        "连续竞价阶段，若您买入科创板股票的委托价格高于基准价格的102%,可能成为无效申报，请注意查看委托记录。";
    struct Case {
        const char* name;
        std::function<void(WtOrderForm&)> change;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"limit order", [](WtOrderForm&) {},
         head + "报价方式:   限价委托\r委托价格:   10.00\r委托数量:   100股\r" + holder + "\r\r"},
        {"market order",
         [](WtOrderForm& f) {
             f.wayTitle = "对方最优价格";
             f.marketWay = true;
         },
         head + "报价方式:   对方最优价格\r委托数量:   100股\r" + holder + "\r\r"},
        {"bond in 张",
         [](WtOrderForm& f) {
             f.bond = true;
             f.bondUnit = 2;
         },
         head + "报价方式:   限价委托\r委托价格:   10.00\r委托数量:   100张\r" + holder + "\r\r"},
        {"bond in 手", [](WtOrderForm& f) { f.bond = true; },
         head + "报价方式:   限价委托\r委托价格:   10.00\r委托数量:   100手\r" + holder + "\r\r"},
        {"collateral transfer",
         [](WtOrderForm& f) {
             f.tradeType = 8;
             // For type 8 the session's holder code replaces the account, and the way and price
             // lines drop out.
             f.sessionGddm = "0099999999";
         },
         head + "委托数量:   100股\r股东代码:   0099999999\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r\r\r\r\r"},
        {"STAR limit with the default tip",
         [](WtOrderForm& f) {
             f = starForm(0);
             f.code = "000001";
         },
         head + "报价方式:   限价委托\r委托价格:   10.00\r委托数量:   200股\r" + holder + starTip + "\r\r"},
        {"STAR market, the server's tip unused",
         [](WtOrderForm& f) {
             f = starForm(1);
             f.code = "000001";
             f.marketWay = true;
             f.tipBuy = "tip";
         },
         head + "报价方式:   对方最优价格\r保护限价:   10.00\r委托数量:   200股\r" + holder + "\r\r"},
        {"ChiNext limit with the server's tip",
         [](WtOrderForm& f) {
             f.chiNext = true;
             f.tipBuy = "tip";
         },
         head + "报价方式:   限价委托\r委托价格:   10.00\r委托数量:   100股\r" + holder + "tip\r\r"},
        {"ChiNext market",
         [](WtOrderForm& f) {
             f.chiNext = true;
             f.wayTitle = "对方最优价格";
         },
         head + "报价方式:   对方最优价格\r委托数量:   100股\r" + holder + "\r\r"},
        {"warning line", [](WtOrderForm& f) { f.quantity = "2000"; },
         head +
             "报价方式:   限价委托\r委托价格:   10.00\r委托数量:   2000股\r股东代码:   深A 0012345678\r\r"
             "(如果股东代码有误，请选择正确的股东代码.)\r\r买入数量大于最大可买,\r\n交易可能不会成功!\r\r\r\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WtOrderForm f = goodBuy();
        c.change(f);
        EXPECT_EQ(WtOrderCheck::confirmation(f), c.text);
    }
}

}  // namespace
}  // namespace etrade
