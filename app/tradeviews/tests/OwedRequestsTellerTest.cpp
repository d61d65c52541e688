// What the trader is told, once the session is back, of the orders and cancels whose late
// answers can no longer come: one box naming each with what the broker's day orders say, or,
// when the day orders cannot be read, that they stay unknown, kept for the next return of
// the session. Only the account logged in is looked up.
#include "TradeViewsHarness.h"

#include "tradeviews/HeldForUnlock.h"
#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/TimedOutRequests.h"

#include "quote/traderequests/TradeBodyText.h"
#include "records/OwedRequestsKept.h"

#include <QCoreApplication>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

using namespace std::chrono_literals;

OwedRequest owedBuy(const std::string& account) {
    OwedRequest o;
    o.kind = OwedRequest::Kind::Order;
    o.account = account;
    o.what = "买入 600000,价格10.00,数量100股";
    o.code = "600000";
    o.side = 0;
    o.price = "10.00";
    o.quantity = "100";
    return o;
}

OwedRequest owedCancel(const std::string& account) {
    OwedRequest o;
    o.kind = OwedRequest::Kind::Cancel;
    o.account = account;
    o.what = "合同编号1,买入 600000";
    o.contract = "1";
    return o;
}

OwedRequest owedTransfer(const std::string& account, const std::string& bank) {
    OwedRequest o;
    o.kind = OwedRequest::Kind::Transfer;
    o.account = account;
    o.what = bank.empty() ? "转账 1000元,从10000001转到10000002" : "证券转银行(转出) 工商银行 1000元";
    o.bank = bank;
    o.direction = bank.empty() ? -1 : 1;
    o.amount = "1000";
    return o;
}

class OwedRequestsTellerTest : public ::testing::Test {
protected:
    OwedRequestsTellerTest() { h.hub->inputSave.accout = "10000001"; }

    std::vector<SentRequest> lookups() const { return h.requests(OwedRequestsTeller::kDayOrdersIndex); }
    std::vector<SentRequest> recordLookups() const { return h.requests(OwedRequestsTeller::kTransferRecordsIndex); }
    void answerLookup(ParseRecv answer) { answerLast(OwedRequestsTeller::kDayOrdersIndex, std::move(answer)); }
    void answerRecords(ParseRecv answer) { answerLast(OwedRequestsTeller::kTransferRecordsIndex, std::move(answer)); }
    // Answers the last request of `reqIndex` sent, and lets the teller go on.
    void answerLast(std::int16_t reqIndex, ParseRecv answer) {
        h.link.answer(h.requests(reqIndex).back().objIndex, reqIndex, std::move(answer));
        QCoreApplication::processEvents();
        h.advance(0ms);
    }

    // The answered numbers as the next run reads them: written to `file` and read back.
    void keepAnsweredThrough(const std::filesystem::path& file) {
        ASSERT_TRUE(OwedRequestsKept::save(file, {}, h.hub->answeredNumbers));
        const OwedRequestsKept::Read read = OwedRequestsKept::read(file);
        ASSERT_FALSE(read.damaged.has_value());
        h.hub->answeredNumbers = read.kept.answered;
    }

    TradeViewsHarness h;
    QWidget owner;
};

// The box says what brought the lookup on: a login (a fresh start: no connection came back),
// a reconnection, or a request owed while the session answered.
TEST_F(OwedRequestsTellerTest, TheBoxNamesWhatBroughtTheLookupOn) {
    using Occasion = OwedRequestsTeller::Occasion;
    const struct {
        Occasion occasion;
        const char* lead;
    } cases[] = {
        {Occasion::login, "登录后,查得以下结果未知的请求:\r"},
        {Occasion::reconnection, "连接恢复后,查得以下结果未知的请求:\r"},
        {Occasion::answering, "查得以下结果未知的请求:\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lead);
        h.hub->owedRequests = {owedCancel("10000001")};
        OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
        teller.lookUp(c.occasion);
        answerLookup(answerTable({146, 140, 130, 145, 144, 147}, {{"1", "600000", "0", "9.50", "100", "已撤"}}));
        ASSERT_FALSE(h.alerts.shown().empty());
        EXPECT_EQ(h.alerts.shown().back().text,
                  QString::fromUtf8(c.lead) +
                      QStringLiteral("撤销的委托:合同编号1,买入 600000\r该委托在当日委托中的状态:合同号1,已撤"));
    }
}

// A lookup that tells what became of a request says that its order moved on (a lost cancel of an
// order another terminal had cancelled): the pane is told to read the lists it shows again. One
// that could not read the lists told nothing of the kind.
TEST_F(OwedRequestsTellerTest, WhatALookupTellsHasTheListsShownReadAgain) {
    OwedRequest refused = owedCancel("10000001");
    refused.refusal = "委托已撤销";
    const struct {
        const char* name;
        OwedRequest owed;
        std::optional<ParseRecv> lookup;  // none: nothing is looked up
        int readAgain;
    } cases[] = {
        {"found in the day orders", owedCancel("10000001"),
         answerTable({146, 140, 130, 145, 144, 147}, {{"1", "600000", "0", "9.50", "100", "已撤"}}), 1},
        {"refused by its late answer", refused, std::nullopt, 1},
        {"the lookup failed", owedCancel("10000001"), failedAnswer("-1", "系统忙"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.hub->owedRequests = {c.owed};
        OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
        int readAgain = 0;
        teller.setTold([&readAgain] { ++readAgain; });
        teller.lookUp(OwedRequestsTeller::Occasion::answering);
        if (c.lookup) answerLookup(*c.lookup);
        QCoreApplication::processEvents();
        EXPECT_EQ(readAgain, c.readAgain);
    }
}

TEST_F(OwedRequestsTellerTest, AFailedLookupKeepsThemOwedAndTheNextTellsThemOnce) {
    h.hub->owedRequests = {owedBuy("10000001"), owedCancel("10000001"), owedBuy("20000002")};
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp();
    teller.lookUp();  // one lookup at a time
    ASSERT_EQ(lookups().size(), 1u);
    EXPECT_EQ(lookups()[0].function(), 1102);

    answerLookup(failedAnswer("-1", "系统忙"));
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("查询当日委托失败(系统忙),以下请求的结果仍未知,请在“当日委托”中查看:\r"
                             "委托:买入 600000,价格10.00,数量100股\r撤销的委托:合同编号1,买入 600000"));
    EXPECT_FALSE(h.alerts.shown()[0].information);
    EXPECT_EQ(h.hub->owedRequests.size(), 3u);

    // The session is back again: the day orders are read, and each is told what became of it.
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 2u);
    answerLookup(
        answerTable({146, 140, 130, 145, 144, 147},
                    {{"1", "600000", "0", "9.50", "100", "已撤"}, {"16", "600000", "0", "10.00", "100", "已成"}}));
    ASSERT_EQ(h.alerts.shown().size(), 2u);
    EXPECT_EQ(h.alerts.shown()[1].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号16,已成\r"
                             "撤销的委托:合同编号1,买入 600000\r该委托在当日委托中的状态:合同号1,已撤"));
    EXPECT_TRUE(h.alerts.shown()[1].information);
    // Told once: only the other account's stays, and nothing more is asked for this one.
    ASSERT_EQ(h.hub->owedRequests.size(), 1u);
    EXPECT_EQ(h.hub->owedRequests[0].account, "20000002");
    teller.lookUp();
    EXPECT_EQ(lookups().size(), 2u);
}

