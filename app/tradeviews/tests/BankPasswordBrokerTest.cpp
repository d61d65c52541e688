// The bank, password, cancel and history pages against the loopback broker's books: a
// transfer, a balance query and a password change go through and show the broker's answers,
// and the changed password is the one the broker and the session take afterwards; a cancel
// the broker refuses says that it failed; the histories show the days asked for.
#include "TradeViewsHarness.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/ETradeUserInfoView.h"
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
                    parsed.setFailure("1", "-1", tradeserver::BrokerSimulator::kNotOfferedText);
                h.link.answer(r.objIndex, r.reqIndex, std::move(parsed));
            }
            h.advance(100ms);
        }
    }
    QString lastAlert() const { return h.alerts.shown().empty() ? QString() : h.alerts.shown().back().text; }
    bool lastWasInformation() const { return !h.alerts.shown().empty() && h.alerts.shown().back().information; }

    TradeViewsHarness h;
    // The broker's trading day and fill rounds from a fixed morning, not the wall clock.
    std::shared_ptr<platform::FixedSystemClock> clock = std::make_shared<platform::FixedSystemClock>(
        *platform::LocalDate::parseDate("20240102") + std::chrono::hours(10));
    tradeserver::BrokerBook book{clock};
    std::size_t answered = 0;
};

TEST_F(BankPasswordBrokerTest, ATransferABalanceAndAPasswordChangeGoThrough) {
    ETradeBankView bank(QRectF(0, 0, 900, 250), h.hub.get());
    bank.setNtag(ETradeBankView::kBankToFund);
    bank.onviewWillAppear();
    bank.zzjeText->setText(QStringLiteral("500"));
    bank.doneButton->click();
    serve();
    // The broker's 流水号 of the transfer is told with it.
    EXPECT_EQ(lastAlert(), QStringLiteral("转账请求已提交,请在转账查询中查看转账结果!流水号:1"));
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
    EXPECT_EQ(lastAlert(), QStringLiteral("转账请求已提交,请在转账查询中查看转账结果!流水号:2"));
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
    // The list is read again: the order cancelled elsewhere is no longer offered.
    serve();
    EXPECT_EQ(cancel.gridModel()->rowCount(), 0);
}

// Two days in the broker's books: 1000 from the bank and a buy that fills on the first, a sell
// of half of it on the second. Each history page shows the days its range asks for, in
// the broker's own columns, and no alert.
TEST_F(BankPasswordBrokerTest, TheHistoryPagesShowTheDaysAsked) {
    const demomarket::DemoMarket market;
    const demomarket::DayBook day = demomarket::DemoMarket::book(*market.find(1, "600000"));
    auto order = [&](int side, float price) {
        const auto placed = book.answer("10000001", 202,
                                        {{"F140", "600000"},
                                         {"F144", "200"},
                                         {"F145", QString::number(static_cast<double>(price), 'f', 2).toStdString()},
                                         {"F130", std::to_string(side)},
                                         {"F123", "A123456789"}});
        ASSERT_TRUE(placed);
        ASSERT_NE(placed->find("委托已提交"), std::string::npos) << *placed;
    };
    ASSERT_TRUE(book.answer("10000001", 900, {{"F1101", "0102"}, {"F1107", "1000"}, {"F1108", "0"}}));
    order(0, day.asks[0].price);
    clock->set(*platform::LocalDate::parseDate("20240103") + std::chrono::hours(10));
    order(1, day.bids[0].price);

    using Days = std::vector<std::string>;
    const Days both = {"20240102", "20240103"};
    struct Case {
        std::int32_t tag;
        std::int32_t from;
        std::int32_t to;
        Days days;  // the first column, row by row
    };
    const Case cases[] = {
        {57, 20240102, 20240103, both},
        {57, 20240103, 20240110, {both[1]}},
        {57, 20231201, 20240101, {}},
        {58, 20240102, 20240103, both},
        {58, 20240102, 20240102, {both[0]}},
        {58, 20240104, 20240110, {}},
        {60, 20240102, 20240103, {both[0], both[0], both[1]}},
        {60, 20240103, 20240103, {both[1]}},
        {60, 20240104, 20240110, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        SCOPED_TRACE(c.from);
        ETradeUserInfoView page(QRectF(0, 0, 900, 240), h.hub.get(), nullptr, 2);
        page.resize(900, 240);
        page.setNtag(c.tag);
        page.setToolbarShowFlag(true);
        page.onviewDidAppear(false);
        serve();
        h.hub->saveDate.nStartDate = c.from;
        h.hub->saveDate.nEndDate = c.to;
        h.hub->saveDate.dstartDate = h.hub->saveDate.dendDate = 0;
        page.getButtonClick(ETradeFuncBarView::kRefresh);
        serve();
        const QueryGridModel& grid = *page.gridModel();
        Days shown;
        for (int r = 0; r < grid.rowCount(); ++r) shown.push_back(grid.cellText(r, 0).toStdString());
        EXPECT_EQ(shown, c.days);
        // An empty range still shows the page's columns.
        EXPECT_TRUE(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().endsWith(QStringLiteral("日期")));
        if (c.tag == 60 && !shown.empty()) {
            int currency = -1;
            for (int k = 0; k < grid.columnCount(); ++k)
                if (grid.headerData(k, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("币种"))
                    currency = k;
            ASSERT_GE(currency, 0);
            EXPECT_EQ(grid.cellText(0, currency), QStringLiteral("人民币"));
        }
        EXPECT_TRUE(h.alerts.shown().empty()) << lastAlert().toStdString();
    }
}

}  // namespace
}  // namespace tradeviewstest
