#include "ShellTestSupport.h"

#include "quote/EGetData.h"

#include <QKeyEvent>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace shell_test {

namespace fs = std::filesystem;

namespace {

// Calls app() before the tests of a run begin, so a test that builds panes need not remember to do
// it first.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app(); }
};

// Registration has to happen before RUN_ALL_TESTS, and a namespace-scope initialiser does that.
// googletest takes ownership of the environment, so it must not be deleted here; the variable
// exists just to make the call run.
[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Joins the call's name and its arguments with single spaces: "zst.getHqData" with "600000", "1"
// and "0" becomes "zst.getHqData 600000 1 0". An empty part still adds its space, so an empty code
// shows as two spaces in a row and the expected text must have both.
std::string line(const char* what, std::initializer_list<std::string> parts) {
    std::string out = what;
    for (const auto& p : parts) out += " " + p;
    return out;
}

std::string n(std::int32_t v) { return std::to_string(v); }

}  // namespace

// Entries go in the order of the vector, and an existing file at the path is replaced. Failing to
// open the archive or to start an entry throws, which googletest reports as a failure of the test.
void writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("zipOpen64");
    for (const auto& [name, content] : entries) {
        // Zeroed info carries no clock time, so the archive does not depend on when the test runs.
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
            throw std::runtime_error("zipOpenNewFileInZip64");
        // An entry with empty content skips the write but is still opened and closed, so it
        // appears in the archive with length zero. The length is passed as unsigned, so one
        // entry's content must stay below 4 GiB.
        if (!content.empty()) zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory; without it the file could not be read back as an
    // archive.
    zipClose(zip, nullptr);
}

namespace {

// Splits a decimal date into the fields std::tm wants, with years from 1900 and months from 0:
// 20240315 gives 2024 - 1900 = 124, 202403 % 100 - 1 = 2 and day 15. Nothing is range-checked
// here.
std::tm calendarTime(std::int32_t ymd, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = ymd / 10000 - 1900;
    t.tm_mon = ymd / 100 % 100 - 1;
    t.tm_mday = ymd % 100;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date. Zero
    // would claim standard time and move summer times by the zone's shift.
    t.tm_isdst = -1;
    return t;
}

}  // namespace

