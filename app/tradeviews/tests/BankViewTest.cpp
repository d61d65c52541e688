// The bank page: its form by kind and password flags, the checks before a confirmation, the
// four requests and their answers, a request that cannot go out, and amounts in capitals.
#include "TradeViewsHarness.h"

#include "tradeviews/ETradeBankView.h"

#include "records/YhxxInfo.h"
#include "uikit/CustonTextField.h"

#include "ui/BottomLeftFrame.h"
#include "uitestsupport/TypedAndPasted.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <limits>
#include <optional>

using namespace tradeviewstest;

namespace {

using Page = ETradeBankView;
// The page height that the expected frames are worked out from; the page is built with the same
// value, so the two cannot drift apart.
constexpr double kH = 250;
// A control of the page, named in a table.
using Control = QWidget* (*)(Page&);

// One flag fills all three password fields of the link, so the same passwords are asked for
// whichever direction or query the form shows. As the layout cases have it, 1 asks for the fund
// password, 2 for the bank password and 3 for both.
Yhxxmx bankLink(const std::string& code, const std::string& name, const std::string& account, const std::string& fund,
                std::int32_t currency, std::int32_t flag) {
    Yhxxmx link;
    link.yhdm = code;
    link.yhmc = name;
    link.yhzh = account;
    link.zjzh = fund;
    link.nbz = currency;
    link.nzrmmflag = flag;
    link.nzcmmflag = flag;
    link.nyemmflag = flag;
    return link;
}

// The switcher, told when money moved between the customer's own accounts.
class RecordingBody final : public BodyDelegate {
public:
    // Counts the calls, so a test can tell one notice from several as well as from none.
    void OnOwnAccountsChanged() override { ++changes; }
    int changes = 0;
};

// The page's next control that Tab stops at.
QWidget* nextTabStop(QWidget* from) {
    // The focus chain is a ring, so the walk ends when it is back at its start. Widgets with
    // another parent, such as the inner parts of a composite control, and those that Tab passes
    // over are skipped. Visibility is not looked at.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (w->parentWidget() == from->parentWidget() && (w->focusPolicy() & Qt::TabFocus)) return w;
    return nullptr;
}

// Shared setup: one page over the harness's hub, links and scripted alerts. A test usually sets
// the bank links, shows a kind of form, acts on the controls, lets the page settle and then reads
// the alerts and the requests sent.
class BankViewTest : public ::testing::Test {
protected:
    BankViewTest() { page = std::make_unique<ETradeBankView>(QRectF(0, 0, 900, kH), h.hub.get()); }

    // Two links; the first asks for the passwords of `flag`.
    void useBanks(std::int32_t flag) {
        // Replaces the whole list, so a test can call this again between cases. The second link
        // differs in bank, fund account and currency and asks for no password, which lets a test
        // see which of the two was used.
        h.hub->clientinfos->yhxxs->yhmxs = {
            bankLink("0102", "工商银行", "6222000011112222", "10000001", 0, flag),
            bankLink("0103", "农业银行", "6228000033334444", "10000002", 1, 0),
        };
    }
    // The kind has to be set before the page appears, since the layout done on appearing depends
    // on it. The tests use 10 for bank to fund, 11 for fund to bank, 13 for the balance and 14 for
    // the customer's own accounts.
    void show(std::int32_t kind) {
        page->setNtag(kind);
        page->onviewWillAppear();
    }
    // Runs the page's continuations: the next turn of the loop and the 0.1 s focus step.
    void settle() {
        // The order matters: pending events run first and may start the timed step, then the
        // harness's time moves on by 100 ms, and the last turn delivers what that step queued in
        // its place.
        QCoreApplication::processEvents();
        h.advance(100ms);
        QCoreApplication::processEvents();
    }
    std::vector<QString> alertTexts() const {
        std::vector<QString> texts;
        for (const auto& a : h.alerts.shown()) texts.push_back(a.text);
        return texts;
    }
    QString lastAlert() const { return h.alerts.shown().empty() ? QString() : h.alerts.shown().back().text; }
    // Hands the page an answer under its own trade index. No request needs to have gone out
    // before, which the tests of refusals and messages rely on.
    void answer(std::int32_t reqIndex, ParseRecv parser) {
        h.link.answer(page->tradeindex, reqIndex, std::move(parser));
    }

