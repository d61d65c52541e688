/*
 * Feeds the order page the broker's answers by hand and checks what each one leaves on the form
 * and which request it sets off. A typed code with its market sends request 133 for the security's
 * rules; its answer leads to 51 for name and funds, then 4 for the quote, then 5 for a buy's
 * maximum. Answers are tables whose rows match a field list by position. Some tests skip a step
 * and hand the page a later answer directly, so each checks only the state that answer needs.
 */
#include "OrderEntryFixture.h"

#include "tradeviews/WtOrderKinds.h"

namespace tradeviewstest {
namespace {

// Column order of the rule answer: ruleRow must give its thirteen values in exactly this order.
// The closing 133 is a field number here, not the request of the same number.
const std::vector<std::int32_t> kRuleFields = {140, 100, 1228, 958, 962, 961, 963, 964, 226, 227, 166, 194, 133};

// One row of the security-information answer.
std::vector<std::string> ruleRow(const std::string& code, const std::string& market, const std::string& decimals,
                                 const std::string& bond = "", const std::string& ways = "",
                                 const std::string& names = "", const std::string& unit = "0") {
    // The buy and sell price steps differ, 0.01 and 0.02, so a swap of the two columns shows. The
    // 200s differ from the 100 the login rules give, which tells the two sources apart.
    return {code, market, decimals, bond, "200", "100000", "200", "200", "0.01", "0.02", ways, names, unit};
}

// Twenty-three columns in the order quoteRow fills them: code, five ask prices, five ask volumes,
// five bid prices, five bid volumes, last price, previous close.
const std::vector<std::int32_t> kQuoteFields = {140, 930, 931, 932, 933, 934, 920, 921, 922, 923, 924, 910,
                                                911, 912, 913, 914, 900, 901, 902, 903, 904, 949, 946};

std::vector<std::string> quoteRow(const std::string& code, const std::string& ask1, const std::string& bid1,
                                  const std::string& last = "", const std::string& close = "") {
    // Levels two to five are fixed, so the book still has figures when a test leaves the best ask
    // or bid empty.
    return {code,   ask1,   "10.02", "10.03", "10.04", "10.05", "100", "200", "300", "400", "500", bid1,
            "9.98", "9.97", "9.96",  "9.95",  "110",   "210",   "310", "410", "510", last,  close};
}

class OrderEntryRulesTest : public OrderEntryFixture {
protected:
    // A code typed and its market found by the quote road.
    std::unique_ptr<ETradeWTView> pageWithCode(std::int32_t type, const std::string& code, std::int32_t market) {
        auto page = makePage(type);
        // The code goes in before the market, because the market is reported for the code already
        // typed. No quote is answered here, so the price field stays empty until a test fills it.
        type_(*page, code);
        page->OnUpdateSetCode(market);
        return page;
    }
    // Needed under another name because pageWithCode has a parameter called type, which hides the
    // fixture's function.
    static void type_(ETradeWTView& page, const std::string& code) { type(page, code); }
};

TEST_F(OrderEntryRulesTest, ATypedCodeAsksRulesThenFundsThenQuote) {
    auto page = pageWithCode(WtOrderKinds::kBuy, "600000", 1);
    ASSERT_EQ(sent(133).size(), 1u);
    const SentRequest info = sent(133)[0];
    // The number given to sent and answer marks the step, while function() is the broker's own
    // number for it: 133 travels as 178, 51 as 1124 and 4 as 102.
    EXPECT_EQ(info.function(), 178);
    EXPECT_EQ(info.field("F140"), "600000");
    EXPECT_EQ(info.objIndex, page->tradeindex);
    EXPECT_EQ(h.hub->inputSave.gddm, "A123456789");
    EXPECT_EQ(ETradeWTView::comboTitle(page->gddmCombobox), page->m_gdmx->GetGdDescribe());
    // Funds must wait for the rules; a request 51 this early would mean the steps no longer run
    // one after the other.
    EXPECT_TRUE(sent(51).empty());

    answer(*page, 133, answerTable(kRuleFields, {ruleRow("600000", "1", "2")}));
    ASSERT_EQ(sent(51).size(), 1u);
    EXPECT_EQ(sent(51)[0].function(), 1124);
    EXPECT_EQ(sent(51)[0].field("F140"), "600000");
    EXPECT_EQ(sent(51)[0].field("F130"), "0");
    EXPECT_EQ(page->m_fzdsl, 200);
    EXPECT_FLOAT_EQ(page->m_dPriceSpinSell, 0.02f);

    // The tip arrives with a line break inside it, and the page is expected to keep the text
    // without the break.
    answer(*page, 51,
           answerTable({141, 301, 250, 251, 1092}, {{"浦发银行", "50000.00", "价格笼子\r\n买入提示", "卖出提示", ""}}));
    EXPECT_EQ(page->gpnameLabel->text(), "浦发银行");
    EXPECT_EQ(text(page->moneynumText), "50000.00");
    EXPECT_EQ(page->m_strtip_jglz_buy, "价格笼子买入提示");
    ASSERT_EQ(sent(4).size(), 1u);
    EXPECT_EQ(sent(4)[0].function(), 102);

    // The book runs from the fifth ask down to the first, then from the first bid: index 0 is
    // 10.05, index 4 is 10.01 and index 5 is the best bid with volume 110.
    answer(*page, 4, answerTable(kQuoteFields, {quoteRow("600000", "10.01", "9.99", "10.00", "9.90")}));
    EXPECT_EQ(page->gppriceText->text(), "10.01");
    ASSERT_EQ(page->pkShowArray.size(), 10u);
    EXPECT_EQ(page->pkShowArray[0].name, "卖五");
    EXPECT_EQ(page->pkShowArray[0].price, "10.05");
    EXPECT_EQ(page->pkShowArray[4].price, "10.01");
    EXPECT_EQ(page->pkShowArray[5].vol, "110");
    EXPECT_FLOAT_EQ(page->currClose, 9.9f);
    // The answer ends in the maximum-quantity query of a buy.
    ASSERT_EQ(sent(5).size(), 1u);
    // F949 carries the price in the form, 10.01, not the last price of 10.00 that column 949 held
    // in the answer.
    EXPECT_EQ(sent(5)[0].field("F949"), "10.01");
}

// Each code takes its own market's holder, whatever its kind and whatever code came before
// (510050, under the Shanghai A holder): on the buy and sell pages and in the fast order
// window, in the holder box, in the confirmation and in the order sent. Without a holder of
// the market (the account has no Shenzhen B holder) the page says so and sends nothing.
TEST_F(OrderEntryRulesTest, EachCodeTakesItsOwnMarketsHolder) {
    // Adds a Shanghai B holder by copying an existing entry and changing its number and wttype, so
    // the 900901 row has a holder to find while 200011 still has none.
    auto& gd = *h.hub->clientinfos->gdinfos;
    gd.gddms.push_back(gd.gddms[1]);
    gd.gddms.back().gddm = "C123456789";
    gd.gddms.back().wttype = 3;
    gd.CalcGdInfo(8, "10000001");
    struct Case {
        const char* kind;
        const char* code;
        std::int32_t market;
        const char* holder;  // its description; empty: the account has none
    };
    const Case cases[] = {
        {"Shanghai share", "600000", 1, "沪A A123456789"},   {"Shenzhen share", "000002", 0, "深A 0012345678"},
        {"Shanghai fund", "510050", 1, "沪A A123456789"},    {"Shenzhen fund", "159901", 0, "深A 0012345678"},
        {"Shenzhen LOF", "161005", 0, "深A 0012345678"},     {"Shanghai bond", "113001", 1, "沪A A123456789"},
        {"Shenzhen bond", "112001", 0, "深A 0012345678"},    {"Shenzhen bond by rule", "128001", 0, "深A 0012345678"},
        {"Shanghai repo", "204001", 1, "沪A A123456789"},    {"Shenzhen repo", "131810", 0, "深A 0012345678"},
        {"Shanghai B share", "900901", 1, "沪B C123456789"}, {"Shenzhen B share, no holder", "200011", 0, ""},
    };
    struct Where {
        const char* name;
        std::int32_t type;
        bool fast;
    };
    for (const Where& w : {Where{"buy", WtOrderKinds::kBuy, false}, Where{"sell", WtOrderKinds::kSell, false},
                           Where{"fast buy", WtOrderKinds::kBuy, true}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.kind + " " + c.code);
            auto page = makePage(w.type, w.fast);
            // Puts the Shanghai A holder in the box first. A page that failed to choose again for
            // the next code would keep it, and the Shenzhen and B share rows would fail.
            type_(*page, "510050");
            page->OnUpdateSetCode(1);
            ASSERT_EQ(ETradeWTView::comboTitle(page->gddmCombobox), "沪A A123456789");
            type_(*page, c.code);
            page->OnUpdateSetCode(c.market);
            const std::string holder = c.holder;
            EXPECT_EQ(ETradeWTView::comboTitle(page->gddmCombobox), holder);
            // The description is a label, a blank and the number, so the part after the blank is
            // what gets saved: "深A 0012345678" gives 0012345678.
            EXPECT_EQ(h.hub->inputSave.gddm, holder.empty() ? "" : holder.substr(holder.find(' ') + 1));
            // Price, quantity and maximum are the same for each row, so the holder alone decides
            // whether the order goes out.
            page->gppriceText->setText("1.000");
            page->gpnumText->setText("100");
            maximumIn(*page);
            // The reply must be queued before the click, since the confirmation is shown and
            // answered while doneButtonClick runs.
            h.alerts.script(platform::ui::AlertAnswer::Ok);
            const std::size_t before = h.requests().size();
            page->doneButtonClick();
            ASSERT_FALSE(h.alerts.shown().empty());
            const std::string shown = h.alerts.shown().back().text.toStdString();
            std::vector<SentRequest> orders;
            // The request log is shared by all rows, so only entries added since the click count;
            // reqIndex 9 is the order itself.
            for (std::size_t i = before; i < h.requests().size(); ++i)
                if (h.requests()[i].reqIndex == 9) orders.push_back(h.requests()[i]);
            if (holder.empty()) {
                EXPECT_EQ(shown, "请选择对应的股东!");
                EXPECT_TRUE(orders.empty());
                continue;
            }
            // The carriage return in the search text pins the end of the holder, so a longer value
            // would not match.
            EXPECT_NE(shown.find("股东代码:   " + holder + "\r"), std::string::npos) << shown;
            ASSERT_EQ(orders.size(), 1u);
            EXPECT_EQ(orders[0].field("F123"), holder.substr(holder.find(' ') + 1));
        }
    }
}

TEST_F(OrderEntryRulesTest, TakesTheRowOfThePagesMarket) {
    auto page = pageWithCode(WtOrderKinds::kBuy, "120001", 0);
    EXPECT_EQ(page->m_xsflag, 3);  // from the login's rules
    // The other market's row comes first, with one decimal. Taking the first row of the matching
    // code would set m_xsflag to 1 instead of 3.
    answer(*page, 133,
           answerTable(kRuleFields, {ruleRow("120001", "1", "1", "", "", "", "1"), ruleRow("120001", "0", "3", "0")}));
    EXPECT_EQ(page->m_xsflag, 3);
    EXPECT_TRUE(page->m_bolzq);
    EXPECT_EQ(page->m_ngzdw, 2);
    EXPECT_EQ(page->gpnumdwLabel->text(), "张");
    EXPECT_EQ(page->gpnumdwLabel2->text(), "张");
}

TEST_F(OrderEntryRulesTest, AMissingMarketKeepsTheLoginRulesAndCountsBondsInPieces) {
    h.hub->clientinfos->tradeccf->nszgzdw = 1;
    auto page = pageWithCode(WtOrderKinds::kBuy, "120001", 0);
    EXPECT_EQ(page->m_ngzdw, 1);
    // Only market 1 is in the answer and the page is on market 0. Its two decimals are ignored,
    // yet the unit moves from the login's 1 to 2 and the funds request still follows.
    answer(*page, 133, answerTable(kRuleFields, {ruleRow("120001", "1", "2", "0", "", "", "1")}));
    EXPECT_EQ(page->m_xsflag, 3);
    EXPECT_EQ(page->m_ngzdw, 2);
    EXPECT_EQ(sent(51).size(), 1u);
}

TEST_F(OrderEntryRulesTest, AFailureFallsBackToTheLoginRules) {
    auto page = pageWithCode(WtOrderKinds::kSell, "000001", 0);
    // A value neither the login rules nor the answer rows use, so the 100 seen afterwards must
    // have been written by the fallback.
    page->m_fzdsl = 7;
    answer(*page, 133, failedAnswer());
    EXPECT_EQ(page->m_fzdsl, 100);
    EXPECT_EQ(page->m_fzgsl, 1000000);
    EXPECT_EQ(page->iVolSpinBuy, 100);
    EXPECT_FLOAT_EQ(page->m_dPriceSpinBuy, 0.01f);
    EXPECT_EQ(sent(51).size(), 1u);
    // F130 tells the side: 1 on this sell page, 0 on the buy page.
    EXPECT_EQ(sent(51)[0].field("F130"), "1");
}

TEST_F(OrderEntryRulesTest, TimedOutOrForeignAnswersChangeNothing) {
    auto page = pageWithCode(WtOrderKinds::kBuy, "600000", 1);
    // Unlike a failed answer, a timeout does not move on to request 51, and neither does an answer
    // for another code. The foreign row's three decimals must not replace the two in force.
    answer(*page, 133, timeOutAnswer());
    answer(*page, 133, answerTable(kRuleFields, {ruleRow("600001", "1", "3")}));
    EXPECT_EQ(page->m_xsflag, 2);
    EXPECT_TRUE(sent(51).empty());
}

TEST_F(OrderEntryRulesTest, StarMarketCodesTakeTheirQuotationWays) {
    auto page = pageWithCode(WtOrderKinds::kBuy, "688001", 1);
    EXPECT_TRUE(page->bkcbflag);
    // Codes and names are comma-separated lists matched by position, three of each here.
    answer(*page, 133,
           answerTable(kRuleFields, {ruleRow("688001", "1", "2", "", "0,1,10", "限价委托,对方最优价格,盘后定价委托")}));
    EXPECT_EQ(page->m_nshsjwtfsdm, (std::vector<std::string>{"0", "1", "10"}));
    EXPECT_EQ(page->m_shsjwtfsmc.size(), 3u);

    // Without names the default lists come back.
    auto other = pageWithCode(WtOrderKinds::kBuy, "688001", 1);
    answer(*other, 133, answerTable(kRuleFields, {ruleRow("688001", "1", "2", "", "0,1", "")}));
    // Six entries are the default list; the two codes sent without names are not used.
    EXPECT_EQ(other->m_nshsjwtfsdm.size(), 6u);
}

TEST_F(OrderEntryRulesTest, ShanghaiPledgeCodesAreOutOnBuyAndInOnSell) {
    for (const auto& [type, out, caption] : std::vector<std::tuple<std::int32_t, bool, std::string>>{
             {WtOrderKinds::kBuy, true, "出库价格:"}, {WtOrderKinds::kSell, false, "入库价格:"}}) {
        auto page = pageWithCode(type, "090001", 1);
        // The failure leaves the pledge flags standing, as they come from the code and the side,
        // not from the rule answer.
        answer(*page, 133, failedAnswer());
        EXPECT_EQ(page->m_bzyck, out);
        EXPECT_EQ(page->m_bzyrk, !out);
        EXPECT_TRUE(page->m_bolhg);
        EXPECT_EQ(text(page->caption(567)), caption);
        answer(*page, 51, answerTable({141, 301}, {{"质押券", "1.00"}}));
        // No quote was answered, so this price is the page's own for pledge codes.
        EXPECT_EQ(page->gppriceText->text(), "1.000");
    }
}

TEST_F(OrderEntryRulesTest, ReverseRepoOnTheSellPageShowsItsDays) {
    auto page = pageWithCode(WtOrderKinds::kSell, "204001", 1);
    EXPECT_TRUE(page->isGZNHG);
    answer(*page, 133, failedAnswer());
    page->gppriceText->setText("2.500");
    // Column 1092 carries the days of the repo; the label shows them on the sell page, while the
    // buy page below gets the same value and keeps its label hidden.
    answer(*page, 51, answerTable({141, 301, 1092}, {{"GC001", "0.00", "1"}}));
    EXPECT_EQ(text(page->gztsLabel), "实际占款天数：1");
    EXPECT_FALSE(page->gztsLabel->isHidden());
    EXPECT_FALSE(page->m_bOnlyRunOne);

    auto buy = pageWithCode(WtOrderKinds::kBuy, "204001", 1);
    EXPECT_FALSE(buy->isGZNHG);
    answer(*buy, 51, answerTable({141, 301, 1092}, {{"GC001", "0.00", "1"}}));
    EXPECT_TRUE(buy->gztsLabel->isHidden());
}

TEST_F(OrderEntryRulesTest, TradeSideQuoteFillsThePriceInOrder) {
    struct Case {
        std::int32_t type;
        std::string ask1, bid1, last, close, price;
    };
    // The order is own side, other side, last price, close. A price of "0.00" counts as missing
    // just as an empty one does, so the first row takes the bid of 9.98.
    const std::vector<Case> cases = {
        {WtOrderKinds::kBuy, "0.00", "9.98", "10.00", "9.90", "9.98"},
        {WtOrderKinds::kBuy, "", "", "10.00", "9.90", "10.00"},
        {WtOrderKinds::kBuy, "", "", "", "9.90", "9.90"},
        {WtOrderKinds::kSell, "10.01", "9.99", "", "", "9.99"},
    };
    for (const Case& c : cases) {
        auto page = pageWithCode(c.type, "000001", 0);
        answer(*page, 4, answerTable(kQuoteFields, {quoteRow("000001", c.ask1, c.bid1, c.last, c.close)}));
        EXPECT_EQ(page->gppriceText->text().toStdString(), c.price);
    }
    // A quote of another code is dropped.
    auto page = pageWithCode(WtOrderKinds::kBuy, "000001", 0);
    answer(*page, 4, answerTable(kQuoteFields, {quoteRow("000002", "5.00", "4.99")}));
    EXPECT_TRUE(page->gppriceText->text().isEmpty());
    EXPECT_TRUE(page->pkShowArray.empty());
}

TEST_F(OrderEntryRulesTest, ACreditKindWithOneSideMissingTakesTheOtherSide) {
    struct Case {
        std::int32_t type;
        std::string ask1, bid1, price;
    };
    // The kind's own side first, then the other side, and only then the last price.
    const std::vector<Case> cases = {
        {WtOrderKinds::kMarginBuy, "", "9.98", "9.98"},   {WtOrderKinds::kMarginBuy, "10.01", "9.98", "10.01"},
        {WtOrderKinds::kBuyToReturn, "", "9.98", "9.98"}, {WtOrderKinds::kBuyToReturn, "10.01", "9.98", "10.01"},
        {WtOrderKinds::kShortSell, "10.01", "", "10.01"}, {WtOrderKinds::kSellToRepay, "10.01", "", "10.01"},
    };
    h.setCredit(true);
    for (const Case& c : cases) {
        auto page = pageWithCode(c.type, "000001", 0);
        // The last price is 10.00 in each row, so a page that skipped the other side would show
        // 10.00 instead of the price expected.
        answer(*page, 4, answerTable(kQuoteFields, {quoteRow("000001", c.ask1, c.bid1, "10.00", "9.90")}));
        EXPECT_EQ(page->gppriceText->text().toStdString(), c.price) << c.type << " " << c.ask1 << "/" << c.bid1;
    }
}

TEST_F(OrderEntryRulesTest, APriceThePageFillsInKeepsItsDecimals) {
    // Only typed text is cut to the code's decimals; the book's own text stands.
    auto page = pageWithCode(WtOrderKinds::kBuy, "000001", 0);
    page->m_xsflag = 2;
    // With no price above zero the text is still filled in. Cut to two decimals it would read
    // 0.00, so the third zero shows it was left alone.
    answer(*page, 4, answerTable(kQuoteFields, {quoteRow("000001", "0.000", "0.000", "0.000", "0.000")}));
    EXPECT_EQ(page->gppriceText->text(), "0.000");
}

}  // namespace
}  // namespace tradeviewstest