// mktime reads the fields in the process's current time zone, so a change of TZ between two calls
// changes the result. Seconds are fixed at 0.
std::chrono::system_clock::time_point localTime(std::int32_t ymd, int hour, int minute) {
    std::tm t = calendarTime(ymd, hour, minute, 0);
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Same fields as localTime, but timegm applies no zone: 19700102 at 0:00:01 is 86401 seconds after
// the epoch.
std::chrono::system_clock::time_point utcTime(std::int32_t ymd, int hour, int minute, int second) {
    std::tm t = calendarTime(ymd, hour, minute, second);
    return std::chrono::system_clock::from_time_t(timegm(&t));
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, just like an empty file, so a test that must tell them apart has to check existence
// itself.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Compares whole lines, not beginnings: "grid.getTheData 1" does not match a logged
// "grid.getTheData 1 0". It tells neither how often nor in what order calls came; look at calls
// for that.
bool PaneLog::has(const std::string& wanted) const {
    return std::find(calls.begin(), calls.end(), wanted) != calls.end();
}

namespace {

class RecGrid final : public etrade::GridPane {
public:
    RecGrid(const QRectF& f, etrade::EGetData* d, QWidget* p, PaneLog& log) : GridPane(f, d, p), log_(log) {}
    // The domain and column are stored before the delegate is called, so a delegate that asks the
    // grid for them from inside getTheGridType gets the new values. Without a delegate the call is
    // just logged and stored.
    void getTheData(std::int32_t domain, std::int32_t col) override {
        log_.add(line("grid.getTheData", {n(domain), n(col)}));
        domain_ = domain;
        // A negative column keeps the former one: getTheData(5, 2) followed by getTheData(6, -1)
        // leaves domain 6 and column 2, while the log shows the -1 as passed.
        if (col >= 0) col_ = col;
        if (auto* d = operProcessDelegate()) d->getTheGridType();
    }
    std::int32_t grid_domain() const override { return domain_; }
    std::int32_t coltype() const override { return col_; }
    void refreshTheData() override { log_.add("grid.refreshTheData"); }
    // Only the key number is logged, in decimal and without modifiers: Qt::Key_Return appears as
    // 16777220.
    void dealKeyBoardEvent(QKeyEvent* event) override { log_.add(line("grid.dealKeyBoardEvent", {n(event->key())})); }
    void refreshTheData2() override { log_.add("grid.refreshTheData2"); }

private:
    PaneLog& log_;
    std::int32_t domain_ = 0;
    std::int32_t col_ = 0;
};

// Holds the last stock in the inherited gpcode and setcode, and the last switch value for
// showFlag(). The other calls leave nothing but their log line.
class RecStockPage final : public etrade::StockPagePane {
public:
    RecStockPage(const QRectF& f, etrade::EGetData* d, QWidget* p, PaneLog& log) : StockPagePane(f, d, p), log_(log) {}
    // Both pointers are dropped; the line shows that wiring took place, not with which delegates.
    void wireDelegates(etrade::OperProcessDelegate*, etrade::OperZOZDelegate*) override { log_.add("zst.wire"); }
    void getHqData(const std::string& code, std::int32_t market, std::int32_t flag) override {
        log_.add(line("zst.getHqData", {code, n(market), n(flag)}));
        gpcode = code;
        setcode = market;
    }
    void setSwitchInfo(std::int32_t which) override {
        log_.add(line("zst.setSwitchInfo", {n(which)}));
        showFlag_ = which;
    }
    void setFxtInfo(std::int32_t period, std::int32_t zb) override {
        log_.add(line("zst.setFxtInfo", {n(period), n(zb)}));
    }
    std::int32_t showFlag() const override { return showFlag_; }
    void setReloadFlag(bool on) override { log_.add(line("zst.setReloadFlag", {n(on ? 1 : 0)})); }
    void getRefreshData() override { log_.add("zst.getRefreshData"); }
    void dealKeyBoardEvent(QKeyEvent* event) override { log_.add(line("zst.dealKeyBoardEvent", {n(event->key())})); }
    void clearScreenInInit() override { log_.add("zst.clearScreenInInit"); }
    void redrawFxt() override { log_.add("zst.redrawFxt"); }

private:
    PaneLog& log_;
    // showFlag() answers 1 until the first setSwitchInfo.
    std::int32_t showFlag_ = 1;
};

// Remembers the stock in gpcode and setcode as the stock page does, so the code last asked for can
// be read from the pane as well as from the log.
class RecCompanyData final : public etrade::CompanyDataPane {
public:
    RecCompanyData(const QRectF& f, etrade::EGetData* d, QWidget* p, PaneLog& log)
        : CompanyDataPane(f, d, p), log_(log) {}
    void getF10Data(const std::string& code, std::int32_t market, std::int32_t flag) override {
        log_.add(line("f10.getF10Data", {code, n(market), n(flag)}));
        gpcode = code;
        setcode = market;
    }

private:
    PaneLog& log_;
};

// Logs the address and loads nothing, so no test depends on a network.
class RecWebPage final : public etrade::WebPagePane {
public:
    RecWebPage(const QRectF& f, etrade::EGetData* d, QWidget* p, PaneLog& log) : WebPagePane(f, d, p), log_(log) {}
    void showWeb(const std::string& address) override { log_.add("web.showWeb " + address); }

private:
    PaneLog& log_;
};

class RecStatusBar final : public etrade::StatusBarPane {
public:
    RecStatusBar(const QRectF& f, etrade::EGetData* d, QWidget* p, PaneLog& log) : StatusBarPane(f, d, p), log_(log) {}
    void getDpData() override { log_.add("bottom.getDpData"); }
    void showTips() override { log_.add("bottom.showTips"); }
    void setTips(const std::string& text) override { log_.add("bottom.setTips " + text); }
    // The count is turned into text at the moment of the call, so later changes to theRepeatCount
    // do not alter lines already logged.
    void showInitTips() override { log_.add(line("bottom.showInitTips", {n(theRepeatCount)})); }
    void showRefreshTips() override { log_.add(line("bottom.showRefreshTips", {n(theRepeatCount)})); }
    void showAfterInitTips() override { log_.add("bottom.showAfterInitTips"); }

private:
    PaneLog& log_;
};

class RecKeyboardSearch final : public etrade::KeyboardSearchPane {
public:
    RecKeyboardSearch(const QRectF& f, etrade::EGetData* d, QWidget* p, PaneLog& log)
        : KeyboardSearchPane(f, d, p), log_(log) {}
    // Takes the search text as it stands when the search is asked for. No search runs, so no
    // results come from this call.
    void searchTheStock() override { log_.add("key.searchTheStock " + searchText()); }
    void clearResults() override { log_.add("key.clearResults"); }
    void dealKeyBoardEvent(QKeyEvent* event) override { log_.add(line("key.dealKeyBoardEvent", {n(event->key())})); }

private:
    PaneLog& log_;
};

// Reads nothing on readData: the list's contents stay as they were, and the log shows that a read
// was requested.
class RecWatchList final : public etrade::WatchList {
public:
    explicit RecWatchList(PaneLog& log) : log_(log) {}
    void readData() override { log_.add("stockArray.readData"); }

private:
    PaneLog& log_;
};

// Shares a RecordingTradeState with the test in both directions: the test sets orderEntryTab for
// the pane to report, and the pane sets dbphzShown for the test to check.
class RecTradingPane final : public etrade::TradingPane {
public:
    RecTradingPane(const QRectF& f, etrade::EGetData* d, QWidget* p, PaneLog& log, RecordingTradeState& state)
        : TradingPane(f, d, p), log_(log), state_(state) {}
    void setTradeDelegate(etrade::TradeDelegate*) override { log_.add("trade.setTradeDelegate"); }
    void setOperDelegates(etrade::OperProcessDelegate*) override { log_.add("trade.setOperDelegates"); }
    void setReconnectMenuDelegate(etrade::SystemMenuDelegate*) override { log_.add("trade.setReconnectMenuDelegate"); }
    // A null delegate gets its own line, ending in "none", so a test can tell detaching from
    // attaching.
    void setReconnectShowDelegate(etrade::showBodyDelegate* d) override {
        log_.add(d ? "trade.setReconnectShowDelegate" : "trade.setReconnectShowDelegate none");
    }
    void dealSelect(std::int32_t id, std::int32_t one) override { log_.add(line("trade.dealSelect", {n(id), n(one)})); }
    void dealTitleAndButton(std::int32_t id, std::int32_t one) override {
        log_.add(line("trade.dealTitleAndButton", {n(id), n(one)}));
    }
    void dealTradeProcess(const std::string& code, std::int32_t market, std::int32_t id, std::int32_t one,
                          std::int32_t two, const std::any& three) override {
        // The pointer form of any_cast gives null instead of throwing when the value is not a
        // std::string. Such a value, a const char* included, is logged as "?".
        const auto* text = std::any_cast<std::string>(&three);
        log_.add(line("trade.dealTradeProcess", {code, n(market), n(id), n(one), n(two), text ? *text : "?"}));
        // Only this call changes what bodyCurrFunc() reports; dealSelect and dealTitleAndButton
        // leave it alone.
        body_ = id;
    }
    std::int32_t bodyCurrFunc() const override { return body_; }
    // Read from the shared state on each call, so a test may change the tab while the pane is
    // alive.
    std::int32_t orderEntryTab() const override { return state_.orderEntryTab; }
    void showlockscreen() override { log_.add("trade.showlockscreen"); }
    void unlockscreen() override { log_.add("trade.unlockscreen"); }
    void refreshLists() override { log_.add("trade.refreshLists"); }
    bool DBPHZshowlockscreen() override {
        log_.add("trade.DBPHZshowlockscreen");
        state_.dbphzShown = true;
        return true;
    }
    void DBPHZunlockscreen() override {
        log_.add("trade.DBPHZunlockscreen");
        state_.dbphzShown = false;
    }
    void cleandata() override { log_.add("trade.cleandata"); }
    void cleanBodyData() override { log_.add("trade.cleanBodyData"); }
    void removeObservers() override { log_.add("trade.removeObservers"); }
    void getDBPHZ_GDDM() override { log_.add("trade.getDBPHZ_GDDM"); }
    void openFunction(const std::string& name) override { log_.add("trade.openFunction " + name); }
    void focusFunctions() override { log_.add("trade.focusFunctions"); }

private:
    PaneLog& log_;
    RecordingTradeState& state_;
    std::int32_t body_ = 0;
};

// Maker for a pane that is not recorded. The arguments change places: makers take data before
// frame, while the constructors take frame before data.
template <class T>
etrade::MainViewPaneMakers::PaneMaker<T> plain() {
    return [](etrade::EGetData* d, const QRectF& f, QWidget* p) -> T* { return new T(f, d, p); };
}

}  // namespace

// Each maker captures the log by reference, and the trading pane's maker the trade state too.
// Copying the returned table therefore still leads to the same log.
etrade::MainViewPaneMakers recordingParts(PaneLog& log, RecordingTradeState& trade) {
    etrade::MainViewPaneMakers parts;
    parts.watchList = [&log] { return std::make_unique<RecWatchList>(log); };
    parts.statusBar = [&log](etrade::EGetData* d, const QRectF& f, QWidget* p) -> etrade::StatusBarPane* {
        return new RecStatusBar(f, d, p, log);
    };
    parts.grid = [&log](etrade::EGetData* d, const QRectF& f, QWidget* p) -> etrade::GridPane* {
        return new RecGrid(f, d, p, log);
    };
    parts.stockPage = [&log](etrade::EGetData* d, const QRectF& f, QWidget* p) -> etrade::StockPagePane* {
        return new RecStockPage(f, d, p, log);
    };
    // A bare EUBase, as for mine below: calls on these two panes leave no line in the log.
    parts.klinePane = plain<etrade::EUBase>();
    parts.webPage = [&log](etrade::EGetData* d, const QRectF& f, QWidget* p) -> etrade::WebPagePane* {
        return new RecWebPage(f, d, p, log);
    };
    parts.companyData = [&log](etrade::EGetData* d, const QRectF& f, QWidget* p) -> etrade::CompanyDataPane* {
        return new RecCompanyData(f, d, p, log);
    };
    parts.keyboardSearch = [&log](etrade::EGetData* d, const QRectF& f, QWidget* p) -> etrade::KeyboardSearchPane* {
        return new RecKeyboardSearch(f, d, p, log);
    };
    parts.mine = plain<etrade::EUBase>();
    parts.tradingPane = [&log, &trade](etrade::EGetData* d, const QRectF& f, QWidget* p) -> etrade::TradingPane* {
        return new RecTradingPane(f, d, p, log, trade);
    };
    parts.registerTradeReceiver = [&log](etrade::EGetData*, etrade::AsyncRecvDelegate*) {
        log.add("registerTradeReceiver");
        return 7;
    };
    // Logs bexitsysflag as it stands at logout, then clears tradeLoginFlag so that code reading
    // the data afterwards finds the trade session logged out.
    parts.logoutTrade = [&log](etrade::EGetData& data) {
        log.add(std::string("logoutTrade bexitsysflag=") + (data.bexitsysflag ? "1" : "0"));
        data.tradeLoginFlag = false;
    };
    return parts;
}

}  // namespace shell_test