    // Declared before the page so that it is destroyed after it: the page is built on a raw
    // pointer to this harness's hub.
    TradeViewsHarness h;
    std::unique_ptr<ETradeBankView> page;
};

// Each case gives a kind of form and a password flag, and lists the rows expected from top to
// bottom, the control that gets the focus and the main button's title. Controls not in the list
// have to be hidden, so a row left over from the case before is caught too.
TEST_F(BankViewTest, LaysOutRowsFocusAndTabOrderByKindAndPasswordFlag) {
    struct Case {
        std::int32_t kind, flag;
        std::vector<Control> rows;  // top down
        Control focus;
        QString button;
    };
    using W = Control;
    // Small functions rather than pointers, because the controls have different types and belong
    // to a page; each turns the page into the one control it names.
    const W dir = [](Page&p) -> QWidget * { return p.zzfsComboBox; },
            bank = [](Page&p) -> QWidget * { return p.xzyhComboBox; },
            fund = [](Page&p) -> QWidget * { return p.zjmmText; },
            bankPw = [](Page&p) -> QWidget * { return p.yhmmText; },
            amount = [](Page&p) -> QWidget * { return p.zzjeText; },
            balance = [](Page&p) -> QWidget * { return p.yhyeText; },
            out = [](Page&p) -> QWidget * { return p.zczhComboBox; },
            in = [](Page&p) -> QWidget * { return p.zrzhComboBox; },
            currency = [](Page&p) -> QWidget * { return p.xzbzComboBox; },
            main = [](Page&p) -> QWidget * { return p.doneButton; };
    // A flag of 7 gives the same two password rows as 3. With no password to type the focus goes
    // to the amount, and on the balance form, where nothing is typed at all, to the query button.
    // The empty title of kind 14 is not read, as that form has two buttons of its own.
    const Case cases[] = {
        {10, 0, {dir, bank, amount}, amount, QStringLiteral("转 账")},
        {10, 1, {dir, bank, fund, amount}, fund, QStringLiteral("转 账")},
        {11, 2, {dir, bank, bankPw, amount}, bankPw, QStringLiteral("转 账")},
        {10, 3, {dir, bank, fund, bankPw, amount}, fund, QStringLiteral("转 账")},
        {13, 0, {bank, balance}, main, QStringLiteral("查 询")},
        {13, 7, {bank, fund, bankPw, balance}, fund, QStringLiteral("查 询")},
        {14, 0, {out, in, currency, amount}, amount, QString()},
    };
    const W all[] = {dir, bank, fund, bankPw, amount, balance, out, in, currency};
    page->show();
    for (const Case& c : cases) {
        useBanks(c.flag);
        show(c.kind);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << c.flag);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const auto frame = platform::ui::BottomLeftFrame::frameOf(c.rows[i](*page));
            ASSERT_TRUE(frame.has_value());
            // Frames count upwards from the page's bottom edge, so rows further down have a
            // smaller y: with a height of 250 the first row is at 210, the second at 185 and a
            // fifth at 110.
            EXPECT_EQ(*frame, QRectF(100, kH - 40 - 25 * static_cast<double>(i), 300, 25)) << i;
        }
        for (const W w : all) {
            if (std::find(c.rows.begin(), c.rows.end(), w) == c.rows.end()) {
                EXPECT_TRUE(platform::ui::BottomLeftFrame::hiddenByFrame(w(*page)));
            }
        }
        // The lower edge of the last row, which the buttons follow. Three rows end at 250 - 40 -
        // 50 = 160, so the button is at 130; with five rows it is at 80.
        const double last = kH - 40 - 25 * static_cast<double>(c.rows.size() - 1);
        // The own-account form hides the main button and puts two others on the same line, at the
        // left and the right edge of the rows.
        if (c.kind == 14) {
            EXPECT_TRUE(platform::ui::BottomLeftFrame::hiddenByFrame(page->doneButton));
            EXPECT_EQ(platform::ui::BottomLeftFrame::frameOf(page->doneButton1), QRectF(55, last - 30, 70, 25));
            EXPECT_EQ(platform::ui::BottomLeftFrame::frameOf(page->doneButton2), QRectF(330, last - 30, 70, 25));
            EXPECT_EQ(page->doneButton2->text(), QStringLiteral("转  账"));
            EXPECT_EQ(page->zczhComboBox->currentText(), QStringLiteral("10000001"));
        } else {
            EXPECT_EQ(platform::ui::BottomLeftFrame::frameOf(page->doneButton), QRectF(330, last - 30, 70, 25));
            EXPECT_EQ(page->doneButton->text(), c.button);
            EXPECT_EQ(page->xzyhComboBox->currentText(), QStringLiteral("0102  工商银行"));
        }
        EXPECT_EQ(page->focusWidget(), c.focus(*page));
    }
    // Both passwords: Tab leads from the fund to the bank password, then to the amount.
    useBanks(3);
    // The chain is checked after the cases above have shown and hidden rows in several orders, so
    // the Tab order has to hold after a form is laid out again, not just at first.
    show(10);
    EXPECT_EQ(nextTabStop(page->zjmmText), page->yhmmText);
    EXPECT_EQ(nextTabStop(page->yhmmText), page->zzjeText);
}

// No links are set here, so the list is empty when the form appears. That gives a single alert and
// no current bank record, and the amount row stays hidden because the form is not laid out.
TEST_F(BankViewTest, WithoutABankShowingSaysSoAndLeavesTheForm) {
    show(10);
    EXPECT_EQ(alertTexts(), std::vector<QString>{QStringLiteral("未查到可用银行信息")});
    EXPECT_EQ(page->xzyhComboBox->currentText(), QString());
    EXPECT_FALSE(page->m_pyhmx().has_value());
    EXPECT_TRUE(platform::ui::BottomLeftFrame::hiddenByFrame(page->zzjeText));
}

