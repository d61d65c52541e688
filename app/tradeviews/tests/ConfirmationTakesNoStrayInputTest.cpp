// A confirmation opens under the pointer, its "确定" often where the button that opened it
// was: the second click of a double-click on that button, or a click or Return that follows
// the Return that opened it, must leave it open and send nothing; so must the Return that
// opened it, held on past that moment. The boxes here are the real ones, answered once the
// moment they take no input is over.
#include "OrderEntryFixture.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/ETradeFuncBarView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/FastTradeWTWindowController.h"

#include "shell/ShellWindow.h"
#include "shell/showBodyDelegate.h"
#include "uikit/CustonTextField.h"
#include "uikit/myTableView2.h"

#include "uitestsupport/StrayInput.h"

#include "foundation/NotificationCenter.h"
#include "ui/KeyRepeatMarker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <any>
#include <functional>
#include <memory>
#include <string>

namespace tradeviewstest {
namespace {

class FastWindowOwner final : public showBodyDelegate {
public:
    void closeFastWT() override {}
    void closeFastWTSession() override {}
    void fastOrderSent() override {}
};

// Two orders to cancel: code 140, name 141, order number 146, direction 131, holder 123,
// account kind 125, then the market (100) and buy/sell flag (130) unseen.
ParseRecv ordersToCancel() {
    ParseRecv p = answerTable({140, 141, 146, 131, 123, 125, 100, 130},
                              {{"600000", "浦发银行", "1000", "买入", "A123", "0", "1", "0"},
                               {"600001", "邯郸钢铁", "1001", "卖出", "A123", "0", "1", "1"}});
    for (const std::size_t hidden : {6u, 7u}) {
        p.sFieldColstr[hidden].m_bvisible = false;
        p.sFieldColstr[hidden].nvisibleindex = -1;
        p.coldict[std::to_string(p.sFieldColstr[hidden].m_dwFieldId)] = p.sFieldColstr[hidden];
    }
    return p;
}

// Where a confirmation is opened: the button, and the field (or list) whose Return opens it.
struct OpenedBy {
    QWidget* button = nullptr;
    QWidget* returnIn = nullptr;
};

class ConfirmationTakesNoStrayInputTest : public OrderEntryFixture {
protected:
    ConfirmationTakesNoStrayInputTest() {
        EXPECT_TRUE(h.hub->EncryptJymm("135790"));
        h.linkOneBank();
    }
    ~ConfirmationTakesNoStrayInputTest() override {
        if (watch_) watch_->stop();
        if (nextWatch_) nextWatch_->stop();
        platform::ui::Alert::setSink(&h.alerts);
    }

    OpenedBy orderPage() {
        order_ = makePage(WtOrderKinds::kBuy);
        order_->show();
        fillOrder(*order_, "300030");
        return {order_->doneButton, order_->gpnumText};
    }
    OpenedBy fastWindow(std::int32_t flag) {
        fastWindow_ = std::make_unique<ShellWindow>();
        fastWindow_->setContentRect(QRect(300, 300, 250, 240));
        fast_ = std::make_unique<FastTradeWTWindowController>(fastWindow_.get(), h.hub.get());
        fast_->setShowDelegate(&fastOwner_);
        fast_->setOperProcessDelegate(&opener);
        fast_->cleanscreen();
        fast_->setNtag(flag);
        fast_->dealBorS();
        h.hub->tradeType = flag;
        fast_->ResetFrame();
        fast_->setCodeText("300030");
        fast_->DisableGpCode();
        fast_->setM_bprePriceflag(true);
        fast_->setPriceText("10.00");
        fast_->onviewWillAppear();
        fastWindow_->show();
        ETradeWTView& page = *fast_->fastWTView();
        fillOrder(page, "");
        return {page.doneButton, page.gpnumText};
    }
    OpenedBy cancelPage() {
        cancel_ = std::make_unique<ETradeWTCancelView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 0);
        cancel_->resize(800, 240);
        cancel_->setToolbarShowFlag(true);
        cancel_->setNtag(7);
        cancel_->setM_bdrwtcx(false);
        cancel_->setM_ncdType(0);
        cancel_->onviewDidAppear(false);
        h.advance(0ms);
        h.link.answer(cancel_->tradeindex, 1011, ordersToCancel());
        cancel_->show();
        QItemSelectionModel* selection = cancel_->tableView()->selectionModel();
        selection->select(cancel_->gridModel()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return {cancel_->barView()->chedanButton(), cancel_->tableView()};
    }
    OpenedBy bankPage() {
        bank_ = std::make_unique<ETradeBankView>(QRectF(0, 0, 900, 250), h.hub.get());
        bank_->setNtag(ETradeBankView::kBankToFund);
        bank_->onviewWillAppear();
        bank_->show();
        bank_->zzjeText->setText(QStringLiteral("500"));
        return {bank_->doneButton, bank_->doneButton};
    }

