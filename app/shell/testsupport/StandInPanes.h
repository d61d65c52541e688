#pragma once
// Stand-ins for the main view's panes, for tests that build a whole main view around the panes
// they test (the quote views, the trading pane) or around none. Each keeps what the main view
// tells it, so that page dispatch, layout and menus work end to end; none sends a request.

#include "shell/MainViewPanes.h"

#include <QPointer>
#include <memory>

namespace etrade {

class NSReconnObject;

class StandInStatusBar final : public StatusBarPane {
public:
    using StatusBarPane::StatusBarPane;
    void getDpData() override {}
    void showTips() override {}
    // The tips the main view gives it: its own text, or the quote server's initialisation.
    void setTips(const std::string& text) override { tip_ = text; }
    void showInitTips() override { showRefreshTips(); }
    void showRefreshTips() override;
    void showAfterInitTips() override;
    const std::string& tip() const { return tip_; }

private:
    std::string tip_;
};

class StandInGrid final : public GridPane {
public:
    using GridPane::GridPane;
    // Keeps the list and column (negative: keep) and reports them as the grid does when it
    // loads a list.
    void getTheData(std::int32_t domain, std::int32_t coltype) override;
    std::int32_t grid_domain() const override { return domain_; }
    std::int32_t coltype() const override { return coltype_; }

private:
    std::int32_t domain_ = 0;
    std::int32_t coltype_ = 0;
};

class StandInStockPage final : public StockPagePane {
public:
    using StockPagePane::StockPagePane;
    void wireDelegates(OperProcessDelegate* oper, OperZOZDelegate* zoz) override;
    void getHqData(const std::string& code, std::int32_t setcode, std::int32_t reloadFlag) override;
    void setSwitchInfo(std::int32_t which) override;
    void setFxtInfo(std::int32_t, std::int32_t) override {}
    std::int32_t showFlag() const override { return showFlag_; }
    void redrawFxt() override {}

private:
    std::int32_t showFlag_ = 1;
};

class StandInCompanyData final : public CompanyDataPane {
public:
    using CompanyDataPane::CompanyDataPane;
    void getF10Data(const std::string& code, std::int32_t setcode, std::int32_t reloadFlag) override;
};

class StandInWebPage final : public WebPagePane {
public:
    using WebPagePane::WebPagePane;
    void showWeb(const std::string& address) override { address_ = address; }
    const std::string& address() const { return address_; }

private:
    std::string address_;
};

// A trading pane without pages whose trade reconnection is the real one, so that a lost trade
// server is reconnected to (and a reconnection that gives up is told) as in the program.
class StandInTradingPane final : public TradingPane {
public:
    StandInTradingPane(const QRectF& frame, EGetData* hub, QWidget* parent = nullptr);
    ~StandInTradingPane() override;
    void setTradeDelegate(TradeDelegate* delegate) override;
    void setLockPanelMakers(TradeLockPanelMaker lock, TradeLockPanelMaker collateral) override;
    void setOperDelegates(OperProcessDelegate* delegate) override { setOperProcessDelegate(delegate); }
    void setReconnectMenuDelegate(SystemMenuDelegate* delegate) override;
    void setReconnectShowDelegate(showBodyDelegate* delegate) override;
    void dealSelect(std::int32_t, std::int32_t) override {}
    void dealTitleAndButton(std::int32_t, std::int32_t) override {}
    void dealTradeProcess(const std::string&, std::int32_t, std::int32_t typeID, std::int32_t, std::int32_t,
                          const std::any&) override;
    std::int32_t bodyCurrFunc() const override { return bodyFunc_; }
    std::int32_t orderEntryTab() const override { return -1; }
    // The lock and collateral-transfer panels, over the stand-in as over the real pane.
    void showlockscreen() override;
    void unlockscreen() override;
    bool DBPHZshowlockscreen() override;
    void DBPHZunlockscreen() override;
    void cleandata() override {}
    void cleanBodyData() override {}
    void removeObservers() override;
    TradeLockPanel* lockPanel() const { return lock_; }
    TradeLockPanel* collateralPanel() const { return collateral_; }

private:
    // Made on first use; children of the pane.
    TradeLockPanel* panel(TradeLockPanel*& made, const TradeLockPanelMaker& maker);

    std::int32_t bodyFunc_ = 0;
    DelegateRef<TradeDelegate> tradeDelegate_;
    TradeLockPanelMaker lockMaker_;
    TradeLockPanelMaker collateralMaker_;
    TradeLockPanel* lock_ = nullptr;
    TradeLockPanel* collateral_ = nullptr;
    // None while the hub's trade connection is not the real one (tests' doubles).
    QPointer<QWidget> lostNotice_;
    std::unique_ptr<NSReconnObject> reconnection_;
};

class StandInWatchList final : public WatchList {
public:
    void readData() override {}
};

// Every pane a stand-in (the plain keyboard search and the shell's own "mine" pane), no trade
// channel to register with, and a log-out that clears the hub's login flag only.
MainViewPaneMakers standInPanes();

}  // namespace etrade