// A bank transfer is looked up in its bank's transfer records, after the day orders and in
// the same box; the records' lookup failing keeps it owed while the order is told, and the
// next return of the session asks the records alone. A transfer between the customer's own
// accounts is in no record: told once as still unknown.
TEST_F(OwedRequestsTellerTest, ATransferIsToldFromItsBanksRecordsAndKeptWhenTheyCannotBeRead) {
    h.hub->saveDate.nStartDate = 20230101;
    h.hub->inputSave.yhdm = "0999";
    h.hub->owedRequests = {owedTransfer("10000001", "0102"), owedBuy("10000001"), owedTransfer("10000001", "")};
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner, h.hub.get());
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 1u);
    EXPECT_TRUE(recordLookups().empty());  // one lookup at a time
    answerLookup(answerTable({146, 140, 130, 145, 144, 147}, {{"16", "600000", "0", "10.00", "100", "已成"}}));
    ASSERT_EQ(recordLookups().size(), 1u);
    const SentRequest asked = recordLookups()[0];
    EXPECT_EQ(asked.function(), 902);
    EXPECT_EQ(asked.field("F1101"), "0102");
    const std::string today = std::to_string(TradeBodyText::localDate(h.hub->wallClock().now()));
    EXPECT_EQ(asked.field("F126"), today);
    EXPECT_EQ(asked.field("F127"), today);
    EXPECT_TRUE(h.alerts.shown().empty());

    answerRecords(failedAnswer("-1", "银行系统忙"));
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号16,已成\r"
                             "转账:转账 1000元,从10000001转到10000002\r"
                             "资金账号间的转账不在转账记录中,结果仍未知,请在“资金股份”中查看\r"
                             "查询转账记录失败(银行系统忙),以下转账的结果仍未知,请在“资金流水”中查看:\r"
                             "转账:证券转银行(转出) 工商银行 1000元"));
    EXPECT_FALSE(h.alerts.shown()[0].information);
    ASSERT_EQ(h.hub->owedRequests.size(), 1u);
    EXPECT_EQ(h.hub->owedRequests[0].bank, "0102");

    teller.lookUp();
    EXPECT_EQ(lookups().size(), 1u);
    ASSERT_EQ(recordLookups().size(), 2u);
    answerRecords(answerTable({1101, 1108, 1107, 132}, {{"0102", "证券转银行", "1000.00", "0"}}));
    ASSERT_EQ(h.alerts.shown().size(), 2u);
    EXPECT_EQ(h.alerts.shown()[1].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "转账:证券转银行(转出) 工商银行 1000元\r"
                             "转账已提交,证券转银行,金额1000.00"));
    EXPECT_TRUE(h.alerts.shown()[1].information);
    EXPECT_TRUE(h.hub->owedRequests.empty());
    // The records page's own dates and bank are as they were.
    EXPECT_EQ(h.hub->saveDate.nStartDate, 20230101);
    EXPECT_EQ(h.hub->inputSave.yhdm, "0999");
}

// The broker counts more day orders than one page holds: the next pages are read, from the
// row after those read, before anything is told, and an order listed on a later page is
// found there, the orders the terminal holds answers for set aside. A later page that fails
// leaves the requests unknown and owed, never "未送达".
TEST_F(OwedRequestsTellerTest, EveryPageOfTheDayOrdersIsReadBeforeAnythingIsTold) {
    const auto page = [](const std::vector<std::vector<std::string>>& rows, std::int32_t total) {
        ParseRecv p = answerTable({146, 140, 130, 145, 144, 147}, rows);
        p.ntotalnum = total;
        return p;
    };
    h.hub->owedRequests = {owedBuy("10000001")};
    // The same order placed again by hand, whose answer came: not the owed one.
    h.hub->answeredNumbers.addContract("10000001", "2");
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 1u);
    EXPECT_EQ(lookups()[0].field("F1207"), "P");
    answerLookup(page({{"1", "600000", "0", "9.50", "100", "已撤"}, {"2", "600000", "0", "10.00", "100", "已报"}}, 3));
    EXPECT_TRUE(h.alerts.shown().empty());
    ASSERT_EQ(lookups().size(), 2u);
    EXPECT_EQ(lookups()[1].function(), 1102);
    EXPECT_EQ(lookups()[1].field("F1207"), "2");
    // A later page may list its columns in another order.
    answerLookup(answerTable({140, 146, 147, 130, 145, 144}, {{"600000", "16", "已成", "0", "10.00", "100"}}));
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号16,已成"));
    EXPECT_TRUE(h.hub->owedRequests.empty());

    h.hub->owedRequests = {owedBuy("10000001")};
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 3u);
    answerLookup(page({{"1", "600000", "0", "9.50", "100", "已撤"}}, 2));
    ASSERT_EQ(lookups().size(), 4u);
    EXPECT_EQ(lookups()[3].field("F1207"), "1");
    answerLookup(failedAnswer("-1", "系统忙"));
    ASSERT_EQ(h.alerts.shown().size(), 2u);
    EXPECT_EQ(h.alerts.shown()[1].text,
              QStringLiteral("查询当日委托失败(系统忙),以下请求的结果仍未知,请在“当日委托”中查看:\r"
                             "委托:买入 600000,价格10.00,数量100股"));
    EXPECT_EQ(h.hub->owedRequests.size(), 1u);
    EXPECT_EQ(lookups().size(), 4u);

    // A page that adds nothing while the broker counts more ends the reading: the rest
    // cannot be read, so the order is not said to be missing.
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 5u);
    answerLookup(page({{"1", "600000", "0", "9.50", "100", "已撤"}}, 5));
    ASSERT_EQ(lookups().size(), 6u);
    answerLookup(page({}, 5));
    ASSERT_EQ(h.alerts.shown().size(), 3u);
    EXPECT_EQ(h.alerts.shown()[2].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r委托:买入 600000,价格10.00,数量100股\r"
                             "当日委托未能全部读出,委托结果仍未知,请在“当日委托”中查看"));
    EXPECT_EQ(lookups().size(), 6u);

    // A transfer's records are read to their total alike.
    h.hub->owedRequests = {owedTransfer("10000001", "0102")};
    teller.lookUp();
    EXPECT_EQ(lookups().size(), 6u);
    ASSERT_EQ(recordLookups().size(), 1u);
    EXPECT_EQ(recordLookups()[0].field("F1207"), "P");
    ParseRecv first = answerTable({1101, 1108, 1107}, {{"0102", "证券转银行", "500.00"}});
    first.ntotalnum = 2;
    answerRecords(std::move(first));
    ASSERT_EQ(recordLookups().size(), 2u);
    EXPECT_EQ(recordLookups()[1].field("F1207"), "1");
    EXPECT_EQ(recordLookups()[1].field("F1101"), "0102");
    answerRecords(answerTable({1101, 1108, 1107}, {{"0102", "证券转银行", "1000.00"}}));
    ASSERT_EQ(h.alerts.shown().size(), 4u);
    EXPECT_EQ(h.alerts.shown()[3].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "转账:证券转银行(转出) 工商银行 1000元\r"
                             "转账已提交,证券转银行,金额1000.00"));
}

