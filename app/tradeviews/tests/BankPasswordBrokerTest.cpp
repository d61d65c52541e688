// The bank, password and cancel pages against the loopback broker's books: a transfer, a
// balance query and a password change go through and show the broker's answers, and the
// changed password is the one the broker and the session take afterwards; a cancel the
// broker refuses says that it failed.
#include "TradeViewsHarness.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/QueryGridModel.h"

#include "foundation/Clock.h"
#include "foundation/LocalDate.h"
#include "trade/ParseRecvParser.h"
#include "demomarket/DemoMarket.h"
#include "tradeserver/BrokerBook.h"
#include "tradeserver/BrokerSimulator.h"
#include "uikit/CustonTextField.h"
#include "uikit/myTableView2.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

namespace tradeviewstest {
namespace {

class BankPasswordBrokerTest : public ::testing::Test {
protected:
    BankPasswordBrokerTest() {
        tradeserver::BrokerAccount account;
        account.account = "10000001";
        account.password = "135790";
        account.fundAccount = "10000001";
        account.cash = 10000;
        account.banks = {{"0102", "工商银行", "6222000011112222", 5000}};
        book.open(account);
        EXPECT_TRUE(h.hub->EncryptJymm("135790"));
        // The bank list as the page switcher has it asked for before the first bank page.
        ParseRecv banks;
        ParseRecvParser(h.hub->packetKey()).parseText(banks, *book.answer("10000001", 908, {}));
        EXPECT_TRUE(h.hub->getYHXXInfo(&banks));
    }

    // Answers every request not answered yet from the broker's books, then runs the pages'
    // continuations.
    void serve() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            const auto requests = h.requests();
            for (; answered < requests.size(); ++answered) {
                const SentRequest& r = requests[answered];
                tradeserver::BrokerBook::Fields fields(r.fields.begin(), r.fields.end());
                const auto text = book.answer("10000001", r.function(), fields);
                ParseRecv parsed;
                if (text)
                    ParseRecvParser(h.hub->packetKey()).parseText(parsed, *text);
                else
                    parsed.setFailure("1", "-1", "演示交易服务器暂不支持此功能");
                h.link.answer(r.objIndex, r.reqIndex, std::move(parsed));
            }
            h.advance(100ms);
        }
    }
    QString lastAlert() const { return h.alerts.shown().empty() ? QString() : h.alerts.shown().back().text; }
    bool lastWasInformation() const { return !h.alerts.shown().empty() && h.alerts.shown().back().information; }

    TradeViewsHarness h;
    // The broker's trading day and fill rounds from a fixed morning, not the wall clock.
    tradeserver::BrokerBook book{std::make_shared<platform::FixedSystemClock>(
        *platform::LocalDate::parseDate("20240102") + std::chrono::hours(10))};
    std::size_t answered = 0;
};

TEST_F(BankPasswordBrokerTest, ATransferABalanceAndAPasswordChangeGoThrough) {
    ETradeBankView bank(QRectF(0, 0, 900, 250), h.hub.get());
    bank.setNtag(ETradeBankView::kBankToFund);
    bank.onviewWillAppear();
    bank.zzjeText->setText(QStringLiteral("500"));
    bank.doneButton->click();
    serve();
    EXPECT_EQ(lastAlert(), QStringLiteral("转账已提交"));
    EXPECT_TRUE(lastWasInformation());
    EXPECT_TRUE(bank.IsCanQueryOther());

    bank.setNtag(ETradeBankView::kBalance);
    bank.onviewWillAppear();
    bank.doneButton->click();
    serve();
    EXPECT_EQ(lastAlert(), QStringLiteral("银行余额查询成功"));
    EXPECT_EQ(bank.yhyeText->text(), QStringLiteral("4500.00"));

    ETradePasswordView password(QRectF(0, 0, 900, 250), h.hub.get());
    password.onviewWillAppear();
    password.oldPasswordText->setText(QStringLiteral("135790"));
    password.newPasswordText->setText(QStringLiteral("246802"));
    password.newPasswordConfirmText->setText(QStringLiteral("246802"));
    password.doneButton->click();
    serve();
    EXPECT_EQ(lastAlert(), QStringLiteral("交易密码已经更改,请记住新交易密码!"));
    EXPECT_TRUE(lastWasInformation());
    ASSERT_NE(book.passwordOf("10000001"), nullptr);
    EXPECT_EQ(*book.passwordOf("10000001"), "246802");
    EXPECT_FALSE(h.hub->IsRightJymm("246802"));

    // The way back out asks for the fund password, the demo's trade password: now the new one.
    bank.setNtag(ETradeBankView::kFundToBank);
    bank.onviewWillAppear();
    bank.zjmmText->setText(QStringLiteral("135790"));
    bank.zzjeText->setText(QStringLiteral("100"));
    bank.doneButton->click();
    serve();
    EXPECT_EQ(lastAlert(), QStringLiteral("转账请求失败,证券系统返回的原因:\r资金密码错误"));
    EXPECT_FALSE(lastWasInformation());
    bank.zjmmText->setText(QStringLiteral("246802"));
    bank.zzjeText->setText(QStringLiteral("100"));
    bank.doneButton->click();
    serve();
    EXPECT_EQ(lastAlert(), QStringLiteral("转账已提交"));
}

TEST_F(BankPasswordBrokerTest, ACancelTheBrokerRefusesSaysThatItFailed) {
    // An order in the broker's books, listed on the cancel page and then cancelled elsewhere
    // before the page's own cancel arrives.
    // A buy at the day's lower limit: inside the limits, below every bid, so it waits.
    const demomarket::DemoMarket market;
    const demomarket::DayBook day = demomarket::DemoMarket::book(*market.find(1, "600000"));
    const std::string price = QString::number(static_cast<double>(day.limitDown), 'f', 2).toStdString();
    const tradeserver::BrokerBook::Fields order = {
        {"F140", "600000"}, {"F144", "100"}, {"F145", price}, {"F130", "0"}, {"F123", "A123456789"}};
    const auto placed = book.answer("10000001", 202, order);
    ASSERT_TRUE(placed);
    ASSERT_NE(placed->find("委托已提交"), std::string::npos) << *placed;
    ETradeWTCancelView cancel(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 0);
    cancel.resize(800, 240);
    cancel.setToolbarShowFlag(true);
    cancel.setNtag(7);
    cancel.onviewDidAppear(false);
    serve();
    ASSERT_EQ(cancel.gridModel()->rowCount(), 1);
    ASSERT_TRUE(book.answer("10000001", 200, {{"F146", "1"}}));
    cancel.tableView()->selectRow(0);
    cancel.myWtCancel();
    serve();
    EXPECT_EQ(lastAlert(), QStringLiteral("撤单失败!\r\r证券系统返回的原因:\r委托已撤销"));
}

}  // namespace
}  // namespace tradeviewstest
