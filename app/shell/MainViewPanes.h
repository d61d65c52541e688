#pragma once
// The panes the main view owns, as the main view uses them, and the makers it builds them
// with. Each quote and trading view implements its interface. The shell's own panes are in
// ShellMakers::defaults(); the quote views and the trading pane build on the shell, so the
// program installs their makers (installQuoteViews, installTradeViews), and tests put
// recording or stand-in panes in (app/shell/testsupport).

#include "uikit/EUBase.h"
#include "uikit/OperProcessDelegate.h"
#include "uikit/TradeDelegate.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace etrade {

class EGetData;
class SystemMenuDelegate;
class showBodyDelegate;

// The quote list grid.
class GridPane : public EUBase {
public:
    using EUBase::EUBase;
    // Loads a list (market, board or watch list) sorted by a column (negative: keep).
    virtual void getTheData(std::int32_t domain, std::int32_t coltype) = 0;
    virtual std::int32_t grid_domain() const = 0;
    virtual std::int32_t coltype() const = 0;
    // The periodic refresh: the page in view again, or (while another page is shown) one row.
    virtual void refreshTheData() {}
    virtual void refreshTheData2() {}
    // The row after or before the stock's row among the rows held; none when it is not there.
    virtual std::optional<StockInfo> nextInGridArray(const std::string& code, std::int32_t market) {
        (void)code, (void)market;
        return std::nullopt;
    }
    virtual std::optional<StockInfo> preInGridArray(const std::string& code, std::int32_t market) {
        (void)code, (void)market;
        return std::nullopt;
    }
};

// The single-stock page: intraday or K-line chart, quote panel and tick list. Its own stock
// is its gpcode and setcode.
class StockPagePane : public EUBase {
public:
    using EUBase::EUBase;
    // The operation and watch-list delegates of the page, its quote panel and its charts.
    virtual void wireDelegates(OperProcessDelegate* oper, OperZOZDelegate* zoz) = 0;
    virtual void getHqData(const std::string& code, std::int32_t setcode, std::int32_t reloadFlag) = 0;
    // 1 shows the intraday chart, 2 the K-line chart.
    virtual void setSwitchInfo(std::int32_t which) = 0;
    // K-line period and indicator (negative: keep).
    virtual void setFxtInfo(std::int32_t period, std::int32_t zbIndex) = 0;
    // The chart in view: 1 intraday, 2 K-line.
    virtual std::int32_t showFlag() const = 0;
    // Redraws the K-line chart with what it holds.
    virtual void redrawFxt() = 0;
    // The periodic refresh; after setReloadFlag(true) it reopens the stock in full.
    virtual void getRefreshData() {}
    // Whether its stock trades after hours at the close (STAR and ChiNext shares): the page
    // is refreshed through that trading as well, for its after-hours figures.
    virtual bool tradesAfterHours() const { return false; }
    virtual void setReloadFlag(bool on) { (void)on; }
    // Blanks the page while the quote server initialises.
    virtual void clearScreenInInit() {}
};

// Company data of one stock; its own stock is its gpcode and setcode.
class CompanyDataPane : public EUBase {
public:
    using EUBase::EUBase;
    virtual void getF10Data(const std::string& code, std::int32_t setcode, std::int32_t reloadFlag) = 0;
};

class WebPagePane : public EUBase {
public:
    using EUBase::EUBase;
    virtual void showWeb(const std::string& address) = 0;
};

// The status bar under the pages.
class StatusBarPane : public EUBase {
public:
    using EUBase::EUBase;
    // Requests the index tickers it shows.
    virtual void getDpData() = 0;
    // Shows the connection tip.
    virtual void showTips() = 0;
    // A tip of its own in place of the connection tip (empty: none).
    virtual void setTips(const std::string& text) { (void)text; }
    // The quote server's initialisation: the seconds left to wait, which the main view
    // counts down; the tip when the count starts, on every second, and when it ended.
    std::int32_t theRepeatCount = 0;
    virtual void showInitTips() {}
    virtual void showRefreshTips() {}
    virtual void showAfterInitTips() {}
};