// A broker whose paging gives a page again: its rows are read once, the repeat adds none and
// ends the reading, and the order on the page never read is not said to be missing. Pages
// that overlap add what is new, up to the broker's total.
TEST_F(OwedRequestsTellerTest, APageTheBrokerGivesAgainIsNotCountedTwice) {
    const auto page = [](const std::vector<std::vector<std::string>>& rows, std::int32_t total) {
        ParseRecv p = answerTable({146, 140, 130, 145, 144, 147}, rows);
        p.ntotalnum = total;
        return p;
    };
    const std::vector<std::string> first = {"1", "600000", "0", "9.50", "100", "已撤"};
    const std::vector<std::string> second = {"2", "600000", "0", "9.60", "100", "已报"};
    const std::vector<std::string> third = {"3", "600000", "0", "9.70", "100", "已报"};
    const std::vector<std::string> theOrder = {"16", "600000", "0", "10.00", "100", "已成"};
    const struct {
        const char* name;
        std::vector<ParseRecv> pages;
        std::string told;
    } cases[] = {
        {"the first page given again",
         {page({first, second}, 4), page({first, second}, 4)},
         "当日委托未能全部读出,委托结果仍未知,请在“当日委托”中查看"},
        {"a page that overlaps the one before",
         {page({first, second}, 4), page({second, third}, 4), page({theOrder}, 4)},
         "委托已提交,合同号16,已成"},
        {"overlapping, all read, none is it",
         {page({first, second}, 3), page({second, third}, 3)},
         "未在当日委托中找到,委托未送达"},
    };
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.hub->owedRequests = {owedBuy("10000001")};
        const std::size_t asked = lookups().size();
        const std::size_t shown = h.alerts.shown().size();
        teller.lookUp();
        for (const ParseRecv& p : c.pages) answerLast(OwedRequestsTeller::kDayOrdersIndex, p);
        EXPECT_EQ(lookups().size(), asked + c.pages.size());
        ASSERT_EQ(h.alerts.shown().size(), shown + 1);
        EXPECT_EQ(h.alerts.shown().back().text,
                  QStringLiteral("连接恢复后,查得以下结果未知的请求:\r委托:买入 600000,价格10.00,数量100股\r") +
                      QString::fromStdString(c.told));
    }
}

// The requests a box tells leave the owed list at once (no later lookup tells them again)
// but stay with the hub until the trader has closed the box: only then is the file, which
// keeps them for a quit or a kill before that, written again.
TEST_F(OwedRequestsTellerTest, TheToldStayInTheFileUntilTheBoxIsClosed) {
    h.hub->owedRequests = {owedBuy("10000001")};
    int written = 0;
    std::size_t heldWhenWritten = 1;
    h.hub->owedChanged = [&] {
        ++written;
        heldWhenWritten = h.hub->owedBeingTold.size();
    };
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 1u);
    h.link.areceiver().OnReceive(lookups().back().objIndex, OwedRequestsTeller::kDayOrdersIndex,
                                 std::make_shared<ParseRecv>(answerTable(
                                     {146, 140, 130, 145, 144, 147}, {{"16", "600000", "0", "10.00", "100", "已成"}})));
    EXPECT_TRUE(h.hub->owedRequests.empty());
    ASSERT_EQ(h.hub->owedBeingTold.size(), 1u);
    ASSERT_EQ(h.hub->owedBeingTold.begin()->second.size(), 1u);
    EXPECT_EQ(h.hub->owedBeingTold.begin()->second[0].what, owedBuy("10000001").what);
    EXPECT_EQ(written, 0);
    teller.lookUp();
    EXPECT_EQ(lookups().size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_TRUE(h.hub->owedBeingTold.empty());
    EXPECT_EQ(written, 1);
    EXPECT_EQ(heldWhenWritten, 0u);
}

// Kept past the day it became owed (the program quit, the next login came the day after):
// today's lists do not hold it, so it is not looked up there nor said not to have arrived.
TEST_F(OwedRequestsTellerTest, OneOwedSinceAnEarlierDayIsNotToldFromTodaysLists) {
    OwedRequest earlierOrder = owedBuy("10000001");
    earlierOrder.sentDay = 20000103;
    OwedRequest earlierTransfer = owedTransfer("10000001", "0102");
    earlierTransfer.sentDay = 20000103;
    OwedRequest todays = owedBuy("10000001");
    todays.sentDay = OwedRequestsTeller::today(nullptr);
    h.hub->owedRequests = {earlierOrder, earlierTransfer, todays};
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 1u);
    answerLookup(answerTable({146, 140, 130, 145, 144, 147}, {}));
    EXPECT_TRUE(recordLookups().empty());
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r"
                             "于2000-01-03发出,不在今日的当日委托中,结果仍未知,请在“历史委托”中查看该日的记录\r"
                             "转账:证券转银行(转出) 工商银行 1000元\r"
                             "于2000-01-03发出,不在今日的转账记录中,结果仍未知,请在“资金流水”中查看该日的记录\r"
                             "委托:买入 600000,价格10.00,数量100股\r未在当日委托中找到,委托未送达"));
    EXPECT_TRUE(h.hub->owedRequests.empty());
}

