// A box closed with Return over a trading page: the press closes the box, and its release,
// which lands in the field that has the keys once the box is gone, acts nowhere. Over the
// lock that would count a wrong try, over the order form send the order or move on.
#include "OrderEntryFixture.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/LockScreen.h"

#include "uikit/CustonTextField.h"

#include "uitestsupport/BoxClosedByReturn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>

namespace tradeviewstest {
namespace {

class BoxClosedByReturnTest : public OrderEntryFixture {
protected:
    BoxClosedByReturnTest() {
        EXPECT_TRUE(h.hub->EncryptJymm("135790"));
        h.linkOneBank();
    }

    // The buy form shown with 600000 typed in its code field.
    ETradeWTView& showOrderForm() {
        order = makePage(0);
        order->show();
        type(*order, "600000");
        return *order;
    }

    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    std::unique_ptr<ETradeWTView> order;
    std::unique_ptr<ETradeBankView> bankPage;
};

TEST_F(BoxClosedByReturnTest, TheReleaseActsInNoFieldBehindTheBox) {
    struct Case {
        const char* name;
        // Shows the page and gives the field that Return would act in.
        std::function<QLineEdit*()> field;
    };
    const Case cases[] = {
        {"the lock's password",
         [this]() -> QLineEdit* {
             h.hub->clientinfos->m_blocking = true;
             host->resize(900, 285);
             auto* lock = new LockScreen(QRectF(0, 0, 900, 285), h.hub.get(), host.get());
             host->show();
             if (!lock->showOver(host.get())) return nullptr;
             return lock->passwordText;
         }},
        {"the order form's code", [this]() -> QLineEdit* { return showOrderForm().gpcodeText; }},
        {"the order form's quantity",
         [this]() -> QLineEdit* {
             ETradeWTView& form = showOrderForm();
             form.gppriceText->setText(QStringLiteral("10.00"));
             form.gpnumText->setText(QStringLiteral("100"));
             return form.gpnumText;
         }},
        {"the bank page's amount",
         [this]() -> QLineEdit* {
             bankPage = std::make_unique<ETradeBankView>(QRectF(0, 0, 900, 250), h.hub.get());
             bankPage->show();
             bankPage->setNtag(ETradeBankView::kBankToFund);
             bankPage->onviewWillAppear();
             bankPage->zzjeText->setText(QStringLiteral("500"));
             return bankPage->zzjeText;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* field = c.field();
        ASSERT_NE(field, nullptr);
        QApplication::setActiveWindow(field->window());
        field->setFocus();
        h.advance(100ms);  // the pages' own focus steps are over
        ASSERT_EQ(QApplication::focusWidget(), field);
        const std::size_t alerts = h.alerts.shown().size();
        const std::size_t sent = h.link.sentCount();

        platform::ui::test::closeABoxByReturnOver(field);
        if (HasFatalFailure()) return;
        h.advance(100ms);

        EXPECT_EQ(h.alerts.shown().size(), alerts);
        EXPECT_EQ(h.link.sentCount(), sent);
        EXPECT_EQ(field->window()->focusWidget(), field);
        field->window()->hide();
    }
}

// After an accepted order or transfer, its box closed by Return, the keys are in the field
// the next one starts in, emptied: not on the list beside, where a digit would open the
// search, nor on the bank list. With a window manager the window is handed the keys as the
// box goes; without one the box hands them back itself.
TEST_F(BoxClosedByReturnTest, AnAcceptedOrderOrTransferLeavesTheKeysInTheEmptiedField) {
    struct Case {
        const char* name;
        // Sends the request and answers it accepted; gives the field the keys go to.
        std::function<QLineEdit*(QWidget& beside)> run;
    };
    const Case cases[] = {
        {"an order",
         [this](QWidget& beside) -> QLineEdit* {
             ETradeWTView& form = showOrderForm();
             // In the window of the list beside, as in the pane.
             form.setParent(host.get());
             form.show();
             form.OnUpdateSetCode(1);
             form.gppriceText->setText(QStringLiteral("10.00"));
             form.gpnumText->setText(QStringLiteral("100"));
             maximumIn(form);
             form.handleResult(true, 0);
             // Disabled while the order is out, the form's field hands the keys on.
             beside.setFocus(Qt::OtherFocusReason);
             answer(form, 9, answerTable({149, 146}, {{"", "F1"}}));
             return form.gpcodeText;
         }},
        {"a transfer",
         [this](QWidget& beside) -> QLineEdit* {
             bankPage = std::make_unique<ETradeBankView>(QRectF(0, 0, 900, 250), h.hub.get(), host.get());
             bankPage->setNtag(ETradeBankView::kBankToFund);
             bankPage->onviewWillAppear();
             bankPage->show();
             bankPage->zzjeText->setText(QStringLiteral("500"));
             bankPage->doneButton->click();
             QCoreApplication::processEvents();
             h.advance(100ms);
             beside.setFocus(Qt::OtherFocusReason);
             h.link.answer(bankPage->tradeindex, ETradeBankView::kTransferIndex,
                           answerTable({149, 1106}, {{"已受理", "SN0001"}}));
             return bankPage->zzjeText;
         }},
    };
    for (const bool windowManager : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (windowManager ? ", with a window manager" : ", without one"));
            host = std::make_unique<QWidget>();
            host->resize(1200, 400);
            auto* beside = new QLineEdit(host.get());
            beside->setGeometry(1000, 0, 100, 25);
            host->show();
            QApplication::setActiveWindow(host.get());
            const std::size_t alerts = h.alerts.shown().size();
            QLineEdit* field = c.run(*beside);
            ASSERT_NE(field, nullptr);
            QCoreApplication::processEvents();
            h.advance(100ms);
            QCoreApplication::processEvents();
            ASSERT_GT(h.alerts.shown().size(), alerts);
            if (windowManager) field->window()->activateWindow();
            h.advance(100ms);
            QCoreApplication::processEvents();
            EXPECT_TRUE(field->text().isEmpty());
            EXPECT_EQ(field->window()->focusWidget(), field);
            order.reset();
            bankPage.reset();
        }
    }
}

// After a refused order, its box closed by Return, the keys are in the code field, as after an
// accepted one: the order button, disabled with the keys while the order was out, handed them
// to the list beside, where a digit would open the search. The form stays as it was typed.
TEST_F(BoxClosedByReturnTest, ARefusedOrderLeavesTheKeysInTheCodeField) {
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "with a window manager" : "without one");
        host = std::make_unique<QWidget>();
        host->resize(1200, 400);
        auto* beside = new QLineEdit(host.get());
        beside->setGeometry(1000, 0, 100, 25);
        host->show();
        QApplication::setActiveWindow(host.get());
        ETradeWTView& form = showOrderForm();
        form.setParent(host.get());
        form.show();
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(host.get());
        form.OnUpdateSetCode(1);
        form.gppriceText->setText(QStringLiteral("10.00"));
        form.gpnumText->setText(QStringLiteral("100"));
        maximumIn(form);
        // Confirmed from the order button, which has the keys, as Return in the quantity leaves them.
        form.doneButton->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), form.doneButton);
        form.handleResult(true, 0);
        ASSERT_FALSE(form.doneButton->isEnabled());
        ASSERT_NE(QApplication::focusWidget(), form.doneButton);
        const std::size_t alerts = h.alerts.shown().size();
        answer(form, 9, failedAnswer("-150", "可用资金不足"));
        QCoreApplication::processEvents();
        h.advance(100ms);
        QCoreApplication::processEvents();
        ASSERT_GT(h.alerts.shown().size(), alerts);
        if (windowManager) form.window()->activateWindow();
        h.advance(100ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.window()->focusWidget(), form.gpcodeText);
        EXPECT_EQ(form.gpcodeText->text(), QStringLiteral("600000"));
        EXPECT_EQ(form.gpnumText->text(), QStringLiteral("100"));
        order.reset();
    }
}

}  // namespace
}  // namespace tradeviewstest