    // Runs `act` from inside the run of the first box that opens.
    void onTheBoxThatOpens(std::function<void(QMessageBox&)> act) {
        watch_ = std::make_unique<QTimer>();
        watch_->setInterval(0);
        QObject::connect(watch_.get(), &QTimer::timeout, [this, act = std::move(act)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            watch_->stop();
            act(*box);
        });
        watch_->start();
    }

    // Runs `act` from inside the run of the next box that opens other than `besides`.
    void onTheNextBox(const QMessageBox* besides, std::function<void(QMessageBox&)> act) {
        nextWatch_ = std::make_unique<QTimer>();
        nextWatch_->setInterval(0);
        QObject::connect(nextWatch_.get(), &QTimer::timeout, [this, besides, act = std::move(act)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == besides || !box->isVisible()) return;
            nextWatch_->stop();
            act(*box);
        });
        nextWatch_->start();
    }

    FastWindowOwner fastOwner_;
    std::unique_ptr<ETradeWTView> order_;
    std::unique_ptr<ShellWindow> fastWindow_;
    std::unique_ptr<FastTradeWTWindowController> fast_;
    std::unique_ptr<ETradeWTCancelView> cancel_;
    std::unique_ptr<ETradeBankView> bank_;
    std::unique_ptr<QTimer> watch_;
    std::unique_ptr<QTimer> nextWatch_;

private:
    // An order of 100 at 10.00 filled in, its maximum in: the order button confirms at once.
    void fillOrder(ETradeWTView& page, const std::string& code) {
        if (!code.empty()) type(page, code);
        page.OnUpdateSetCode(0);
        page.gppriceText->setText(QStringLiteral("10.00"));
        page.gpnumText->setText(QStringLiteral("100"));
        maximumIn(page);
    }
};

TEST_F(ConfirmationTakesNoStrayInputTest, TheInputThatOpenedAConfirmationDoesNotAnswerIt) {
    struct Page {
        const char* name;
        std::function<OpenedBy()> show;
        const char* title;  // of its confirmation
    };
    const Page pages[] = {
        {"the order page", [this] { return orderPage(); }, "交易确认"},
        {"the fast buy window", [this] { return fastWindow(0); }, "交易确认"},
        {"the fast sell window", [this] { return fastWindow(1); }, "交易确认"},
        {"the cancel page", [this] { return cancelPage(); }, "撤单确认"},
        {"the bank transfer", [this] { return bankPage(); }, "转账提示"},
    };
    struct Way {
        const char* name;
        bool byReturn;  // opened by Return, else by a click
        std::function<void(QMessageBox&)> stray;  // what follows at once, over the box
    };
    const auto pressOk = [](QMessageBox& box) {
        // Where the button that opened the box was.
        QTest::mousePress(box.defaultButton(), Qt::LeftButton);
        QTest::mouseDClick(box.defaultButton(), Qt::LeftButton);
        QTest::mouseRelease(box.defaultButton(), Qt::LeftButton);
    };
    const Way ways[] = {
        {"a double-click", false, pressOk},
        {"Return, then a click", true,
         [](QMessageBox& box) { QTest::mouseClick(box.defaultButton(), Qt::LeftButton); }},
        {"Return twice", true,
         [](QMessageBox& box) { QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Return); }},
        // Repeated by the desktop after its delay, often longer than the moment.
        {"Return held", true,
         [this](QMessageBox& box) {
             h.advance(platform::ui::Alert::kUnreadGuard + 160ms);
             platform::ui::test::heldKeyRepeats(box, Qt::Key_Return, QStringLiteral("\r"));
         }},
    };
    for (const Page& page : pages) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(page.name) + ", " + way.name);
            const OpenedBy opened = page.show();
            ASSERT_NE(opened.button, nullptr);
            const std::size_t before = h.link.sentCount();
            platform::ui::Alert::setSink(nullptr);
            QString title;
            bool openAfterStray = false;
            std::size_t sentMeanwhile = 0;
            onTheBoxThatOpens([&](QMessageBox& box) {
                title = box.windowTitle();
                h.advance(120ms);
                way.stray(box);
                openAfterStray = box.isVisible();
                sentMeanwhile = h.link.sentCount();
                if (!openAfterStray) return;
                h.advance(platform::ui::Alert::kUnreadGuard);
                QTest::mouseClick(box.defaultButton(), Qt::LeftButton);
                if (box.isVisible()) box.reject();
            });
            if (way.byReturn)
                QTest::keyClick(opened.returnIn, Qt::Key_Return);
            else
                QTest::mouseClick(opened.button, Qt::LeftButton);
            h.advance(100ms);
            platform::ui::Alert::setSink(&h.alerts);
            watch_->stop();

            EXPECT_EQ(title, QString::fromUtf8(page.title));
            EXPECT_TRUE(openAfterStray) << "answered by the input that opened it";
            EXPECT_EQ(sentMeanwhile, before);
            EXPECT_GT(h.link.sentCount(), before) << "answered once the moment was over";
            for (QWidget* w : {static_cast<QWidget*>(order_.get()), static_cast<QWidget*>(fastWindow_.get()),
                               static_cast<QWidget*>(cancel_.get()), static_cast<QWidget*>(bank_.get())})
                if (w) w->hide();
        }
    }
}