// Those whose late answers came but went unseen with their session carry the number the
// answer gave: today's order is its own row, though that number rules it out of every other
// lookup (here the identical order owed beside it); where no list of today tells more (an
// earlier day, a transfer between own accounts) what the answer said is told. They are told
// apart from those of unknown outcome, as answered before.
TEST_F(OwedRequestsTellerTest, OneWhoseAnswerWentUnseenIsToldByItsNumber) {
    const std::int32_t today = OwedRequestsTeller::today(nullptr);
    OwedRequest answered = owedBuy("10000001");
    answered.sentDay = today;
    answered.contract = "3";
    OwedRequest unknown = owedBuy("10000001");
    unknown.sentDay = today;
    OwedRequest earlier = owedBuy("10000001");
    earlier.sentDay = 20000103;
    earlier.contract = "7";
    OwedRequest own = owedTransfer("10000001", "");
    own.sentDay = today;
    own.contract = "S5";
    h.hub->owedRequests = {answered, unknown, earlier, own};
    h.hub->answeredNumbers.addContract("10000001", "3", {today, 36000});
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp(OwedRequestsTeller::Occasion::login);
    ASSERT_EQ(lookups().size(), 1u);
    answerLookup(answerTable({146, 140, 130, 145, 144, 147}, {{"3", "600000", "0", "10.00", "100", "已成"}}));
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    // Those whose answers went unseen under a heading of their own: their outcome came then.
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("登录后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r未在当日委托中找到,委托未送达\r"
                             "此前收到以下请求的应答,当时未能告知:\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号3,已成\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号7,请在“历史委托”中查看其结果\r"
                             "转账:转账 1000元,从10000001转到10000002\r"
                             "转账已提交,流水号S5,请在“资金股份”中查看其结果"));
    EXPECT_TRUE(h.hub->owedRequests.empty());
}

// A row told as one request's own, by its answer, by its late answer whose box went unseen,
// by a lookup of this run or by one of a run before (read back from the owed file), is never
// told as another's: the identical order or transfer owed after it is told as not sent, or
// by the rows left. A cancel's row is its order's, whoever that was told for: it is named.
TEST_F(OwedRequestsTellerTest, ARowToldAsOneRequestsOwnIsNeverToldAsAnothers) {
    enum class ToldBy { answer, lateAnswer, lookup, lookupOfARunBefore };
    const struct {
        const char* name;
        ToldBy by;
    } ways[] = {
        {"told by its answer", ToldBy::answer},
        {"told by its late answer, unseen", ToldBy::lateAnswer},
        {"told by a lookup of this run", ToldBy::lookup},
        {"told by a lookup of a run before", ToldBy::lookupOfARunBefore},
    };
    const std::vector<std::int32_t> orderColumns = {146, 140, 130, 145, 144, 147};
    const std::vector<std::int32_t> recordColumns = {1101, 1106, 1108, 1107, 132};
    const auto orderRow = [](const char* contract, const char* state) {
        return std::vector<std::string>{contract, "600000", "0", "10.00", "100", state};
    };
    const auto recordRow = [](const char* serial) {
        return std::vector<std::string>{"0102", serial, "证券转银行", "1000.00", "0"};
    };
    enum class Second { order, transfer, cancel };
    const struct {
        const char* name;
        Second second;
        std::vector<std::vector<std::string>> rows;  // the list its lookup reads
        std::string told;
    } subjects[] = {
        {"an identical order, its row alone", Second::order, {orderRow("9", "已成")}, "未在当日委托中找到,委托未送达"},
        {"an identical order, another row",
         Second::order,
         {orderRow("9", "已成"), orderRow("10", "已报")},
         "委托已提交,合同号10,已报"},
        {"an identical order, two other rows",
         Second::order,
         {orderRow("9", "已成"), orderRow("10", "已报"), orderRow("11", "已报")},
         "当日委托中有2笔与之相同的委托,可能是其中之一:合同号10,已报;合同号11,已报"},
        {"an identical transfer, its record alone",
         Second::transfer,
         {recordRow("A9")},
         "未在转账记录中找到,转账未送达"},
        {"an identical transfer, another record",
         Second::transfer,
         {recordRow("A9"), recordRow("A10")},
         "转账已提交,流水号A10,证券转银行,金额1000.00"},
        {"a cancel of the order told",
         Second::cancel,
         {orderRow("9", "已撤")},
         "该委托在当日委托中的状态:合同号9,已撤"},
    };
    const std::int32_t today = OwedRequestsTeller::today(nullptr);
    const QString lead = QStringLiteral("连接恢复后,查得以下结果未知的请求:\r");
    for (const auto& way : ways) {
        for (const auto& subject : subjects) {
            SCOPED_TRACE(std::string(way.name) + ", " + subject.name);
            const bool transfer = subject.second == Second::transfer;
            const std::string number = transfer ? "A9" : "9";
            h.hub->owedRequests.clear();
            h.hub->owedBeingTold.clear();
            h.hub->answeredNumbers = {};
            OwedRequest first = transfer ? owedTransfer("10000001", "0102") : owedBuy("10000001");
            first.sentDay = today;
            // The page keeps an accepted answer's number, in time or late.
            if (way.by == ToldBy::answer || way.by == ToldBy::lateAnswer) {
                const LocalTime came{today, 36000, 36000};
                if (transfer)
                    h.hub->answeredNumbers.addSerial("10000001", number, came, "127.0.0.1:7708#1");
                else
                    h.hub->answeredNumbers.addContract("10000001", number, came, "127.0.0.1:7708#1");
            }
            if (way.by == ToldBy::lateAnswer) first.contract = number;
            if (way.by != ToldBy::answer) {
                // Told before the second went out: its row alone was listed then.
                h.hub->owedRequests = {first};
                OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
                teller.lookUp();
                if (transfer)
                    answerRecords(answerTable(recordColumns, {recordRow("A9")}));
                else
                    answerLookup(answerTable(orderColumns, {orderRow("9", "已成")}));
                ASSERT_FALSE(h.alerts.shown().empty());
                // One whose late answer went unseen is told under that answer's heading.
                EXPECT_EQ(
                    h.alerts.shown().back().text,
                    (way.by == ToldBy::lateAnswer ? QStringLiteral("此前收到以下请求的应答,当时未能告知:\r") : lead) +
                        QString::fromStdString(
                            OwedRequestsKept::named(first) + "\r" +
                            (transfer ? "转账已提交,流水号A9,证券转银行,金额1000.00" : "委托已提交,合同号9,已成")));
                EXPECT_TRUE(h.hub->owedBeingTold.empty());
            }
            if (way.by == ToldBy::lookupOfARunBefore) {
                // The next run knows only what the file kept.
                const auto kept =
                    OwedRequestsKept::decodeKept(OwedRequestsKept::encode(h.hub->owedRequests, h.hub->answeredNumbers));
                ASSERT_TRUE(kept.has_value());
                h.hub->owedRequests = kept->owed;
                h.hub->answeredNumbers = kept->answered;
            }
            OwedRequest second = transfer ? owedTransfer("10000001", "0102") : owedBuy("10000001");
            if (subject.second == Second::cancel) {
                second = owedCancel("10000001");
                second.what = "合同编号9,买入 600000";
                second.contract = "9";
            }
            second.sentDay = today;
            h.hub->owedRequests.push_back(second);
            OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
            teller.lookUp();
            if (transfer)
                answerRecords(answerTable(recordColumns, subject.rows));
            else
                answerLookup(answerTable(orderColumns, subject.rows));
            ASSERT_FALSE(h.alerts.shown().empty());
            EXPECT_EQ(h.alerts.shown().back().text,
                      lead + QString::fromStdString(OwedRequestsKept::named(second) + "\r" + subject.told));
            EXPECT_TRUE(h.hub->owedRequests.empty());
        }
    }
}

