// The pages that send orders, cancels and transfers when their request went out and no
// answer came in time: the outcome is told as unknown, with where to look before sending
// again; the answer that comes after all is shown as late and the page in view is read
// again, naming what it answers; nothing is sent a second time.
#include "OrderEntryFixture.h"

#include "tradeviews/BodyDelegate.h"
#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/HeldForUnlock.h"
#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/RequestGate.h"
#include "tradeviews/TimedOutRequests.h"
#include "tradeviews/WtOrderKinds.h"

#include "records/YhxxInfo.h"
#include "uikit/CustonTextField.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "uikit/myTableView2.h"

namespace tradeviewstest {
namespace {

using namespace std::chrono_literals;

// The switcher or the fast window's controller: told to read the page in view again.
class LateAnswerBody final : public BodyDelegate {
public:
    int rereads = 0;
    void OnLateAnswerCame() override { ++rereads; }
};

class LateAnswerPagesTest : public OrderEntryFixture {
public:
    // One page that sends one request: what it sent and how the page in view is read again.
    struct Sender {
        std::shared_ptr<QWidget> page;
        std::int32_t win = 0;
        std::int16_t reqIndex = 0;
        std::function<int()> rereads;  // times the page in view was read again
        // What the page shows that an answer changes: its form and whether its window is open.
        std::function<std::vector<std::string>()> state;
    };

    Sender orderPage(bool fast) {
        auto page = makePage(WtOrderKinds::kBuy, fast);
        // The fast order window is the page's own window here.
        if (fast) page->show();
        type(*page, "600000");
        page->OnUpdateSetCode(1);
        page->gppriceText->setText("10.00");
        page->gpnumText->setText("100");
        // As read before the order.
        page->moneynumText->setText("100000.00");
        page->maxbuysellLabel->setText("3300");
        page->setBDelegates(&body);
        page->handleResult(true, 0);
        Sender s;
        ETradeWTView* shown = page.get();
        s.state = [shown] {
            return std::vector<std::string>{shown->codeText(),
                                            shown->priceText(),
                                            shown->gpnumText->text().toStdString(),
                                            text(shown->moneynumText),
                                            text(shown->maxbuysellLabel),
                                            shown->window()->isVisible() ? "open" : "closed"};
        };
        s.win = page->tradeindex;
        s.reqIndex = 9;
        s.page = std::shared_ptr<QWidget>(page.release());
        s.rereads = [this] { return body.rereads; };
        return s;
    }

    Sender cancelPage() {
        auto page = std::make_shared<ETradeWTCancelView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 0);
        page->resize(800, 240);
        page->setToolbarShowFlag(true);
        page->setNtag(7);
        page->onviewDidAppear(false);
        h.advance(0ms);
        ParseRecv orders =
            answerTable({140, 141, 146, 131, 123, 125}, {{"600000", "浦发银行", "1001", "买入", "A1", "0"}});
        h.link.answer(page->tradeindex, page->GetQueryindexFromTag() + 1004, std::move(orders));
        page->tableView()->selectionModel()->select(page->gridModel()->index(0, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        page->myWtCancel();
        h.advance(0ms);
        Sender s;
        s.win = page->tradeindex;
        s.reqIndex = 8;
        s.page = page;
        // The cancel page is the page in view: it asks for its list again.
        const std::int16_t query = static_cast<std::int16_t>(page->GetQueryindexFromTag() + 1004);
        s.rereads = [this, query] { return static_cast<int>(sent(query).size()); };
        return s;
    }

    // A fund order's cancel (基金当日委托).
    Sender fundCancelPage() {
        auto page = std::make_shared<ETradeWTCancelView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 1);
        page->setM_bdrwtcx(true);
        page->onviewDidAppear(false);
        h.advance(0ms);
        h.link.answer(page->tradeindex, page->GetQueryindexFromTag() + 1004,
                      answerTable({146, 402, 403, 426, 417, 142, 414, 405, 306},
                                  {{"H1", "000001", "成长", "G1", "J1", "20260105", "100", "1000", "申购"}}));
        page->tableView()->selectRow(0);
        page->myWtCancel();
        h.advance(0ms);
        Sender s;
        s.win = page->tradeindex;
        s.reqIndex = 54;
        s.page = page;
        const std::int16_t query = static_cast<std::int16_t>(page->GetQueryindexFromTag() + 1004);
        s.rereads = [this, query] { return static_cast<int>(sent(query).size()); };
        return s;
    }

    Sender bankPage() {
        h.linkOneBank();
        auto page = std::make_shared<ETradeBankView>(QRectF(0, 0, 900, 250), h.hub.get());
        page->setBDelegates(&body);
        page->setNtag(10);
        page->onviewWillAppear();
        page->zzjeText->setText("500");
        page->doneButton->click();
        QCoreApplication::processEvents();
        h.advance(100ms);
        // Typed for the next transfer while this one is out.
        page->zjmmText->setText("135790");
        page->yhmmText->setText("246800");
        Sender s;
        ETradeBankView* shown = page.get();
        s.state = [shown] {
            return std::vector<std::string>{shown->zjmmText->text().toStdString(),
                                            shown->yhmmText->text().toStdString(),
                                            shown->zzjeText->text().toStdString()};
        };
        s.win = page->tradeindex;
        s.reqIndex = ETradeBankView::kTransferIndex;
        s.page = page;
        s.rereads = [this] { return body.rereads; };
        return s;
    }

    QString lastAlert() const { return h.alerts.shown().empty() ? QString() : h.alerts.shown().back().text; }
    // Trading unlocked: what waited for it runs, its boxes open.
    void unlock() {
        h.hub->clientinfos->m_blocking = false;
        HeldForUnlock::release();
        QCoreApplication::processEvents();
        h.advance(0ms);
    }

