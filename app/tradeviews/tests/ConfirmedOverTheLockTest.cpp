// The idle lock covers the pane while a confirmation is open: the box stays live over the
// locked pane (and over the fast order window the lock has closed), but "确定" sends nothing
// until the trading password unlocks the pane; the trader is told what did not go. Unlocked,
// the same press goes out.
#include "OrderEntryFixture.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/RequestGate.h"
#include "tradeviews/WtOrderKinds.h"

#include "records/YhxxInfo.h"
#include "uikit/CustonTextField.h"
#include "uikit/myTableView2.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPushButton>

namespace tradeviewstest {
namespace {

class ConfirmedOverTheLockTest : public OrderEntryFixture {
public:
    // A page with something typed, and the press that asks for its confirmation.
    struct Opened {
        std::unique_ptr<QWidget> page;
        std::function<void()> press;
        std::int16_t reqIndex;
    };

    Opened orderPage(bool fast) {
        std::unique_ptr<ETradeWTView> page = makePage(WtOrderKinds::kBuy, fast);
        if (fast) page->show();
        type(*page, "600000");
        page->OnUpdateSetCode(1);
        page->gppriceText->setText("29.50");
        page->gpnumText->setText("100");
        maximumIn(*page);
        ETradeWTView* p = page.get();
        return {std::move(page), [p] { p->doneButtonClick(); }, 9};
    }
    Opened cancelPage() {
        auto page = std::make_unique<ETradeWTCancelView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 0);
        page->setToolbarShowFlag(true);
        page->setNtag(7);
        page->onviewDidAppear(false);
        h.advance(0ms);
        h.link.answer(
            page->tradeindex, 1011,
            answerTable({140, 141, 146, 131, 123, 125}, {{"600000", "浦发银行", "1001", "买入", "A123", "1"}}));
        page->tableView()->selectionModel()->select(page->gridModel()->index(0, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ETradeWTCancelView* p = page.get();
        return {std::move(page), [p] { p->myWtCancel(); }, 8};
    }
    Opened bankPage() {
        h.linkOneBank();
        auto page = std::make_unique<ETradeBankView>(QRectF(0, 0, 900, 250), h.hub.get());
        page->setNtag(ETradeBankView::kBankToFund);
        page->onviewWillAppear();
        page->zzjeText->setText(QStringLiteral("500"));
        ETradeBankView* p = page.get();
        return {std::move(page), [p] { p->doneButton->click(); }, ETradeBankView::kTransferIndex};
    }
    Opened passwordPage() {
        EXPECT_TRUE(h.hub->EncryptJymm("135790"));
        auto page = std::make_unique<ETradePasswordView>(QRectF(0, 0, 900, 250), h.hub.get());
        page->onviewWillAppear();
        ETradePasswordView* p = page.get();
        const auto press = [p] {
            p->oldPasswordText->setText(QStringLiteral("135790"));
            p->newPasswordText->setText(QStringLiteral("246800"));
            p->newPasswordConfirmText->setText(QStringLiteral("246800"));
            p->doneButton->click();
        };
        return {std::move(page), press, ETradePasswordView::kTradePasswordIndex};
    }

    // Runs what a press leaves to the window system's loop and the page's timers.
    void settle() {
        QCoreApplication::processEvents();
        h.advance(1s);
        QCoreApplication::processEvents();
    }
};

TEST_F(ConfirmedOverTheLockTest, NothingConfirmedOverTheLockedPaneGoesUntilItIsUnlocked) {
    const struct {
        const char* name;
        std::function<Opened(ConfirmedOverTheLockTest&)> open;
        const char* what;  // the not-sent box's word for it
        // The press opens a confirmation, and the lock comes while it is open; without one
        // (the password page asks none) the lock came before the press reached the page.
        bool confirmation;
    } cases[] = {
        {"order page", [](ConfirmedOverTheLockTest& t) { return t.orderPage(false); }, "委托", true},
        {"fast order window", [](ConfirmedOverTheLockTest& t) { return t.orderPage(true); }, "委托", true},
        {"cancel page", [](ConfirmedOverTheLockTest& t) { return t.cancelPage(); }, "撤单", true},
        {"bank page", [](ConfirmedOverTheLockTest& t) { return t.bankPage(); }, "转账", true},
        {"password page", [](ConfirmedOverTheLockTest& t) { return t.passwordPage(); }, "修改密码", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opened opened = c.open(*this);
        QWidget* window = opened.page->window();
        const std::size_t before = h.requests(opened.reqIndex).size();
        const auto lock = [&] {
            // As the idle lock does it: the flag, and the fast order window closed.
            h.hub->clientinfos->m_blocking = true;
            if (window->isVisible()) window->close();
        };
        if (!c.confirmation) lock();
        {
            WhileTheBoxIsOpen trader(lock);
            opened.press();
            settle();
            EXPECT_EQ(trader.shown.size(), c.confirmation ? 2u : 1u);
            if (trader.shown.empty()) continue;
            if (c.confirmation) {
                EXPECT_TRUE(trader.shown[0].startsWith(QStringLiteral("请确认以下信息")))
                    << trader.shown[0].toStdString();
            }
            EXPECT_EQ(trader.shown.back(),
                      QString::fromStdString(RequestGate::notSentText(RequestGate::Stop::Locked, c.what)))
                << trader.shown.back().toStdString();
        }
        EXPECT_EQ(h.requests(opened.reqIndex).size(), before);

        // The trading password unlocks the pane: the same press goes out, once.
        h.hub->clientinfos->m_blocking = false;
        if (c.confirmation) window->show();
        opened.press();
        settle();
        EXPECT_EQ(h.requests(opened.reqIndex).size(), before + 1);
        opened.page.reset();
    }
}

}  // namespace
}  // namespace tradeviewstest