// Several inputs break more than one rule at once, and the one message expected shows which check
// comes first. With both passwords empty the bank password is named before the fund password,
// although the fund row stands above it; the amount is looked at after the passwords.
TEST_F(BankViewTest, ChecksComeBeforeTheConfirmationInTheirOrder) {
    struct Case {
        std::int32_t kind, flag;
        const char *bankPw, *fundPw, *amount;
        const char* message;
        Control focus;
    };
    using W = Control;
    const W bankPw = [](Page&p) -> QWidget * { return p.yhmmText; },
            fund = [](Page&p) -> QWidget * { return p.zjmmText; },
            amount = [](Page&p) -> QWidget * { return p.zzjeText; };
    // The third and fourth cases leave the password that the flag does not ask for empty, or fill
    // the one it does not need, and it has no effect. An amount of 0.00 is refused for its value,
    // 1.234 for its number of decimals.
    const Case cases[] = {
        {10, 3, "", "", "1", "请输入银行密码", bankPw},
        {10, 3, "b", "", "1", "请输入资金密码", fund},
        {11, 1, "", "", "1", "请输入资金密码", fund},
        {11, 2, "", "f", "1", "请输入银行密码", bankPw},
        {10, 3, "b", "f", "", "请输入转账金额", amount},
        {10, 0, "", "", "0.00", "转账金额必须大于0", amount},
        {14, 0, "", "", "", "请输入转账金额", amount},
        // Money moves in cents: a third decimal is refused, never cut.
        {10, 0, "", "", "1.234", "转账金额最多两位小数", amount},
        {11, 0, "", "", "0.001", "转账金额最多两位小数", amount},
        {14, 0, "", "", "1.234", "转账金额最多两位小数", amount},
    };
    page->show();
    for (const Case& c : cases) {
        useBanks(c.flag);
        show(c.kind);
        page->yhmmText->setText(QString::fromUtf8(c.bankPw));
        page->zjmmText->setText(QString::fromUtf8(c.fundPw));
        page->zzjeText->setText(QString::fromUtf8(c.amount));
        // Alerts pile up over the whole test, so each case compares the count before and after.
        // Exactly one more means that the first failed check ended the attempt.
        const std::size_t before = h.alerts.shown().size();
        // Return in the amount field takes the main button's way (on the own-account form,
        // the transfer button's, with its checks).
        page->getEnter(Page::kAmountTag);
        settle();
        ASSERT_EQ(h.alerts.shown().size(), before + 1) << c.message;
        EXPECT_EQ(lastAlert(), QString::fromUtf8(c.message));
        EXPECT_EQ(page->focusWidget(), c.focus(*page)) << c.message;
    }
    // No bank record at the index.
    useBanks(0);
    show(10);
    // The form is already laid out when the list is emptied, so the page still has an index but no
    // record behind it. The press has to end in an alert, with the focus on the bank list and
    // nothing sent.
    h.hub->clientinfos->yhxxs->yhmxs.clear();
    page->doneButton->click();
    settle();
    EXPECT_EQ(lastAlert(), QStringLiteral("没有对应的银行信息"));
    EXPECT_EQ(page->focusWidget(), page->xzyhComboBox);
    EXPECT_TRUE(h.requests().empty());
}

// An amount typed or pasted is taken as written or refused in words on every form that
// sends one: a key the field would drop (the "e" of "1e5", the sign of "-5", a separator, a
// third decimal) would make another amount of it without a word. What was typed stays in
// the field, and the capitals beside it write that amount or nothing: never the cents of an
// amount that will not be sent.
TEST_F(BankViewTest, TypedAmountsAreTakenAsWrittenOrRefusedInWords) {
    enum class Way { typed, pasted };
    struct Case {
        const char* typed;
        const char* alert;  // a refusal, or a line of the confirmation
        const char* capitals;
    };
    const char* const kNotAnAmount = "转账金额只能输入数字和小数点,请重新输入!";
    // Refused texts leave the capitals empty. 12.340 is refused like 12.345, so the digits written
    // count and not the value, and full-width digits are no digits here. The accepted rows expect
    // the amount inside the confirmation exactly as typed: 1205.5 and not 1205.50.
    const Case cases[] = {
        {"1e5", kNotAnAmount, ""},
        {"-5", kNotAnAmount, ""},
        {"+5", kNotAnAmount, ""},
        {"1,000", kNotAnAmount, ""},
        {"0x10", kNotAnAmount, ""},
        {"１００", kNotAnAmount, ""},
        {"12.345", "转账金额最多两位小数", ""},
        {"12.340", "转账金额最多两位小数", ""},
        {"0", "转账金额必须大于0", ""},
        {"", "请输入转账金额", ""},
        {"1205.5", "1205.5", "(壹仟贰佰零伍元伍角)"},
        {"100000", "100000", "(壹拾万元)"},
        {"99999999999", "99999999999", "(玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元)"},
    };
    useBanks(0);
    page->show();
    // Every text runs on three forms and in two ways, 3 x 2 x 13 = 78 rounds, as typing and
    // pasting reach the field by different paths.
    for (const std::int32_t kind : {10, 11, 14}) {
        for (const Way way : {Way::typed, Way::pasted}) {
            for (const Case& c : cases) {
                const QString text = QString::fromUtf8(c.typed);
                SCOPED_TRACE(std::to_string(kind) + (way == Way::typed ? " typed " : " pasted ") + c.typed);
                show(kind);
                page->zzjeText->setFocus();
                page->zzjeText->clear();
                // The field was cleared just above, so for the empty text there is nothing to
                // paste and the case still starts from an empty field.
                if (way == Way::typed)
                    platform::ui::test::typeText(page->zzjeText, text);
                else if (!text.isEmpty())
                    platform::ui::test::pasteText(page->zzjeText, text);
                ASSERT_EQ(page->zzjeText->text(), text);
                EXPECT_EQ(page->zzjehzText->text(), QString::fromUtf8(c.capitals));
                // An accepted amount gets as far as its confirmation, and the cancel stops it
                // there; without it the transfer would go out and the check for no requests at the
                // end would fail.
                h.alerts.script(platform::ui::AlertAnswer::Cancel);
                const std::size_t before = h.alerts.shown().size();
                page->getEnter(Page::kAmountTag);
                settle();
                ASSERT_EQ(h.alerts.shown().size(), before + 1);
                // Between the customer's own accounts an amount of 0 goes to its confirmation, as typed.
                const bool ownZero = kind == 14 && text == QStringLiteral("0");
                const QString alert = ownZero ? QStringLiteral("的资金0元") : QString::fromUtf8(c.alert);
                // Looks for a part of the text, because an accepted amount is one line within a
                // longer confirmation, while a refusal is the whole alert.
                EXPECT_TRUE(lastAlert().contains(alert)) << lastAlert().toStdString();
                EXPECT_EQ(page->zzjeText->text(), text);
                EXPECT_EQ(page->zzjehzText->text(), QString::fromUtf8(c.capitals));
            }
        }
    }
    EXPECT_TRUE(h.requests().empty());
}

