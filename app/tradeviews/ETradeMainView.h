#pragma once
// The trading pane: the function tree on the left, the page body on the right under a row
// of page buttons and the page's title, and the lock, hide and exit buttons at the right
// end of that row. It opens nothing itself: a page button asks the page opener (the main
// view), which calls back dealSelect, dealTitleAndButton and dealTradeProcess. It owns the
// trading lock panel and the collateral-transfer login panel and shows them on request,
// and the reconnection object of the trade session. Main thread only.

#include "tradeviews/TradeViewParts.h"

#include "shell/MainViewPanes.h"
#include "uikit/WeakDelegate.h"

#include "foundation/LivenessToken.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace etrade {

class ETradeBodyView;
class ETradeFuncListView;
class NSReconnObject;
class OwedRequestsTeller;
enum class TradeSessionState;

class ETradeMainView : public TradingPane {
    Q_OBJECT
public:
    // Page button tags.
    enum ButtonTag : std::int32_t {
        kBuy = 1,
        kSell = 2,
        kCancel = 3,
        kDeal = 4,
        kHoldings = 5,
        kRefresh = 6,
        kTransfer = 7,
        kMarginBuy = 8,
        kShortSell = 9,
    };
    static constexpr double kTreeWidth = 200;
    static constexpr int kRefreshDelayMs = 1000;

    ETradeMainView(EGetData* theData, const QRectF& frame, QWidget* parent = nullptr,
                   TradeViewParts parts = TradeViewParts());
    ~ETradeMainView() override;

    // TradingPane.
    // Makes the panels (again); an empty maker leaves the pane without that panel.
    void setLockPanelMakers(TradeLockPanelMaker lock, TradeLockPanelMaker collateral) override;
    void setTradeDelegate(TradeDelegate* delegate) override;
    void setOperDelegates(OperProcessDelegate* delegate) override;
    void setWatchListDelegate(OperZOZDelegate* delegate) override;
    void setReconnectMenuDelegate(SystemMenuDelegate* delegate) override;
    void setReconnectShowDelegate(showBodyDelegate* delegate) override;
    void dealSelect(std::int32_t typeID, std::int32_t paraOne) override;
    void dealTitleAndButton(std::int32_t typeID, std::int32_t paraOne) override;
    void dealTradeProcess(const std::string& code, std::int32_t setcode, std::int32_t typeID, std::int32_t pareOne,
                          std::int32_t paraTwo, const std::any& pareThree) override;
    std::int32_t bodyCurrFunc() const override;
    std::int32_t orderEntryTab() const override;
    void showlockscreen() override;
    void unlockscreen() override;
    bool DBPHZshowlockscreen() override;
    void DBPHZunlockscreen() override;
    void getDBPHZ_GDDM() override;
    void refreshLists() override;
    void cleandata() override;
    void cleanBodyData() override;
    void removeObservers() override;
    void openFunction(const std::string& name) override;
    void focusFunctions() override;

    // Button actions.
    void buttonClick(std::int32_t tag);
    void refreshButtonClick();
    void refreshDelayed();
    void closeButtonClick();
    void lockButtonClick();
    void minButtonClick();
    void resetAllButton();
    // Lays the pane out for its size.
    void layoutPane();
    // Sizes the lost-session notice to its place, so that none of it is cut.
    void fitStaleNotice();

    ETradeFuncListView* funcList() const { return funcList_; }
    ETradeBodyView* bodyView() const { return bodyView_; }
    TradeLockPanel* lockScreen() const { return m_lockscreen; }
    TradeLockPanel* collateralLogin() const { return m_DBPHZlockscreen; }
    NSReconnObject* reconObject() const { return reconObject_.get(); }
    TradeDelegate* tradeDelegate() const { return tradeDelegate_.get(); }
    QLabel* titleText() const { return titleText_; }
    // Shown while the connection is lost and the account data on screen is not current.
    QLabel* staleNotice() const { return staleText_; }
    // The open notice that the session was lost and is being reconnected (null when none).
    QWidget* lostNotice() const { return lostNotice_.data(); }
    static inline const QString kStaleText = QStringLiteral("交易连接中断,以下账户数据不是最新的,正在自动重新连接…");
    // While the proxy refuses the credentials the settings hold: nothing is tried until they change.
    static inline const QString kProxyRefusedText =
        QStringLiteral("代理服务器拒绝了用户名或密码,以下账户数据不是最新的,请在通讯设置中改正后自动重新连接");
    // Once the server refused the session: nothing reconnects, a new login is needed.
    static inline const QString kEndedText = QStringLiteral("交易登录已失效,以下账户数据不是最新的,请重新登录交易系统");
    // The page button with the tag, or the lock (-1), hide (-2) or exit (-3) button.
    QPushButton* button(std::int32_t tag) const;
    // The colour a button's title is drawn in.
    static QColor titleColor(const QPushButton* button);

    std::int32_t currIndex = -1;

    static constexpr std::int32_t kLockTag = -1;
    static constexpr std::int32_t kHideTag = -2;
    static constexpr std::int32_t kExitTag = -3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool creditAccount() const;
    QPushButton* makeButton(const QString& title, std::int32_t tag, bool toggle);
    void setButtonTitle(QPushButton* button, const QString& title, const QColor& color);
    void highlight(QPushButton* button, const QColor& color);
    void makeReconnection();
    // The reconnection lost, brought back or gave up the session: the line in the title's
    // place, and the lists read again once it is back; the lost notice, if still open,
    // goes then too.
    void showSessionState(TradeSessionState state);
    // Looks the owed requests up now if the session can answer.
    void lookUpOwedIfAnswering();
    // Tells, over the pane, that owed requests could not be kept (from the window system's loop,
    // once no other box is open), in the words `text` makes then: nothing when they are empty,
    // later again when there are none yet.
    void tellOwedNotKept(std::function<std::optional<QString>()> text);
    void placePanels();

    ETradeFuncListView* funcList_ = nullptr;
    ETradeBodyView* bodyView_ = nullptr;
    TradeLockPanel* m_lockscreen = nullptr;
    TradeLockPanel* m_DBPHZlockscreen = nullptr;
    // Where the keys went before the lock took them: they go back there once unlocked.
    QPointer<QWidget> focusBeforeLock_;
    // The pane's control that had the window's keys when the pane was hidden (F2): it has them
    // again when the pane is shown, so that a code typed then reaches the form, not the search.
    QPointer<QWidget> focusBeforeHide_;
    std::unique_ptr<NSReconnObject> reconObject_;
    std::unique_ptr<OwedRequestsTeller> owedTeller_;
    // Where the owed requests wait while the program is not running; empty when nowhere.
    std::filesystem::path owedFile_;
    platform::LivenessToken alive_;
    DelegateRef<TradeDelegate> tradeDelegate_;
    QLabel* titleText_ = nullptr;
    QLabel* staleText_ = nullptr;
    int stalePixels_ = 0;  // the notice's type size as last set
    QPointer<QWidget> lostNotice_;
    QPushButton* buyButton_ = nullptr;
    QPushButton* sellButton_ = nullptr;
    QPushButton* RZbuyButton_ = nullptr;
    QPushButton* RZsellButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* dealButton_ = nullptr;
    QPushButton* chicangButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* transferButton_ = nullptr;
    QPushButton* lockButton_ = nullptr;
    QPushButton* minButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

}  // namespace etrade