    LateAnswerBody body;
};

// An answer held by the lock, for each page that sends: what the request is handed on with
// should the session end before the unlock shows it.
struct HeldAnswer {
    const char* name;
    std::function<LateAnswerPagesTest::Sender(LateAnswerPagesTest&)> send;
    ParseRecv answer;
    const char* handedWith;  // the handed request's number
    const char* refusal;  // the words it is handed with; nullptr none
    const char* shown;  // how its box starts once unlocked
};

std::vector<HeldAnswer> heldAnswers() {
    return {
        {"order page", [](LateAnswerPagesTest& t) { return t.orderPage(false); },
         answerTable({149, 146}, {{"", "C77"}}), "C77", nullptr, "委托已提交,合同号是C77"},
        {"cancel", [](LateAnswerPagesTest& t) { return t.cancelPage(); }, answerTable({146}, {{"1001"}}), "1001",
         nullptr, "撤单已提交!"},
        {"bank transfer", [](LateAnswerPagesTest& t) { return t.bankPage(); },
         answerTable({149, 1106}, {{"已受理", "SN9"}}), "SN9", nullptr, "转账请求已提交"},
        {"order page, refused", [](LateAnswerPagesTest& t) { return t.orderPage(false); },
         failedAnswer("-1", "可用资金不足"), "", "可用资金不足", "委托失败"},
        {"cancel, refused", [](LateAnswerPagesTest& t) { return t.cancelPage(); },
         failedAnswer("-1", "委托已成交,不能撤单"), "1001", "委托已成交,不能撤单", "撤单失败"},
        {"bank transfer, refused", [](LateAnswerPagesTest& t) { return t.bankPage(); },
         failedAnswer("-1", "银行余额不足"), "", "银行余额不足", "转账请求失败"},
    };
}

void expectHanded(const OwedRequest& handed, const HeldAnswer& c) {
    EXPECT_EQ(handed.contract, c.handedWith);
    EXPECT_EQ(handed.refusal.value_or("(none)"), c.refusal ? c.refusal : "(none)");
}

TEST_F(LateAnswerPagesTest, AnUnansweredRequestIsOfUnknownOutcomeAndItsLateAnswerIsShownAndReadAgain) {
    struct Case {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        const char* unknown;  // the start of what the time-out says
        const char* named;  // how the time-out names the request, as its late answer does
        const char* lookIn;  // where the customer looks before sending again
        ParseRecv late;
        const char* shown;  // what the late answer says
    };
    const Case cases[] = {
        {"order page", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, "委托结果未知:",
         "\r委托:买入 600000,价格10.00,数量100股\r", "“当日委托”", answerTable({149, 146}, {{"", "C77"}}),
         "收到迟到的委托应答:\r委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号是C77"},
        {"fast order window", [](LateAnswerPagesTest& t) { return t.orderPage(true); },
         "委托结果未知:", "\r委托:买入 600000,价格10.00,数量100股\r", "“当日委托”", failedAnswer("-1", "资金不足"),
         "收到迟到的委托应答:\r委托:买入 600000,价格10.00,数量100股\r委托失败,证券系统返回的原因:\r资金不足"},
        {"cancel", [](LateAnswerPagesTest& t) { return t.cancelPage(); },
         "撤单结果未知:", "\r撤单:合同编号1001,买入 600000 浦发银行\r", "“当日委托”", answerTable({146}, {{"1001"}}),
         "收到迟到的撤单应答:\r撤销的委托:合同编号1001,买入 600000 浦发银行\r撤单已提交!"},
        {"bank transfer", [](LateAnswerPagesTest& t) { return t.bankPage(); }, "转账结果未知:",
         "\r转账:银行转证券(转入) 工商银行 500元\r", "“资金流水”", answerTable({149, 1106}, {{"已受理", "SN9"}}),
         "收到迟到的转账应答:\r转账:银行转证券(转入) 工商银行 "
         "500元\r转账请求已提交,请在转账查询中查看转账结果!流水号:SN9"},
        {"fund cancel", [](LateAnswerPagesTest& t) { return t.fundCancelPage(); },
         "撤单结果未知:", "\r撤单:合同编号H1,000001\r", "“当日委托”", answerTable({146}, {{"H1"}}),
         "收到迟到的撤单应答:\r撤销的委托:合同编号H1,000001\r撤单已提交!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        body.rereads = 0;
        Sender s = c.send(*this);
        const std::size_t sentOnce = sent(s.reqIndex).size();
        ASSERT_GE(sentOnce, 1u);
        const std::size_t alertsBefore = h.alerts.shown().size();

        h.link.answer(s.win, s.reqIndex, sentTimeOut(41));
        QCoreApplication::processEvents();
        EXPECT_EQ(h.alerts.shown().size(), alertsBefore + 1);
        const QString told = lastAlert();
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.unknown))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.named))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.lookIn))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("接收应答超时或网络已断开")));
        EXPECT_FALSE(told.contains(QStringLiteral("失败"))) << told.toStdString();
        const int rereadsBefore = s.rereads();

        auto late = std::make_shared<ParseRecv>(c.late);
        late->requestSerial = 41;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
        // Its box waits for the window system's loop, not inside the trade loop's turn: the
        // trade link goes on while it is open.
        EXPECT_EQ(h.alerts.shown().size(), alertsBefore + 1);
        QCoreApplication::processEvents();
        h.advance(0ms);
        EXPECT_EQ(h.alerts.shown().size(), alertsBefore + 2);
        EXPECT_EQ(lastAlert(), QString::fromUtf8(c.shown)) << lastAlert().toStdString();
        EXPECT_EQ(h.alerts.shown().back().information, c.late.bsucflag);
        EXPECT_EQ(s.rereads(), rereadsBefore + 1);
        // Nothing went out again.
        EXPECT_EQ(sent(s.reqIndex).size(), sentOnce);
    }
}