// An amount pasted with the line end a copied cell brings, or with blanks around it, is the
// amount the field shows: its capitals beside it from the paste on, and confirmed as it.
TEST_F(BankViewTest, APastedAmountIsTakenWithoutTheBlanksAroundIt) {
    useBanks(0);
    page->show();
    for (const std::int32_t kind : {10, 11, 14}) {
        // Each of these holds the same amount, 500, with a line end, blanks or a tab before or
        // after it, so one set of expectations serves them all.
        for (const char* pasted : {"500\n", "500\r\n", " 500 ", "\t500"}) {
            SCOPED_TRACE(std::to_string(kind) + " '" + pasted + "'");
            show(kind);
            page->zzjeText->setFocus();
            page->zzjeText->clear();
            platform::ui::test::pasteText(page->zzjeText, QString::fromUtf8(pasted));
            // The paste itself leaves the text alone, blanks included. They go when the amount is
            // submitted, after which the field reads plain 500.
            ASSERT_EQ(page->zzjeText->text(), QString::fromUtf8(pasted));
            EXPECT_EQ(page->zzjehzText->text(), QStringLiteral("(伍佰元)"));  // as soon as pasted
            h.alerts.script(platform::ui::AlertAnswer::Cancel);
            const std::size_t before = h.alerts.shown().size();
            page->getEnter(Page::kAmountTag);
            settle();
            ASSERT_EQ(h.alerts.shown().size(), before + 1);
            // A cancel button tells the confirmation from a refusal, which would also add one
            // alert.
            EXPECT_TRUE(h.alerts.shown().back().withCancel) << lastAlert().toStdString();
            EXPECT_TRUE(lastAlert().contains(kind == 14 ? QStringLiteral("的资金500元") : QStringLiteral("500 元")))
                << lastAlert().toStdString();
            EXPECT_EQ(page->zzjeText->text(), QStringLiteral("500"));
            EXPECT_EQ(page->zzjehzText->text(), QStringLiteral("(伍佰元)"));
        }
    }
    EXPECT_TRUE(h.requests().empty());
}

// Takes one transfer through its whole course: a confirmation that is cancelled, a second one that
// is accepted, the wait with the form locked, and the answer that frees and empties it.
TEST_F(BankViewTest, ATransferIsConfirmedThenSentAndTheAnswerShown) {
    useBanks(3);
    show(10);
    page->zjmmText->setText(QStringLiteral("fundpw"));
    page->yhmmText->setText(QStringLiteral("bankpw"));
    page->zzjeText->setText(QStringLiteral("500.5"));
    EXPECT_EQ(page->zzjehzText->text(), QStringLiteral("(伍佰元伍角)"));
    // The scripted answer serves one box. The first press is therefore cancelled, and the second
    // press, with no script, is confirmed and sends the request.
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    page->doneButton->click();
    settle();
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].title, QStringLiteral("转账提示"));
    EXPECT_TRUE(h.alerts.shown()[0].withCancel);
    EXPECT_EQ(lastAlert(),
              QStringLiteral("请确认以下信息:\r\r操作类别:   银行转证券(转入)\r银       行:   工商银行\r"
                             "转入金额:   500.5 元\r"));
    // Cancelling sends nothing and leaves the page free; the fields keep their text, since the
    // second press below sends the same values without their being set again.
    EXPECT_TRUE(h.requests().empty());
    EXPECT_TRUE(page->IsCanQueryOther());

    page->doneButton->click();
    settle();
    const auto sent = h.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqIndex, Page::kTransferIndex);
    EXPECT_EQ(sent[0].objIndex, page->tradeindex);
    EXPECT_EQ(sent[0].function(), 900);
    // The values come from three places: both passwords and the amount from the fields, the amount
    // as typed; the bank code, bank account and currency from the chosen link; and F1108 from the
    // direction, 0 for bank to fund.
    const std::map<std::string, std::string> expected = {
        {"F135", "fundpw"}, {"F1101", "0102"},  {"F1104", "bankpw"}, {"F1103", "6222000011112222"},
        {"F1108", "0"},     {"F1107", "500.5"}, {"F132", "0"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(sent[0].field(key), value) << key;
    EXPECT_FALSE(page->IsCanQueryOther());
    EXPECT_FALSE(page->zjmmText->isEnabled());
    EXPECT_FALSE(page->xzyhComboBox->isEnabled());
    // A second press while the request is out sends nothing.
    page->doneButton->click();
    settle();
    EXPECT_EQ(h.requests().size(), 1u);

    // The columns are named by their field numbers: 149 carries the broker's text and 1106 the
    // serial. With a serial present the page shows its own sentence with the serial and not the
    // broker's text.
    answer(Page::kTransferIndex, answerTable({149, 1106}, {{"已受理", "SN0001"}}));
    settle();
    EXPECT_EQ(lastAlert(), QStringLiteral("转账请求已提交,请在转账查询中查看转账结果!流水号:SN0001"));
    EXPECT_TRUE(page->IsCanQueryOther());
    // Success empties the amount along with the passwords, and the capitals go with it, so the
    // same transfer is not one press away from being repeated. A refusal, tested further down,
    // keeps the amount.
    EXPECT_TRUE(page->zjmmText->text().isEmpty());
    EXPECT_TRUE(page->yhmmText->text().isEmpty());
    EXPECT_TRUE(page->zzjeText->text().isEmpty());
    EXPECT_TRUE(page->zzjehzText->text().isEmpty());
    // Once the box's focus step is over, the next transfer starts in the first field emptied,
    // not on the bank list.
    settle();
    EXPECT_EQ(page->focusWidget(), page->zjmmText);
}

// While a request waits on a slow broker, the button pressed says so, as the order page's
// "正在委托…" does; its answer gives the button its title back.
TEST_F(BankViewTest, TheButtonPressedSaysTheRequestIsUnderWay) {
    struct Case {
        std::int32_t kind;
        // A pointer to a member, so the table can name a button without a page; it is applied to
        // the page in the loop.
        QPushButton* Page::*button;
        std::int16_t reqIndex;
        const char *idle, *busy;
    };
    // The own-account form has two buttons with separate request indexes, and its transfer title
    // has two blanks where the main button's has one. The title has to come back exactly, so each
    // case keeps its own idle text.
    const Case cases[] = {
        {10, &Page::doneButton, Page::kTransferIndex, "转 账", "正在转账…"},
        {11, &Page::doneButton, Page::kTransferIndex, "转 账", "正在转账…"},
        {13, &Page::doneButton, Page::kBalanceIndex, "查 询", "正在查询…"},
        {14, &Page::doneButton1, Page::kCollectIndex, "资金归集", "正在归集…"},
        {14, &Page::doneButton2, Page::kOwnTransferIndex, "转  账", "正在转账…"},
    };
    useBanks(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy);
        show(c.kind);
        QPushButton* button = (*page).*c.button;
        // Picks the second account as the receiving one, so that on the own-account form money
        // would go from 10000001 to 10000002 and not to the account it came from.
        page->zrzhComboBox->setCurrentIndex(1);
        page->zzjeText->setText(QStringLiteral("100"));
        const QString idle = button->text();
        EXPECT_EQ(idle, QString::fromUtf8(c.idle));
        button->click();
        settle();
        ASSERT_FALSE(page->IsCanQueryOther());
        EXPECT_EQ(button->text(), QString::fromUtf8(c.busy));
        // The answer is a failure on purpose: the title has to return and the page be free again
        // even when the request did not succeed.
        answer(c.reqIndex, failedAnswer("-1", "系统忙"));
        settle();
        EXPECT_TRUE(page->IsCanQueryOther());
        EXPECT_EQ(button->text(), idle);
    }
}

