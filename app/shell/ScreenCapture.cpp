/*
 * Drives the running program to a chosen page or window as a user would, lets it settle, and saves
 * a PNG picture of it. The target picks the route: start goes to the login window, the
 * questionnaire or the main window, and waitForMainWindow hands on to the step that opens the
 * target's page. Each step does its action and arms a single-shot timer for the next, so the
 * program's own event loop takes in answers between them. A chain ends in grab, which chooses what
 * to picture, or in finish, when a step has saved the picture itself or given up. Both call done_,
 * so a chain must reach only one of them, once.
 */
#include "shell/ScreenCapture.h"

#include "shell/EUMainView.h"
#include "shell/EUWebView.h"
#include "shell/LoginSDXWindowController.h"
#include "shell/LoginWindowController.h"
#include "shell/QorWebViewController.h"
#include "shell/ShellWindow.h"
#include "shell/qorMacAppDelegate.h"

#include "quote/EComm.h"
#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "uikit/PageTypes.h"
#include "ui/ControlTags.h"

#include "foundation/StandardPaths.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace etrade {

// The delegate is kept by reference and read again at every timed step, so it must outlive this
// object. The timers have this object as their context: destroying it ends the chain without a
// call of done_.
ScreenCapture::ScreenCapture(qorMacAppDelegate& delegate, Target target, QString file, std::function<void(bool)> done)
    : delegate_(delegate), target_(target), file_(std::move(file)), done_(std::move(done)) {}

void ScreenCapture::start(int settleMilliseconds) {
    if (target_ == Target::Suitability) {
        // Waits are counted in polls, the longest wait divided by the poll interval, and the count
        // goes down with each timer.
        openSuitability(settleMilliseconds, kMainWindowWaitMs / kPollMs);
        return;
    }
    if (target_ == Target::Trade || target_ == Target::Lock || target_ == Target::LockFast ||
        target_ == Target::Collateral || orderTarget() || cancelTarget() || target_ == Target::OrderFilled ||
        target_ == Target::BookAfterRelogin || formTarget() || fastTarget() || historyTarget() || notOfferedTarget()) {
        // The login is sent off before the wait begins, because the main window of these targets
        // opens as its result.
        startTradeLogin();
        waitForMainWindow(settleMilliseconds, kMainWindowWaitMs / kPollMs);
        return;
    }
    // Targets named neither here nor above need no main window and are pictured after one pause. A
    // new target that needs the main window has to be added to one of the two conditions, and to
    // the list in grab.
    if (target_ != Target::Main && !stockTarget() && target_ != Target::Web && target_ != Target::Settings &&
        target_ != Target::Status && !searchTarget() && !listTarget()) {
        QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
        return;
    }
    // The main window is reached as a user reaches it: "独立行情" on the login window runs
    // the quote start-up, which opens it.
    auto* login = dynamic_cast<LoginWindowController*>(delegate_.loginWindowsController.get());
    // Without such a login view, afterInit is called directly, and the same wait for the window
    // follows.
    if (login && login->mainView())
        login->mainView()->initHQPara();
    else
        delegate_.afterInit();
    waitForMainWindow(settleMilliseconds, kMainWindowWaitMs / kPollMs);
}

// The questionnaire is a page of the web application that start-up unpacks, so the window
// opens once that is done, and is taken once its page has loaded.
void ScreenCapture::openSuitability(int settleMilliseconds, int pollsLeft) {
    // When the polls run out, the window is opened even without the unpacked pages, so the chain
    // still ends in a picture or a failure and does not hang.
    if (!delegate_.unzipDone() && pollsLeft > 0) {
        QTimer::singleShot(kPollMs, this, [this, settleMilliseconds, pollsLeft] {
            openSuitability(settleMilliseconds, pollsLeft - 1);
        });
        return;
    }
    const QRect screen = delegate_.loginWin ? delegate_.loginWin->screen()->geometry() : QRect();
    auto* controller = LoginSDXWindowController::initWithMyWindow(delegate_.mainGetdata.get(), screen, &delegate_,
                                                                  platform::StandardPaths::caches());
    // Kept in a member because grab, several timers later, takes the window from it and marks the
    // questionnaire as decided.
    suitability_ = controller;
    controller->window()->showWithModality(Qt::ApplicationModal);
    QorWebViewController* host = controller->fxcpvc();
    // With no web view there is no load to wait for, so the window is taken as it stands.
    if (!host || !host->webView()) {
        grab();
        return;
    }
    grabOnceLoaded(host, &QorWebViewController::pageLoaded, settleMilliseconds);
}

// Taken once: when the page has loaded, or without it should it never finish. A busy
// machine may take seconds to load a page, so a fixed pause would picture it half loaded.
template <typename Page>
void ScreenCapture::grabOnceLoaded(Page* page, void (Page::*loaded)(), int settleMilliseconds) {
    // Both timers run copies of takeOnce that share this one flag. exchange returns the old value:
    // the first to come sees false and grabs, and later ones, a second load signal included, see
    // true and leave. Without it done_ would be called twice.
    auto taken = std::make_shared<bool>(false);
    auto takeOnce = [this, taken] {
        if (std::exchange(*taken, true)) return;
        grab();
    };
    connect(page, loaded, this,
            [this, settleMilliseconds, takeOnce] { QTimer::singleShot(settleMilliseconds, this, takeOnce); });
    // The limit counts from this call and not from the load, so a page that loads just before it
    // is taken with less than its full settling time.
    QTimer::singleShot(kMainWindowWaitMs, this, takeOnce);
}