// The link comes back while trading is locked, and a late answer with it: its box names the
// account's request, so it waits for the unlock, and is told once then.
TEST_F(LateAnswerPagesTest, ALateAnswerOverTheLockedPaneWaitsForTheUnlock) {
    const struct {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        ParseRecv late;
        const char* shown;
    } cases[] = {
        {"order page", [](LateAnswerPagesTest& t) { return t.orderPage(false); },
         answerTable({149, 146}, {{"", "C77"}}),
         "收到迟到的委托应答:\r委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号是C77"},
        {"cancel", [](LateAnswerPagesTest& t) { return t.cancelPage(); }, answerTable({146}, {{"1001"}}),
         "收到迟到的撤单应答:\r撤销的委托:合同编号1001,买入 600000 浦发银行\r撤单已提交!"},
        {"bank transfer", [](LateAnswerPagesTest& t) { return t.bankPage(); },
         answerTable({149, 1106}, {{"已受理", "SN9"}}),
         "收到迟到的转账应答:\r转账:银行转证券(转入) 工商银行 "
         "500元\r转账请求已提交,请在转账查询中查看转账结果!流水号:SN9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sender s = c.send(*this);
        h.link.answer(s.win, s.reqIndex, sentTimeOut(41));
        QCoreApplication::processEvents();
        h.hub->clientinfos->m_blocking = true;
        const std::size_t alertsBefore = h.alerts.shown().size();

        auto late = std::make_shared<ParseRecv>(c.late);
        late->requestSerial = 41;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
        QCoreApplication::processEvents();
        h.advance(0ms);
        EXPECT_EQ(h.alerts.shown().size(), alertsBefore);

        unlock();
        ASSERT_EQ(h.alerts.shown().size(), alertsBefore + 1);
        EXPECT_EQ(lastAlert(), QString::fromUtf8(c.shown)) << lastAlert().toStdString();
        HeldForUnlock::release();
        QCoreApplication::processEvents();
        EXPECT_EQ(h.alerts.shown().size(), alertsBefore + 1);
    }
}

// The late answer came over the locked pane, and the session ended from the lock before the
// unlock showed it: the request was out no more from the moment its answer came, so no way out
// names it as awaited; its box goes with the page, and the hub is handed the request with the
// number its answer gave, for the next login to name it by that number (which rules the row
// out of every other lookup); a refusal is handed with the broker's words instead, for the
// next login to tell them, not to look the request up.
TEST_F(LateAnswerPagesTest, ALateAnswerHeldByTheLockIsHandedOnWithItsNumberWhenThePageGoesFirst) {
    for (const HeldAnswer& c : heldAnswers()) {
        SCOPED_TRACE(c.name);
        Sender s = c.send(*this);
        h.link.answer(s.win, s.reqIndex, sentTimeOut(43));
        QCoreApplication::processEvents();
        h.hub->clientinfos->m_blocking = true;
        const std::size_t alertsBefore = h.alerts.shown().size();
        EXPECT_EQ(TimedOutRequests::allOut().size(), 1u);

        auto late = std::make_shared<ParseRecv>(c.answer);
        late->requestSerial = 43;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
        QCoreApplication::processEvents();
        h.advance(0ms);
        EXPECT_TRUE(TimedOutRequests::allOut().empty());
        EXPECT_EQ(TimedOutRequests::allUntold().size(), 1u);

        const std::size_t owedBefore = h.hub->owedRequests.size();
        s.page.reset();
        EXPECT_TRUE(TimedOutRequests::allUntold().empty());
        ASSERT_EQ(h.hub->owedRequests.size(), owedBefore + 1);
        expectHanded(h.hub->owedRequests.back(), c);
        unlock();
        EXPECT_EQ(h.alerts.shown().size(), alertsBefore);
        h.hub->owedRequests.clear();
    }
}

// Trading is locked while a request is out, and its answer comes in time: its box names the
// request and waits for the unlock, and the request stays written ahead, with the number its
// answer gave or the broker's words, until the box opens. The session ended from the lock
// first (the page goes), the hub is handed the request with them for the next login to tell;
// unlocked first, the box tells it and nothing is handed on.
TEST_F(LateAnswerPagesTest, AnAnswerInTimeHeldByTheLockIsHandedOnWhenTheSessionEndsFirst) {
    for (const HeldAnswer& c : heldAnswers()) {
        for (const bool sessionEnds : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (sessionEnds ? ", session ended" : ", unlocked"));
            Sender s = c.send(*this);
            ASSERT_EQ(TimedOutRequests::allOut().size(), 1u);
            h.hub->clientinfos->m_blocking = true;
            const std::size_t alertsBefore = h.alerts.shown().size();
            h.link.answer(s.win, s.reqIndex, ParseRecv(c.answer));
            QCoreApplication::processEvents();
            h.advance(0ms);
            QCoreApplication::processEvents();
            EXPECT_EQ(h.alerts.shown().size(), alertsBefore);
            // Answered: not awaited, but named as told at the next login should the trader leave.
            EXPECT_TRUE(TimedOutRequests::allOut().empty());
            ASSERT_EQ(TimedOutRequests::allUntold().size(), 1u);
            const std::vector<OwedRequest> ahead = TimedOutRequests::allAhead();
            ASSERT_EQ(ahead.size(), 1u);
            expectHanded(ahead[0], c);

            const std::size_t owedBefore = h.hub->owedRequests.size();
            if (sessionEnds) {
                s.page.reset();
                EXPECT_TRUE(TimedOutRequests::allUntold().empty());
                ASSERT_EQ(h.hub->owedRequests.size(), owedBefore + 1);
                expectHanded(h.hub->owedRequests.back(), c);
            }
            unlock();
            QCoreApplication::processEvents();
            if (sessionEnds) {
                EXPECT_EQ(h.alerts.shown().size(), alertsBefore);
            } else {
                ASSERT_GE(h.alerts.shown().size(), alertsBefore + 1);
                EXPECT_TRUE(h.alerts.shown()[alertsBefore].text.contains(QString::fromUtf8(c.shown)))
                    << h.alerts.shown()[alertsBefore].text.toStdString();
                EXPECT_TRUE(TimedOutRequests::allAhead().empty());
                EXPECT_TRUE(TimedOutRequests::allUntold().empty());
                s.page.reset();
                EXPECT_EQ(h.hub->owedRequests.size(), owedBefore);
            }
            h.hub->owedRequests.clear();
        }
    }
}

// A page goes (its pane closes at a log-out) with a request it gave up after its time-out, or
// one still out: no answer can reach the page any more, so it hands the request to the hub,
// which looks it up at the broker once the session can answer. It is handed over once.
TEST_F(LateAnswerPagesTest, APageGoingHandsItsRequestsOfUnknownOutcomeToTheHub) {
    const struct {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        OwedRequest::Kind kind;
        const char* what;  // as the late box would have named it
    } cases[] = {
        {"order page", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, OwedRequest::Kind::Order,
         "买入 600000,价格10.00,数量100股"},
        {"cancel page", [](LateAnswerPagesTest& t) { return t.cancelPage(); }, OwedRequest::Kind::Cancel,
         "合同编号1001,买入 600000 浦发银行"},
        {"fund cancel", [](LateAnswerPagesTest& t) { return t.fundCancelPage(); }, OwedRequest::Kind::FundCancel,
         "合同编号H1,000001"},
        {"bank page", [](LateAnswerPagesTest& t) { return t.bankPage(); }, OwedRequest::Kind::Transfer,
         "银行转证券(转入) 工商银行 500元"},
    };
    for (const auto& c : cases) {
        for (const bool givenUp : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (givenUp ? ", given up" : ", still out"));
            Sender s = c.send(*this);
            if (givenUp) {
                h.link.answer(s.win, s.reqIndex, sentTimeOut(61));
                QCoreApplication::processEvents();
            }
            const std::size_t owedBefore = h.hub->owedRequests.size();
            s.page.reset();
            EXPECT_EQ(h.hub->owedRequests.size(), owedBefore + 1);
            if (h.hub->owedRequests.size() != owedBefore + 1) continue;
            EXPECT_EQ(h.hub->owedRequests.back().kind, c.kind);
            EXPECT_EQ(h.hub->owedRequests.back().what, c.what);
            h.hub->owedRequests.clear();
        }
    }
}

// Two orders from one page, both without their answers in time: each late answer names the
// order it answers, found by the number the connection gave its time-out, whichever comes
// first. Each went out under a key of its own: the page gives a key up with its request.
TEST_F(LateAnswerPagesTest, EachLateAnswerNamesTheOrderItAnswers) {
    const struct {
        std::uint64_t serial;
        ParseRecv answer;
        const char* order;
        const char* outcome;
    } lates[] = {
        {51, failedAnswer("-1", "资金不足"), ",价格10.00,数量100股\r", "委托失败,证券系统返回的原因:\r资金不足"},
        {52, answerTable({149, 146}, {{"", "C78"}}), ",价格10.50,数量300股\r", "委托已提交,合同号是C78"},
    };
    for (const bool oldestFirst : {true, false}) {
        SCOPED_TRACE(oldestFirst ? "oldest first" : "newest first");
        Sender s = orderPage(false);
        auto* page = dynamic_cast<ETradeWTView*>(s.page.get());
        ASSERT_NE(page, nullptr);
        const std::size_t sentBefore = sent(s.reqIndex).size();
        h.link.answer(s.win, s.reqIndex, sentTimeOut(51));
        page->gppriceText->setText("10.50");
        page->gpnumText->setText("300");
        page->handleResult(true, 0);
        ASSERT_EQ(sent(s.reqIndex).size(), sentBefore + 1);
        const std::int32_t second = sent(s.reqIndex).back().objIndex;
        EXPECT_NE(second, s.win);
        h.link.answer(second, s.reqIndex, sentTimeOut(52));
        QCoreApplication::processEvents();

        const std::int32_t keys[] = {s.win, second};
        for (std::size_t n = 0; n < 2; ++n) {
            const std::size_t i = oldestFirst ? n : 1 - n;
            const auto& late = lates[i];
            SCOPED_TRACE(late.serial);
            auto answer = std::make_shared<ParseRecv>(late.answer);
            answer->requestSerial = late.serial;
            EXPECT_TRUE(h.link.areceiver().OnLateAnswer(keys[i], s.reqIndex, answer));
            QCoreApplication::processEvents();
            const QString shown = lastAlert();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("收到迟到的委托应答:\r委托:买入 600000")))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(late.order))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QString::fromUtf8(late.outcome))) << shown.toStdString();
        }
        EXPECT_EQ(sent(s.reqIndex).size(), sentBefore + 1);
    }
}

