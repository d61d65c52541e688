/*
 * Presses the order button on order-entry pages and checks what the trader is told: a refusal, a
 * confirmation or nothing. A test fills a page, presses, then reads the recorded boxes from the
 * harness; refusals have no cancel button, confirmations do. Where a confirmation is expected,
 * Cancel is scripted before the press so that the order goes no further. A buy also needs the
 * maximum quantity for its price answered, either before the press through maximumIn() or after
 * it, when the page asks at the click.
 */
#include "OrderEntryFixture.h"

#include "tradeviews/WtControls.h"
#include "tradeviews/WtOrderKinds.h"
#include "tradeviews/WtSidePanels.h"
#include "tradeviews/WtTradeDelegate.h"

#include "uitestsupport/TypedAndPasted.h"

#include <QApplication>
#include <QTest>

namespace tradeviewstest {
namespace {

// Plays the page that lists the contracts: it reports a chosen number of selected rows and records
// each extension asked for, so a test can tell a refused request from one that was passed on.
class SelectingQueryPage final : public WtTradeDelegate {
public:
    std::int32_t selected = 0;
    std::vector<std::int32_t> extensions;
    std::int32_t GetSelectRowCount() override { return selected; }
    void OnHyzq(std::int32_t days) override { extensions.push_back(days); }
};

class OrderEntryCheckTest : public OrderEntryFixture {
protected:
    // Gives a page that is ready to press: opened for the kind, code typed, market set, price and
    // quantity in, maximum answered. Tests then spoil one field and know that any refusal is about
    // that field.
    std::unique_ptr<ETradeWTView> filled(std::int32_t type, const std::string& code, std::int32_t market,
                                         const std::string& price, const std::string& quantity) {
        auto page = makePage(type);
        // The parameter named type hides the fixture's method of the same name, so the call has to
        // be qualified.
        OrderEntryFixture::type(*page, code);
        page->OnUpdateSetCode(market);
        page->gppriceText->setText(QString::fromStdString(price));
        page->gpnumText->setText(QString::fromStdString(quantity));
        // setText() does not count as leaving the field, so the end of editing is reported by hand
        // and the request it causes, if there is one, is answered.
        maximumIn(*page);
        return page;
    }
    // Needs at least one recorded box, so tests check the count first or know that the press must
    // raise one.
    std::string lastText() const { return h.alerts.shown().back().text.toStdString(); }
};

TEST_F(OrderEntryCheckTest, ARefusalIsShownAndNothingIsConfirmed) {
    // 9999.99 is well formed and has two decimals, so it is the price's value that is refused, not
    // the way it is written.
    auto page = filled(WtOrderKinds::kBuy, "600000", 1, "9999.99", "100");
    page->doneButtonClick();
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(lastText(), "请输入有效的交易价格!");
    EXPECT_FALSE(h.alerts.shown()[0].withCancel);

    // A negative quantity is refused as typed, and kept.
    page->gppriceText->setText("10.00");
    // The price was made good first, so the quantity is the only thing left to refuse.
    page->gpnumText->setText("-5");
    page->doneButtonClick();
    EXPECT_EQ(lastText(), "委托数量只能输入数字,请重新输入!");
    EXPECT_EQ(page->gpnumText->text(), QStringLiteral("-5"));
}

TEST_F(OrderEntryCheckTest, AGoodOrderIsConfirmedWithItsValues) {
    auto page = filled(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    // The maximum is set above the 100 ordered, so the quantity is within it.
    WtControls::setTitle(page->maxbuysellLabel, "1000");
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    page->doneButtonClick();
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].title, QStringLiteral("交易确认"));
    EXPECT_TRUE(h.alerts.shown()[0].withCancel);
    // The whole text is compared, down to the line ends and the blanks after it. The holder
    // account follows from the market: market 1 picks A123456789, the fixture's account of type 1,
    // and not the first one in the list.
    EXPECT_EQ(lastText(),
              "请确认以下信息:\r\r操作类别:   买入\r股票代码:   600000 \r报价方式:   限价委托\r"
              "委托价格:   10.00\r委托数量:   100股\r股东代码:   沪A A123456789\r\r"
              "(如果股东代码有误，请选择正确的股东代码.)\r\r\r\r\r\r");
}

TEST_F(OrderEntryCheckTest, APressWhileBusyDoesNothing) {
    // The price is left empty on purpose. An idle page would refuse it with a box, so no box at
    // all shows that the busy state is looked at before the fields are.
    auto page = filled(WtOrderKinds::kBuy, "600000", 1, "", "100");
    page->startanimate();
    page->doneButtonClick();
    EXPECT_TRUE(h.alerts.shown().empty());
}

TEST_F(OrderEntryCheckTest, SidePanelsHaveTheirOwnChecks) {
    auto repay = makePage(WtOrderKinds::kCashRepay);
    // Typed with a third decimal: refused as typed, never cut to 0.00.
    repay->panels.xjhkpriceText->insert("0.001");
    repay->doneButtonClick();
    EXPECT_EQ(lastText(), "还款金额最多2位小数,请重新输入!");
    // Well formed this time, but zero, so it gets the message about the amount and not the one
    // about decimals.
    repay->panels.xjhkpriceText->setText("0.00");
    repay->doneButtonClick();
    EXPECT_EQ(lastText(), "还款金额必须大于0");
    repay->panels.xjhkpriceText->setText("12.50");
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    repay->doneButtonClick();
    EXPECT_EQ(lastText(), "请确认以下信息:\r\r操作类别:   现金还款\r还款金额:   12.50 元");

    auto subscribe = makePage(WtOrderKinds::kSubscribe);
    // An empty quantity and a zero have different messages: the first asks for a number, the
    // second says it must be above 0.
    subscribe->doneButtonClick();
    EXPECT_EQ(lastText(), "请输入申购数量");
    subscribe->gpnumText->setText("0");
    subscribe->doneButtonClick();
    EXPECT_EQ(lastText(), "申购数量必须大于0");
}

TEST_F(OrderEntryCheckTest, ExtensionDaysAndSelectedContracts) {
    struct Case {
        const char* name;
        std::string days;
        std::int32_t selected;
        std::string alert;  // "" for none
        std::vector<std::int32_t> sent;
    };
    // The days run from 1 to 365, so 0 and 366 are the nearest values outside and 1 and 365 the
    // outermost inside. 1e5 must not be read as 1 or as 100000. One selected contract is sent
    // without asking, several are confirmed first.
    const std::vector<Case> cases = {
        {"0 days", "0", 1, "请输入正确的展期天数!", {}},
        {"366 days", "366", 1, "请输入正确的展期天数!", {}},
        {"not a number of days", "1e5", 1, "请输入正确的展期天数!", {}},
        {"none selected", "30", 0, "请选择要展期的合约!", {}},
        {"one selected goes at once", "1", 1, "", {1}},
        {"three selected asks first", "365", 3, "共有3笔合约需要申请延期,请确认!", {365}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the page, which keeps a pointer to it, so the page is destroyed first. A
        // new one for each case also starts with no recorded extensions.
        SelectingQueryPage query;
        query.selected = c.selected;
        auto page = makePage(WtOrderKinds::kExtendFinancing);
        page->setM_queryDelegate(&query);
        page->gpnumText->setText(QString::fromStdString(c.days));
        const std::size_t before = h.alerts.shown().size();
        // No answer is scripted here. The question about three contracts gets the recorder's
        // default Ok, which is why 365 is still passed on.
        page->doneButtonClick();
        if (c.alert.empty()) {
            EXPECT_EQ(h.alerts.shown().size(), before);
        } else {
            ASSERT_EQ(h.alerts.shown().size(), before + 1);
            EXPECT_EQ(lastText(), c.alert);
        }
        // For the refused cases the list is empty: the message replaces the request and does not
        // merely go along with it.
        EXPECT_EQ(query.extensions, c.sent);
    }
}

// A number the trader types or pastes is taken as written or refused in words, on the order
// page and the fast order window alike: a key the field would drop (the "e" of "1e5", the
// sign of "-5", a separator, a decimal the code's price does not take, a digit past the
// field's length) would make another number of it without a word. The text stays in the
// field, and nothing is confirmed.
TEST_F(OrderEntryCheckTest, TypedNumbersAreTakenAsWrittenOrRefusedInWords) {
    enum Field { price, quantity, repayment };
    enum class Way { typed, pasted };
    struct Case {
        Field field;
        const char* typed;
        std::int32_t decimals;  // the code's price decimals
        const char* alert;  // a refusal, or a line of the confirmation
    };
    const char* const kPriceText = "委托价格只能输入数字和小数点,请重新输入!";
    const char* const kQuantityText = "委托数量只能输入数字,请重新输入!";
    const char* const kRepayText = "还款金额只能输入数字和小数点,请重新输入!";
    // The same odd spellings are tried on all three fields, then each field's own limits.
    // 99999999999 shows how they differ: it is no valid price, it is outside the quantity's 1 to
    // 999999999, and as a repayment it is accepted. The full-width digits are there because a
    // digit test that goes by Unicode would let them through.
    const Case cases[] = {
        {price, "1e5", 2, kPriceText},
        {price, "-5", 2, kPriceText},
        {price, "+5", 2, kPriceText},
        {price, "1,000", 2, kPriceText},
        {price, "0x10", 2, kPriceText},
        {price, "１００", 2, kPriceText},
        {price, "12.345", 2, "委托价格最多2位小数,请重新输入!"},
        {price, "0", 2, "请输入有效的交易价格!"},
        {price, "99999999999", 2, "请输入有效的交易价格!"},
        {price, "", 2, "请输入委托价格!"},
        {price, "12.3456", 3, "委托价格最多3位小数,请重新输入!"},
        {price, "12.345", 3, "委托价格:   12.345\r"},
        {price, "12.34", 2, "委托价格:   12.34\r"},
        {price, "12.340", 2, "委托价格:   12.340\r"},  // zeros change no price
        {quantity, "1e5", 2, kQuantityText},
        {quantity, "-5", 2, kQuantityText},
        {quantity, "+5", 2, kQuantityText},
        {quantity, "1,000", 2, kQuantityText},
        {quantity, "0x10", 2, kQuantityText},
        {quantity, "１００", 2, kQuantityText},
        {quantity, "12.345", 2, kQuantityText},
        {quantity, "0", 2, "委托数量必须大于0"},
        {quantity, "000", 2, "委托数量必须大于0"},
        {quantity, "99999999999", 2, "委托数量应为1到999999999之间的整数,请重新输入!"},
        {quantity, "", 2, "请输入委托数量"},
        {quantity, "1000", 2, "委托数量:   1000股\r"},
        {quantity, "999999999", 2, "委托数量:   999999999股\r"},
        {repayment, "1e5", 2, kRepayText},
        {repayment, "-5", 2, kRepayText},
        {repayment, "+5", 2, kRepayText},
        {repayment, "1,000", 2, kRepayText},
        {repayment, "0x10", 2, kRepayText},
        {repayment, "１００", 2, kRepayText},
        {repayment, "12.345", 2, "还款金额最多2位小数,请重新输入!"},
        {repayment, "0", 2, "还款金额必须大于0"},
        {repayment, "0.00", 2, "还款金额必须大于0"},
        {repayment, "", 2, "请输入正确的还款金额"},
        {repayment, "1000.5", 2, "还款金额:   1000.5 元"},
        {repayment, "99999999999", 2, "还款金额:   99999999999 元"},
    };
    for (const bool fast : {false, true}) {
        for (const Way way : {Way::typed, Way::pasted}) {
            for (const Case& c : cases) {
                if (fast && c.field == repayment) continue;  // the fast window places orders only
                const QString text = QString::fromUtf8(c.typed);
                SCOPED_TRACE(std::string(fast ? "fast " : "page ") + (way == Way::typed ? "typed " : "pasted ") +
                             c.typed + " / " + std::to_string(c.decimals));
                std::unique_ptr<ETradeWTView> page;
                QLineEdit* field = nullptr;
                if (c.field == repayment) {
                    page = makePage(WtOrderKinds::kCashRepay);
                    field = page->panels.xjhkpriceText;
                } else {
                    page = makePage(WtOrderKinds::kBuy, fast);
                    OrderEntryFixture::type(*page, "600000");
                    page->OnUpdateSetCode(1);
                    // Set after the market, in place of the two decimals that the fixture's rule
                    // gives 600000, so the three-decimal cases can use the same code.
                    page->m_xsflag = c.decimals;
                    // Both fields get good values first and only the one under test is replaced,
                    // so the message can only be about that one.
                    page->gppriceText->setText("10.00");
                    page->gpnumText->setText("100");
                    field = c.field == price ? static_cast<QLineEdit*>(page->gppriceText) : page->gpnumText;
                }
                // Put in as the trader does; the maximum at that price is in.
                field->clear();
                if (way == Way::typed)
                    platform::ui::test::typeText(field, text);
                else if (!text.isEmpty())
                    platform::ui::test::pasteText(field, text);
                // The field must hold the text exactly as given before the press. Had it dropped
                // the "e" of 1e5, the page would be judging 15, and the result would say nothing
                // about the case.
                ASSERT_EQ(field->text(), text);
                // Asked for after the text is in, because the maximum belongs to the price. It is
                // set to 2000000000 so that even 999999999 is below it and gets its confirmation.
                // A repayment has no such maximum.
                if (c.field != repayment) maximumIn(*page, "2000000000");
                // Scripted for every case, so no confirmation in the table goes on to place an
                // order.
                h.alerts.script(platform::ui::AlertAnswer::Cancel);
                const std::size_t before = h.alerts.shown().size();
                page->doneButtonClick();
                ASSERT_EQ(h.alerts.shown().size(), before + 1);
                // Only a part is looked for: a refusal is the whole text of its box, while an
                // accepted number is one line of a longer confirmation. The \r closing the price
                // and quantity lines keeps a longer number from passing as a match.
                EXPECT_NE(lastText().find(c.alert), std::string::npos) << lastText();
                EXPECT_EQ(field->text(), text);
            }
        }
    }
    // Checked once at the end for all cases, since every page made above sends through the same
    // harness.
    EXPECT_TRUE(sent(9).empty());
}

// A number pasted with the line end a copied cell brings, or with blanks around it, is the
// number the field shows: confirmed as it, on the page and in the fast order window alike,
// never refused as text it does not show.
TEST_F(OrderEntryCheckTest, APastedNumberIsTakenWithoutTheBlanksAroundIt) {
    struct Case {
        bool price;
        const char* pasted;
        const char* line;  // of the confirmation
    };
    // Blanks, a tab and both kinds of line end, before and after the number; each must lead to the
    // same confirmation line as the bare number.
    const Case cases[] = {
        {true, "12.34\n", "委托价格:   12.34\r"}, {true, "12.34\r\n", "委托价格:   12.34\r"},
        {true, " 12.34 ", "委托价格:   12.34\r"}, {true, "\t12.34", "委托价格:   12.34\r"},
        {false, "300\n", "委托数量:   300股\r"},  {false, " 300\r\n", "委托数量:   300股\r"},
    };
    for (const bool fast : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(fast ? "fast " : "page ") + (c.price ? "price '" : "quantity '") + c.pasted + "'");
            auto page = makePage(WtOrderKinds::kBuy, fast);
            OrderEntryFixture::type(*page, "600000");
            page->OnUpdateSetCode(1);
            page->gppriceText->setText("10.00");
            page->gpnumText->setText("100");
            QLineEdit* field = c.price ? static_cast<QLineEdit*>(page->gppriceText) : page->gpnumText;
            field->clear();
            platform::ui::test::pasteText(field, QString::fromUtf8(c.pasted));
            // The paste keeps the blanks in the field. They are gone only after the press, as the
            // last check of the loop shows, so it is the press that has to cope with them.
            ASSERT_EQ(field->text(), QString::fromUtf8(c.pasted));
            h.alerts.script(platform::ui::AlertAnswer::Cancel);
            const std::size_t before = h.alerts.shown().size();
            page->doneButtonClick();
            // The maximum at the price that goes out, asked at the click.
            if (h.alerts.shown().size() == before) answer(*page, 5, answerTable({201}, {{"2000000000"}}));
            ASSERT_EQ(h.alerts.shown().size(), before + 1);
            EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("交易确认"));
            EXPECT_NE(lastText().find(c.line), std::string::npos) << lastText();
            // The field is rewritten to the number that was confirmed, so what the trader sees and
            // what the box says agree.
            EXPECT_EQ(field->text(), QString::fromUtf8(c.pasted).trimmed());
        }
    }
}