// The tester's day with a broker that lists its rows without a number: an order and a bank
// transfer went out, their outcome unknown, and the broker booked both (one row each, no 合同号,
// no 流水号); the login of a later run told them as sent. Then the identical order and transfer
// went out and the broker, killed before it read them, came back: the next run's login finds
// the same rows alone, and tells the second ones as not sent, never the first ones' rows as
// theirs. What was told reaches that run only through the owed file, written and read back;
// the first ones' box going unseen (a kill) leaves them told by their rows again.
TEST_F(OwedRequestsTellerTest, ARowWithoutANumberToldInOneRunIsNeverToldAsAnothersInTheNext) {
    const std::vector<std::int32_t> orderColumns = {140, 130, 145, 144, 147, 150};
    const std::vector<std::int32_t> recordColumns = {1101, 1108, 1107, 132, 150};
    const std::vector<std::string> orderRow = {"600000", "0", "10.00", "100", "已成", "09:37:19"};
    const std::vector<std::string> recordRow = {"0102", "银行转证券", "1000.00", "0", "09:37:19"};
    const QString lead = QStringLiteral("登录后,查得以下结果未知的请求:\r");
    const std::string orderSent = "委托已提交,委托时间09:37:19,已成";
    const std::string transferSent = "转账已提交,银行转证券,金额1000.00";
    const std::int32_t today = OwedRequestsTeller::today(nullptr);
    const std::filesystem::path file = OwedRequestsKept::pathFor("TEST");
    for (const bool boxSeen : {true, false}) {
        SCOPED_TRACE(boxSeen ? "the first ones' box seen" : "the first ones' box unseen");
        h.hub->owedRequests.clear();
        h.hub->owedBeingTold.clear();
        h.hub->answeredNumbers = {};
        OwedRequest order = owedBuy("10000001");
        OwedRequest transfer = owedTransfer("10000001", "0102");
        transfer.what = "银行转证券(转入) 工商银行 1000元";
        transfer.direction = 0;
        order.sentDay = transfer.sentDay = today;
        std::string firstBox = OwedRequestsKept::named(order);
        firstBox.append("\r").append(orderSent).append("\r");
        firstBox.append(OwedRequestsKept::named(transfer)).append("\r").append(transferSent);

        // The first run's login.
        h.hub->owedRequests = {order, transfer};
        {
            OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
            teller.lookUp(OwedRequestsTeller::Occasion::login);
            answerLookup(answerTable(orderColumns, {orderRow}));
            const std::size_t shown = h.alerts.shown().size();
            // Delivered with nothing run after it: the box is not shown yet.
            h.link.areceiver().OnReceive(recordLookups().back().objIndex, OwedRequestsTeller::kTransferRecordsIndex,
                                         std::make_shared<ParseRecv>(answerTable(recordColumns, {recordRow})));
            ASSERT_EQ(h.hub->owedBeingTold.size(), 1u);
            // The file as the run leaves it: with the requests told while their box is open, if
            // it is killed then.
            std::vector<OwedRequest> left = h.hub->owedRequests;
            if (!boxSeen)
                for (const auto& [box, told] : h.hub->owedBeingTold) left.insert(left.end(), told.begin(), told.end());
            ASSERT_TRUE(OwedRequestsKept::save(file, left, h.hub->answeredNumbers));
            QCoreApplication::processEvents();
            ASSERT_EQ(h.alerts.shown().size(), shown + 1);
            EXPECT_EQ(h.alerts.shown().back().text, lead + QString::fromStdString(firstBox));
        }

        // The next run: only what the file kept, and the identical order and transfer owed.
        const OwedRequestsKept::Read read = OwedRequestsKept::read(file);
        ASSERT_FALSE(read.damaged.has_value());
        h.hub->owedBeingTold.clear();
        h.hub->owedRequests = read.kept.owed;
        h.hub->answeredNumbers = read.kept.answered;
        ASSERT_EQ(h.hub->owedRequests.size(), boxSeen ? 0u : 2u);
        h.hub->owedRequests.push_back(order);
        h.hub->owedRequests.push_back(transfer);
        OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
        teller.lookUp(OwedRequestsTeller::Occasion::login);
        answerLookup(answerTable(orderColumns, {orderRow}));
        const std::size_t shown = h.alerts.shown().size();
        answerRecords(answerTable(recordColumns, {recordRow}));
        ASSERT_EQ(h.alerts.shown().size(), shown + 1);
        const std::string notSent = OwedRequestsKept::named(order) + "\r未在当日委托中找到,委托未送达\r" +
            OwedRequestsKept::named(transfer) + "\r未在转账记录中找到,转账未送达";
        // The first ones, told again, under a heading that says they were found before.
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(),
                  lead.toStdString() + notSent +
                      (boxSeen ? "" : "\r此前查得以下请求的结果,当时未能告知:\r" + firstBox));
        EXPECT_TRUE(h.hub->owedRequests.empty());
    }
}

// Two identical orders owed together, and one row of them listed: the box names it once, for
// the first; the broker holds one order, and the trader is told of one.
TEST_F(OwedRequestsTellerTest, OneRowIsToldForOneOfTwoIdenticalOrdersInOneBox) {
    h.hub->owedRequests = {owedBuy("10000001"), owedBuy("10000001")};
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 1u);
    h.link.areceiver().OnReceive(lookups().back().objIndex, OwedRequestsTeller::kDayOrdersIndex,
                                 std::make_shared<ParseRecv>(answerTable(
                                     {146, 140, 130, 145, 144, 147}, {{"9", "600000", "0", "10.00", "100", "已成"}})));
    // Should the box go unseen (a kill), the first is told by its row again at the next login.
    ASSERT_EQ(h.hub->owedBeingTold.size(), 1u);
    ASSERT_EQ(h.hub->owedBeingTold.begin()->second.size(), 2u);
    EXPECT_EQ(h.hub->owedBeingTold.begin()->second[0].contract, "9");
    EXPECT_EQ(h.hub->owedBeingTold.begin()->second[1].contract, "");
    QCoreApplication::processEvents();
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号9,已成\r"
                             "委托:买入 600000,价格10.00,数量100股\r未在当日委托中找到,委托未送达"));
}