// The page an order or a cancel went out from is left while the request is out (the
// trader clicks 资金股份): its outcome is told all the same, once, whether its answer comes in
// time or after its time-out.
TEST_F(LateAnswerPagesTest, APageLeftWhileItsRequestIsOutIsToldItsOutcome) {
    const struct {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        bool late;
        ParseRecv answer;
        const char* told;  // the box of the answer, in time or late
    } cases[] = {
        {"order, in time", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, false,
         answerTable({149, 146}, {{"", "C81"}}), "委托已提交,合同号是C81"},
        {"order, late", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, true,
         answerTable({149, 146}, {{"", "C82"}}),
         "收到迟到的委托应答:\r委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号是C82"},
        {"order refused, late", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, true,
         failedAnswer("-1", "资金不足"),
         "收到迟到的委托应答:\r委托:买入 600000,价格10.00,数量100股\r委托失败,证券系统返回的原因:\r资金不足"},
        {"cancel, in time", [](LateAnswerPagesTest& t) { return t.cancelPage(); }, false,
         answerTable({146}, {{"1001"}}), "撤单已提交!"},
        {"cancel, late", [](LateAnswerPagesTest& t) { return t.cancelPage(); }, true, answerTable({146}, {{"1001"}}),
         "收到迟到的撤单应答:\r撤销的委托:合同编号1001,买入 600000 浦发银行\r撤单已提交!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sender s = c.send(*this);
        auto* page = dynamic_cast<TradePage*>(s.page.get());
        ASSERT_NE(page, nullptr);
        const std::size_t before = h.alerts.shown().size();
        const std::size_t sentOnce = sent(s.reqIndex).size();
        // As the switcher leaves it for another page.
        page->RemoveObjs();
        page->hide();
        if (c.late) {
            h.link.answer(s.win, s.reqIndex, sentTimeOut(71));
            QCoreApplication::processEvents();
            ASSERT_EQ(h.alerts.shown().size(), before + 1);
            EXPECT_TRUE(lastAlert().contains(QStringLiteral("结果未知"))) << lastAlert().toStdString();
            auto late = std::make_shared<ParseRecv>(c.answer);
            late->requestSerial = 71;
            EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
        } else {
            h.link.answer(s.win, s.reqIndex, c.answer);
        }
        QCoreApplication::processEvents();
        h.advance(0ms);
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + (c.late ? 2 : 1));
        EXPECT_EQ(lastAlert(), QString::fromUtf8(c.told)) << lastAlert().toStdString();
        // Nothing went out again.
        EXPECT_EQ(sent(s.reqIndex).size(), sentOnce);
    }
}

// Order 1's late answer comes while order 2 is under way from the same page: typed, waiting
// for its maximum at its new price, or on the wire. The box tells order 1's answer; order 2
// is neither cleared nor dropped: its confirmation and its own answer follow.
TEST_F(LateAnswerPagesTest, ALateAnswerLeavesTheNextOrderUnderWay) {
    enum class Next { Typed, WaitsForItsMaximum, OnTheWire };
    const struct {
        const char* name;
        Next next;
    } cases[] = {
        {"typed", Next::Typed}, {"waits for its maximum", Next::WaitsForItsMaximum}, {"on the wire", Next::OnTheWire}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sender s = orderPage(false);
        auto* page = dynamic_cast<ETradeWTView*>(s.page.get());
        ASSERT_NE(page, nullptr);
        const std::size_t ordersBefore = sent(9).size();
        h.link.answer(s.win, 9, sentTimeOut(91));
        QCoreApplication::processEvents();

        page->gppriceText->setText("10.50");
        page->gpnumText->setText("200");
        const std::size_t maximaBefore = sent(5).size();
        if (c.next == Next::WaitsForItsMaximum) {
            page->doneButtonClick();
            ASSERT_TRUE(page->m_bbusy);
            ASSERT_EQ(sent(5).size(), maximaBefore + 1);
        }
        if (c.next == Next::OnTheWire) {
            page->handleResult(true, 0);
            ASSERT_EQ(sent(9).size(), ordersBefore + 1);
        }
        const std::size_t alertsBefore = h.alerts.shown().size();
        auto late = std::make_shared<ParseRecv>(answerTable({149, 146}, {{"", "C1"}}));
        late->requestSerial = 91;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, 9, late));
        QCoreApplication::processEvents();
        h.advance(0ms);
        ASSERT_EQ(h.alerts.shown().size(), alertsBefore + 1);
        EXPECT_EQ(lastAlert(),
                  QStringLiteral("收到迟到的委托应答:\r委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号是C1"));
        // Nothing cleared under order 2.
        EXPECT_EQ(page->codeText(), "600000");
        EXPECT_EQ(page->priceText(), "10.50");
        EXPECT_EQ(page->gpnumText->text(), QStringLiteral("200"));

        if (c.next == Next::Typed) {
            // Order 1 took its funds: the maximum shown is read again, order 2 left as typed.
            ASSERT_EQ(sent(5).size(), maximaBefore + 1);
            EXPECT_EQ(sent(5).back().field("F949"), "10.50");
            h.link.answer(page->tradeindex, 5, answerTable({201}, {{"3100"}}));
            EXPECT_EQ(page->maxbuysellLabel->text(), QStringLiteral("3100"));
            page->doneButtonClick();
        }
        if (c.next != Next::OnTheWire) {
            // The maximum at 10.50 comes; the confirmation follows and "确定" sends order 2.
            ASSERT_GT(sent(5).size(), maximaBefore);
            EXPECT_EQ(sent(5).back().field("F949"), "10.50");
            h.link.answer(page->tradeindex, 5, answerTable({201}, {{"3000"}}));
            QCoreApplication::processEvents();
            ASSERT_EQ(h.alerts.shown().size(), alertsBefore + 2);
            EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("交易确认"));
        }
        ASSERT_EQ(sent(9).size(), ordersBefore + 1);
        EXPECT_EQ(sent(9).back().field("F140"), "600000");
        EXPECT_EQ(sent(9).back().field("F144"), "200");
        // Order 2 went under a key of its own, and its own answer is told.
        EXPECT_NE(sent(9).back().objIndex, s.win);
        const std::size_t shownBeforeOwn = h.alerts.shown().size();
        h.link.answer(sent(9).back().objIndex, 9, answerTable({149, 146}, {{"", "C2"}}));
        QCoreApplication::processEvents();
        h.advance(0ms);
        ASSERT_EQ(h.alerts.shown().size(), shownBeforeOwn + 1);
        EXPECT_EQ(lastAlert(), QStringLiteral("委托已提交,合同号是C2"));
        EXPECT_FALSE(page->m_bbusy);
    }
}