// After a refusal the keys are in the refused field with its text chosen: what the trader
// types next takes its place rather than going after it ("0300").
TEST_F(OrderEntryCheckTest, TheRefusedTextIsChosenForWhatIsTypedNext) {
    struct Case {
        bool price;
        const char* refused;
        const char* typed;
    };
    const Case cases[] = {
        {false, "0", "300"},
        {false, "1,000", "200"},
        {true, "12.345", "12.34"},
        {true, "9999.99", "10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        auto page = filled(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
        // Shown and activated so that the focus can be moved as it would be in use.
        page->show();
        QApplication::setActiveWindow(page.get());
        CustonTextField* field = c.price ? page->gppriceText : page->gpnumText;
        // setText() leaves nothing selected and the cursor at the end. Typing would therefore
        // append, unless the refusal itself selects the text.
        field->setText(QString::fromUtf8(c.refused));
        const std::size_t before = h.alerts.shown().size();
        page->doneButtonClick();
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        // A box with a cancel button would be the confirmation, meaning that the text was accepted
        // and there is no refusal to test.
        ASSERT_FALSE(h.alerts.shown().back().withCancel) << lastText();
        // The focus comes back after the box, not within the press, so the fake clock is moved on
        // before it is checked.
        h.advance(1000ms);
        ASSERT_EQ(page->window()->focusWidget(), field);
        // Typed key by key without touching the field first. The first key has to replace the
        // whole selection: 12.34 over 12.345 must leave 12.34 alone.
        platform::ui::test::typeText(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.typed));
        page->hide();
    }
}

}  // namespace
}  // namespace tradeviewstest