// Return or Enter on a focused button presses it, as Space does; a held key's repeats press
// it no more.
TEST_F(BankViewTest, ReturnOnAFocusedButtonPressesItOnce) {
    struct Case {
        const char* name;
        std::int32_t kind;
        QPushButton* Page::*button;
        Qt::Key key;
    };
    const Case cases[] = {
        {"转账 by Return", 10, &Page::doneButton, Qt::Key_Return},
        {"查询 by Enter", 13, &Page::doneButton, Qt::Key_Enter},
        {"资金归集", 14, &Page::doneButton1, Qt::Key_Return},
        {"own-account 转账", 14, &Page::doneButton2, Qt::Key_Return},
    };
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useBanks(0);
        show(c.kind);
        page->zzjeText->setText(QStringLiteral("100"));
        QPushButton* button = (*page).*c.button;
        int clicks = 0;
        const auto counted = QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        button->setFocus();
        QTest::keyPress(button, c.key);
        // The last argument marks the event as an auto-repeat, as a held key sends it. It comes
        // between press and release, and the count has to stay at 1.
        QKeyEvent repeat(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(button, &repeat);
        QTest::keyRelease(button, c.key);
        EXPECT_EQ(clicks, 1);
        // The same button serves more than one case, and the slot refers to a counter local to
        // this round, so it has to be disconnected before the counter goes out of scope.
        QObject::disconnect(counted);
        h.alerts.script(platform::ui::AlertAnswer::Cancel);
        settle();
    }
}

// A refused transfer (证券转银行 here) or balance query leaves no password behind in its
// field: the next try types them again. The amount stays for it.
TEST_F(BankViewTest, ARefusalEmptiesThePasswordsAndKeepsTheAmount) {
    useBanks(3);
    // Pairs each form with the index its answer arrives under; 11 is a transfer and 13 the balance
    // query, which take different paths through the page.
    for (const auto& [kind, index] : {std::pair{11, Page::kTransferIndex}, std::pair{13, Page::kBalanceIndex}}) {
        SCOPED_TRACE(kind);
        show(kind);
        page->zjmmText->setText(QStringLiteral("fundpw"));
        page->yhmmText->setText(QStringLiteral("bankpw"));
        page->zzjeText->setText(QStringLiteral("500"));
        // Puts the page into its waiting state without sending anything, so the answer can be
        // delivered directly. The texts were set before, as they would be for a real request.
        page->startanimate();
        answer(index, failedAnswer("-1", "资金密码错误"));
        settle();
        EXPECT_NE(lastAlert().indexOf(QStringLiteral("资金密码错误")), -1) << lastAlert().toStdString();
        EXPECT_TRUE(page->zjmmText->text().isEmpty());
        EXPECT_TRUE(page->yhmmText->text().isEmpty());
        EXPECT_EQ(page->zzjeText->text(), QStringLiteral("500"));
    }
}