// What the lookup of an owed request takes from the pages: an accepted order's 合同号 and an
// accepted bank transfer's 流水号, in time or late (known as it comes, before its box), are
// kept by the hub under the account with when the answer came by the local clock; a refusal
// keeps nothing.
TEST_F(LateAnswerPagesTest, AnAcceptedAnswersNumberIsKeptForTheOwedLookup) {
    using Numbers = AnsweredNumbers::Numbers;
    const struct {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        bool late;
        ParseRecv answer;
        Numbers AnsweredNumbers::*kept;
        Numbers AnsweredNumbers::*other;
        const char* number;  // "" when none is kept
    } cases[] = {
        {"order page, in time", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, false,
         answerTable({149, 146}, {{"", "C81"}}), &AnsweredNumbers::contracts, &AnsweredNumbers::serials, "C81"},
        {"fast order window, late", [](LateAnswerPagesTest& t) { return t.orderPage(true); }, true,
         answerTable({149, 146}, {{"", "C82"}}), &AnsweredNumbers::contracts, &AnsweredNumbers::serials, "C82"},
        {"order refused", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, false,
         failedAnswer("-1", "资金不足"), &AnsweredNumbers::contracts, &AnsweredNumbers::serials, ""},
        {"bank transfer, in time", [](LateAnswerPagesTest& t) { return t.bankPage(); }, false,
         answerTable({149, 1106}, {{"已受理", "SN81"}}), &AnsweredNumbers::serials, &AnsweredNumbers::contracts,
         "SN81"},
        {"bank transfer, late", [](LateAnswerPagesTest& t) { return t.bankPage(); }, true,
         answerTable({149, 1106}, {{"已受理", "SN82"}}), &AnsweredNumbers::serials, &AnsweredNumbers::contracts,
         "SN82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.hub->answeredNumbers = {};
        const LocalTime before = LocalTime::of(h.hub->wallClock().now());
        Sender s = c.send(*this);
        if (c.late) {
            h.link.answer(s.win, s.reqIndex, sentTimeOut(61));
            QCoreApplication::processEvents();
            auto late = std::make_shared<ParseRecv>(c.answer);
            late->requestSerial = 61;
            EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
        } else {
            h.link.answer(s.win, s.reqIndex, c.answer);
        }
        const LocalTime after = LocalTime::of(h.hub->wallClock().now());
        const Numbers& kept = h.hub->answeredNumbers.*c.kept;
        ASSERT_EQ(kept.size(), *c.number ? 1u : 0u);
        if (*c.number) {
            EXPECT_EQ(kept.begin()->first, std::make_pair(std::string("10000001"), std::string(c.number)));
            const LocalTime came = kept.begin()->second;
            EXPECT_TRUE(came.day == before.day || came.day == after.day) << came.day;
            EXPECT_TRUE(before.day != after.day || (came.at >= before.at && came.at <= after.at)) << came.at;
        }
        EXPECT_TRUE((h.hub->answeredNumbers.*c.other).empty());
        QCoreApplication::processEvents();
        h.advance(0ms);
    }
}

// A request whose outcome stays unknown is owed with the time it went out by the local
// clock, whatever the quote server's clock is measured at: the broker's own answers say how
// its clock stands to ours, no other server's does.
TEST_F(LateAnswerPagesTest, AnOwedRequestKeepsWhenItWentOutByTheLocalClock) {
    const struct {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        bool measured;
    } cases[] = {
        {"order page", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, true},
        {"bank transfer", [](LateAnswerPagesTest& t) { return t.bankPage(); }, true},
        {"order page, the quote server's clock not measured", [](LateAnswerPagesTest& t) { return t.orderPage(false); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.hub->sysYMD = c.measured ? 20231016 : 0;
        h.hub->hourDiff = 2;
        h.hub->minuteDiff = -3;
        h.hub->secondDiff = 0;
        h.hub->owedRequests.clear();
        OwedRequest before;
        before.stampSent(h.hub->wallClock().now());
        Sender s = c.send(*this);
        OwedRequest after;
        after.stampSent(h.hub->wallClock().now());
        h.link.answer(s.win, s.reqIndex, sentTimeOut(71));
        QCoreApplication::processEvents();
        h.link.areceiver().OnLateAnswerGone(s.win, s.reqIndex, 71);
        QCoreApplication::processEvents();
        h.advance(0ms);
        ASSERT_EQ(h.hub->owedRequests.size(), 1u);
        const std::int32_t at = h.hub->owedRequests[0].sentAt;
        // Its day: kept past the day, the day's lists no longer tell it.
        EXPECT_EQ(h.hub->owedRequests[0].sentDay, OwedRequestsTeller::today(h.hub.get()));
        // The clock may pass midnight between the two readings.
        const bool within = before.sentAt <= after.sentAt ? at >= before.sentAt && at <= after.sentAt
                                                          : at >= before.sentAt || at <= after.sentAt;
        EXPECT_TRUE(within) << at;
    }
}

// A request given up keeps its key registered only while its late answer is looked out for:
// once the connection says it will not come, the key goes and the request is forgotten.
TEST_F(LateAnswerPagesTest, AKeyGivenUpGoesWhenItsLateAnswerWillNotCome) {
    const struct {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
    } cases[] = {
        {"order page", [](LateAnswerPagesTest& t) { return t.orderPage(false); }},
        {"cancel", [](LateAnswerPagesTest& t) { return t.cancelPage(); }},
        {"bank transfer", [](LateAnswerPagesTest& t) { return t.bankPage(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sender s = c.send(*this);
        const std::size_t live = h.link.areceiver().count();
        h.link.answer(s.win, s.reqIndex, sentTimeOut(33));
        QCoreApplication::processEvents();
        h.advance(100ms);
        // The key given up stays beside the page's new one.
        EXPECT_EQ(h.link.areceiver().count(), live + 1);
        h.link.areceiver().OnLateAnswerGone(s.win, s.reqIndex, 33);
        EXPECT_EQ(h.link.areceiver().count(), live);
        auto late = std::make_shared<ParseRecv>(answerTable({149}, {{"C9"}}));
        late->requestSerial = 33;
        EXPECT_FALSE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
    }
}

// A cash repayment given up unanswered: it is no order, so neither 当日委托 nor the lookup
// after a new login finds it. Its box names the financing contracts as the place to look,
// whether a late answer may still come or the link went with it; and when the late answer
// will not come any more, the trader is told so, once, with the same place to look. Kept as
// an owed request all the same (written ahead as it goes, handed on once no late answer can
// come), so that a quit or a kill leaves the next login to tell it.
TEST_F(LateAnswerPagesTest, ARepaymentWhoseAnswerNeverComesIsToldWhereToLook) {
    h.setCredit(true);
    const QString look =
        QStringLiteral("请在“信用融资合约查询”中查看未还金额是否已减少,再决定是否重新还款,以免重复还款!");
    for (const std::uint64_t serial : {std::uint64_t{51}, std::uint64_t{0}}) {
        SCOPED_TRACE(serial);
        h.hub->owedRequests.clear();
        auto page = makePage(WtOrderKinds::kCashRepay);
        page->panels.xjhkpriceText->setText(QStringLiteral("5000.00"));
        page->handleResult(true, 0);
        ASSERT_EQ(sent(114).size(), serial == 0 ? 2u : 1u);
        const std::vector<OwedRequest> ahead = TimedOutRequests::allAhead();
        ASSERT_EQ(ahead.size(), 1u);
        EXPECT_EQ(ahead[0].kind, OwedRequest::Kind::Repayment);
        EXPECT_EQ(ahead[0].what, "现金还款 5000.00元");
        EXPECT_EQ(ahead[0].amount, "5000.00");
        const std::int32_t win = page->tradeindex;
        const std::size_t before = h.alerts.shown().size();
        h.link.answer(win, 114, sentTimeOut(serial));
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        const QString told = h.alerts.shown().back().text;
        EXPECT_TRUE(told.startsWith(QStringLiteral("还款结果未知:\r还款:现金还款 5000.00元\r"))) << told.toStdString();
        EXPECT_TRUE(told.endsWith(look)) << told.toStdString();
        EXPECT_EQ(told.contains(QStringLiteral("收到迟到的应答时将另行告知")), serial != 0) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("当日委托"))) << told.toStdString();
        // The link went with it: no late answer can come, and it is owed at once.
        ASSERT_EQ(h.hub->owedRequests.size(), serial == 0 ? 1u : 0u);
        if (serial == 0) {
            EXPECT_EQ(h.hub->owedRequests[0].kind, OwedRequest::Kind::Repayment);
            continue;
        }
        h.link.areceiver().OnLateAnswerGone(win, 114, serial);
        QCoreApplication::processEvents();
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + 2);
        EXPECT_EQ(h.alerts.shown().back().text,
                  QStringLiteral("还款结果仍未知:\r还款:现金还款 5000.00元\r该还款请求的应答已不会到达。\r") + look);
        ASSERT_EQ(h.hub->owedRequests.size(), 1u);
        EXPECT_EQ(h.hub->owedRequests[0].kind, OwedRequest::Kind::Repayment);
        EXPECT_EQ(h.hub->owedRequests[0].amount, "5000.00");
        EXPECT_TRUE(TimedOutRequests::allAhead().empty());
        // Once: news of the same answer again says nothing more.
        h.link.areceiver().OnLateAnswerGone(win, 114, serial);
        QCoreApplication::processEvents();
        h.advance(100ms);
        EXPECT_EQ(h.alerts.shown().size(), before + 2);
    }
}

// A repayment's late answer, refused or taken, is worded as a repayment throughout: the
// lead, the name of what went out and the outcome; never as an order.
TEST_F(LateAnswerPagesTest, ARepaymentsLateAnswerIsToldAsARepayment) {
    h.setCredit(true);
    const struct {
        bool ok;
        const char* told;
    } cases[] = {
        {false, "收到迟到的还款应答:\r还款:现金还款 5000.00元\r还款失败,证券系统返回的原因:\r可还金额不足"},
        {true, "收到迟到的还款应答:\r还款:现金还款 5000.00元\r还款已提交"},
    };
    std::uint64_t serial = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ok);
        auto page = makePage(WtOrderKinds::kCashRepay);
        page->panels.xjhkpriceText->setText(QStringLiteral("5000.00"));
        page->handleResult(true, 0);
        const std::int32_t win = page->tradeindex;
        h.link.answer(win, 114, sentTimeOut(++serial));
        h.advance(100ms);
        auto late = std::make_shared<ParseRecv>(answerTable({149}, {{""}}));
        late->requestSerial = serial;
        late->bsucflag = c.ok;
        if (!c.ok) late->psErrorData = "可还金额不足";
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(win, 114, late));
        QCoreApplication::processEvents();
        h.advance(100ms);
        EXPECT_EQ(lastAlert(), QString::fromUtf8(c.told));
    }
}