// A request whose late answer refused it, its box gone unseen with its page (the session left
// from the lock), is told with the broker's words as that answer's outcome: not looked up,
// never said not to have arrived nor named by an identical order's row, and not under the
// heading of what the lookup found: under one of its own, after those looked up.
TEST_F(OwedRequestsTellerTest, ALateRefusalIsToldWithItsWordsUnderItsOwnHeadingAndNotLookedUp) {
    OwedRequest order = owedBuy("10000001");
    order.refusal = "委托数量必须是100股的整数倍";
    OwedRequest cancel = owedCancel("10000001");
    cancel.refusal = "委托已成交,不能撤单";
    OwedRequest transfer = owedTransfer("10000001", "0102");
    transfer.refusal = std::string();
    const QString refusals =
        QStringLiteral("此前收到以下请求的应答,当时未能告知:\r"
                       "委托:买入 600000,价格10.00,数量100股\r委托失败,证券系统返回的原因:委托数量必须是100股的整数倍\r"
                       "撤销的委托:合同编号1,买入 600000\r撤单失败,证券系统返回的原因:委托已成交,不能撤单\r"
                       "转账:证券转银行(转出) 工商银行 1000元\r转账请求失败");
    h.hub->owedRequests = {order, cancel, transfer};
    {
        OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
        teller.lookUp(OwedRequestsTeller::Occasion::login);
        QCoreApplication::processEvents();
        EXPECT_TRUE(lookups().empty());
        EXPECT_TRUE(recordLookups().empty());
        ASSERT_EQ(h.alerts.shown().size(), 1u);
        EXPECT_EQ(h.alerts.shown()[0].text, refusals);
        EXPECT_TRUE(h.hub->owedRequests.empty());
    }

    // With one looked up beside them: each under its heading.
    OwedRequest other = owedCancel("10000001");
    other.what = "合同编号2,买入 600000";
    other.contract = "2";
    h.hub->owedRequests = {order, other, cancel, transfer};
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp(OwedRequestsTeller::Occasion::login);
    ASSERT_EQ(lookups().size(), 1u);
    answerLookup(answerTable({146, 140, 130, 145, 144, 147}, {{"2", "600000", "0", "9.50", "100", "已撤"}}));
    ASSERT_EQ(h.alerts.shown().size(), 2u);
    EXPECT_EQ(h.alerts.shown()[1].text,
              QStringLiteral("登录后,查得以下结果未知的请求:\r撤销的委托:合同编号2,买入 600000\r"
                             "该委托在当日委托中的状态:合同号2,已撤\r") +
                  refusals);
    EXPECT_TRUE(h.hub->owedRequests.empty());
}

// A fund order's cancel is in none of the lists the lookup reads (the day orders list stock
// orders): it is told once as still unknown, never as missing from the day orders.
TEST_F(OwedRequestsTellerTest, AFundCancelIsToldAsStillUnknownWithoutALookup) {
    OwedRequest fund = owedCancel("10000001");
    fund.kind = OwedRequest::Kind::FundCancel;
    fund.what = "合同编号H1,000001";
    fund.contract = "H1";
    h.hub->owedRequests = {fund};
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp();
    QCoreApplication::processEvents();
    EXPECT_TRUE(lookups().empty());
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r撤销的委托:合同编号H1,000001\r"
                             "基金委托的撤单结果仍未知,请在基金的“当日委托”中查看"));
    EXPECT_TRUE(h.hub->owedRequests.empty());
}

// A cash repayment is in none of the lists the lookup reads: it is told once as still
// unknown, with where the broker shows what it repaid, whatever day it went on; one whose late
// answer came unseen is told as that answer said.
TEST_F(OwedRequestsTellerTest, ARepaymentIsToldAsStillUnknownWithWhereToLook) {
    const struct {
        const char* name;
        std::int32_t sentDay;
        const char* contract;
        const char* told;  // under the heading of a lookup, or of an answer unseen
    } cases[] = {
        {"sent today", 0, "",
         "连接恢复后,查得以下结果未知的请求:\r还款:现金还款 5000.00元\r"
         "现金还款不在当日委托中,结果仍未知,请在“信用融资合约查询”中查看未还金额是否已减少"},
        {"sent on a day before", 20000101, "",
         "连接恢复后,查得以下结果未知的请求:\r还款:现金还款 5000.00元\r"
         "现金还款不在当日委托中,结果仍未知,请在“信用融资合约查询”中查看未还金额是否已减少"},
        {"its late answer unseen", 0, "R7",
         "此前收到以下请求的应答,当时未能告知:\r还款:现金还款 5000.00元\r"
         "还款已提交,合同号R7,请在“信用融资合约查询”中查看其结果"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = h.alerts.shown().size();
        OwedRequest repayment;
        repayment.kind = OwedRequest::Kind::Repayment;
        repayment.account = "10000001";
        repayment.what = "现金还款 5000.00元";
        repayment.amount = "5000.00";
        repayment.sentDay = c.sentDay;
        repayment.contract = c.contract;
        h.hub->owedRequests = {repayment};
        OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
        const std::size_t asked = lookups().size();
        teller.lookUp();
        QCoreApplication::processEvents();
        EXPECT_EQ(lookups().size(), asked);
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(), c.told);
        EXPECT_TRUE(h.hub->owedRequests.empty());
    }
}

// The box is posted once the lookup is answered and the requests told have left the owed
// list: the pane going before the box opens must not take their outcome with it.
TEST_F(OwedRequestsTellerTest, TheOutcomeIsToldThoughThePaneGoesBeforeTheBoxOpens) {
    h.hub->owedRequests = {owedBuy("10000001")};
    auto pane = std::make_unique<QWidget>();
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), pane.get());
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 1u);
    // Delivered with nothing run after it: the pane goes before the window system's loop turns.
    h.link.areceiver().OnReceive(lookups().back().objIndex, OwedRequestsTeller::kDayOrdersIndex,
                                 std::make_shared<ParseRecv>(answerTable(
                                     {146, 140, 130, 145, 144, 147}, {{"16", "600000", "0", "10.00", "100", "已成"}})));
    EXPECT_TRUE(h.hub->owedRequests.empty());
    EXPECT_TRUE(h.alerts.shown().empty());
    pane.reset();
    QCoreApplication::processEvents();
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号16,已成"));
}

// Over the locked pane the box waits for the unlock. Should the session end first (left from
// the lock), it goes with its pane: a later session's unlock, perhaps of another account,
// never shows it, and the file still keeps its requests for the next start.
TEST_F(OwedRequestsTellerTest, ABoxHeldOverTheLockGoesWithItsSession) {
    h.hub->owedRequests = {owedCancel("10000001")};
    h.hub->clientinfos->m_blocking = true;
    {
        auto pane = std::make_unique<QWidget>();
        OwedRequestsTeller teller(h.hub.get(), h.hub.get(), pane.get());
        teller.lookUp();
        answerLookup(answerTable({146, 140, 130, 145, 144, 147}, {{"1", "600000", "0", "9.50", "100", "已撤"}}));
        EXPECT_TRUE(h.alerts.shown().empty());
    }
    h.hub->clientinfos->m_blocking = false;
    HeldForUnlock::release();
    QCoreApplication::processEvents();
    h.advance(0ms);
    EXPECT_TRUE(h.alerts.shown().empty());
    ASSERT_EQ(h.hub->owedBeingTold.size(), 1u);
    EXPECT_EQ(h.hub->owedBeingTold.begin()->second.size(), 1u);
}