// Sends the three requests other than the bank transfer, one after the other, and compares their
// function numbers and fields at the end. Each is answered before the next press, because a
// waiting page sends nothing more.
TEST_F(BankViewTest, TheOtherRequestsCarryTheirArguments) {
    useBanks(0);
    show(13);
    page->doneButton->click();
    settle();
    // The balance query goes without a confirmation.
    ASSERT_EQ(h.requests().size(), 1u);
    EXPECT_TRUE(h.alerts.shown().empty());
    // The failure has no text of its own; it is there to end the wait so that the next request can
    // go out.
    answer(Page::kBalanceIndex, failedAnswer("-1", ""));
    settle();

    show(14);
    // The account taken from stays at the first, 10000001. The collection names that one as its
    // target, while the transfer below moves money from it to the second.
    page->zrzhComboBox->setCurrentIndex(1);
    page->doneButton1->click();
    settle();
    EXPECT_EQ(lastAlert(), QStringLiteral("请确认以下信息:\r\r您确定将所有资金账号上的资金归集到 10000001 吗？\r"));
    EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("资金归集提示"));
    answer(Page::kCollectIndex, failedAnswer("-1", ""));
    settle();
    // Between own accounts an amount of 0 is confirmed and sent as it stands, so F1107 is expected
    // to be 0; the bank forms refuse the same text.
    page->zzjeText->setText(QStringLiteral("0"));
    page->doneButton2->click();
    settle();
    EXPECT_EQ(lastAlert(), QStringLiteral("您确定将 10000001 的资金0元转到 10000002 吗？\r"));

    const auto sent = h.requests();
    ASSERT_EQ(sent.size(), 3u);
    struct Expect {
        std::int16_t index;
        std::int32_t function;
        std::map<std::string, std::string> fields;
    };
    // The requests come back in the order they were sent, answered ones included: balance,
    // collection, transfer. F228 and F229 carry the two accounts chosen on the form, in the same
    // order for both own-account functions.
    const Expect expected[] = {
        {16, 904, {{"F1101", "0102"}, {"F1103", "6222000011112222"}, {"F132", "0"}, {"F113", "1"}}},
        {117, 132, {{"F228", "10000001"}, {"F229", "10000002"}, {"F1108", "1"}, {"F132", "0"}}},
        {118, 134, {{"F228", "10000001"}, {"F229", "10000002"}, {"F1107", "0"}, {"F132", "0"}}},
    };
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].reqIndex, expected[i].index);
        EXPECT_EQ(sent[i].function(), expected[i].function);
        for (const auto& [key, value] : expected[i].fields) EXPECT_EQ(sent[i].field(key), value) << key;
    }
    // Collecting moves all the money, so there must be no amount field at all. The key is counted
    // because a comparison of values might not tell an absent field from an empty one.
    EXPECT_EQ(sent[1].fields.count("F1107"), 0u);
}

// Delivers prepared answers to a waiting page, one for each message rule, and checks the alerts,
// their icon, the balance field and that the page is free afterwards, including when no alert is
// shown.
TEST_F(BankViewTest, AnswersShowTheirMessagesByBrokerAndFreeThePage) {
    struct Case {
        std::int16_t index;
        std::int16_t broker;
        ParseRecv answer;
        std::vector<QString> shown;
        QString balance;
        bool success = false;  // told under the information icon
    };
    // Builds a successful answer with text, serial and balance in that order; what a case leaves
    // out arrives as an empty cell, not as a missing column.
    const auto ok149 = [](const std::string& text, const std::string& serial = {}, const std::string& balance = {}) {
        return answerTable({149, 1106, 1109}, {{text, serial, balance}});
    };
    ParseRecv hidden = failedAnswer("-3", "内部");
    // With this flag off the failure is to be kept silent: its case expects no alert, yet the page
    // still has to come out of its wait.
    hidden.btipflag = false;
    // The indexes are 14 for the bank transfer, 16 for the balance, 117 for collecting and 118 for
    // the own-account transfer. A failure without a text falls back to wording of the page's own.
    // The doubled backslashes put the characters \r\n into the text itself; the page turns them
    // into a carriage return for the balance and into a line feed for the collection.
    Case cases[] = {
        {14, 28, ok149("已受理", "SN9"), {QStringLiteral("银行流水号SN9,请在转账查询中查看转账结果")}, {}, true},
        {14, 0, ok149("已受理"), {QStringLiteral("已受理")}, {}, true},
        {14, 40, failedAnswer("-1", "余额不足"), {QStringLiteral("转账请求失败,证券系统返回的原因:\r余额不足")}, {}},
        {14, 0, failedAnswer("-1", ""), {QStringLiteral("转账请求失败,证券系统返回的原因:\r转账失败")}, {}},
        {14, 0, std::move(hidden), {}, {}},
        {16,
         0,
         ok149("余额\\r\\n可用", {}, "1234.56"),
         {QStringLiteral("余额\r可用")},
         QStringLiteral("1234.56"),
         true},
        {16, 0, ok149("", {}, "99"), {}, QStringLiteral("99")},
        {16, 0, failedAnswer("-1", ""), {QStringLiteral("查询失败")}, {}},
        {117, 0, ok149("归集完成\\r\\n共2户"), {QStringLiteral("归集完成\n共2户\n")}, {}, true},
        {117, 0, failedAnswer("-1", ""), {QStringLiteral("资金归集请求失败,证券系统返回的原因:\r资金归集失败")}, {}},
        {118, 0, failedAnswer("-1", "超限"), {QStringLiteral("转账请求失败,证券系统返回的原因:\r超限")}, {}},
    };
    RecordingBody body;
    page->setBDelegates(&body);
    useBanks(0);
    show(13);
    for (Case& c : cases) {
        // The wording of a transfer's success depends on this broker number, so it has to be set
        // before the answer arrives: 28 gives a sentence around the serial, while 0 without a
        // serial shows the broker's text.
        h.hub->clientinfos->m_nQsbs = c.broker;
        page->startanimate();
        const std::size_t before = h.alerts.shown().size();
        answer(c.index, std::move(c.answer));
        settle();
        const std::vector<QString> all = alertTexts();
        // Compares just the alerts added by this case, so an empty list in the table means that
        // nothing new may be shown.
        EXPECT_EQ(std::vector<QString>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.shown)
            << c.index;
        for (std::size_t i = before; i < h.alerts.shown().size(); ++i)
            EXPECT_EQ(h.alerts.shown()[i].information, c.success) << c.index;
        EXPECT_TRUE(page->IsCanQueryOther()) << c.index;
        // The balance cases follow one another: 1234.56, then 99 with no text and so no alert,
        // then a failure. After the failure the field has to be empty, so the 99 must not stay
        // behind as if it were current.
        if (c.index == 16) {
            EXPECT_EQ(page->yhyeText->text(), c.balance);
        }
    }
    // Only the own-account result asks for the account list again, and of the switcher, which
    // owns the list: the page sends no query of its own.
    EXPECT_EQ(body.changes, 1);
    EXPECT_TRUE(h.requests().empty());
}

