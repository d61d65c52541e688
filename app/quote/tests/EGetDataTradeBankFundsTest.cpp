// Bank transfers, password changes, the collateral risk check and the fund and
// wealth-product order requests, as deciphered texts.
#include "TradeHubFixture.h"

#include "foundation/TextCodec.h"

namespace tradehubtest {
namespace {

using TradeBankTest = TradeHubTest;
using TradeFundOrdersTest = TradeHubTest;

// The index picks the function number: 14 gives 900, 16 gives 904, 117 gives 132 and 118 gives
// 134. The texts are compared whole, so the order of the pairs is checked too.
TEST_F(TradeBankTest, BankRequests) {
    const std::string tail = "F135=fundpw&F1101=0102&F1104=bankpw&F1103=6222000011112222&";
    hub->sendTradeBankData(14, kWin, kSession, "fundpw", 1, "0102", "bankpw", "500.00", "6222000011112222", 0);
    EXPECT_EQ(lastText(),
              P + "FuncID=900&F110=7&F123=A123456789&" + tail + "F1108=1&F1107=500.00&F132=0&F113=0&F362=Mac.Yzzz&");
    // The last argument comes out as F132, here 1. The amount 500.00 is passed as before, but 904
    // carries no F1107.
    hub->sendTradeBankData(16, kWin, kSession, "fundpw", 0, "0102", "bankpw", "500.00", "6222000011112222", 1);
    EXPECT_EQ(lastText(), P0 + "FuncID=904&" + tail + "F132=1&F113=1&");
    const std::string between = "F110=7&F123=A123456789&F110=7&F228=10000001&F229=10000002&F1108=1&";
    // For 117 and 118 the positions of the bank code and bank password hold two account numbers,
    // sent as F228 and F229. 117 drops the amount 800, while 118 sends it as F1107.
    hub->sendTradeBankData(117, kWin, kSession, "", 1, "10000001", "10000002", "800", "", 2);
    EXPECT_EQ(lastText(), P + "FuncID=132&" + between + "F132=2&");
    hub->sendTradeBankData(118, kWin, kSession, "", 1, "10000001", "10000002", "800", "", 2);
    EXPECT_EQ(lastText(), P + "FuncID=134&" + between + "F1107=800&F132=2&");
    // 97 and 126 have a request in sendTradeBankData2 but none here. A nullopt means nothing went
    // out since the previous check, although this test has already sent four requests.
    for (std::int16_t index : {13, 15, 97, 126}) {
        hub->sendTradeBankData(index, kWin, kSession, "", 1, "", "", "", "", 0);
        EXPECT_EQ(lastText(), std::nullopt) << index;
    }
}

TEST_F(TradeBankTest, BalanceFollowUps) {
    // The last three arguments map in order: 0 to F132, 1 to F113 and SN0001 to F1106. The amount
    // 9 appears in no expected text.
    const std::string tail = "F135=fundpw&F1101=0102&F1104=bankpw&F1103=6222&F132=0&F113=1&F1106=SN0001&";
    for (std::int16_t index : {16, 97}) {
        hub->sendTradeBankData2(index, kWin, kSession, "fundpw", 1, "0102", "bankpw", "9", "6222", 0, 1, "SN0001");
        EXPECT_EQ(lastText(), P0 + "FuncID=904&" + tail) << index;
    }
    // 126 leaves out F1104 and F1103, although the bank password and account are passed just as
    // for 16 and 97.
    hub->sendTradeBankData2(126, kWin, kSession, "fundpw", 1, "0102", "bankpw", "9", "6222", 0, 1, "SN0001");
    EXPECT_EQ(lastText(), P0 + "FuncID=948&F135=fundpw&F1101=0102&F132=0&F113=1&F1106=SN0001&");
    hub->sendTradeBankData2(14, kWin, kSession, "fundpw", 1, "0102", "bankpw", "9", "6222", 0, 1, "SN0001");
    EXPECT_EQ(lastText(), std::nullopt);
}

TEST_F(TradeBankTest, PasswordChangesAndRiskCheck) {
    // 13 sends just the second value, as F136; the first, 135790, stays behind. 127 sends both, as
    // F135 and F137.
    hub->sendTradePasswordData(13, kWin, kSession, "135790", "246802");
    EXPECT_EQ(lastText(), P + "FuncID=106&F110=0&F136=246802&");
    hub->sendTradePasswordData(127, kWin, kSession, "111111", "222222");
    EXPECT_EQ(lastText(), P + "FuncID=108&F110=0&F135=111111&F137=222222&");
    hub->sendTradePasswordData(14, kWin, kSession, "111111", "222222");
    EXPECT_EQ(lastText(), std::nullopt);
    hub->sendTradeWTData(158, kWin, kSession, "600000");
    EXPECT_EQ(lastText(),
              P +
                  "FuncID=198&F110=7&F362=PC.Credit.Dbphz&F130=74&F1223=-1&"
                  "F1217=SDX.CHECK_RISK_PRODUCTCODE,&F166=0&F1207=P&F391=600000&");
    hub->sendTradeWTData(157, kWin, kSession, "600000");
    EXPECT_EQ(lastText(), std::nullopt);
}

TEST_F(TradeBankTest, OnlyTheKeyReplyGoesOutWhileAReloginIsPending) {
    // These four calls use indexes that the tests above show being sent, so the empty list can
    // only come from this flag. Requests are dropped, not sent later.
    trade.bneedreloginflag = true;
    hub->sendTradeBankData(14, kWin, kSession, "a", 1, "b", "c", "1", "d", 0);
    hub->sendTradeBankData2(97, kWin, kSession, "a", 1, "b", "c", "1", "d", 0, 1, "s");
    hub->sendTradePasswordData(13, kWin, kSession, "a", "b");
    hub->sendTradeWTData(158, kWin, kSession, "600000");
    EXPECT_TRUE(trade.sent.empty());
    // The key reply has to pass the flag, and its text is a bare skey pair with no function
    // number.
    hub->sendTradeWTData(99, kWin, kSession, "KEYMATERIAL");
    EXPECT_EQ(lastText(), "skey=KEYMATERIAL&");
}

TEST_F(TradeBankTest, ATypedValueThatWouldEndItsPairIsRefusedAndSaidToBe) {
    // Accepted calls come first, so that the refusals below can be put down to the bad value and
    // not to the index or the account state.
    EXPECT_TRUE(hub->sendTradeBankData(14, kWin, kSession, "fundpw", 0, "0102", "bankpw", "5", "6222", 0));
    EXPECT_TRUE(hub->sendTradePasswordData(127, kWin, kSession, "111111", "222222"));
    const std::size_t sent = trade.sent.size();
    using namespace std::string_view_literals;
    // Values are joined as key=value& pairs. Unrefused, the first one would read F135=a&F134=x&
    // and add a pair of its own. The sv suffix keeps the length 3 of the last value, which a plain
    // C string would cut to "a".
    for (const std::string_view bad : {"a&F134=x"sv, "a=b"sv, "a\0b"sv}) {
        EXPECT_FALSE(hub->sendTradeBankData(14, kWin, kSession, bad, 0, "0102", "", "5", "6222", 0));
        EXPECT_FALSE(hub->sendTradeBankData(14, kWin, kSession, "", 0, "0102", bad, "5", "6222", 0));
        EXPECT_FALSE(hub->sendTradeBankData(118, kWin, kSession, "", 1, "10000001", bad, "5", "", 0));
        EXPECT_FALSE(hub->sendTradePasswordData(127, kWin, kSession, bad, "222222"));
        // 13 sends its second value alone, so that is the position tried here; 127 above is tried
        // with its first.
        EXPECT_FALSE(hub->sendTradePasswordData(13, kWin, kSession, "111111", bad));
    }
    EXPECT_EQ(trade.sent.size(), sent);
    // Nothing sent for another index or a pending login either, and the caller hears so.
    EXPECT_FALSE(hub->sendTradeBankData(15, kWin, kSession, "", 1, "", "", "", "", 0));
    // 16 and 13 do send without the flag, so false here tells the caller about the pending login.
    trade.bneedreloginflag = true;
    EXPECT_FALSE(hub->sendTradeBankData(16, kWin, kSession, "", 0, "0102", "", "", "6222", 0));
    EXPECT_FALSE(hub->sendTradePasswordData(13, kWin, kSession, "1", "2"));
    EXPECT_EQ(trade.sent.size(), sent);
}

TEST_F(TradeFundOrdersTest, FundOrders) {
    const std::string product = "F426=GS01&F417=JZ01&F402=000001&";
    // The numbers 9, 1, 2, 4, 3 differ so that a swapped argument shows: 1 becomes F429, 2 F468, 4
    // F408 and 3 F400, while 9 is not sent by these indexes. The amount 1000 is F405 for 24 and
    // 78, F404 for 25 and absent for 26.
    const std::pair<std::int16_t, std::string> cases[] = {
        {24, "FuncID=2100&" + product + "F405=1000&F485=REF&F400=3&F429=1&"},
        {78, "FuncID=2100&" + product + "F405=1000&F485=REF&F400=3&F429=1&F1223=0&"},
        {25, "FuncID=2100&" + product + "F400=3&F404=1000&F468=2&F409=20260318&"},
        {26, "FuncID=2114&" + product + "F408=4&"},
    };
    for (const auto& [index, pairs] : cases) {
        hub->sendTradeWTData(index, kWin, kSession, "000001", "GS01", "JZ01", "1000", 9, 1, 2, 4, 3, "REF");
        EXPECT_EQ(lastText(), P0 + pairs) << index;
    }
    hub->sendTradeWTData(27, kWin, kSession, "000001", "GS01", "JZ01", "1000", 9, 1, 2, 4, 3, "REF");
    EXPECT_EQ(lastText(), std::nullopt);
}

TEST_F(TradeFundOrdersTest, DatedRequestAndConversion) {
    const std::string head = "FuncID=2130&F426=GS01&F417=JZ01&F449=15&F402=000001&F405=1000&F485=REF&F1223=0&";
    // These two dates are not among the arguments of the call; the one passed, 20260310, goes to
    // F142.
    const std::string dates = "F126=20260301&F127=20260317&";
    const std::string plain = P0 + head + "F113=0&" + dates;
    const std::string conversion = P0 + head + "F113=1&F142=20260310&F146=W9&F169=L9&" + dates;
    for (std::int16_t index : {82, 83}) {
        // The flag after REF decides the form. With false, the date, W9 and L9 are passed but left
        // out, and F113 is 0.
        hub->sendTradeWTData(index, kWin, kSession, "000001", "GS01", "JZ01", "1000", 15, 1, 2, 4, 3, "REF", false,
                             "20260310", "W9", "L9");
        EXPECT_EQ(lastText(), plain) << index;
        hub->sendTradeWTData(index, kWin, kSession, "000001", "GS01", "JZ01", "1000", 15, 1, 2, 4, 3, "REF", true,
                             "20260310", "W9", "L9");
        EXPECT_EQ(lastText(), conversion) << index;
    }
    hub->sendTradeWTData(84, kWin, kSession, "000001", "GS01", "JZ01", "1000", 15, 1, 2, 4, 3, "REF", true, "", "", "");
    EXPECT_EQ(lastText(), std::nullopt);
    // This overload takes the company and account before the product code, the reverse of the one
    // above. The second code goes to F407, the 1 to F468 and the 0 to F429.
    hub->sendTradeWTData(40, kWin, kSession, "GS01", "JZ01", "000001", "000002", "500", 1, 0);
    EXPECT_EQ(lastText(), P + "FuncID=2104&F426=GS01&F417=JZ01&F402=000001&F407=000002&F405=500&F468=1&F429=0&");
}

TEST_F(TradeFundOrdersTest, FormRequest) {
    // The literals are UTF-8, but the request carries the converted text, so non-ASCII
    // expectations must go through the same codec.
    const auto gb = [](std::string_view text) { return platform::TextCodec::fromUtf8(text).text; };
    const auto send = [&](const std::vector<std::string>& w, const std::vector<std::string>& s) {
        hub->sendTradeWTData(30, kWin, kSession, w, s);
        return lastText();
    };
    // A position that the lists don't reach gives no pair at all, not an empty one. F113=1 stays
    // because it comes from neither list.
    EXPECT_EQ(send({}, {}), P0 + "FuncID=2118&F113=1&");
    EXPECT_EQ(send({"GS01", "张三"}, {}),
              P0 + "FuncID=2118&F426=GS01&F113=1&F122=" + gb("张三") + "&F464=" + gb("张三") + "&");
    std::vector<std::string> w;
    w.reserve(16);
    // The values name their own positions, so the expected text reads as a map: F125=w14 means
    // element 14 of the first list. w5 and s2 appear nowhere in it, so they are not sent.
    for (int i = 0; i < 16; ++i) w.push_back("w" + std::to_string(i));
    w[2] = "地址";
    std::vector<std::string> s;
    s.reserve(9);
    for (int i = 0; i < 9; ++i) s.push_back("s" + std::to_string(i));
    EXPECT_EQ(send(w, s),
              P0 + "FuncID=2118&F426=w0&F125=w14&F123=w15&F417=w13&F113=1&F122=w1&F464=w1&F950=" + gb("地址") +
                  "&F128=w3&F129=w4&F450=s8&F452=s1&F454=w6&F455=w7&F456=w8&F463=w9&F457=w10&F458=s3&"
                  "F459=w11&F465=s4&F467=s5&F952=s0&F953=w12&F466=s6&F468=s7&");
    // Four or more form values with a short choice list: F458 is left out, nothing is read
    // past the list.
    EXPECT_EQ(send({"a", "b", "c", "d"}, {"x", "y"}),
              P0 + "FuncID=2118&F426=a&F113=1&F122=b&F464=b&F950=c&F128=d&F452=y&F952=x&");
}

TEST_F(TradeFundOrdersTest, Cancels) {
    // F429 goes out with an empty value here; the pair is kept, unlike the missing form fields
    // above.
    hub->sendTradeWTData(54, kWin, kSession, "000001", "GS01", "JZ01", "20260310", "100", "1000", "W77");
    EXPECT_EQ(lastText(),
              P +
                  "FuncID=2102&F123=A123456789&F426=GS01&F417=JZ01&F402=000001&F142=20260310&"
                  "F404=100&F405=1000&F146=W77&F429=&");
    const std::string head = "FuncID=2132&F426=GS01&F417=JZ01&F402=000001&F234=";
    // The kind is copied into F234 as it stands, even "x". Just "1" and "2" add F1227 with the
    // value Q1; for the others Q1 is passed but not sent.
    const std::pair<std::string, bool> kinds[] = {{"1", true}, {"2", true}, {"0", false}, {"3", false}, {"x", false}};
    for (const auto& [kind, withCondition] : kinds) {
        hub->sendTradeWTData(93, kWin, kSession, "000001", "GS01", "JZ01", "W5", kind, "15", "20260101", "20261231",
                             "500", "L5", "Q1", "M1", "20260102");
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): the expected text, in the request's order
        EXPECT_EQ(lastText(),
                  P0 + head + kind + "&F449=15&F126=20260101&F146=W5&F127=20261231&F405=500&F169=L5&" +
                      (withCondition ? "F1227=Q1&" : "") + "F1228=M1&F142=20260102&F429=&")
            << kind;
    }
}

}  // namespace
}  // namespace tradehubtest