// The demo account of the loopback broker, typed as a user types it.
void ScreenCapture::startTradeLogin() {
    auto* login = dynamic_cast<LoginWindowController*>(delegate_.loginWindowsController.get());
    EULogin* view = login ? login->mainView() : nullptr;
    // With no login view nothing is typed; the caller starts its wait all the same, and that wait
    // has its own limit.
    if (!view) return;
    view->account_Combobox->setEditText(QStringLiteral("10000001"));
    view->password_Text->setText(QStringLiteral("135790"));
    // The code to type is the one the picture view holds at this moment, so it is read just before
    // the click.
    view->yz_Text->setText(QString::fromStdString(view->m_yzmview->m_yzmstr()));
    view->doneButton->click();
}

void ScreenCapture::waitForMainWindow(int settleMilliseconds, int pollsLeft) {
    // Goes on when the main window exists or the polls have run out. Without a window no branch
    // below leaves early, and the last timer leads to grab, which reports that the window is not
    // open.
    if (delegate_.qorwindow || pollsLeft <= 0) {
        if (target_ == Target::Web) {
            showHomePage();
            EUWebView* pane = delegate_.qorwindow ? delegate_.qorwindow->findChild<EUWebView*>() : nullptr;
            // A main window without a web pane has no load signal to offer and falls through to
            // the plain pause at the end.
            if (pane) {
                grabOnceLoaded(pane, &EUWebView::pageLoaded, settleMilliseconds);
                return;
            }
        }
        if (target_ == Target::BookAfterRelogin && delegate_.qorwindow) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { logInAgain(settleMilliseconds); });
            // This return, like the one in each branch below, is needed: the last timer of the
            // block would otherwise start a second chain, with a second picture and a second call
            // of done_.
            return;
        }
        if (stockTarget() && delegate_.qorwindow) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { openStockPage(settleMilliseconds); });
            return;
        }
        if (delegate_.qorwindow && fastTarget()) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { openFastWindow(settleMilliseconds); });
            return;
        }
        if (delegate_.qorwindow && orderTarget()) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { openOrderPage(settleMilliseconds); });
            return;
        }
        if (delegate_.qorwindow &&
            (target_ == Target::Lock || target_ == Target::LockFast || target_ == Target::Collateral)) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { coverTradingPane(settleMilliseconds); });
            return;
        }
        if (delegate_.qorwindow && formTarget()) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { openFormPage(settleMilliseconds); });
            return;
        }
        if (delegate_.qorwindow && (cancelTarget() || target_ == Target::OrderFilled)) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { openCancelPage(settleMilliseconds); });
            return;
        }
        if (delegate_.qorwindow && historyTarget()) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { openHistoryPage(settleMilliseconds); });
            return;
        }
        if (delegate_.qorwindow && notOfferedTarget()) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { openNotOfferedPage(settleMilliseconds, false); });
            return;
        }
        if (delegate_.qorwindow && searchTarget()) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { typeSearchKey(settleMilliseconds); });
            return;
        }
        if (delegate_.qorwindow && listTarget()) {
            QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds] { openList(settleMilliseconds); });
            return;
        }
        // These two open windows of their own. The pause below lets them settle, and grab then
        // pictures them in place of the main window.
        if (delegate_.qorwindow && target_ == Target::Settings) delegate_.sysConfig();
        if (delegate_.qorwindow && target_ == Target::Status) delegate_.sysPara();
        QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
        return;
    }
    QTimer::singleShot(kPollMs, this,
                       [this, settleMilliseconds, pollsLeft] { waitForMainWindow(settleMilliseconds, pollsLeft - 1); });
}

void ScreenCapture::coverTradingPane(int settleMilliseconds) {
    if (EUMainView* view = delegate_.mainView()) {
        constexpr std::int32_t kOrderEntryPage = 6101;
        constexpr std::int32_t kCollateralTransfer = 8;
        if (target_ == Target::Lock || target_ == Target::LockFast)
            view->lockButtonClick();
        else
            view->getTradeProcess("", -1, kOrderEntryPage, kCollateralTransfer, -1, std::string());
        // The lock has to come first: the keys are meant for a window whose trading pane is
        // already locked.
        if (target_ == Target::LockFast) typeOnMainWindow(*view, u"21\r");  // the fast buy window's code
    }
    QTimer::singleShot(settleMilliseconds / 4, this, [this] { grab(); });
}

// Digits and Enter ("\r") pressed on the main window, as the user types them.
void ScreenCapture::typeOnMainWindow(EUMainView& view, QStringView keys) {
    for (const QChar c : keys) {
        // Adds the digit's distance from 0 to Key_0, so 6 gives Key_0 + 6, which is Key_6. Only
        // digits and the carriage return map to the right key; a letter would come out as some
        // other one.
        const Qt::Key key = c == u'\r' ? Qt::Key_Return : static_cast<Qt::Key>(Qt::Key_0 + (c.unicode() - u'0'));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        // Handed straight to the main view, so the focus plays no part. The event lives on the
        // stack and is gone after the call.
        view.getKeyBoardEvent(&press);
    }
}

// "60" on the main window's quote list, as a user starts a code: the keyboard search pane
// opens over it with the securities the key finds. "399" finds the Shenzhen indexes, whose
// names run from three characters to four.
void ScreenCapture::typeSearchKey(int settleMilliseconds) {
    if (EUMainView* view = delegate_.mainView())
        typeOnMainWindow(*view, target_ == Target::SearchIndex ? u"399" : u"60");
    QTimer::singleShot(settleMilliseconds / 4, this, [this] { grab(); });
}