// Two ways for a transfer to end before it is sent: a password with characters the page refuses,
// and a link that takes no request. Both have to give a reason and leave the page free for another
// try.
TEST_F(BankViewTest, ARequestThatCannotGoOutEndsTheWaitWithAFailure) {
    useBanks(3);
    show(11);
    page->zjmmText->setText(QStringLiteral("f"));
    // This password holds both refused characters around the key under which the amount is sent,
    // while the amount in the field is 1.
    page->yhmmText->setText(QStringLiteral("a&F1107=99999"));
    page->zzjeText->setText(QStringLiteral("1"));
    page->doneButton->click();
    settle();
    EXPECT_EQ(lastAlert(), QStringLiteral("密码不能包含“&”或“=”!"));
    EXPECT_TRUE(page->IsCanQueryOther());
    EXPECT_TRUE(page->yhmmText->isEnabled());

    // The bank password alone is typed again. The fund password and the amount must have survived
    // the refusal, or the next press would stop at one of the earlier checks and show another
    // message.
    page->yhmmText->setText(QStringLiteral("b"));
    // From here on the link does not accept requests, so the transfer passes its checks and fails
    // at the sending.
    h.link.bneedreloginflag = true;
    page->doneButton->click();
    settle();
    EXPECT_EQ(lastAlert(), QStringLiteral("请求未能发送,请重新登录后再试"));
    EXPECT_TRUE(page->IsCanQueryOther());
    EXPECT_TRUE(h.requests().empty());
}

// A choice in either list takes effect at once: the direction changes the kind of the form, the
// bank changes the current record, and the password rows follow.
TEST_F(BankViewTest, ChoosingADirectionOrABankLaysTheFormOutAgain) {
    useBanks(1);
    // The first bank now asks for the fund password on the way in, flag 1, and for the bank
    // password on the way out, flag 2. Changing the direction therefore swaps the two rows, which
    // shows that each direction reads its own flag.
    h.hub->clientinfos->yhxxs->yhmxs[0].nzcmmflag = 2;
    show(10);
    page->zjmmText->setText(QStringLiteral("x"));
    page->comboBoxSelectionDidChange(Page::kDirectionTag, 1);
    EXPECT_EQ(page->ntag(), Page::kFundToBank);
    EXPECT_TRUE(platform::ui::BottomLeftFrame::hiddenByFrame(page->zjmmText));
    EXPECT_FALSE(platform::ui::BottomLeftFrame::hiddenByFrame(page->yhmmText));
    // A password whose row disappears is emptied, so it is not kept out of sight.
    EXPECT_TRUE(page->zjmmText->text().isEmpty());
    page->comboBoxSelectionDidChange(Page::kDirectionTag, 0);
    EXPECT_EQ(page->ntag(), Page::kBankToFund);
    page->comboBoxSelectionDidChange(Page::kBankTag, 1);
    EXPECT_EQ(page->m_nyhindex(), 1);
    EXPECT_EQ(page->m_pyhmx()->yhdm, "0103");
    // Five is past the end of a list of two banks; the choice is ignored and the earlier index
    // stays.
    page->comboBoxSelectionDidChange(Page::kBankTag, 5);
    EXPECT_EQ(page->m_nyhindex(), 1);
}

