// Stock and credit order requests: index x account kind x trade type -> deciphered text.
#include "TradeHubFixture.h"

#include <clocale>
#include <limits>

namespace tradehubtest {
namespace {

class TradeOrdersTest : public TradeHubTest {
protected:
    // The credit flag and the trade type together choose the F110 pair of many requests. They stay
    // on the hub until changed, so cases set both before sending.
    void account(bool credit, std::int32_t tradeType) {
        hub->clientinfos->m_bxyjyflag = credit;
        hub->tradeType = tradeType;
    }
    // The machine text is asked of the hub and not written out, so the expected orders hold for
    // whatever it returns here.
    std::string machine() { return hub->GetMachinInfo(); }
    void fillCounterpart() {
        hub->saveDate.DBPHZ_xw = "X01";
        hub->saveDate.DBPHZ_ptgddm = "B987654321";
        hub->saveDate.DBPHZ_dfkhh = "880001";
        hub->saveDate.DBPHZ_zhlb = "2";
        // The password is handed over through the encrypting setter, and the requests must show it
        // deciphered again as F158=dbpass. A failed ASSERT in a helper leaves just the helper, not
        // the test that called it.
        ASSERT_TRUE(hub->EncryptDBPHZmm("dbpass"));
    }
};

TEST_F(TradeOrdersTest, MaximumQuantityQueries) {
    struct Case {
        std::int16_t index;
        bool credit;
        std::int32_t tradeType;
        std::string tail;
    };
    // The arguments 3, 0 and 1234.5 come out as F166=3, F130=0 and F301=1234.50; the funds gain
    // their second decimal on the way.
    const std::string head5 = "FuncID=110&F140=600000&F130=0&F123=A123456789&F110=7&F949=10.50&F301=1234.50&F166=3&";
    const std::string head144 = "FuncID=1386&F140=600000&F130=0&F123=A123456789&F110=7&F949=10.50&F301=1234.50&"
                                "F166=3&F1217=,ZDKM,&";
    // A plain account gives F110=0 whatever the type. A credit account gives 6 for type 0, 0 for
    // type 1 and N for types 2 and 3. For 144 the account kind also turns F362 from Stock into
    // Credit.
    const Case cases[] = {
        {5, false, 2, head5 + "F110=0&F213='G'&"},
        {5, true, 2, head5 + "F110=N&&F213='G'&"},
        {5, true, 3, head5 + "F110=N&&F213='G'&"},
        {5, true, 0, head5 + "F110=6&F213='G'&"},
        {5, true, 1, head5 + "F110=0&F213='G'&"},
        {144, false, 0, head144 + "F362=PC.Stock.Sell&F110=0&F213='G'&"},
        {144, true, 2, head144 + "F362=PC.Credit.Sell&F110=N&&F213='G'&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " credit " << c.credit << " type " << c.tradeType);
        account(c.credit, c.tradeType);
        hub->sendTradeWTData(c.index, kWin, kSession, "600000", "10.50", 3, 0, 1234.5);
        EXPECT_EQ(lastText(), P + c.tail);
    }
    // Collateral transfer: no price and no funds; any non-zero direction is 1.
    fillCounterpart();
    for (const auto& [direction, flag] : {std::pair{0, "0"}, {1, "1"}, {-1, "1"}}) {
        hub->HZFX = direction;
        // The quantity type 1 and the side 0 are passed but do not show: F166 follows HZFX and
        // F130 is 74.
        hub->sendTradeWTData(112, kWin, kSession, "600000", "10.50", 1, 0, 99.0);
        EXPECT_EQ(lastText(),
                  P + "FuncID=110&F110=7&F140=600000&F130=74&F514=-1&F166=" + flag +
                      "&F123=A123456789&F242=X01&F244=B987654321&F298=880001&F158=dbpass&");
    }
    hub->sendTradeWTData(6, kWin, kSession, "600000", "10.50", 1, 0, 99.0);
    EXPECT_EQ(lastText(), std::nullopt);
}

// The funds go to the cent, as the order page shows them: a third decimal rounds the cent
// half away from zero as the amount is written, whatever the locale.
TEST_F(TradeOrdersTest, FundsAreWrittenToTheCentWhateverTheLocale) {
    // A locale with a decimal comma, when the machine has one; the text must not change.
    // NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread sets the locale and puts it back
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns null for a locale the machine lacks, so the loop stops at the first one it
    // can set. "C" exists everywhere and ends the search.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"})
        if (std::setlocale(LC_NUMERIC, name)) break;
    // Rounding goes by the decimal value meant, not the stored one: the double nearest to 1.005
    // lies just below it, yet 1.01 is wanted. It also happens once, so 0.0049 gives 0.00 and not
    // 0.005 and then 0.01. A negative amount that rounds to nothing loses its sign, amounts with
    // no number become 0.00, and 1e30 shows that cents cannot be held in a 64-bit integer.
    const std::pair<double, std::string> cases[] = {
        {115399.297, "115399.30"},
        {115399.294, "115399.29"},
        {115399.295, "115399.30"},
        {115399.30, "115399.30"},
        {0.005, "0.01"},
        {0.004, "0.00"},
        {0.0049, "0.00"},
        {1.005, "1.01"},
        {99.995, "100.00"},
        {999.999, "1000.00"},
        {0.0, "0.00"},
        {100.0, "100.00"},
        {1234.5, "1234.50"},
        {12345678901.23, "12345678901.23"},
        {-2.255, "-2.26"},
        {-0.004, "0.00"},
        {1e30, "1000000000000000019884624838656.00"},
        {std::numeric_limits<double>::quiet_NaN(), "0.00"},
        {std::numeric_limits<double>::infinity(), "0.00"},
    };
    for (const auto& [funds, text] : cases) {
        hub->sendTradeWTData(5, kWin, kSession, "600000", "1.000", 0, 0, funds);
        const auto body = lastText();
        ASSERT_TRUE(body);
        // Searching with the key in front and the & behind matches the whole value, so 10.00
        // cannot pass for 0.00.
        EXPECT_NE(body->find("&F301=" + text + "&"), std::string::npos) << funds << " " << *body;
    }
    // The old name was copied into a string because a later setlocale call may overwrite the text
    // its pointer refers to.
    std::setlocale(LC_NUMERIC, before.c_str());
    // NOLINTEND(concurrency-mt-unsafe)
}

TEST_F(TradeOrdersTest, LookupQueries) {
    struct Case {
        std::int16_t index;
        bool credit;
        std::int32_t tradeType;
        std::string pairs;
    };
    const std::string name = "FuncID=1124&F140=600000&F130=2&F123=A123456789&";
    // For 51 a credit account drops F213 and adds F1223=1. The trade type then sets two pairs:
    // type 2 gives 'N' where types 0 and 3 give 6, and type 3 gives F166=0 where the others give
    // -1.
    const Case cases[] = {
        {4, false, 0, "FuncID=102&F140=600000&F110=0&"},
        {62, true, 2, "FuncID=102&F140=600000&F110=0&"},
        {51, false, 2, name + "F110=0&F213='G'&F113=0"},
        {51, true, 0, name + "F110=6&F113=0&F166=-1&F1223=1"},
        {51, true, 2, name + "F110='N'&F113=0&F166=-1&F1223=1"},
        {51, true, 3, name + "F110=6&F113=0&F166=0&F1223=1"},
        {113, true, 22, "FuncID=110&F125=0&F110=7&F130=75&F166=0"},
        {130, false, 0, "FuncID=104&F110=0&"},
        {133, false, 0, "FuncID=178&F140=600000&F362=MAC.Stock.Buy&F361=1,KCB,CYBXG,&F123=A123456789&"},
        {155, true, 0, "FuncID=140&F113=1&F123=A123456789&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " credit " << c.credit << " type " << c.tradeType);
        account(c.credit, c.tradeType);
        // The price "ignored" and the quantity 99 are in no expected text. The final 2 shows up as
        // F130 for index 51 alone.
        hub->sendTradeWTData(c.index, kWin, kSession, "600000", "ignored", 99, 2);
        EXPECT_EQ(lastText(), P + c.pairs);
    }
    // 5 needs the overload that also takes the funds; through this one it sends nothing.
    hub->sendTradeWTData(5, kWin, kSession, "600000", "ignored", 99, 2);
    EXPECT_EQ(lastText(), std::nullopt);
}

TEST_F(TradeOrdersTest, OrdersByAccountKindAndTradeType) {
    struct Case {
        bool credit;
        std::int32_t tradeType;
        std::string tail;
    };
    // Plain accounts give 0 here. For credit accounts, type 0 gives 6, type 2 gives N, and 20 and
    // 24 give 7, while 3 and 21 fall back to 0.
    const Case cases[] = {
        {false, 0, "F110=0&"}, {false, 2, "F110=0&"}, {true, 0, "F110=6&"}, {true, 2, "F110=N&"},
        {true, 20, "F110=7&"}, {true, 24, "F110=7&"}, {true, 3, "F110=0&"}, {true, 21, "F110=0&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "credit " << c.credit << " type " << c.tradeType);
        account(c.credit, c.tradeType);
        // The flag true becomes F133=2 and false becomes 0. The feature name gets "MAC." in front
        // and goes out as F362.
        hub->sendTradeWTData2(9, kWin, kSession, "600000", "10.50", 200, 0, true, 5, "Stock.Buy");
        EXPECT_EQ(lastText(),
                  P +
                      "FuncID=202&F123=A123456789&F1302=39&F130=0&F140=600000&F145=10.50&F133=2&"
                      "F144=200&F166=5&F1292=" +
                      machine() + "&F362=MAC.Stock.Buy&" + c.tail);
        // The overload without a feature name builds the same order but has no F362 pair.
        hub->sendTradeWTData(9, kWin, kSession, "600000", "10.50", 200, 0, false, 5);
        EXPECT_EQ(lastText(),
                  P +
                      "FuncID=202&F123=A123456789&F1302=39&F130=0&F140=600000&F145=10.50&F133=0&"
                      "F144=200&F166=5&F1292=" +
                      machine() + "&" + c.tail);
    }
    // 8, 112 and 132 do have requests, but in other overloads. An order function given one of them
    // must not send an order.
    for (std::int16_t index : {8, 10, 112, 132}) {
        hub->sendTradeWTData2(index, kWin, kSession, "600000", "10.50", 200, 0, true, 5, "Stock.Buy");
        EXPECT_EQ(lastText(), std::nullopt) << index;
    }
}

TEST_F(TradeOrdersTest, SellOrdersNameTheirSeat) {
    // Trade type 1 is what makes this a sell page; the last check switches it to 0.
    account(false, 1);
    hub->clientinfos->gdinfos->gddms = {{}, {}, {}};
    auto& holders = hub->clientinfos->gdinfos->gddms;
    holders[0].gddm = "A123456789";
    // The seat is looked up by holder code and account type together. S0 has the right code but
    // the wrong type, and S1 comes before the equally fitting S2.
    holders[0].wttype = 1;  // another account type
    holders[0].xwdm = "S0";
    holders[1].gddm = "A123456789";
    holders[1].wttype = 8;
    holders[1].xwdm = "S1";
    holders[2].gddm = "A123456789";
    holders[2].wttype = 8;
    holders[2].xwdm = "S2";
    const std::string order = "FuncID=202&F123=A123456789&F1302=39&F130=1&F140=600000&F145=10.50&F133=0&F144=100&"
                              "F166=0&F1292=";
    // The call reads the hub's state afresh, so the changes below to the chosen seat and the
    // holder take effect one at a time.
    const auto sell = [&] {
        hub->sendTradeWTData2(9, kWin, kSession, "600000", "10.50", 100, 1, false, 0, "Stock.Sell");
        return lastText();
    };
    // A seat chosen on the page wins over the list, which would give S1.
    hub->saveDate.xwdm = "CHOSEN";
    EXPECT_EQ(sell(), P + order + machine() + "&F362=MAC.Stock.Sell&F173=CHOSEN&F110=0&");
    hub->saveDate.xwdm.clear();
    EXPECT_EQ(sell(), P + order + machine() + "&F362=MAC.Stock.Sell&F173=S1&F110=0&");
    // This holder is not in the list, so no seat is found and F173 is left out, not sent empty.
    // F123 follows this field.
    hub->inputSave.gddm = "A000000000";
    EXPECT_EQ(sell(),
              P +
                  "FuncID=202&F123=A000000000&F1302=39&F130=1&F140=600000&F145=10.50&F133=0&F144=100&"
                  "F166=0&F1292=" +
                  machine() + "&F362=MAC.Stock.Sell&F110=0&");
    // Only a sell page names a seat.
    hub->saveDate.xwdm = "CHOSEN";
    account(false, 0);
    EXPECT_EQ(sell()->find("F173"), std::string::npos);
}

TEST_F(TradeOrdersTest, CollateralTransferAndRepaymentOrders) {
    account(true, 8);
    fillCounterpart();
    hub->HZFX = 1;
    // The price 1.000 is passed but F145 is 0.00, and the flag true still gives F133=0. The first
    // F166 comes from HZFX, set to 1 above.
    const std::string transfer = "FuncID=202&F1302=39&F110=7&F130=74&F140=600000&F145=0.00&F133=0&F144=300&F166=1&"
                                 "F5250=10000001&F5260=0&F5251=1&F5265=XYJY&";
    const std::string counterpart = "F242=X01&F244=B987654321&F298=880001&F158=dbpass&F123=A123456789&";
    // With a feature name the request also carries F245, filled from DBPHZ_zhlb, and F362. The
    // overload below has neither.
    hub->sendTradeWTData2(111, kWin, kSession, "600000", "1.000", 300, 74, true, 4, "Credit.Dbphz");
    EXPECT_EQ(lastText(), P + transfer + "F245=2&F1292=" + machine() + "&F362=MAC.Credit.Dbphz&" + counterpart);
    hub->sendTradeWTData(111, kWin, kSession, "600000", "1.000", 300, 74, true, 4);
    EXPECT_EQ(lastText(), P + transfer + "F166=4&F1292=" + machine() + "&" + counterpart);

    // A repayment has no security: the code is empty, and the amount travels in the price argument
    // and comes out as F144=5000.00. The quantity 0 is not used.
    const std::string repay = "FuncID=202&F1302=39&F110=7&F130=75&F133=0&F144=5000.00&F166=0&"
                              "F5250=10000001&F5260=0&F5251=1&F5265=XYJY&";
    hub->sendTradeWTData2(114, kWin, kSession, "", "5000.00", 0, 0, true, 0, "Credit.hk");
    EXPECT_EQ(lastText(), P + repay + "F362=MAC.Credit.hk&F123=A123456789&");
    hub->sendTradeWTData(114, kWin, kSession, "", "5000.00", 0, 0, true, 0);
    EXPECT_EQ(lastText(), P + repay + "F123=A123456789&");
}

TEST_F(TradeOrdersTest, AfterHoursOrderSettingsAndExtension) {
    // After-hours orders have function 1384 and their own overload, which takes the feature name
    // last. 9 is refused there, although the other order functions accept it.
    hub->sendTradeWTData(132, kWin, kSession, "688001", "52.10", 200, 102, true, 3, "Stock.Kcb_phdjmr");
    EXPECT_EQ(lastText(),
              P +
                  "FuncID=1384&F123=A123456789&F130=102&F140=688001&F145=52.10&F133=2&F144=200&F166=3&"
                  "F1292=" +
                  machine() + "&F1307=SKIPTOMODEL&F362=MAC.Stock.Kcb_phdjmr&");
    hub->sendTradeWTData(9, kWin, kSession, "688001", "52.10", 200, 102, true, 3, "Stock.Kcb_phdjmr");
    EXPECT_EQ(lastText(), std::nullopt);
    for (std::int16_t index : {152, 153, 154}) {
        // The settings text sits in the code position and must arrive unchanged, with its spaces
        // and semicolon. The three indexes give the same request.
        hub->sendTradeWTData(index, kWin, kSession, "p1 2;p2 1", "", 0, 0, true, 0);
        EXPECT_EQ(lastText(), P + "FuncID=170&F113=13&F1285=p1 2;p2 1&F110=7&F123=A123456789&");
    }
    // The extension reuses the order arguments: the contract goes to F146, the date in the price
    // position to F142, 3 to F125, 93 to F130 and the 180 days to F144.
    hub->sendTradeWTData(147, kWin, kSession, "C0001", "20260101", 3, 93, true, 180);
    EXPECT_EQ(lastText(),
              P + "FuncID=202&F144=180&F130=93&F142=20260101&F146=C0001&F125=3&F1292=" + machine() +
                  "&F110=7&F123=A123456789&");
    hub->sendTradeWTData(148, kWin, kSession, "C0001", "20260101", 3, 93, true, 180);
    EXPECT_EQ(lastText(), std::nullopt);
}

TEST_F(TradeOrdersTest, Cancels) {
    struct Case {
        std::int16_t index;
        bool credit;
        std::string function;
        std::string tail;
    };
    // 8, 95 and 55 use function 200 and add nothing at the end. 139, 140 and 141 use 1384 and name
    // a feature, so a cancel must keep its own index.
    const Case cases[] = {
        {8, false, "200", ""},
        {95, true, "200", ""},
        {55, false, "200", ""},
        {140, true, "1384", "F362=Mac.Credit.wtcd&"},
        {141, false, "1384", "F362=Mac.Stock.KCB_wtcd&"},
        {139, false, "1384", "F362=Mac.Stock.KCB_wtcd&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        account(c.credit, 0);
        // The cells are passed in a different order from the one sent: W123 comes second but is
        // written as F146 near the end, and the holder comes fifth but is written first, as F123.
        hub->sendTradeWTData(c.index, kWin, kSession, "600000", "W123", "1", "0", "A123456789", "0");
        EXPECT_EQ(lastText(),
                  P0 + "FuncID=" + c.function + "&F123=A123456789&F130=0&F125=0&F100=1&F140=600000&F146=W123&F110=0&" +
                      c.tail);
    }
    // Empty cells give empty pairs.
    hub->sendTradeWTData(8, kWin, kSession, "", "", "", "", "", "");
    // F110=0 keeps its value with all six cells empty, so it is not taken from them.
    EXPECT_EQ(lastText(), P0 + "FuncID=200&F123=&F130=&F125=&F100=&F140=&F146=&F110=0&");
}

TEST_F(TradeOrdersTest, APendingReloginDropsEveryOrderRequest) {
    // The six calls below use indexes that the other tests show being sent, one for each kind of
    // request, so the empty list is the flag's doing.
    trade.bneedreloginflag = true;
    hub->sendTradeWTData(5, kWin, kSession, "600000", "1", 0, 0, 1.0);
    hub->sendTradeWTData(4, kWin, kSession, "600000", "", 0, 0);
    hub->sendTradeWTData2(9, kWin, kSession, "600000", "1", 100, 0, false, 0, "Stock.Buy");
    hub->sendTradeWTData(147, kWin, kSession, "C", "D", 0, 93, true, 1);
    hub->sendTradeWTData(132, kWin, kSession, "688001", "1", 100, 102, false, 0, "Stock.Kcb_phdjmr");
    hub->sendTradeWTData(8, kWin, kSession, "600000", "W1", "1", "0", "A", "0");
    EXPECT_TRUE(trade.sent.empty());
}

TEST_F(TradeOrdersTest, TypedValuesCannotAddFields) {
    // A lookup goes out with the value cleaned; a zero byte would end the text early.
    hub->sendTradeWTData(4, kWin, kSession, "600000&F144=999999", "", 0, 0);
    EXPECT_EQ(lastText(), P + "FuncID=102&F140=600000F144999999&F110=0&");
    // The length 7 has to be given, since a plain C string would end after 600. The literal is
    // split because the digits after \0 would otherwise be read as part of the octal escape. Here
    // the zero byte is removed and 600000 goes out.
    hub->sendTradeWTData(4, kWin, kSession,
                         std::string_view("600\0"
                                          "000",
                                          7),
                         "", 0, 0);
    EXPECT_EQ(lastText(), P + "FuncID=102&F140=600000&F110=0&");
}

TEST_F(TradeOrdersTest, OrderBuildersTellSentFromRefused) {
    // An order carries exactly what was confirmed or nothing: a value that would have to be
    // cleaned refuses the order, and the caller learns it was not sent.
    struct Case {
        const char* name;
        std::int16_t index;
        std::string code, price, feature;
        bool relogin;
        bool sent;
    };
    // The length 3 and the split literal serve the same purpose here: the string must really hold
    // a 1, a zero byte and a 0.
    const std::string nul("1\0"
                          "0",
                          3);
    // The first four rows are accepted orders. The refused ones change one thing at a time, such
    // as a character in the code, price or feature name, the flag or the index, so a refusal has
    // one cause.
    const std::vector<Case> cases = {
        {"order", 9, "600000", "10.50", "Stock.Buy", false, true},
        {"collateral transfer", 111, "600000", "1.000", "Credit.Dbphz", false, true},
        {"cash repayment", 114, "", "5000.00", "Credit.hk", false, true},
        {"after-hours order", 132, "688001", "52.10", "Stock.Kcb_phdjmr", false, true},
        {"& in the code", 9, "600000&F144=9", "10.50", "Stock.Buy", false, false},
        {"= in the price", 9, "600000", "10=5", "Stock.Buy", false, false},
        {"zero byte in the amount", 114, "", nul, "Credit.hk", false, false},
        {"& in the feature id", 132, "688001", "52.10", "Stock.Buy&F110=6", false, false},
        {"= in the code", 132, "688=01", "52.10", "Stock.Buy", false, false},
        {"relogin pending", 9, "600000", "10.50", "Stock.Buy", true, false},
        {"relogin pending, after hours", 132, "688001", "52.10", "Stock.Buy", true, false},
        {"an index without an order", 8, "600000", "10.50", "Stock.Buy", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account(true, 0);
        trade.bneedreloginflag = c.relogin;
        const std::size_t before = trade.sent.size();
        // 132 and 8 go to the overload that takes a feature name, the others to sendTradeWTData2.
        // 8 is a cancel elsewhere, and with order arguments it has to be refused.
        const bool sent = c.index == 132 || c.index == 8
            ? hub->sendTradeWTData(c.index, kWin, kSession, c.code, c.price, 100, 0, false, 0, c.feature)
            : hub->sendTradeWTData2(c.index, kWin, kSession, c.code, c.price, 100, 0, false, 0, c.feature);
        EXPECT_EQ(sent, c.sent);
        // The return value and the list are checked together: true must mean exactly one more
        // request, and false none, or the caller would report an order wrongly.
        EXPECT_EQ(trade.sent.size(), before + (c.sent ? 1 : 0));
    }
}

}  // namespace
}  // namespace tradehubtest