void ScreenCapture::openList(int settleMilliseconds) {
    constexpr std::int32_t kListPage = 6004;
    constexpr std::int32_t kAShares = 6, kBonds = 4, kWarrants = 13;
    constexpr std::int32_t kByChange = 14, kByVolumeRatio = 35, kByMarketValue = 39;  // the server's sort fields
    if (EUMainView* view = delegate_.mainView()) {
        // The fourth argument chooses the list and the last one the sort field: ListByVolumeRatio
        // passes 6 and 35, the A shares ordered by volume ratio. At most one of the four lines
        // applies, as target_ holds one value.
        if (target_ == Target::ListByVolumeRatio) view->getHQProcess("", 1, kListPage, kAShares, kByVolumeRatio);
        if (target_ == Target::ListByMarketValue) view->getHQProcess("", 1, kListPage, kAShares, kByMarketValue);
        if (target_ == Target::ListBonds) view->getHQProcess("", 1, kListPage, kBonds, kByChange);
        if (target_ == Target::ListWarrants) view->getHQProcess("", 1, kListPage, kWarrants, kByChange);
    }
    QTimer::singleShot(settleMilliseconds / 2, this, [this] { grab(); });
}

void ScreenCapture::openOrderPage(int settleMilliseconds) {
    EUMainView* view = delegate_.mainView();
    if (!view || !delegate_.qorwindow) {
        grab();
        return;
    }
    constexpr std::int32_t kOrderEntryPage = 6101;
    const bool collateral = target_ == Target::OrderCollateral;
    // The collateral-transfer picture shows the page as after the ordinary account's login.
    HubState* state = HubSides::of(delegate_.mainGetdata.get()).state;
    // Has to be cleared before the page is opened below. It changes the hub's shared record and is
    // not set back, so it holds for the rest of the run.
    if (collateral && state && state->clientinfos) state->clientinfos->m_DBPHZblocking = false;
    // The fourth argument is the kind of order: 8 opens the collateral transfer, 0 the ordinary
    // entry.
    view->getTradeProcess("", -1, kOrderEntryPage, collateral ? 8 : 0, -1, std::string());
    QWidget* page = delegate_.qorwindow->findChild<QWidget*>(QStringLiteral("ETradeWTView"));
    // The form's fields are found by their tags: 4 is the code, 3 the price and 5 the quantity.
    auto* code = page ? qobject_cast<QLineEdit*>(platform::ui::ControlTags::viewWithTag(page, 4)) : nullptr;
    if (!code) {
        grab();
        return;
    }
    // Taken before the code is typed, so the reported time covers all that the form fetches for
    // it.
    orderStartMs_ = QDateTime::currentMSecsSinceEpoch();
    const char* typed = target_ == Target::OrderFund ? kFundCode
        : target_ == Target::OrderFundShenzhen       ? kShenzhenFundCode
                                                     : kStockCode;
    // setText raises textChanged but not textEdited; the form then fills itself, which the wait
    // below watches for.
    code->setText(QString::fromLatin1(typed));
    // The form gets about five seconds, whatever the poll interval is.
    waitForOrderForm(page, settleMilliseconds, 5000 / kOrderPollMs);
}