// A key held over a confirmation, repeated as the system does and Qt often takes it (pairs of
// a release and a press with one stamp, neither marked a repeat): a Return held since it
// opened the box, or a Space pressed in it and held, answers nothing while held. A Space held
// answers it once, as one press does, when it comes up; a Return held answers it only when
// pressed again.
TEST_F(ConfirmationTakesNoStrayInputTest, AKeyHeldOverAConfirmationAnswersItOnlyAsOnePressDoes) {
    const platform::ui::KeyRepeatMarker repeats(*QApplication::instance());
    struct Page {
        const char* name;
        std::function<OpenedBy()> show;
        bool returnOpensOnPress;  // the order page's fields open it as Return comes up
    };
    const Page pages[] = {
        {"the order page", [this] { return orderPage(); }, false},
        {"the cancel page", [this] { return cancelPage(); }, true},
        {"the bank transfer", [this] { return bankPage(); }, true},
    };
    struct Held {
        const char* name;
        Qt::Key key;
        QString text;
        bool openedByIt;  // held since it opened the box, else pressed in the box
        bool answeredWhenUp;
    };
    const Held helds[] = {
        {"Return held since it opened the box", Qt::Key_Return, QStringLiteral("\r"), true, false},
        {"Space pressed in the box and held", Qt::Key_Space, QStringLiteral(" "), false, true},
    };
    unsigned long stamp = 1000;
    for (const Page& page : pages) {
        for (const Held& held : helds) {
            if (held.openedByIt && !page.returnOpensOnPress) continue;
            SCOPED_TRACE(std::string(page.name) + ", " + held.name);
            const OpenedBy opened = page.show();
            const std::size_t before = h.link.sentCount();
            platform::ui::Alert::setSink(nullptr);
            bool openWhileHeld = false;
            std::size_t sentWhileHeld = 0;
            bool openOnceUp = false;
            onTheBoxThatOpens([&](QMessageBox& box) {
                h.advance(platform::ui::Alert::kUnreadGuard + 160ms);
                if (!held.openedByIt)
                    platform::ui::test::stampedKey(*platform::ui::test::keysOf(box), QEvent::KeyPress, held.key,
                                                   held.text, stamp);
                for (int i = 0; i < 60 && box.isVisible(); ++i) {
                    h.advance(40ms);
                    stamp = platform::ui::test::unmarkedKeyRepeats(box, held.key, held.text, stamp + 40, 1);
                }
                openWhileHeld = box.isVisible();
                sentWhileHeld = h.link.sentCount();
                if (!openWhileHeld) return;
                platform::ui::test::stampedKey(*platform::ui::test::keysOf(box), QEvent::KeyRelease, held.key,
                                               held.text, stamp += 400);
                h.advance(platform::ui::KeyRepeatMarker::kSettle);
                openOnceUp = box.isVisible();
                if (!openOnceUp) return;
                stamp += 400;
                QTest::keyClick(platform::ui::test::keysOf(box), Qt::Key_Return);
                if (box.isVisible()) box.reject();
            });
            if (held.openedByIt)
                platform::ui::test::stampedKey(*opened.returnIn, QEvent::KeyPress, held.key, held.text, stamp);
            else
                QTest::mouseClick(opened.button, Qt::LeftButton);
            h.advance(100ms);
            platform::ui::Alert::setSink(&h.alerts);
            watch_->stop();

            EXPECT_TRUE(openWhileHeld) << "answered by the held key";
            EXPECT_EQ(sentWhileHeld, before);
            EXPECT_EQ(openOnceUp, !held.answeredWhenUp);
            EXPECT_GT(h.link.sentCount(), before) << "answered by one press";
            for (QWidget* w : {static_cast<QWidget*>(order_.get()), static_cast<QWidget*>(cancel_.get()),
                               static_cast<QWidget*>(bank_.get())})
                if (w) w->hide();
            stamp += 1000;
        }
    }
}