// One that joins while the lookups are out is not told from answers asked before it joined:
// it is looked up by a run of its own once those are in, and each is told once.
TEST_F(OwedRequestsTellerTest, OneThatJoinsWhileTheLookupIsOutIsLookedUpByItsOwnRun) {
    h.hub->owedRequests = {owedBuy("10000001")};
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 1u);
    h.hub->owedRequests.push_back(owedTransfer("10000001", "0102"));
    teller.lookUp();  // as the hub's owedJoined would: a lookup is out
    answerLookup(answerTable({146, 140, 130, 145, 144, 147}, {{"16", "600000", "0", "10.00", "100", "已成"}}));
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号16,已成"));
    ASSERT_EQ(h.hub->owedRequests.size(), 1u);
    ASSERT_EQ(recordLookups().size(), 1u);
    answerRecords(answerTable({1101, 1108, 1107, 132}, {{"0102", "证券转银行", "1000.00", "0"}}));
    ASSERT_EQ(h.alerts.shown().size(), 2u);
    // Owed while the session answered: no reconnection brought its run on.
    EXPECT_EQ(h.alerts.shown()[1].text,
              QStringLiteral("查得以下结果未知的请求:\r"
                             "转账:证券转银行(转出) 工商银行 1000元\r"
                             "转账已提交,证券转银行,金额1000.00"));
    EXPECT_TRUE(h.hub->owedRequests.empty());
    EXPECT_EQ(lookups().size(), 1u);
}

}  // namespace
}  // namespace tradeviewstest

namespace tradeviewstest {
namespace {

// A transfer and an order the broker accepted in time without a number (its box seen), then
// the identical ones lost: across the owed file, the lookup lists one row of each (the
// first's: the lost ones never came) or two (nothing tells the broker's clock, so either may
// be the first's: both are named, neither told as the lost ones'; the records list no
// headings here, so the transfer's rows are named by what they show), and the first's row is
// never told as a lost one's.
TEST_F(OwedRequestsTellerTest, ARowARequestAcceptedWithoutANumberTakesIsNeverToldAsAnIdenticalLostOnes) {
    const std::vector<std::int32_t> orderColumns = {140, 130, 145, 144, 147, 150};
    const std::vector<std::int32_t> recordColumns = {1101, 1108, 1107, 132, 150};
    const std::vector<std::string> firstOrder = {"600000", "0", "10.00", "100", "已报", "09:37:19"};
    const std::vector<std::string> lostOrder = {"600000", "0", "10.00", "100", "已报", "09:41:02"};
    const std::vector<std::string> firstRecord = {"0102", "银行转证券", "1000.00", "0", "09:37:19"};
    const std::vector<std::string> lostRecord = {"0102", "银行转证券", "1000.00", "0", "09:41:02"};
    using Rows = std::vector<std::vector<std::string>>;
    const QString lead = QStringLiteral("登录后,查得以下结果未知的请求:\r");
    const std::int32_t today = OwedRequestsTeller::today(nullptr);
    const std::filesystem::path file = OwedRequestsKept::pathFor("TEST");
    OwedRequest order = owedBuy("10000001");
    OwedRequest transfer = owedTransfer("10000001", "0102");
    transfer.what = "银行转证券(转入) 工商银行 1000元";
    transfer.direction = 0;
    order.sentDay = transfer.sentDay = today;
    for (const bool twoRows : {false, true}) {
        SCOPED_TRACE(twoRows ? "two rows of each" : "one row of each");
        h.hub->owedRequests.clear();
        h.hub->owedBeingTold.clear();
        h.hub->answeredNumbers = {};
        // Answered in time, accepted, no number; its box shown.
        for (const OwedRequest& first : {order, transfer}) {
            TimedOutRequests out;
            out.sent(1, first, h.hub.get());
            ParseRecv accepted;
            accepted.bsucflag = true;
            out.take(out.answeredInTime(accepted, false, std::string(), h.hub.get()), h.hub.get());
        }
        ASSERT_NO_FATAL_FAILURE(keepAnsweredThrough(file));
        h.hub->owedRequests = {order, transfer};
        OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
        teller.lookUp(OwedRequestsTeller::Occasion::login);
        answerLookup(answerTable(orderColumns, twoRows ? Rows{firstOrder, lostOrder} : Rows{firstOrder}));
        const std::size_t shown = h.alerts.shown().size();
        answerRecords(answerTable(recordColumns, twoRows ? Rows{firstRecord, lostRecord} : Rows{firstRecord}));
        ASSERT_EQ(h.alerts.shown().size(), shown + 1);
        // Nothing here tells the broker's clock: of two rows alike, either may be the first's.
        const std::string said = twoRows ? OwedRequestsKept::named(order) +
                "\r当日委托中有2笔与之相同的委托,其中可能有1笔是此前已受理的相同委托(未给出合同号),"
                "无法确定是否有一笔为该委托,请在“当日委托”中核对:委托时间09:37:19,已报;委托时间09:41:02,已报\r" +
                OwedRequestsKept::named(transfer) +
                "\r转账记录中有2笔与之相同的转账,其中可能有1笔是此前已受理的相同转账(未给出流水号),"
                "无法确定是否有一笔为该转账,请在“资金流水”中核对:银行转证券,金额1000.00;银行转证券,金额1000.00"
                                         : OwedRequestsKept::named(order) + "\r未在当日委托中找到,委托未送达\r" +
                OwedRequestsKept::named(transfer) + "\r未在转账记录中找到,转账未送达";
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(), lead.toStdString() + said);
        EXPECT_TRUE(h.hub->owedRequests.empty());
    }
}

// A broker lists its rows with their numbers at one login and without them at the next (or
// the other way): the row told as an owed order's or transfer's own at the first, kept in the
// owed file, is never told as an identical lost one's at the second.
TEST_F(OwedRequestsTellerTest, ARowToldWithItsNumberIsNeverAnothersListedWithout) {
    const std::filesystem::path file = OwedRequestsKept::pathFor("TEST");
    const std::int32_t today = OwedRequestsTeller::today(nullptr);
    OwedRequest order = owedBuy("10000001");
    OwedRequest transfer = owedTransfer("10000001", "0102");
    order.sentDay = transfer.sentDay = today;
    const auto orders = [](bool numbered) {
        return answerTable({146, 140, 130, 145, 144, 147, 150},
                           {{numbered ? "16" : "", "600000", "0", "10.00", "100", "已成", "09:37:19"}});
    };
    const auto records = [](bool numbered) {
        return answerTable({1101, 1106, 1108, 1107, 132, 150},
                           {{"0102", numbered ? "A2" : "", "证券转银行", "1000.00", "0", "09:37:19"}});
    };
    const QString lead = QStringLiteral("登录后,查得以下结果未知的请求:\r");
    for (const bool numberedFirst : {true, false}) {
        SCOPED_TRACE(numberedFirst ? "numbered first" : "numbered next");
        h.hub->owedBeingTold.clear();
        h.hub->answeredNumbers = {};
        h.hub->owedRequests = {order, transfer};
        {
            OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
            teller.lookUp(OwedRequestsTeller::Occasion::login);
            answerLookup(orders(numberedFirst));
            const std::size_t shown = h.alerts.shown().size();
            answerRecords(records(numberedFirst));
            ASSERT_EQ(h.alerts.shown().size(), shown + 1);
            EXPECT_NE(h.alerts.shown().back().text.indexOf(QStringLiteral("委托已提交")), -1);
            EXPECT_NE(h.alerts.shown().back().text.indexOf(QStringLiteral("转账已提交")), -1);
        }
        ASSERT_NO_FATAL_FAILURE(keepAnsweredThrough(file));
        h.hub->owedRequests = {order, transfer};
        OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
        teller.lookUp(OwedRequestsTeller::Occasion::login);
        answerLookup(orders(!numberedFirst));
        const std::size_t shown = h.alerts.shown().size();
        answerRecords(records(!numberedFirst));
        ASSERT_EQ(h.alerts.shown().size(), shown + 1);
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(),
                  lead.toStdString() + OwedRequestsKept::named(order) + "\r未在当日委托中找到,委托未送达\r" +
                      OwedRequestsKept::named(transfer) + "\r未在转账记录中找到,转账未送达");
    }
}