void ScreenCapture::waitForOrderForm(QWidget* page, int settleMilliseconds, int pollsLeft) {
    const QLineEdit* price = nullptr;
    // More than one field may carry tag 3, so only one that shows on the page counts; if several
    // do, the last one found is used.
    for (const QLineEdit* field : page->findChildren<QLineEdit*>())
        if (platform::ui::ControlTags::tag(field) == 3 && field->isVisibleTo(page)) price = field;
    const auto* most = page->findChild<QLabel*>(QStringLiteral("maxbuysellLabel"));
    // Price and largest quantity must both have text; going by one of them could picture a
    // half-filled form.
    const bool filled = price && !price->text().isEmpty() && most && !most->text().isEmpty();
    if (filled || pollsLeft <= 0) {
        // Only a filled form reports its time. One that ran out of polls goes on without a word,
        // and its picture shows how far it came.
        if (filled)
            std::fprintf(stderr, "etrade: order form filled after %lld ms\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - orderStartMs_));
        // The page may be destroyed during the pause. The QPointer then gives null, and formFilled
        // places no order on it.
        QTimer::singleShot(settleMilliseconds / 4, this, [this, page = QPointer<QWidget>(page), settleMilliseconds] {
            formFilled(page, settleMilliseconds);
        });
        return;
    }
    QTimer::singleShot(kOrderPollMs, this, [this, page = QPointer<QWidget>(page), settleMilliseconds, pollsLeft] {
        // A page destroyed between two polls cannot be searched any more, so the chain ends with a
        // picture of what is left.
        if (page)
            waitForOrderForm(page, settleMilliseconds, pollsLeft - 1);
        else
            grab();
    });
}

void ScreenCapture::openFastWindow(int settleMilliseconds) {
    // The window is opened with the code already given, so nothing is typed here and the wait for
    // the form can start at once.
    delegate_.showFastWT(kStockCode, 0, "");
    QWidget* page =
        delegate_.fastWTWin ? delegate_.fastWTWin->findChild<QWidget*>(QStringLiteral("ETradeWTView")) : nullptr;
    if (!page) {
        // Ends in finish because grab does not look at the fast window and would picture a
        // different one.
        finish(false);
        return;
    }
    orderStartMs_ = QDateTime::currentMSecsSinceEpoch();
    waitForOrderForm(page, settleMilliseconds, 5000 / kOrderPollMs);
}

void ScreenCapture::formFilled(QWidget* page, int settleMilliseconds) {
    // These targets need an order sent from the filled form first; the others are pictured now. A
    // null page skips this branch.
    if (page &&
        (target_ == Target::OrderSent || target_ == Target::OrderListed || target_ == Target::OrderWaiting ||
         target_ == Target::QueryWaiting || target_ == Target::FastSent)) {
        placeOrder(page, settleMilliseconds);
        return;
    }
    if (target_ == Target::FastOrder) {
        // Saved here, as grab has no case for the fast window. If the window has gone meanwhile,
        // save returns false and the chain ends as failed.
        finish(save(delegate_.fastWTWin.get(), file_));
        return;
    }
    grab();
}

void ScreenCapture::placeOrder(QWidget* page, int settleMilliseconds) {
    constexpr int kQuantityTag = 5;
    auto* quantity = qobject_cast<QLineEdit*>(platform::ui::ControlTags::viewWithTag(page, kQuantityTag));
    if (!quantity) {
        finish(false);
        return;
    }
    quantity->setText(QStringLiteral("100"));
    // Return in the quantity field presses the order button, as the customer does; posted, so
    // that the alerts it opens are answered from this loop. The field acts only on a Return
    // pressed in it.
    QCoreApplication::postEvent(quantity, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    // postEvent takes the event over and deletes it after delivery, so both events come from new,
    // unlike the stack events that are sent directly elsewhere.
    QCoreApplication::postEvent(quantity, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    // About ten seconds of polls in all: the count carries on from the confirmation to the box
    // that follows it and does not start again.
    QTimer::singleShot(kPollMs, this,
                       [this, settleMilliseconds] { answerAlerts(settleMilliseconds, false, 10000 / kPollMs); });
}

// Answers the boxes of one order in turn. With confirmed false the box in front is taken for the
// confirmation, and with true for the outcome that follows, so the flag must change only after the
// first box has been answered.
void ScreenCapture::answerAlerts(int settleMilliseconds, bool confirmed, int pollsLeft) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A modal widget that is no message box counts as none, and the search goes on until the polls
    // run out.
    if (!box || !box->isVisible()) {
        if (pollsLeft <= 0) {
            finish(false);
            return;
        }
        QTimer::singleShot(kPollMs, this, [this, settleMilliseconds, confirmed, pollsLeft] {
            answerAlerts(settleMilliseconds, confirmed, pollsLeft - 1);
        });
        return;
    }
    if (!confirmed && target_ == Target::OrderWaiting) {
        // Saved once the confirmation has returned and the order gone out, on the loop's
        // next pass, before its answer can be taken in.
        QTimer::singleShot(settleMilliseconds / 4, box, [this, box] {
            // The box is the context of this timer, so if it is destroyed first the step does not
            // run on a dead pointer.
            box->defaultButton()->click();
            QTimer::singleShot(0, this, [this] { finish(save(delegate_.qorwindow.get(), file_)); });
        });
        return;
    }
    if (!confirmed) {
        // "交易确认": the order goes out on its default button.
        QTimer::singleShot(settleMilliseconds / 4, box, [box] { box->defaultButton()->click(); });
        // The next look comes one poll after the click, not together with it, or the confirmation
        // still closing would be taken for the outcome. With a settling time of 2000 the click
        // comes at 500 and the look at 500 plus kPollMs.
        QTimer::singleShot(settleMilliseconds / 4 + kPollMs, this, [this, settleMilliseconds, pollsLeft] {
            answerAlerts(settleMilliseconds, true, pollsLeft);
        });
        return;
    }
    QTimer::singleShot(settleMilliseconds / 4, box, [this, box, settleMilliseconds] {
        bool ok = true;
        // These two targets want the list of orders behind the box, so the box is only closed. The
        // others want the box itself and are pictured before the click that closes it.
        const bool listed = target_ == Target::OrderListed || target_ == Target::QueryWaiting;
        if (!listed) {
            QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
            QDir().mkpath(QFileInfo(file_).absolutePath());
            // Window 0 stands for the whole screen. The box is a window of its own and would be
            // absent from a picture made by grabbing the main window.
            ok = screen && screen->grabWindow(0).save(file_, "PNG");
        }
        // Closed in both cases, so that the program is not left waiting in the box when done_ is
        // told or when the list is opened.
        box->defaultButton()->click();
        if (!listed) {
            finish(ok);
            return;
        }
        // Gives the closed box time to go before the day's orders are opened on the cancel page.
        QTimer::singleShot(settleMilliseconds / 4, this, [this, settleMilliseconds] {
            if (EUMainView* view = delegate_.mainView()) {
                constexpr std::int32_t kCancelPage = 6104;
                constexpr std::int32_t kDayOrders = 12;
                view->getTradeProcess("", -1, kCancelPage, kDayOrders, 1, std::string());
            }
            // Saved before the loop can take the answer in: the query is still out.
            if (target_ == Target::QueryWaiting) {
                finish(save(delegate_.qorwindow.get(), file_));
                return;
            }
            // OrderListed differs from QueryWaiting only here: it waits for the query's answer, so
            // its picture shows the filled list.
            QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
        });
    });
}

void ScreenCapture::finish(bool ok) {
    // Leaves failure_ as it is. After a failed step that set no reason, failure() therefore
    // answers with its general text or with the state of the quote link.
    if (done_) done_(ok);
}

void ScreenCapture::openCancelPage(int settleMilliseconds) {
    // The orders go straight to the trade channel, past the form and its boxes, as these pictures
    // are about what follows an order. Without a channel nothing is sent, and the page is opened
    // all the same.
    const HubSides hub = HubSides::of(delegate_.mainGetdata.get());
    if (TradeRequests* trade = hub.trade; trade && hub.state) {
        // Window 0 is nobody's: the order's own answer is not needed.
        constexpr std::int16_t kOrderIndex = 9;
        // The demo market's 600000 closes at 29.77 with 29.78 the best ask: a buy at 29.50
        // waits in the book, one at 29.80 fills at once.
        const char* price = target_ == Target::OrderFilled ? "29.80" : "29.50";
        trade->sendTradeWTData2(kOrderIndex, 0, hub.state->inputSave.sessionID, kStockCode, price, 100, 0, false, 0,
                                "");
        // A second order, so that the chosen row and the keys' frame show apart.
        if (keysTarget())
            trade->sendTradeWTData2(kOrderIndex, 0, hub.state->inputSave.sessionID, kStockCode, "29.40", 200, 0, false,
                                    0, "");
    }
    // Targets chosen by keys leave here, after a pause that lets both orders be booked before a
    // list asks for them.
    if (keysTarget()) {
        QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds] { chooseByKeys(settleMilliseconds); });
        return;
    }
    // Two pauses follow each other: the first lets the order reach the book before the page asks
    // for its list, the second lets the answer fill that list.
    QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds] {
        if (EUMainView* view = delegate_.mainView()) {
            constexpr std::int32_t kCancelPage = 6104;
            constexpr std::int32_t kCancelOrders = 7;
            constexpr std::int32_t kQueryPage = 6102;
            constexpr std::int32_t kHoldings = 6;
            if (target_ == Target::OrderFilled)
                view->getTradeProcess("", -1, kQueryPage, kHoldings, -1, std::string());
            else
                view->getTradeProcess("", -1, kCancelPage, kCancelOrders, -1, std::string());
        }
        QTimer::singleShot(settleMilliseconds, this, [this] {
            if (target_ == Target::CancelWaiting)
                cancelFirstOrder();
            else
                grab();
        });
    });
}

