#pragma once

#include "shell/CaptureTarget.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace etrade {

class EUMainView;
class LoginSDXWindowController;
class qorMacAppDelegate;

// Saves a picture of one of the program's windows for the screenshot script and for tests:
// the login window as launch shows it, or the main window that "独立行情" opens after the
// quote start-up (no picture when it has not opened within ten seconds), the main window
// after a trade login with the demo account, the investor-suitability window, the login
// window's verification-code picture alone, enlarged so that its drawing can be judged, or
// the main window on the single-stock page of a demo stock with the cross-hair on its last
// minute (or its K-line page's day chart zoomed out, plain or adjusted forward, or the page
// opened in the main window shrunk to 800x500 and shown after it was enlarged again), or the
// settings or status sheet opened over the main window, or the trading pane
// after a trade login covered by its lock panel or by its collateral-transfer login panel, or
// its order-entry page with a stock, a fund or a collateral transfer typed in, or its cancel
// page with an order of the demo account, or its bank page with an amount typed in, or its
// password page; or an order of the demo stock placed from the order-entry page (the screen
// with its answer, or the day's orders afterwards), or the fast order window with the demo
// stock filled in and the screen with the answer to an order placed from it, or the trading
// pane's history of fills or its funds flow over the toolbar's own range; or the screen at
// start-up with what it tells over the login window (a damaged settings file). The picture
// is the window's own rendering (no frame drawn by the desktop), the screen's for the
// answers and notices.
class ScreenCapture : public QObject {
    Q_OBJECT
public:
    using Target = CaptureTarget;
    static constexpr int kCodeScale = 4;

    // `done` gets whether the file was written.
    ScreenCapture(qorMacAppDelegate& delegate, Target target, QString file, std::function<void(bool)> done);

    // Opens what is needed and saves once the window has had time to lay out and paint.
    void start(int settleMilliseconds = 400);

    // The window's rendering saved as PNG; false when there is no window or the file cannot
    // be written.
    static bool save(QWidget* window, const QString& file);

    // Why no picture was saved, once `done` got false: a quote link that is down named first,
    // for the pages then wait for answers that do not come.
    QString failure() const;

private:
    static constexpr int kPollMs = 50;
    static constexpr int kOrderPollMs = 5;
    static constexpr int kMainWindowWaitMs = 10000;
    // The demo stock of the single-stock picture.
    static constexpr const char* kStockCode = "600000";
    static constexpr int kStockMarket = 1;
    // A Shanghai fund of the demo market quoted under one yuan, in tenths of a fen.
    static constexpr const char* kFundCode = "510050";
    // A Shenzhen fund: its holder is the Shenzhen one, whatever the page's holder was.
    static constexpr const char* kShenzhenFundCode = "159901";
    static constexpr int kStockPage = 6001;
    static constexpr int kKlinePage = 6002;
    // The stock of the adjustment pictures: its dividend of 2026 (ex-date 5 August) came
    // with bonus shares, so that the bars before the ex-date move far enough to see, and
    // four steps out the day chart reaches back past it.
    static constexpr const char* kAdjustedCode = "600006";
    static constexpr int kZoomOutSteps = 4;
    // A stock of the demo market whose years trade past 2^31 shares.
    static constexpr const char* kLargeStockCode = "600002";
    // An index of five-digit levels, whose months and years change by thousands of points.
    static constexpr const char* kIndexCode = "399001";
    static constexpr int kIndexMarket = 0;
    // A STAR share of the demo market, whose page shows the price cage.
    static constexpr const char* kStarCode = "688001";
    // A Shanghai B share of the demo market, quoted in US dollars.
    static constexpr const char* kBShareCode = "900910";
    // The size the main window is shrunk to before it is enlarged again.
    static constexpr QSize kShrunkSize{800, 500};