// A page left for another (当日委托, say) and shown again registers under a new index: the
// late answer of a request it sent under the old one still reaches it, named, and the old
// index goes once nothing more is awaited under it.
TEST_F(LateAnswerPagesTest, ALateAnswerReachesThePageShownAgainUnderANewIndex) {
    const struct {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        ParseRecv late;
        const char* named;
    } cases[] = {
        {"order page", [](LateAnswerPagesTest& t) { return t.orderPage(false); },
         answerTable({149, 146}, {{"", "C79"}}), "委托:买入 600000,价格10.00,数量100股\r"},
        {"cancel", [](LateAnswerPagesTest& t) { return t.cancelPage(); }, answerTable({146}, {{"1001"}}),
         "撤销的委托:合同编号1001,买入 600000 浦发银行\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sender s = c.send(*this);
        h.link.answer(s.win, s.reqIndex, sentTimeOut(61));
        QCoreApplication::processEvents();
        auto* page = dynamic_cast<TradePage*>(s.page.get());
        ASSERT_NE(page, nullptr);
        page->RemoveObjs();
        page->onviewWillAppear();
        page->onviewDidAppear(false);
        h.advance(0ms);
        ASSERT_NE(page->tradeindex, s.win);

        auto late = std::make_shared<ParseRecv>(c.late);
        late->requestSerial = 61;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
        QCoreApplication::processEvents();
        EXPECT_TRUE(lastAlert().contains(QString::fromUtf8(c.named))) << lastAlert().toStdString();
        // Nothing more awaited under the old index: it is given up.
        EXPECT_FALSE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
    }
}

// The page after a late answer is the page its answer in time would have left: an accepted
// order's form emptied (its funds and maximum were read before the order took its share)
// and the fast order window closed, a refused one's kept; a transfer made empties the form,
// a refused one the passwords only.
TEST_F(LateAnswerPagesTest, ALateAnswerLeavesThePageAsItsAnswerInTimeWould) {
    struct Case {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        ParseRecv answer;
    };
    const Case cases[] = {
        {"order accepted", [](LateAnswerPagesTest& t) { return t.orderPage(false); },
         answerTable({149, 146}, {{"", "C77"}})},
        {"order refused", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, failedAnswer("-1", "资金不足")},
        {"fast order accepted", [](LateAnswerPagesTest& t) { return t.orderPage(true); },
         answerTable({149, 146}, {{"", "C78"}})},
        {"fast order refused", [](LateAnswerPagesTest& t) { return t.orderPage(true); },
         failedAnswer("-1", "资金不足")},
        {"transfer made", [](LateAnswerPagesTest& t) { return t.bankPage(); },
         answerTable({149, 1106}, {{"已受理", "SN9"}})},
        {"transfer refused", [](LateAnswerPagesTest& t) { return t.bankPage(); }, failedAnswer("-1", "银行密码错误")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settle = [&] {
            QCoreApplication::processEvents();
            h.advance(0ms);
            h.advance(100ms);
        };
        Sender inTime = c.send(*this);
        const std::vector<std::string> before = inTime.state();
        h.link.answer(inTime.win, inTime.reqIndex, c.answer);
        settle();
        const std::vector<std::string> answered = inTime.state();
        // Its notifications would reach the next page too.
        inTime.page.reset();

        Sender late = c.send(*this);
        ASSERT_EQ(late.state(), before);
        h.link.answer(late.win, late.reqIndex, sentTimeOut(42));
        settle();
        // The unknown outcome keeps the form: the trader looks before sending again.
        EXPECT_EQ(late.state(), before);
        auto lateAnswer = std::make_shared<ParseRecv>(c.answer);
        lateAnswer->requestSerial = 42;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(late.win, late.reqIndex, lateAnswer));
        settle();
        EXPECT_EQ(late.state(), answered);
    }
}

// A late transfer answer that comes while the trader types the next transfer: the box tells
// what the answer was about, and the next amount (and the passwords typed for it) stay.
TEST_F(LateAnswerPagesTest, ALateTransferAnswerKeepsTheNextAmount) {
    const struct {
        const char* name;
        ParseRecv answer;
        const char* said;
    } cases[] = {
        {"transfer made", answerTable({149, 1106}, {{"已受理", "SN9"}}), "流水号:SN9"},
        {"transfer refused", failedAnswer("-1", "银行密码错误"), "银行密码错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sender s = bankPage();
        auto* bank = dynamic_cast<ETradeBankView*>(s.page.get());
        ASSERT_NE(bank, nullptr);
        h.link.answer(s.win, s.reqIndex, sentTimeOut(52));
        QCoreApplication::processEvents();
        h.advance(100ms);
        for (const char* amount : {"2000", "800"}) bank->zzjeText->setText(QString::fromUtf8(amount));
        const std::vector<std::string> typed = s.state();
        ASSERT_EQ(typed.back(), "800");
        const std::size_t alertsBefore = h.alerts.shown().size();
        auto late = std::make_shared<ParseRecv>(c.answer);
        late->requestSerial = 52;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
        QCoreApplication::processEvents();
        h.advance(0ms);
        ASSERT_EQ(h.alerts.shown().size(), alertsBefore + 1);
        EXPECT_TRUE(
            lastAlert().startsWith(QStringLiteral("收到迟到的转账应答:\r转账:银行转证券(转入) 工商银行 500元\r")))
            << lastAlert().toStdString();
        EXPECT_TRUE(lastAlert().contains(QString::fromUtf8(c.said))) << lastAlert().toStdString();
        EXPECT_EQ(s.state(), typed);
    }
}

// Alerts answered "确定", one question answered while something happens behind it.
class TraderBehindAQuestion final : public platform::ui::AlertSink {
public:
    TraderBehindAQuestion() : previous_(platform::ui::Alert::sink()) { platform::ui::Alert::setSink(this); }
    ~TraderBehindAQuestion() override { platform::ui::Alert::setSink(previous_); }
    TraderBehindAQuestion(const TraderBehindAQuestion&) = delete;
    TraderBehindAQuestion& operator=(const TraderBehindAQuestion&) = delete;

    platform::ui::AlertAnswer answer(const QString&, const QString& text, bool withCancel) override {
        shown.push_back(text);
        if (withCancel && whileOpen) std::exchange(whileOpen, nullptr)();
        return platform::ui::AlertAnswer::Ok;
    }

    std::vector<QString> shown;
    std::function<void()> whileOpen;  // runs while the next question is open

private:
    platform::ui::AlertSink* previous_;
};

// A late answer that comes while the next request's confirmation is open waits until that is
// answered, and "确定" then sends nothing: the late answer may be to the very request the
// trader is making again. The trader sees the late answer, then hears that the request did
// not go; pressed again, it goes. So too when the late answer came just before the question,
// while the trader typed, and its box still waits for a pause in the typing.
TEST_F(LateAnswerPagesTest, ALateAnswerWaitsForAnOpenConfirmation) {
    struct Case {
        const char* name;
        std::function<Sender(LateAnswerPagesTest&)> send;
        std::function<void(QWidget&)> confirmNext;  // the next request, up to its confirmation
        std::function<void(const SentRequest&)> expectSent;
        const char* what;  // the not-sent box's word for it
        bool whileTyping;  // the late answer comes as the trader types, before the question
    };
    const auto nextOrder = [](QWidget& page) {
        auto& order = dynamic_cast<ETradeWTView&>(page);
        order.gpnumText->clear();
        QTest::keyClicks(order.gpnumText, "200");
        order.maxbuysellLabel->setText("3300");
        order.doBuySell();
    };
    const auto orderSent = [](const SentRequest& r) {
        EXPECT_EQ(r.field("F140"), "600000");
        EXPECT_EQ(r.field("F144"), "200");
    };
    const Case cases[] = {
        {"order page", [](LateAnswerPagesTest& t) { return t.orderPage(false); }, nextOrder, orderSent, "委托", false},
        {"order page, the late box waiting for the typing to pause",
         [](LateAnswerPagesTest& t) { return t.orderPage(false); }, nextOrder, orderSent, "委托", true},
        {"bank page", [](LateAnswerPagesTest& t) { return t.bankPage(); },
         [this](QWidget& page) {
             auto& bank = dynamic_cast<ETradeBankView&>(page);
             bank.zzjeText->setText("700");
             bank.doneButton->click();
             QCoreApplication::processEvents();
             h.advance(100ms);
         },
         [](const SentRequest& r) {
             EXPECT_EQ(r.field("F1107"), "700");
             EXPECT_EQ(r.field("F135"), "135790");
         },
         "转账", false},
        {"cancel page", [](LateAnswerPagesTest& t) { return t.cancelPage(); },
         [this](QWidget& page) {
             auto& cancel = dynamic_cast<ETradeWTCancelView&>(page);
             // The list as it stands, should it have been read again; the same row chosen.
             h.link.answer(
                 cancel.tradeindex, static_cast<std::int16_t>(cancel.GetQueryindexFromTag() + 1004),
                 answerTable({140, 141, 146, 131, 123, 125}, {{"600000", "浦发银行", "1001", "买入", "A1", "0"}}));
             cancel.tableView()->selectionModel()->select(cancel.gridModel()->index(0, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
             cancel.myWtCancel();
             QCoreApplication::processEvents();
             h.advance(0ms);
         },
         [](const SentRequest& r) { EXPECT_EQ(r.field("F146"), "1001"); }, "撤单", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sender s = c.send(*this);
        h.link.answer(s.win, s.reqIndex, sentTimeOut());
        QCoreApplication::processEvents();
        h.advance(100ms);
        const std::size_t sentBefore = sent(s.reqIndex).size();
        const auto lateComes = [&] {
            EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex,
                                                        std::make_shared<ParseRecv>(answerTable({149}, {{"C77"}}))));
            QCoreApplication::processEvents();
        };

        TraderBehindAQuestion trader;
        if (c.whileTyping) {
            auto& order = dynamic_cast<ETradeWTView&>(*s.page);
            QTest::keyClicks(order.gpnumText, "0");
            lateComes();
            ASSERT_TRUE(trader.shown.empty());
        } else {
            trader.whileOpen = lateComes;
        }
        if (auto* bank = dynamic_cast<ETradeBankView*>(s.page.get())) {
            bank->zjmmText->setText("135790");
            bank->yhmmText->setText("246800");
        }
        c.confirmNext(*s.page);
        QCoreApplication::processEvents();
        h.advance(0ms);
        ASSERT_FALSE(trader.whileOpen);
        EXPECT_EQ(sent(s.reqIndex).size(), sentBefore);
        // The question, the late answer, then what did not go (the late box after it while
        // the typing goes on).
        h.advance(ETradeWTView::kTypingPause);
        EXPECT_EQ(trader.shown.size(), 3u);
        if (trader.shown.size() != 3u) continue;
        const QString late = trader.shown[c.whileTyping ? 2 : 1];
        const QString notSent = trader.shown[c.whileTyping ? 1 : 2];
        // A cancel's late box names the order it cancelled rather than the answer's number.
        EXPECT_TRUE(late.contains(QStringLiteral("C77")) || late.startsWith(QStringLiteral("收到迟到的撤单应答:")))
            << late.toStdString();
        EXPECT_EQ(notSent.toStdString(), RequestGate::notSentText(RequestGate::Stop::AnswerWaiting, c.what));

        // Seen: the same press goes now.
        c.confirmNext(*s.page);
        QCoreApplication::processEvents();
        EXPECT_EQ(sent(s.reqIndex).size(), sentBefore + 1);
        if (sent(s.reqIndex).size() > sentBefore) c.expectSent(sent(s.reqIndex).back());
    }
}

// The fast order window's page stays for the run, across sessions. Its order given up after
// the time-out is answered late (over the lock, or with its box on its way), and the session
// ends before the box shows: the page hands the order on with the number its answer gave, as
// a page going does; its box never opens over the next session, and the next order it
// confirms goes, held back by nothing unseen.
TEST_F(LateAnswerPagesTest, TheFastWindowsPageHandsOnWhatItHasNotToldWhenItsSessionEnds) {
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "over the lock" : "its box on its way");
        TraderBehindAQuestion trader;
        Sender s = orderPage(true);
        auto& page = dynamic_cast<ETradeWTView&>(*s.page);
        h.link.answer(s.win, s.reqIndex, sentTimeOut(47));
        QCoreApplication::processEvents();
        h.hub->clientinfos->m_blocking = locked;
        auto late = std::make_shared<ParseRecv>(answerTable({149, 146}, {{"", "C78"}}));
        late->requestSerial = 47;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(s.win, s.reqIndex, late));
        if (locked) QCoreApplication::processEvents();
        const std::size_t shownBefore = trader.shown.size();
        const std::size_t owedBefore = h.hub->owedRequests.size();

        page.sessionEnded();
        ASSERT_EQ(h.hub->owedRequests.size(), owedBefore + 1);
        EXPECT_EQ(h.hub->owedRequests.back().contract, "C78");
        EXPECT_TRUE(TimedOutRequests::allUntold().empty());
        EXPECT_TRUE(TimedOutRequests::allOut().empty());
        h.hub->clientinfos->m_blocking = false;
        HeldForUnlock::release();
        QCoreApplication::processEvents();
        h.advance(ETradeWTView::kTypingPause);
        EXPECT_EQ(trader.shown.size(), shownBefore);

        const std::size_t sentBefore = sent(s.reqIndex).size();
        page.gpnumText->clear();
        QTest::keyClicks(page.gpnumText, "200");
        page.maxbuysellLabel->setText("3300");
        page.doBuySell();
        QCoreApplication::processEvents();
        EXPECT_EQ(sent(s.reqIndex).size(), sentBefore + 1);
        h.hub->owedRequests.clear();
    }
}