void ScreenCapture::chooseByKeys(int settleMilliseconds) {
    EUMainView* view = delegate_.mainView();
    if (!view) {
        finish(false);
        return;
    }
    // CancelKeys reaches its list by keys typed on the main window, the other target by a direct
    // call; both then wait for the list in the same way.
    if (target_ == Target::CancelKeys) {
        typeOnMainWindow(*view, u"22\r");
    } else {
        constexpr std::int32_t kCancelPage = 6104;
        constexpr std::int32_t kDayOrders = 12;
        view->getTradeProcess("", -1, kCancelPage, kDayOrders, 1, std::string());
    }
    QTimer::singleShot(settleMilliseconds, this,
                       [this, settleMilliseconds] { pressWhenListed(settleMilliseconds, 0); });
}

void ScreenCapture::pressWhenListed(int settleMilliseconds, int tries) {
    // The keys go to the list once it holds both orders: pressed on a list still waiting for
    // its answer they choose nothing, and the picture would show no choice.
    constexpr int kMaxTries = 50;
    constexpr int kPollMilliseconds = 100;
    // The list must have the focus as well as the rows. While the focus is on another widget, the
    // list counts as not ready and the poll goes on.
    const auto* list = qobject_cast<const QAbstractItemView*>(QApplication::focusWidget());
    // Two rows, because openCancelPage sent two orders for these targets.
    const bool listed = list && list->model() && list->model()->rowCount() >= 2;
    // Fifty tries of 100 milliseconds give the list five seconds. After that the keys are pressed
    // anyway, and the chain goes on to its picture.
    if (!listed && tries < kMaxTries) {
        QTimer::singleShot(kPollMilliseconds, this,
                           [this, settleMilliseconds, tries] { pressWhenListed(settleMilliseconds, tries + 1); });
        return;
    }
    // As the trader presses them: to whatever has the keys now.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Down, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::ControlModifier}}) {
        // Asked again for each key, since the first one may have moved the focus. Down chooses a
        // row; Ctrl+Down moves only the frame on, so the two end on different rows.
        QWidget* focus = QApplication::focusWidget();
        if (!focus) break;
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(focus, &press);
    }
    QTimer::singleShot(settleMilliseconds / 4, this, [this] { grab(); });
}

void ScreenCapture::cancelFirstOrder() {
    QWidget* window = delegate_.qorwindow.get();
    QWidget* page = nullptr;
    // Finds the page by its class name among the visible widgets, so a hidden cancel page left in
    // the window is passed over. With several visible ones the last is used.
    for (QWidget* w : window ? window->findChildren<QWidget*>() : QList<QWidget*>())
        if (w->isVisible() &&
            QLatin1String(w->metaObject()->className()) == QLatin1String("etrade::ETradeWTCancelView"))
            page = w;
    auto* table = page ? page->findChild<QTableView*>() : nullptr;
    QPushButton* cancel = nullptr;
    // The button is known by its caption, so a changed caption ends this target as failed.
    for (QPushButton* b : page ? page->findChildren<QPushButton*>() : QList<QPushButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("撤单")) cancel = b;
    // Checked before the timer is armed: with no row to cancel no confirmation would come, and the
    // timer would have nothing to answer.
    if (!table || !cancel || table->model()->rowCount() == 0) {
        finish(false);
        return;
    }
    // The button acts on the chosen row, so the row is chosen before the click.
    table->selectRow(0);
    // The confirmation runs its own loop: answered from a timer, and saved on the loop's next
    // pass, before the cancel's answer can be taken in.
    QTimer::singleShot(kPollMs, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Looked for once and not polled: the box has to be up one poll interval after the click.
        if (!box) {
            finish(false);
            return;
        }
        box->defaultButton()->click();
        QTimer::singleShot(0, this, [this] { finish(save(delegate_.qorwindow.get(), file_)); });
    });
    // Has to stay the last step. The click runs the confirmation's loop inside it and returns only
    // after the box is closed, so a timer armed after it would come too late to answer.
    cancel->click();
}