// The keyboard search pane: its search text, the codes and commands found for it, and its
// own keys (arrows move the selection, Enter opens the selected result).
class KeyboardSearchPane : public EUBase {
public:
    using EUBase::EUBase;
    virtual std::string searchText() const { return text_; }
    virtual void setSearchText(const std::string& text) { text_ = text; }
    // Searches the code tables for the text and fills the result list.
    virtual void searchTheStock() {}
    // Empties the result list and selects nothing.
    virtual void clearResults() {}

private:
    std::string text_;
};

// The watch list store: entries are texts of the market number and the code ("%d%s" for
// markets 0 to 2, "%d#%s" above), kept in the order they were added.
class WatchList {
public:
    virtual ~WatchList() = default;
    static std::string entryText(std::int32_t market, const std::string& code) {
        return std::to_string(market) + (market > 2 ? "#" : "") + code;
    }
    virtual void readData() = 0;
    // False when the stock is listed already or the market is negative; does not save.
    virtual bool addStockCode(const std::string& code, std::int32_t market) {
        (void)code, (void)market;
        return false;
    }
    // Removes the first equal entry; does not save.
    virtual bool deleteObject(const std::string& entry) {
        (void)entry;
        return false;
    }
    // Moves an entry one place up or down the list it shows on, past its neighbour there;
    // false at that list's end or for an entry not listed. Does not save.
    virtual bool moveEntry(const std::string& entry, bool up) {
        (void)entry, (void)up;
        return false;
    }
    // False when the list could not be written.
    virtual bool saveData() { return true; }
    virtual bool stockInArray(std::int32_t market, const std::string& code) {
        (void)market, (void)code;
        return false;
    }
    // At most `num` entries of markets 0 to 2 from `start` on, joined without separators.
    virtual std::string getStockCodeString2(std::int32_t start, std::int32_t num) {
        (void)start, (void)num;
        return {};
    }
    // The entry shown at `row` of a watch-list page of `num` rows from `start`.
    virtual std::string getStockCode(std::int32_t start, std::int32_t num, std::int32_t row) {
        (void)start, (void)num, (void)row;
        return {};
    }
    // Entries in the file at the last read, less those removed since.
    virtual std::int32_t nCount() const { return 0; }

    // What the user must hear about the file: one that could not be read and is left as it
    // is (nothing is saved over it in this run), or a damaged one moved aside to `path`.
    struct FileTrouble {
        bool keptAside = false;
        std::string path;
    };
    // The trouble of the reads so far that the user has not been told of yet, once.
    virtual std::optional<FileTrouble> takeFileTrouble() { return std::nullopt; }
};

// A panel the trading pane lays over itself: the trading lock panel (over the whole pane) and
// the collateral-transfer login panel (over the page body). The pane makes each once, as its
// child, and either places, shows and hides it itself or lets it cover its own part of the
// pane (showOver, leave). The defaults suit a panel that does nothing of its own.
class TradeLockPanel : public EUBase {
public:
    using EUBase::EUBase;
    virtual void setTradeDelegate(TradeDelegate* delegate) { (void)delegate; }
    // The panel has just been put in front: its first field takes the keyboard focus.
    virtual void onviewWillAppear() {}
    // Shows the panel over its part of `host`, following the host's size, and calls
    // onviewWillAppear; only while the client state asks for it (false, and nothing shown,
    // otherwise).
    virtual bool showOver(QWidget* host) {
        (void)host;
        return false;
    }
    // Takes the panel away; what it holds stays for the next showOver.
    virtual void leave() { hide(); }
    bool shownOver() const { return !isHidden(); }
    // Stops observing notifications (the trade session ends).
    virtual void removeObservers() {}
};

using TradeLockPanelMaker = std::function<TradeLockPanel*(EGetData* data, const QRectF& frame, QWidget* parent)>;