// A broker without numbers gives a page again, whole or overlapping the one before: a row
// read twice is one row, told as the owed order's or transfer's own, not as two alike.
TEST_F(OwedRequestsTellerTest, ARowWithoutANumberOnAPageGivenAgainIsOneRow) {
    const auto orders = [](const std::vector<std::vector<std::string>>& rows, std::int32_t total) {
        ParseRecv p = answerTable({140, 130, 145, 144, 147, 150}, rows);
        p.ntotalnum = total;
        return p;
    };
    const auto records = [](const std::vector<std::vector<std::string>>& rows, std::int32_t total) {
        ParseRecv p = answerTable({1101, 1108, 1107, 132, 150}, rows);
        p.ntotalnum = total;
        return p;
    };
    const std::vector<std::string> other = {"600000", "0", "9.50", "100", "已撤", "09:31:00"};
    const std::vector<std::string> theOrder = {"600000", "0", "10.00", "100", "已成", "09:37:19"};
    const std::vector<std::string> otherRecord = {"0102", "证券转银行", "500.00", "0", "09:31:00"};
    const std::vector<std::string> theRecord = {"0102", "证券转银行", "1000.00", "0", "09:37:19"};
    const struct {
        const char* name;
        std::vector<ParseRecv> orderPages, recordPages;
    } cases[] = {
        {"the first page given again",
         {orders({theOrder}, 2), orders({theOrder}, 2)},
         {records({theRecord}, 2), records({theRecord}, 2)}},
        {"a page that overlaps the one before",
         {orders({other, theOrder}, 3), orders({theOrder, other}, 3)},
         {records({otherRecord, theRecord}, 3), records({theRecord, otherRecord}, 3)}},
    };
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.hub->answeredNumbers = {};
        h.hub->owedRequests = {owedBuy("10000001"), owedTransfer("10000001", "0102")};
        const std::size_t shown = h.alerts.shown().size();
        teller.lookUp();
        for (const ParseRecv& p : c.orderPages) answerLookup(p);
        for (const ParseRecv& p : c.recordPages) answerRecords(p);
        ASSERT_EQ(h.alerts.shown().size(), shown + 1);
        EXPECT_EQ(h.alerts.shown().back().text,
                  QStringLiteral("连接恢复后,查得以下结果未知的请求:\r委托:买入 600000,价格10.00,数量100股\r"
                                 "委托已提交,委托时间09:37:19,已成\r"
                                 "转账:证券转银行(转出) 工商银行 1000元\r转账已提交,证券转银行,金额1000.00"));
    }
}

// Identical orders (or transfers) lost together, and identical rows listed: each is told the
// rows it could be, and the box says whether the requests and the rows are as many.
TEST_F(OwedRequestsTellerTest, IdenticalRequestsNamedTheSameRowsAreCountedAgainstThem) {
    const std::vector<std::string> row = {"600000", "0", "10.00", "100", "已报", "09:37:19"};
    const std::vector<std::string> record = {"0102", "证券转银行", "1000.00", "0", "09:37:19"};
    const std::string orderRows =
        "当日委托中有2笔与之相同的委托,可能是其中之一:委托时间09:37:19,已报;委托时间09:37:19,已报";
    const std::string recordRows =
        "转账记录中有2笔与之相同的转账,可能是其中之一:证券转银行,金额1000.00;证券转银行,金额1000.00";
    const std::string orderNamed = "委托:买入 600000,价格10.00,数量100股\r";
    const std::string transferNamed = "转账:证券转银行(转出) 工商银行 1000元\r";
    const struct {
        const char* name;
        std::size_t orders, transfers;
        std::string said;
    } cases[] = {
        {"two orders, two rows", 2, 0,
         orderNamed + orderRows + "\r" + orderNamed + orderRows + "\r以上2笔相同的委托,当日委托中与之相同的也是2笔"},
        {"two transfers, two rows", 0, 2,
         transferNamed + recordRows + "\r" + transferNamed + recordRows +
             "\r以上2笔相同的转账,转账记录中与之相同的也是2笔"},
        {"one order, two rows", 1, 0, orderNamed + orderRows},
    };
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.hub->owedRequests.clear();
        for (std::size_t i = 0; i < c.orders; ++i) h.hub->owedRequests.push_back(owedBuy("10000001"));
        for (std::size_t i = 0; i < c.transfers; ++i) h.hub->owedRequests.push_back(owedTransfer("10000001", "0102"));
        const std::size_t shown = h.alerts.shown().size();
        teller.lookUp();
        if (c.orders > 0) answerLookup(answerTable({140, 130, 145, 144, 147, 150}, {row, row}));
        if (c.transfers > 0) answerRecords(answerTable({1101, 1108, 1107, 132, 150}, {record, record}));
        ASSERT_EQ(h.alerts.shown().size(), shown + 1);
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(), "连接恢复后,查得以下结果未知的请求:\r" + c.said);
    }
}

}  // namespace
}  // namespace tradeviewstest