void ScreenCapture::openHistoryPage(int settleMilliseconds) {
    if (EUMainView* view = delegate_.mainView()) {
        constexpr std::int32_t kQueryPage = 6102;
        constexpr std::int32_t kHistoryFills = 58;
        constexpr std::int32_t kFundsFlow = 60;
        // HistoryFills passes 58 for the past fills; the other history target passes 60 for the
        // flow of funds. Both open the same query page.
        view->getTradeProcess("", -1, kQueryPage, target_ == Target::HistoryFills ? kHistoryFills : kFundsFlow, 1,
                              std::string());
    }
    QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
}

// The broker refuses the page's function as not offered: the second visit shows what every
// visit shows, the words on the page and no box over it.
void ScreenCapture::openNotOfferedPage(int settleMilliseconds, bool again) {
    // Runs twice. The first visit, with again false, opens the page, waits and calls itself with
    // true; the second opens it once more and ends in the picture.
    if (EUMainView* view = delegate_.mainView())
        view->openTradeFunction(target_ == Target::Subscription ? "新股申购" : "配号查询");
    QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds, again] {
        if (again)
            grab();
        else
            openNotOfferedPage(settleMilliseconds, true);
    });
}

// Leaves trading as 退出 does, logs in again through the login window, and opens the
// single-stock page once the new session is up: its book must still show the code's decimals.
void ScreenCapture::logInAgain(int settleMilliseconds) {
    delegate_.logoutTrade();
    // The pause lets the logout finish before the login window comes up, so that the wait below
    // does not find the old session's flag still set.
    QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds] {
        delegate_.showLogin();
        startTradeLogin();
        waitForTradeLogin(settleMilliseconds, kMainWindowWaitMs / kPollMs);
    });
}

void ScreenCapture::waitForTradeLogin(int settleMilliseconds, int pollsLeft) {
    const HubState* state = HubSides::of(delegate_.mainGetdata.get()).state;
    // Polls the login flag and not the window: the presence of the main window says nothing about
    // the new session. When the polls run out, the stock page is opened all the same.
    if ((state && state->tradeLoginFlag) || pollsLeft <= 0) {
        QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds] { openStockPage(settleMilliseconds); });
        return;
    }
    QTimer::singleShot(kPollMs, this,
                       [this, settleMilliseconds, pollsLeft] { waitForTradeLogin(settleMilliseconds, pollsLeft - 1); });
}

void ScreenCapture::openFormPage(int settleMilliseconds) {
    if (EUMainView* view = delegate_.mainView()) {
        // The bank page is opened on transfers from bank to securities, kind 14; the password page
        // needs no kind and gets 0.
        constexpr std::int32_t kBankPage = 6103;
        constexpr std::int32_t kBankToSecurities = 14;
        constexpr std::int32_t kPasswordPage = 6107;
        if (target_ == Target::Bank)
            view->getTradeProcess("", -1, kBankPage, kBankToSecurities, -1, std::string());
        else
            view->getTradeProcess("", -1, kPasswordPage, 0, -1, std::string());
    }
    // The bank page opens once the bank list has come; then an amount shows its capitals.
    QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds] {
        // Looked up only now, after the pause, because a search right after the call could come
        // before the page exists. Without the page no amount is set, and the picture is taken as
        // things stand.
        QWidget* page =
            delegate_.qorwindow ? delegate_.qorwindow->findChild<QWidget*>(QStringLiteral("ETradeBankView")) : nullptr;
        constexpr int kAmountTag = 6;
        if (auto* amount =
                page ? qobject_cast<QLineEdit*>(platform::ui::ControlTags::viewWithTag(page, kAmountTag)) : nullptr;
            amount && target_ == Target::Bank)
            amount->setText(QStringLiteral("12500.8"));
        QTimer::singleShot(settleMilliseconds / 4, this, [this] { grab(); });
    });
}