// The answer to a confirmation opens while the key that confirmed it is still held (Return
// confirms as it goes down; a click confirms while Space is held): the key's repeats, as the
// system makes them and Qt often takes them, and its coming up leave the answer on screen.
TEST_F(ConfirmationTakesNoStrayInputTest, AKeyHeldSinceBeforeTheAnswerShowedLeavesItOpen) {
    const platform::ui::KeyRepeatMarker repeats(*QApplication::instance());
    struct Page {
        const char* name;
        std::function<OpenedBy()> show;
        ParseRecv accepted;  // the broker's answer
    };
    const Page pages[] = {
        {"the order page", [this] { return orderPage(); }, answerTable({146}, {{"A1"}})},
        {"the cancel page", [this] { return cancelPage(); }, answerTable({149, 154}, {{"撤单已提交", "100"}})},
        {"the bank transfer", [this] { return bankPage(); }, answerTable({149, 1106}, {{"已受理", "SN1"}})},
    };
    struct Held {
        const char* name;
        Qt::Key key;
        QString text;
    };
    const Held helds[] = {{"Return", Qt::Key_Return, QStringLiteral("\r")},
                          {"Space", Qt::Key_Space, QStringLiteral(" ")}};
    unsigned long stamp = 1000;
    for (const Page& page : pages) {
        for (const Held& held : helds) {
            SCOPED_TRACE(std::string(page.name) + ", " + held.name + " held");
            const OpenedBy opened = page.show();
            const std::size_t before = h.link.sentCount();
            platform::ui::Alert::setSink(nullptr);
            QWidget* heldIn = nullptr;  // where the key's repeats go on: the window with the keys
            onTheBoxThatOpens([&](QMessageBox& confirmation) {
                h.advance(platform::ui::Alert::kUnreadGuard + 160ms);
                platform::ui::test::stampedKey(*platform::ui::test::keysOf(confirmation), QEvent::KeyPress, held.key,
                                               held.text, stamp);
                if (confirmation.isVisible()) QTest::mouseClick(confirmation.defaultButton(), Qt::LeftButton);
            });
            QTest::mouseClick(opened.button, Qt::LeftButton);
            h.advance(0ms);  // a cancel goes from the loop
            ASSERT_GT(h.link.sentCount(), before) << "confirmed";
            QString answer;
            bool openWhileHeld = false;
            bool openOnceUp = false;
            onTheNextBox(nullptr, [&](QMessageBox& box) {
                answer = box.text();
                heldIn = &box;
                for (int i = 0; i < 40 && box.isVisible(); ++i) {
                    h.advance(40ms);
                    stamp = platform::ui::test::unmarkedKeyRepeats(box, held.key, held.text, stamp + 40, 1);
                }
                openWhileHeld = box.isVisible();
                if (!openWhileHeld) return;
                platform::ui::test::stampedKey(*platform::ui::test::keysOf(box), QEvent::KeyRelease, held.key,
                                               held.text, stamp += 100);
                h.advance(platform::ui::KeyRepeatMarker::kSettle);
                openOnceUp = box.isVisible();
                if (box.isVisible()) box.accept();
            });
            const SentRequest sent = h.link.requests(*h.hub).back();
            h.link.answer(sent.objIndex, sent.reqIndex, page.accepted);
            h.advance(100ms);
            platform::ui::Alert::setSink(&h.alerts);
            watch_->stop();
            nextWatch_->stop();

            EXPECT_NE(heldIn, nullptr) << "no answer shown";
            EXPECT_TRUE(answer.contains(QStringLiteral("已提交"))) << answer.toStdString();
            EXPECT_TRUE(openWhileHeld) << "\"" << answer.toStdString() << "\" closed by the held key";
            EXPECT_TRUE(openOnceUp) << "\"" << answer.toStdString() << "\" closed as the held key came up";
            for (QWidget* w : {static_cast<QWidget*>(order_.get()), static_cast<QWidget*>(cancel_.get()),
                               static_cast<QWidget*>(bank_.get())})
                if (w) w->hide();
            stamp += 1000;
        }
    }
}