// The same for an answer in time, its box on its way when the session ends: handed on with
// the number it gave or the broker's words, for the next login to tell; never told as well
// by a box of the ended session.
TEST_F(LateAnswerPagesTest, TheFastWindowsPageHandsOnAnAnswerInTimeNotShownWhenItsSessionEnds) {
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        TraderBehindAQuestion trader;
        Sender s = orderPage(true);
        auto& page = dynamic_cast<ETradeWTView&>(*s.page);
        const std::size_t shownBefore = trader.shown.size();
        const std::size_t owedBefore = h.hub->owedRequests.size();
        // Its box is posted to the window system's loop, which has not run yet.
        h.link.areceiver().OnReceive(s.win, s.reqIndex,
                                     std::make_shared<ParseRecv>(accepted ? answerTable({149, 146}, {{"", "C15"}})
                                                                          : failedAnswer("-1", "可用资金不足")));
        ASSERT_EQ(TimedOutRequests::allUntold().size(), 1u);

        page.sessionEnded();
        ASSERT_EQ(h.hub->owedRequests.size(), owedBefore + 1);
        EXPECT_EQ(h.hub->owedRequests.back().contract, accepted ? "C15" : "");
        EXPECT_EQ(h.hub->owedRequests.back().refusal.value_or("(none)"), accepted ? "(none)" : "可用资金不足");
        QCoreApplication::processEvents();
        h.advance(ETradeWTView::kTypingPause);
        QCoreApplication::processEvents();
        EXPECT_EQ(trader.shown.size(), shownBefore) << trader.shown.back().toStdString();
        h.hub->owedRequests.clear();
    }
}