void ScreenCapture::openStockPage(int settleMilliseconds) {
    EUMainView* view = delegate_.mainView();
    // The adjusted K-lines leave here: after their daily bars have settled they need two more
    // steps, the choice of adjustment and the zoom.
    if (view && adjustedKline()) {
        view->getHQProcess(kAdjustedCode, kStockMarket, kKlinePage, 4, -1);
        QTimer::singleShot(settleMilliseconds, this,
                           [this, settleMilliseconds] { adjustAndZoomOut(settleMilliseconds); });
        return;
    }
    // Opened in the shrunk window, the page's first answers carry the ticks that fit there.
    if (target_ == Target::StockResized && delegate_.qorwindow) {
        // enlarge reads this size back later. The window must be shrunk before the page is
        // requested below, or the first answers would already fit the full size.
        fullSize_ = delegate_.qorwindow->size();
        delegate_.qorwindow->resize(kShrunkSize);
    }
    // The arguments are code, market, page, then the page's own choice and an indicator. On the
    // K-line page the choice is the period, 4 for daily, 6 for monthly and 11 for yearly bars, and
    // -1 asks for no particular indicator: KlineIndexMonth passes 6 and -1, KlineFundObv 4 and 5.
    if (view) {
        // The K-line page opens on daily bars (period code 4), or on yearly ones (11).
        if (target_ == Target::Kline)
            view->getHQProcess(kStockCode, kStockMarket, kKlinePage, 4, -1);
        else if (target_ == Target::KlineYear)
            view->getHQProcess(kLargeStockCode, kStockMarket, kKlinePage, 11, -1);
        else if (target_ == Target::IndexShanghai)
            view->getHQProcess("999999", 1, kStockPage, 1, -1);
        else if (target_ == Target::IndexShenzhen)
            view->getHQProcess("399001", 0, kStockPage, 1, -1);
        else if (target_ == Target::KlineIndexMonth || target_ == Target::KlineIndexYear)
            view->getHQProcess(kIndexCode, kIndexMarket, kKlinePage, target_ == Target::KlineIndexMonth ? 6 : 11, -1);
        else if (target_ == Target::KlineIndexLive)
            view->getHQProcess("999999", 1, kKlinePage, 4, -1);
        else if (target_ == Target::KlineFund)
            view->getHQProcess(kFundCode, kStockMarket, kKlinePage, 4, -1);
        // OBV is indicator 5.
        else if (target_ == Target::KlineFundObv)
            view->getHQProcess(kFundCode, kStockMarket, kKlinePage, 4, 5);
        else if (target_ == Target::KlineIndexObv)
            view->getHQProcess("000010", 1, kKlinePage, 4, 5);
        else if (target_ == Target::StockStar || target_ == Target::StockStarAfterHours)
            view->getHQProcess(kStarCode, kStockMarket, kStockPage, 1, -1);
        else if (target_ == Target::StockBShare)
            view->getHQProcess(kBShareCode, kStockMarket, kStockPage, 1, -1);
        else if (target_ == Target::CompanyIndex)
            view->getHQProcess("999999", 1, pagetype::kCompanyData, -1, -1);
        else if (target_ == Target::CompanyBShare)
            view->getHQProcess(kBShareCode, kStockMarket, pagetype::kCompanyData, -1, -1);
        else if (companyTarget())
            view->getHQProcess(target_ == Target::CompanyFund ? kFundCode : kAdjustedCode, kStockMarket,
                               pagetype::kCompanyData, -1, -1);
        else
            view->getHQProcess(target_ == Target::StockFund ? kFundCode : kStockCode, kStockMarket, kStockPage, 1, -1);
    }
    if (target_ == Target::StockResized) {
        // The small size is held for a refresh period of its own before enlarge gives the window
        // its old size back.
        QTimer::singleShot(holdMilliseconds(settleMilliseconds), this,
                           [this, settleMilliseconds] { enlarge(settleMilliseconds); });
        return;
    }
    // The live quote's update of the newest bar comes with the page's refresh: held through
    // one refresh period before the picture.
    const int hold = target_ == Target::KlineIndexLive ? holdMilliseconds(settleMilliseconds) : settleMilliseconds;
    QTimer::singleShot(hold, this, [this, settleMilliseconds] {
        // Leaves before the cross-hair step: the picture is of the chart window that the page's
        // button opens, not of the page.
        if (target_ == Target::StockStarAfterHours) {
            openAfterHours(settleMilliseconds);
            return;
        }
        // Two spaces step the company data from its notes to its finance page, one a fund's to
        // its profile.
        if (EUMainView* v = delegate_.mainView(); v && v->euF10 && companyTarget()) {
            const int steps = target_ == Target::CompanyFinance ? 2 : target_ == Target::CompanyFund ? 1 : 0;
            for (int i = 0; i < steps; ++i) {
                QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
                // Given straight to the page's own key handler, so the result does not depend on
                // which widget has the focus.
                v->euF10->dealKeyBoardEvent(&space);
            }
        }
        // The left arrow puts the cross-hair and the detail box on the last minute or bar.
        if (EUMainView* v = delegate_.mainView(); v && v->euZst && !companyTarget()) {
            QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
            v->euZst->dealKeyBoardEvent(&left);
        }
        QTimer::singleShot(settleMilliseconds / 4, this, [this] { grab(); });
    });
}

void ScreenCapture::openAfterHours(int settleMilliseconds) {
    QWidget* button =
        delegate_.qorwindow ? delegate_.qorwindow->findChild<QWidget*>(QStringLiteral("afterHoursButton")) : nullptr;
    // With no button, or a hidden one, nothing is clicked. No chart window opens then, and grab
    // reports the window as not open.
    if (button && button->isVisible()) {
        // The middle of the button in its own coordinates: a button 40 wide and 20 high is clicked
        // at 20, 10.
        const QPointF centre(button->width() / 2.0, button->height() / 2.0);
        const QPointF global = button->mapToGlobal(centre);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The fifth argument tells which buttons are down after the event: the left one for
            // the press, none for the release, as with a real mouse.
            QMouseEvent click(type, centre, global, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(button, &click);
        }
    }
    QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
}

void ScreenCapture::adjustAndZoomOut(int settleMilliseconds) {
    EUMainView* view = delegate_.mainView();
    // Only KlineForward chooses an adjustment; another adjusted target keeps the page's initial
    // bars and goes on to the zoom.
    if (view && view->euZst && target_ == Target::KlineForward) {
        // The adjustment menu, as the user opens it: its second item is 前复权.
        for (QPushButton* button : view->euZst->findChildren<QPushButton*>()) {
            QMenu* menu = button->menu();
            const QList<QAction*> items = menu ? menu->actions() : QList<QAction*>();
            // The menu is known by having three items with this text on the second, so buttons
            // without a menu and other menus are passed over. trigger acts like the user's own
            // choice.
            if (items.size() == 3 && items[1]->text() == QStringLiteral("前复权")) items[1]->trigger();
        }
    }
    // The adjusted bars need time to arrive before the zoom. The view is fetched again inside, as
    // it may have gone during the pause.
    QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds] {
        // The down arrow zooms out: more bars, back past the ex-date.
        if (EUMainView* v = delegate_.mainView(); v && v->euZst) {
            for (int i = 0; i < kZoomOutSteps; ++i) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                v->euZst->dealKeyBoardEvent(&down);
            }
        }
        QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
    });
}