// A click on an order in the cancel list shows its chart in the main window; the keys stay with
// the list. Return held there then does what one press does: it asks to cancel that order,
// once, and no key goes on to the chart.
TEST_F(ConfirmationTakesNoStrayInputTest, AReturnHeldOnAClickedOrderAsksOnceToCancelIt) {
    const platform::ui::KeyRepeatMarker repeats(*QApplication::instance());
    QWidget window;
    window.resize(800, 480);
    QWidget chart(&window);
    chart.setFocusPolicy(Qt::StrongFocus);
    // The main view gives the page it shows the keys, as it does for a page of its own.
    opener.showsQuotePage = [&chart] { chart.setFocus(); };
    cancelPage();
    cancel_->setOperProcessDelegate(&opener);
    cancel_->setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* grid = cancel_->tableView();
    const QRect row = cancel_->tableView()->visualRect(cancel_->gridModel()->index(0, 0));
    QTest::mouseClick(cancel_->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    ASSERT_EQ(opener.hqCalls.size(), 1u) << "the chart follows the order clicked";
    EXPECT_EQ(window.focusWidget(), grid);
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    const std::size_t shownBefore = h.alerts.shown().size();
    unsigned long stamp = 1000;
    platform::ui::test::stampedKey(*window.focusWidget(), QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"),
                                   stamp);
    stamp = platform::ui::test::unmarkedKeyRepeats(window, Qt::Key_Return, QStringLiteral("\r"), stamp + 660, 20);
    platform::ui::test::stampedKey(*window.focusWidget(), QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"),
                                   stamp + 100);
    h.advance(platform::ui::KeyRepeatMarker::kSettle);
    ASSERT_EQ(h.alerts.shown().size(), shownBefore + 1);
    EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("撤单确认"));
    EXPECT_TRUE(opener.keys.empty()) << "a key went on to the main view";
    cancel_->setParent(nullptr);
}