// The log-out ends what the fast window's page has queued or on the wire before the page
// hands on the rest: a queued order was never sent and is owed nothing; one on the wire is
// owed once, and the box the ending opens names it.
TEST_F(LateAnswerPagesTest, TheFastWindowsOrderEndedByTheLogOutIsOwedOnlyIfItWasWritten) {
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "on the wire" : "queued");
        TraderBehindAQuestion trader;
        Sender s = orderPage(true);
        auto& page = dynamic_cast<ETradeWTView&>(*s.page);
        const std::size_t owedBefore = h.hub->owedRequests.size();
        ParseRecv ending;
        ending.setFailure("R", "-102", "已经退出了交易系统");
        ending.bsentflag = written;
        h.link.answer(s.win, s.reqIndex, ending);
        QCoreApplication::processEvents();
        page.sessionEnded();
        EXPECT_EQ(h.hub->owedRequests.size(), owedBefore + (written ? 1 : 0));
        if (written) {
            ASSERT_FALSE(trader.shown.empty());
            EXPECT_TRUE(trader.shown.back().contains(QStringLiteral("买入 600000")))
                << trader.shown.back().toStdString();
        }
        h.hub->owedRequests.clear();
    }
}

// A late answer comes while the trader types the next order: its box, which nobody asked
// for, does not pop up under the typing and take the keys meant for the form; it waits for a
// pause in the typing, and every key typed meanwhile lands in the form.
TEST_F(LateAnswerPagesTest, ALateBoxWaitsForAPauseInTheTraderTyping) {
    Sender s = orderPage(false);
    auto* page = dynamic_cast<ETradeWTView*>(s.page.get());
    ASSERT_NE(page, nullptr);
    h.link.answer(s.win, 9, sentTimeOut(93));
    QCoreApplication::processEvents();
    const std::size_t before = h.alerts.shown().size();
    page->gpnumText->clear();
    QTest::keyClicks(page->gpnumText, "2");
    auto late = std::make_shared<ParseRecv>(answerTable({149, 146}, {{"", "C3"}}));
    late->requestSerial = 93;
    ASSERT_TRUE(h.link.areceiver().OnLateAnswer(s.win, 9, late));
    QCoreApplication::processEvents();
    h.advance(0ms);
    EXPECT_EQ(h.alerts.shown().size(), before);
    h.advance(1000ms);
    QTest::keyClicks(page->gpnumText, "00");
    h.advance(1000ms);
    EXPECT_EQ(h.alerts.shown().size(), before);
    EXPECT_EQ(page->gpnumText->text(), QStringLiteral("200"));
    // The trader stops typing: the box comes.
    h.advance(ETradeWTView::kTypingPause);
    ASSERT_EQ(h.alerts.shown().size(), before + 1);
    EXPECT_TRUE(lastAlert().startsWith(QStringLiteral("收到迟到的委托应答:"))) << lastAlert().toStdString();
    // The form typed since is the trader's: it stays.
    EXPECT_EQ(page->gpnumText->text(), QStringLiteral("200"));
}

}  // namespace
}  // namespace tradeviewstest