// Each size is held through a quote refresh period: in trading hours the page refreshes at
// both sizes, outside them it only has what it asks for itself.
int ScreenCapture::holdMilliseconds(int settleMilliseconds) const {
    const HubState* state = HubSides::of(delegate_.mainGetdata.get()).state;
    // refreshTime is in seconds and counts as at least one. With a settling time of 2000, a
    // refresh of 5 gives 7000 and one of 0.2 gives 3000; without hub state ten seconds are added,
    // which makes 12000.
    return settleMilliseconds + static_cast<int>(1000 * (state ? std::max(state->refreshTime, 1.0f) : 10.0f));
}

void ScreenCapture::enlarge(int settleMilliseconds) {
    if (delegate_.qorwindow) delegate_.qorwindow->resize(fullSize_);
    // Held for a full refresh period again, so that the page can refill at the larger size before
    // it is pictured.
    QTimer::singleShot(holdMilliseconds(settleMilliseconds), this, [this] { grab(); });
}

// Chooses by target what to picture: the whole screen, the verification code enlarged, or a single
// window. It ends the chain by calling done_ in every case, and on failure leaves a reason for
// failure().
void ScreenCapture::grab() {
    bool ok = false;
    if (target_ == Target::DamagedSettings) {
        // The notice is a window of its own over the login window: the screen holds both.
        QScreen* screen = delegate_.loginWin ? delegate_.loginWin->screen() : QGuiApplication::primaryScreen();
        // Saving an image does not create folders, so the folder is made first; with an existing
        // one this changes nothing.
        QDir().mkpath(QFileInfo(file_).absolutePath());
        ok = screen && screen->grabWindow(0).save(file_, "PNG");
        if (!screen) failure_ = QStringLiteral("no screen to picture");
    } else if (target_ == Target::Code) {
        auto* login = dynamic_cast<LoginWindowController*>(delegate_.loginWindowsController.get());
        QWidget* picture = login && login->mainView() ? login->mainView()->m_yzmview : nullptr;
        if (picture) {
            QDir().mkpath(QFileInfo(file_).absolutePath());
            const QImage image = picture->grab().toImage();
            // Width and height grow by the same factor, so the proportions hold and the small code
            // becomes readable.
            ok = image.scaled(image.size() * kCodeScale, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .save(file_, "PNG");
        } else {
            failure_ = QStringLiteral("the verification code is not shown");
        }
    } else {
        // The login window is the choice unless a condition below replaces it.
        QWidget* window = delegate_.loginWin.get();
        // A target that belongs to the main window but is missing from this list would be pictured
        // as the login window, without an error. Keep it in step with the conditions in start.
        if (target_ == Target::Main || target_ == Target::Trade || stockTarget() || target_ == Target::Web ||
            target_ == Target::Lock || target_ == Target::LockFast || target_ == Target::Collateral || orderTarget() ||
            cancelTarget() || target_ == Target::OrderFilled || target_ == Target::BookAfterRelogin || searchTarget() ||
            listTarget() || formTarget() || historyTarget() || notOfferedTarget())
            window = delegate_.qorwindow.get();
        if (target_ == Target::Suitability) {
            window = suitability_ ? static_cast<QWidget*>(suitability_->window()) : nullptr;
            // Decided, so that quitting closes it without asking.
            if (suitability_) suitability_->m_checkok = true;
        }
        if (target_ == Target::Settings) window = delegate_.sysConfigWin.get();
        // The after-hours chart's own window; none when the page had no button to press.
        if (target_ == Target::StockStarAfterHours) {
            // Drops the window chosen so far, so that a chart that did not open is reported as a
            // failure and the page behind it is not saved in its place.
            window = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().endsWith(QStringLiteral("盘后交易图"))) window = w;
        }
        if (target_ == Target::Status) window = delegate_.sysStatWin.get();
        // save returns false for a null window. The next line then gives the reason, so the check
        // further down does not mistake it for a file that could not be written.
        ok = save(window, file_);
        if (!window) failure_ = QStringLiteral("the window to picture is not open");
    }
    if (!ok && failure_.isEmpty()) {
        // Reached only when there was something to picture and no reason is set yet, which leaves
        // the writing of the file.
        failure_ = QStringLiteral("cannot write %1").arg(file_);
        unwritten_ = true;
    }
    if (done_) done_(ok);
}

// Says why no picture was made. A quote link that is down comes first as the likelier cause, with
// the direct reason in brackets: "the quote link is down, retrying (the window to picture is not
// open)".
QString ScreenCapture::failure() const {
    QString why = failure_.isEmpty() ? QStringLiteral("what the picture waits for did not come") : failure_;
    const EComm* quotes = delegate_.g_pEComm.get();
    // A file that could not be written has nothing to do with the link, so its reason stands
    // alone.
    if (unwritten_ || !quotes || quotes->connFlag) return why;
    return QStringLiteral("the quote link is down%1 (%2)")
        .arg(quotes->retrying() ? QStringLiteral(", retrying") : QString(), why);
}

// The web page pane with the unpacked web application's start page.
void ScreenCapture::showHomePage() {
    EUMainView* mainView = delegate_.mainView();
    if (!mainView) return;
    constexpr std::int32_t kWebPageType = 6007;
    const std::filesystem::path page = platform::StandardPaths::caches() / "home/webApp/app/index.html";
    // The page's address goes in the argument that carries a security's code for the other pages;
    // the arguments that mean nothing here are -1.
    mainView->getHQProcess(QUrl::fromLocalFile(QString::fromStdString(page.string())).toString().toStdString(), -1,
                           kWebPageType, -1, -1);
}

bool ScreenCapture::save(QWidget* window, const QString& file) {
    if (!window) return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Draws the window with its child widgets but without other windows lying over it, which is
    // why the boxes are pictured from the screen instead.
    return window->grab().save(file, "PNG");
}

}  // namespace etrade