TEST(BankCapitalsTest, WritesAmountsInCapitals) {
    // Digits are read in groups of four, and a gap of zeros is written as a single 零: 100010 is 10
    // 万 and 0010, so 壹拾万零壹拾元, and 120000300.5 is 1 亿, 2000 万 and 0300, then 伍角. Zero, negative
    // amounts, infinity and amounts from 1e16 up give an empty text.
    const std::pair<double, const char*> money[] = {
        {0, ""},
        {0.05, "(零伍分)"},
        {0.5, "(伍角)"},
        {1, "(壹元)"},
        {10, "(壹拾元)"},
        {15.8, "(壹拾伍元捌角)"},
        {100.05, "(壹佰元零伍分)"},
        {1001, "(壹仟零壹元)"},
        {1010, "(壹仟零壹拾元)"},
        {10010, "(壹万零壹拾元)"},
        {100000, "(壹拾万元)"},
        {100010, "(壹拾万零壹拾元)"},
        {1000000.01, "(壹佰万元零壹分)"},
        {100000000, "(壹亿元)"},
        {100001000, "(壹亿零壹仟元)"},
        {120000300.5, "(壹亿贰仟万零叁佰元伍角)"},
        {1e12, "(壹兆元)"},
        {-1, ""},
        {1e16, ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& [value, text] : money) EXPECT_EQ(ETradeBankView::GetHanMoney(value, "%.2f", true), text) << value;
    // With the last argument false the number is read as a count in 份, with a spoken decimal point
    // in place of 角 and 分; zero then leaves the bare unit.
    EXPECT_EQ(ETradeBankView::GetHanMoney(3.25, "%.2f", false), "(叁又零点贰伍份)");
    EXPECT_EQ(ETradeBankView::GetHanMoney(0, "%.2f", false), "(份)");
    // The format decides how many decimals are written, and a third one adds 厘. A format that is
    // not one for a number, as in the next check, gives an empty text.
    EXPECT_EQ(ETradeBankView::GetHanMoney(1.005, "%.3f", true), "(壹元零伍厘)");
    EXPECT_EQ(ETradeBankView::GetHanMoney(1, "%s", true), "");
}

// The capitals of a typed amount, digit for digit, up to the sixteen integer digits they
// can write; beyond them there are none, however many leading zeros the text has.
TEST(BankCapitalsTest, TypedAmountsAreWrittenExactlyUpToTheirLimit) {
    // An empty string means that there is nothing to write, and nullopt that the amount is too
    // large. Twenty zeros before a 1 still make one yuan. A double near 1234567890123456.78 moves
    // in steps of 0.25 and would give .75, and 9999999999999999.99 would round up to
    // 10000000000000000, which is refused; so the text itself has to be read.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", ""},
        {"0", ""},
        {"0.00", ""},
        {".5", "(伍角)"},
        {"500.5", "(伍佰元伍角)"},
        {"000000000000000000001", "(壹元)"},
        {"1000000000000000", "(壹仟兆元)"},
        // Past what a double holds: the cents are the ones typed.
        {"1234567890123456.78", "(壹仟贰佰叁拾肆兆伍仟陆佰柒拾捌亿玖仟零壹拾贰万叁仟肆佰伍拾陆元柒角捌分)"},
        {"9999999999999999.99", "(玖仟玖佰玖拾玖兆玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分)"},
        {"10000000000000000", std::nullopt},
        {"12345678901234567.5", std::nullopt},
        {"12345678901234567890", std::nullopt},
    };
    for (const auto& [typed, capitals] : cases) EXPECT_EQ(ETradeBankView::amountCapitals(typed), capitals) << typed;
}

// An amount the capitals cannot write is said so beside the field and refused when it would
// be sent, on every form that sends an amount; nothing typed is lost. One digit less goes
// on to the confirmation.
TEST_F(BankViewTest, AnAmountBeyondTheCapitalsIsRefusedAndKept) {
    const QString tooLarge = QString::fromUtf8(Page::kAmountTooLargeText);
    // The limit lies between sixteen and seventeen integer digits: 10000000000000000 is refused
    // and 9999999999999999.99 passes. 0009999999999999999 has nineteen characters but sixteen
    // digits that count, so it passes as well.
    const struct {
        std::int32_t kind;
        const char* amount;
        bool refused;
    } cases[] = {
        {10, "12345678901234567890", true}, {11, "10000000000000000", true},    {14, "12345678901234567890", true},
        {10, "9999999999999999.99", false}, {11, "0009999999999999999", false}, {14, "9999999999999999", false},
    };
    // Both passwords are asked for and filled in, so that the amount is what the attempt stops at
    // and a refusal can be seen to leave the passwords in place.
    useBanks(3);
    page->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        show(c.kind);
        page->yhmmText->setText(QStringLiteral("bankpw"));
        page->zjmmText->setText(QStringLiteral("fundpw"));
        page->zzjeText->setText(QString::fromUtf8(c.amount));
        // The notice takes the place of the capitals, in the same brackets. Comparing the outcome
        // with the flag checks both sides: it is there for a refused amount and absent for an
        // accepted one.
        EXPECT_EQ(page->zzjehzText->text() == QStringLiteral("(%1)").arg(tooLarge), c.refused);
        // The confirmation is answered "取消"; a refusal's "确定" moves the focus.
        if (!c.refused) h.alerts.script(platform::ui::AlertAnswer::Cancel);
        const std::size_t before = h.alerts.shown().size();
        page->getEnter(Page::kAmountTag);
        settle();
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        if (c.refused) {
            EXPECT_EQ(lastAlert(), tooLarge);
            EXPECT_EQ(page->focusWidget(), page->zzjeText);
        } else {
            EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("转账提示"));
        }
        // Checked for both outcomes: neither a refusal nor a cancelled confirmation may change the
        // amount, leading zeros included, or empty the passwords.
        EXPECT_EQ(page->zzjeText->text(), QString::fromUtf8(c.amount));
        EXPECT_EQ(page->yhmmText->text(), QStringLiteral("bankpw"));
        EXPECT_EQ(page->zjmmText->text(), QStringLiteral("fundpw"));
        EXPECT_TRUE(h.requests().empty());
    }
}

}  // namespace
