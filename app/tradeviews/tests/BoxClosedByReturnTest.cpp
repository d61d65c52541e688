// A box closed with Return over a trading page: the press closes the box, and its release,
// which lands in the field that has the keys once the box is gone, acts nowhere. Over the
// lock that would count a wrong try, over the order form send the order or move on.
#include "OrderEntryFixture.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/LockScreen.h"

#include "records/Yhxxmx.h"
#include "uikit/CustonTextField.h"

#include "uitestsupport/BoxClosedByReturn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

namespace tradeviewstest {
namespace {

class BoxClosedByReturnTest : public OrderEntryFixture {
protected:
    BoxClosedByReturnTest() {
        EXPECT_TRUE(h.hub->EncryptJymm("135790"));
        Yhxxmx bank;
        bank.yhdm = "0102";
        bank.yhmc = "工商银行";
        bank.yhzh = "6222000011112222";
        bank.zjzh = "10000001";
        h.hub->clientinfos->yhxxs->yhmxs = {bank};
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

}  // namespace
}  // namespace tradeviewstest
