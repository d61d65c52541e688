#pragma once
// The main window's content: every quote and trading page is shown here. Page changes go
// through two dispatchers keyed by type id (quote pages 6001-6010, trading pages
// 6100-6108); the view also lays the trading pane out under the pages (hidden, normal or
// maximised).
//
// Geometry follows the window's bottom-up convention: rectangles are given with the origin
// at the view's lower-left corner and converted to widget geometry (frameFor).

#include "shell/MainViewPanes.h"
#include "shell/showBodyDelegate.h"

#include "quote/SystemMenuDelegate.h"
#include "records/Bytes.h"
#include "uikit/EUBase.h"
#include "uikit/OperProcessDelegate.h"
#include "uikit/TradeDelegate.h"

#include "foundation/MainLoop.h"

#include <QPointer>
#include <QRectF>
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace etrade {

// What the main view asks of the main window's controller.
class MainWindowControl {
public:
    virtual ~MainWindowControl() = default;
    virtual bool getFullScreenFlag() = 0;
    virtual void dealFullScreen() = 0;
};

class EUMainView : public EUBase,
                   public OperProcessDelegate,
                   public OperZOZDelegate,
                   public TradeDelegate,
                   public SystemMenuDelegate {
    Q_OBJECT
public:
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kTradePaneHeight = 285;
    static constexpr double kKeyPaneWidth = 180;
    static constexpr double kKeyPaneHeight = 220;
    static constexpr double kKeyPaneRightInset = 390;

    enum class Arrangement { Hidden, Shown, Maximised };

    // Builds the panes (none shown yet) with `parts`, every pane's maker set, and becomes the
    // quote connection's menu delegate.
    EUMainView(EGetData* theData, const QRectF& frame, platform::MainLoop& loop, MainViewPaneMakers parts,
               QWidget* parent = nullptr);
    ~EUMainView() override;

    // ---- Panes (owned as child widgets; the trading pane exists only during a trade login) ----
    GridPane* euGrid = nullptr;
    StockPagePane* euZst = nullptr;
    EUBase* euFxt = nullptr;
    StatusBarPane* euBottom = nullptr;
    CompanyDataPane* euF10 = nullptr;
    std::unique_ptr<WatchList> stockArray;
    KeyboardSearchPane* euKey = nullptr;
    WebPagePane* webView = nullptr;
    EUBase* euMine = nullptr;
    QPointer<TradingPane> tradeView;

    // ---- Page state ----
    std::int32_t currFunc = -1;
    std::int32_t bakFunc = 0;
    EUBase* currView = nullptr;
    bool keyShowFlag = false;
    bool tradeShowFlag = false;
    bool tradeChangeSizeShowFlag = false;
    bool fastWTShowFlag = false;
    bool mineShowFlag = false;
    bool reloadFlag = false;
    std::string searchString;
    QRectF viewRect;

    showBodyDelegate* showDelegate() const { return showDelegate_.get(); }
    void setShowDelegate(showBodyDelegate* d) { showDelegate_ = d; }
    MainWindowControl* controllerDelegate() const { return controller_; }
    void setControllerDelegate(MainWindowControl* c) { controller_ = c; }

    // The host of the broker's web page about a stock (type id 6009).
    void setBrokerWebHost(std::string host) { brokerWebHost_ = std::move(host); }

    // ---- Dispatchers (OperProcessDelegate) ----
    std::int32_t getHQCurrFunc() override { return currFunc; }
    std::int32_t getTradeCurrFunc() override;
    void getHQProcess(const std::string& gpcode, std::int32_t gpSetcode, std::int32_t typeID, std::int32_t pareOne,
                      std::int32_t paraTwo) override;
    void getTradeProcess(const std::string& gpcode, std::int32_t gpSetcode, std::int32_t typeID, std::int32_t pareOne,
                         std::int32_t paraTwo, const std::any& pareThree) override;
    void getTheTitleName(const std::string& title) override;
    void showStatusTip(const std::string& text) override;
    void getTheGridType() override;
    void closeKeyBoard() override { dismissKeyboard(); }
    // The window's global keys (function keys, Esc, Delete, the letters and digits of the
    // keyboard search); every other key goes to the search pane when shown, else to the page
    // in view (EUMainViewKeys.cpp).
    void getKeyBoardEvent(QKeyEvent* event) override;
    StockInfo getNextStockInfo(const std::string& gpcode, std::int32_t gpSetcode) override;
    StockInfo getPreStockInfo(const std::string& gpcode, std::int32_t gpSetcode) override;

    // ---- Watch list (OperZOZDelegate) ----
    // A change that cannot be saved stays in the list and the user is told.
    ZozAdd addStock(const std::string& gpcode, std::int32_t setcode) override;
    bool deleteStock(const std::string& gpcode, std::int32_t setcode) override;
    bool deleteEntry(const std::string& entry) override;
    bool moveEntry(const std::string& entry, bool up) override;
    bool stockIsIn(const std::string& gpcode, std::int32_t setcode) override;
    std::string getCurrStock2(std::int32_t first, std::int32_t num) override;
    std::string getStockCode(std::int32_t first, std::int32_t num, std::int32_t index) override;
    std::int32_t GetZozNum() override;
    std::int32_t GetZozNum2() override;
    void refreshZozData() override;

    // ---- Trading pane (TradeDelegate and log-out) ----
    void minButtonClick() override;
    void changeSizeButtonClick(std::int32_t flag) override;
    void lockButtonClick() override;
    void unlockButtonClick() override;
    // Trading is locked: no page or window may show the account or send for it until the
    // lock panel takes the right password.
    bool tradeLocked() const;
    // A trading function chosen by the menu or its keys: the pane shows (its lock panel
    // while locked) and runs it; the second gives the keys to the pane's function tree.
    void openTradeFunction(const std::string& name);
    void focusTradeFunctions();
    void closeButtonClick() override;
    // The log-out after the menu's own confirmation.
    void closeButtonClick2();
    void tradeDBPHZunlockscreen() override;
    // An order of the fast order window was accepted: the trading pane reads its lists again.
    void tradeListsChanged();
    void tradeDBPHZinputGDDM() override;

    // ---- Layout ----
    void clearAllView();
    // Makes the trading pane when a trade login needs one, lays out and refreshes.
    void dealTradeViewShow();
    // Lays out only.
    void dealResizeViewShow();
    // 0 maximised, 1 normal; only during a trade login.
    void ChangeTradeViewSizeShow(std::int32_t flag);
    void OnScreenSizeChange(float theWidth, float theHeight) override;
    // The keyboard search pane leaves the view, its text and results emptied.
    void dismissKeyboard();
    // Gives the keyboard to the pane that handles keys now: the search pane while it shows,
    // otherwise the current page (the view itself hands keys to no one).
    void focusKeyTarget();
    // Keyboard search: one more character (at most six), one less, the pane shown, a search
    // for a changed text.
    void appendKey(const std::string& key);
    void delKey();
    void showKeyBoard();
    void checkTheSearch();
    // Shows the broker's notice text.
    void ShowQsNotify();

    // ---- Clocks: trading lock, quote refresh, initialisation countdown (EUMainViewClocks.cpp) ----
    static constexpr std::int32_t kInitCountdownSeconds = 300;
    static constexpr std::int32_t kCodePageSize = 500;
    // One step of the refresh cycle: inside the server's trading hours the page in view and
    // the status bar's tickers; a new server day asks for the host data and the code lists.
    // The next step follows after the refresh period.
    virtual void getTheRefreshData();
    bool refreshPending() const { return refreshTimer_.active(); }
    // One check of the trading lock; runs every second from the view's creation.
    void OnAutoLockScreen();
    // One second of the initialisation countdown.
    void checkTheInitRefresh();
    bool countdownRunning() const { return initRefreshTimer_.active(); }
    void startReconnect() override;
    // SystemMenuDelegate: 2 logs out of trading, 1 also shows the login window.
    void showSystemFunc(int flag) override;
    void afterReconnRefresh() override;
    // The server's host data (its date and clock) first, then the next refresh on it; on the
    // stock page, the page in full, as on a new day, and meanwhile its charts take no refresh.
    void quoteLinkRemade() override;
    void showConnTips() override;
    void showInitConnTips() override;
    // The view's own answers: host data and code-list pages.
    using EUBase::OnReceiveData;
    void OnReceiveData(std::int32_t funcID, std::int32_t reqid, const HqResultData& hqResult) override;

    // A bottom-up rectangle of this view as widget geometry.
    QRectF frameFor(const QRectF& bottomUp) const;
    // The arrangement the current state asks for.
    Arrangement wantedArrangement() const;

protected:
    // Sends one of the view's own quote requests (host data, code-list pages).
    virtual bool sendOwnRequest(const Bytes& body);
    // While the keyboard search is open: a press anywhere else ends it, as Escape does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool tradeLoggedIn() const;
    // Sets the lock, closes the fast order window and shows the pane's lock panel.
    void lockTrading();
    // Shows the trading pane when hidden; true when it can open a page now (not locked).
    bool showTradePane();
    void showPane(EUBase* pane, std::int32_t typeID);
    void addToView(QWidget* pane);
    // The main view's stock becomes the given one, or the one of `from` for an empty code.
    void takeStock(const std::string& code, std::int32_t setcode, const EUBase* from);
    void loadStockPage(const std::string& code, std::int32_t setcode, std::int32_t reloadFlag);
    void dispatchStockPage(const std::string& code, std::int32_t setcode, std::int32_t pareOne, std::int32_t paraTwo,
                           const EUBase* before);
    void dispatchSwitchChart(const std::string& code, std::int32_t setcode, const EUBase* before);
    void showWebPage(std::int32_t typeID);
    void cancelRefresh();
    void scheduleRefresh();
    void selectTrade(std::int32_t typeID, std::int32_t paraOne);
    void createTradeView();
    void applyLayout(Arrangement arrangement);
    void setFrame(QWidget* pane, const QRectF& bottomUp);
    void dropTradeView();
    // The session ended: the fast order window's page hands on what it has not told.
    void handFastWTOn();
    // Hides the trading pane; the keys it held go to the page the user is left with.
    void hideTradeView();
    void tellSaveFailed();
    // Reads the watch list again and tells what went wrong with its file, once.
    void readWatchList();
    void tellWatchListTrouble();
    void passOnKey(QKeyEvent* event);
    void scheduleLockCheck();
    // "Continue" of the refresh cycle: the next step after the refresh period.
    void continueRefresh();
    void ownAnswerFailed();
    void requestNextCodePage();
    void onHostData(const HqResultData& result);
    void onCodePage(const HqResultData& result);
    void codeListsLoaded();
    // The server's minute of the day when the local date is the server's day, else none.
    std::optional<std::int32_t> serverMinuteToday() const;

    platform::MainLoop& loop_;
    MainViewPaneMakers parts_;
    DelegateRef<showBodyDelegate> showDelegate_;
    MainWindowControl* controller_ = nullptr;
    platform::ScopedTimer refreshTimer_;
    platform::ScopedTimer lockTimer_;
    platform::ScopedTimer initRefreshTimer_;
    std::string brokerWebHost_ = "127.0.0.1";
};

}  // namespace etrade