    void waitForMainWindow(int settleMilliseconds, int pollsLeft);
    void openSuitability(int settleMilliseconds, int pollsLeft);
    template <typename Page>
    void grabOnceLoaded(Page* page, void (Page::*loaded)(), int settleMilliseconds);
    void grab();
    void openStockPage(int settleMilliseconds);
    bool adjustedKline() const { return target_ == Target::KlinePlain || target_ == Target::KlineForward; }
    // On the K-line page: 前复权 chosen in the chart's adjustment menu (for the forward
    // picture), then the chart zoomed out, then the picture.
    void adjustAndZoomOut(int settleMilliseconds);
    // On the single-stock page: the after-hours button pressed, then the picture of the chart
    // window it opens.
    void openAfterHours(int settleMilliseconds);
    bool stockTarget() const {
        return target_ == Target::Stock || target_ == Target::StockFund || target_ == Target::StockResized ||
            target_ == Target::StockStar || target_ == Target::StockBShare || target_ == Target::StockStarAfterHours ||
            indexTarget() || klineTarget() || companyTarget();
    }
    bool indexTarget() const { return target_ == Target::IndexShanghai || target_ == Target::IndexShenzhen; }
    bool companyTarget() const {
        return target_ == Target::CompanyNotes || target_ == Target::CompanyFinance || target_ == Target::CompanyFund ||
            target_ == Target::CompanyIndex || target_ == Target::CompanyBShare;
    }
    // How long the stock page is left at each size of the main window.
    int holdMilliseconds(int settleMilliseconds) const;
    // Gives the shrunk main window its full size back and saves it.
    void enlarge(int settleMilliseconds);
    void startTradeLogin();
    // Locks the trading pane or opens collateral transfer on it, then saves.
    void coverTradingPane(int settleMilliseconds);
    static void typeOnMainWindow(EUMainView& view, QStringView keys);
    bool searchTarget() const { return target_ == Target::Search || target_ == Target::SearchIndex; }
    bool listTarget() const {
        return target_ == Target::ListByVolumeRatio || target_ == Target::ListByMarketValue ||
            target_ == Target::ListBonds || target_ == Target::ListWarrants;
    }
    // Opens the target's quote list on the main window and saves it once answered.
    void openList(int settleMilliseconds);
    // Types a code on the main window and saves it with the keyboard search pane open.
    void typeSearchKey(int settleMilliseconds);
    // Opens the order-entry page, types the target's code and saves once the form is filled
    // (reporting on stderr how long that took), or after five seconds.
    void openOrderPage(int settleMilliseconds);
    void waitForOrderForm(QWidget* page, int settleMilliseconds, int pollsLeft);
    bool orderTarget() const {
        return target_ == Target::OrderStock || target_ == Target::OrderFund || target_ == Target::OrderFundShenzhen ||
            target_ == Target::OrderCollateral || target_ == Target::OrderSent || target_ == Target::OrderListed ||
            target_ == Target::OrderWaiting || target_ == Target::QueryWaiting;
    }
    bool fastTarget() const { return target_ == Target::FastOrder || target_ == Target::FastSent; }
    // The K-line page: the demo stock's daily bars, a large stock's yearly ones, or an
    // index's monthly or yearly ones.
    bool klineTarget() const {
        return target_ == Target::Kline || target_ == Target::KlineYear || target_ == Target::KlineIndexMonth ||
            target_ == Target::KlineIndexYear || target_ == Target::KlineIndexLive || target_ == Target::KlineFund ||
            target_ == Target::KlineFundObv || target_ == Target::KlineIndexObv || adjustedKline();
    }
    // Opens the fast order window on the demo stock and waits for its form.
    void openFastWindow(int settleMilliseconds);
    // The form is filled: saves it, or places the order and answers the alerts it brings.
    void formFilled(QWidget* page, int settleMilliseconds);
    void placeOrder(QWidget* page, int settleMilliseconds);
    // Confirms the order's question, then saves the screen with its answer (or, for the
    // list, closes the answer and saves the day's orders); gives up after ten seconds.
    void answerAlerts(int settleMilliseconds, bool confirmed, int pollsLeft);
    void finish(bool ok);
    // Places an order with the demo broker, then opens the cancel page on it and saves (for
    // the waiting picture, once its cancel is confirmed).
    void openCancelPage(int settleMilliseconds);
    bool cancelTarget() const { return target_ == Target::Cancel || target_ == Target::CancelWaiting || keysTarget(); }
    bool keysTarget() const { return target_ == Target::CancelKeys || target_ == Target::DayOrdersChosen; }
    // Cancels the page's first order and saves the moment the cancel has gone out.
    void cancelFirstOrder();
    // Opens the target's list (by keys typed on the main window for the cancel page), chooses
    // an order with the keys and saves.
    void chooseByKeys(int settleMilliseconds);
    void pressWhenListed(int settleMilliseconds, int tries);
    // Opens the bank page (an amount typed in) or the password page and saves.
    void openFormPage(int settleMilliseconds);
    bool formTarget() const { return target_ == Target::Bank || target_ == Target::Password; }
    bool historyTarget() const { return target_ == Target::HistoryFills || target_ == Target::FundsFlow; }
    // Opens the history page from the function tree's query and saves once it has answered.
    void openHistoryPage(int settleMilliseconds);
    bool notOfferedTarget() const { return target_ == Target::Subscription || target_ == Target::Allotments; }
    // Opens the page from the trade menu, again once it has answered, and saves.
    void openNotOfferedPage(int settleMilliseconds, bool again);
    void showHomePage();
    // Leaves trading, logs in again and then opens the single-stock page.
    void logInAgain(int settleMilliseconds);
    void waitForTradeLogin(int settleMilliseconds, int pollsLeft);

    qorMacAppDelegate& delegate_;
    Target target_;
    QString file_;
    std::function<void(bool)> done_;
    // What stopped the picture where the capture knows it; empty for a wait that ran out.
    QString failure_;
    bool unwritten_ = false;  // the picture was taken, its file not written
    QPointer<LoginSDXWindowController> suitability_;
    qint64 orderStartMs_ = 0;
    QSize fullSize_;  // the main window's size before it was shrunk
};

}  // namespace etrade