// The trading pane with its function tree, its body (the trading pages), its lock panel, its
// collateral-transfer login panel and its trade reconnection object.
class TradingPane : public EUBase {
public:
    using EUBase::EUBase;
    // The makers of its lock panel and collateral-transfer login panel; an empty maker means
    // the pane shows no such panel.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink for the panes that keep them
    virtual void setLockPanelMakers(TradeLockPanelMaker lock, TradeLockPanelMaker collateral) {
        (void)lock, (void)collateral;
    }
    // The pane, its lock panel and its collateral-transfer login panel.
    virtual void setTradeDelegate(TradeDelegate* delegate) = 0;
    // The pane, its function tree, its body and the body's order entry, cancellation and
    // query pages.
    virtual void setOperDelegates(OperProcessDelegate* delegate) = 0;
    // The owner of the watch list, which the order-entry page adds the code of a sent order to.
    virtual void setWatchListDelegate(OperZOZDelegate* delegate) { (void)delegate; }
    // The reconnection object's two delegates; the application delegate also serves the
    // windows the pane opens.
    virtual void setReconnectMenuDelegate(SystemMenuDelegate* delegate) = 0;
    virtual void setReconnectShowDelegate(showBodyDelegate* delegate) = 0;
    // Function tree: selects the node of the page and function.
    virtual void dealSelect(std::int32_t typeID, std::int32_t paraOne) = 0;
    // Title and highlighted top button of the page and function.
    virtual void dealTitleAndButton(std::int32_t typeID, std::int32_t paraOne) = 0;
    // Body: shows the trading page of the type id.
    virtual void dealTradeProcess(const std::string& code, std::int32_t setcode, std::int32_t typeID,
                                  std::int32_t pareOne, std::int32_t paraTwo, const std::any& pareThree) = 0;
    // The body's current type id.
    virtual std::int32_t bodyCurrFunc() const = 0;
    // The order entry view's current tab, -1 when none.
    virtual std::int32_t orderEntryTab() const = 0;
    virtual void showlockscreen() = 0;
    virtual void unlockscreen() = 0;
    virtual bool DBPHZshowlockscreen() = 0;
    virtual void DBPHZunlockscreen() = 0;
    // The body's order entry takes the ordinary account's holders of the collateral-transfer
    // login.
    virtual void getDBPHZ_GDDM() {}
    // The account changed elsewhere (an order of the fast order window): the lists shown
    // are read again.
    virtual void refreshLists() {}
    // The pane's and the body's per-login data.
    virtual void cleandata() = 0;
    virtual void cleanBodyData() = 0;
    // The collateral-transfer panel and the function tree stop observing notifications.
    virtual void removeObservers() = 0;
    // Runs the function the tree names so, whether or not the account's tree shows it (the
    // trade menu's pages and their keys).
    virtual void openFunction(const std::string& name) { (void)name; }
    // Gives the keys to the function tree, from which every page is one Return away.
    virtual void focusFunctions() {}
};

// How the main view makes its panes and reaches the trade channel. Pane makers get the data
// hub, the pane's geometry in the parent widget and the parent; panes start hidden. Every
// maker must be set but the two panels'.
struct MainViewPaneMakers {
    template <class T>
    using PaneMaker = std::function<T*(EGetData* data, const QRectF& frame, QWidget* parent)>;

    std::function<std::unique_ptr<WatchList>()> watchList;
    PaneMaker<StatusBarPane> statusBar;
    PaneMaker<GridPane> grid;
    PaneMaker<StockPagePane> stockPage;
    PaneMaker<EUBase> klinePane;
    PaneMaker<WebPagePane> webPage;
    PaneMaker<CompanyDataPane> companyData;
    PaneMaker<KeyboardSearchPane> keyboardSearch;
    PaneMaker<EUBase> mine;
    PaneMaker<TradingPane> tradingPane;
    // The trading pane's two panels (none: the pane shows none).
    TradeLockPanelMaker lockScreen;
    TradeLockPanelMaker collateralLogin;
    // Registers the trading pane with the trade connection's answer registry; its index.
    std::function<std::int32_t(EGetData* data, AsyncRecvDelegate* receiver)> registerTradeReceiver;
    // Ends the trade login at the data hub.
    std::function<void(EGetData& data)> logoutTrade;
};

}  // namespace etrade