// A page asks for its boxes as itself, not as the window it stands in: when the session of the
// pane that holds it ends (Alert::closeAskedWithin of the pane), they go with it, whether the
// trader's action or an answer opened them.
TEST_F(ConfirmationTakesNoStrayInputTest, APagesBoxesGoWithTheSessionOfThePaneThatHoldsIt) {
    QWidget pane;
    pane.resize(1000, 400);
    pane.show();
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> tell;
    } pages[] = {
        {"the order page's answer",
         [this] {
             orderPage();
             return static_cast<QWidget*>(order_.get());
         },
         [this] { order_->OnWtConfirm1("委托失败!"); }},
        {"the cancel page's alert",
         [this] {
             cancelPage();
             cancel_->tableView()->clearSelection();
             return static_cast<QWidget*>(cancel_.get());
         },
         [this] { cancel_->myWtCancel(); }},
        {"the cancel page's outcome",
         [this] {
             cancelPage();
             return static_cast<QWidget*>(cancel_.get());
         },
         [this] { cancel_->showRun(QStringLiteral("撤单失败!"), false, {}); }},
        {"the bank page's answer",
         [this] {
             bankPage();
             return static_cast<QWidget*>(bank_.get());
         },
         [this] {
             platform::NotificationCenter::defaultCenter().post(
                 ETradeBankView::kNotification, bank_.get(),
                 std::any(std::string("转账未能发送:与交易服务器的连接已中断,请在连接恢复后再试")));
         }},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        QWidget* shown = page.open();
        shown->setParent(&pane);
        shown->show();
        platform::ui::Alert::setSink(nullptr);
        bool closed = false;
        onTheBoxThatOpens([&](QMessageBox& box) {
            platform::ui::Alert::closeAskedWithin(shown, QStringLiteral("以下为已结束的交易登录中的提示:\r"));
            closed = !box.isVisible();
            if (!closed) box.reject();
        });
        // The box told again over the window the user is in: closed as it shows.
        QTimer retold;
        retold.setInterval(0);
        QObject::connect(&retold, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible() && box->text().startsWith(QStringLiteral("以下为"))) box->reject();
        });
        retold.start();
        page.tell();
        h.advance(100ms);
        QCoreApplication::processEvents();
        platform::ui::Alert::setSink(&h.alerts);
        watch_->stop();
        EXPECT_TRUE(closed);
        shown->hide();
        shown->setParent(nullptr);
    }
}

// A password change asks nothing before it goes; what the trader reads is its answer, which
// comes back at once from a near server: the second click of the double-click that sent it
// must not take that box away unread.
TEST_F(ConfirmationTakesNoStrayInputTest, APasswordChangesAnswerTakesNoSecondClick) {
    ETradePasswordView page(QRectF(0, 0, 900, 250), h.hub.get());
    page.onviewWillAppear();
    page.show();
    page.oldPasswordText->setText(QStringLiteral("135790"));
    page.newPasswordText->setText(QStringLiteral("246802"));
    page.newPasswordConfirmText->setText(QStringLiteral("246802"));
    QTest::mouseClick(page.doneButton, Qt::LeftButton);
    ASSERT_EQ(h.link.sentCount(), 1u);
    platform::ui::Alert::setSink(nullptr);
    QString text;
    bool openAfterStray = false;
    onTheBoxThatOpens([&](QMessageBox& box) {
        text = box.text();
        h.advance(120ms);
        QTest::mousePress(box.defaultButton(), Qt::LeftButton);
        QTest::mouseDClick(box.defaultButton(), Qt::LeftButton);
        QTest::mouseRelease(box.defaultButton(), Qt::LeftButton);
        openAfterStray = box.isVisible();
        if (!openAfterStray) return;
        h.advance(platform::ui::Alert::kUnreadGuard);
        QTest::mouseClick(box.defaultButton(), Qt::LeftButton);
        if (box.isVisible()) box.reject();
    });
    h.link.answer(page.tradeindex, ETradePasswordView::kTradePasswordIndex, answerTable({149}, {{"ok"}}));
    h.advance(100ms);
    platform::ui::Alert::setSink(&h.alerts);
    EXPECT_EQ(text, QStringLiteral("交易密码已经更改,请记住新交易密码!"));
    EXPECT_TRUE(openAfterStray) << "answered by the second click";
}

}  // namespace
}  // namespace tradeviewstest
