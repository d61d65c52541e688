#pragma once
// Trading pages that write every call the page switcher makes into one shared log
// ("query.setNtag 6"), so that a test reads the switcher's steps in order.

#include "tradeviews/TradePages.h"

#include "shell/MainViewPanes.h"

#include <memory>
#include <string>
#include <vector>

namespace tradeviewstest {

using namespace etrade;

// Lines are only appended, so their order is the order of the calls. Lookups match a whole line,
// arguments included: "query.setNtag" does not find "query.setNtag 6".
struct PageLog {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    bool has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    std::size_t count(const std::string& line) const {
        std::size_t n = 0;
        for (const auto& l : lines) n += l == line ? 1 : 0;
        return n;
    }
};

// Adds the logging to any page type whose constructor takes frame, hub and parent. The name and
// the log are kept per page, while the log itself is shared.
template <class Base>
class LoggingPage : public Base {
public:
    LoggingPage(const QRectF& frame, EGetData* hub, QWidget* parent, std::string name, std::shared_ptr<PageLog> log)
        : Base(frame, hub, parent), name_(std::move(name)), log_(std::move(log)) {}
    // The one override here that also runs the base version, so the page really holds the tag. The
    // others below only write their line, and nothing of the base's own handling happens.
    void setNtag(std::int32_t tag) override {
        Base::setNtag(tag);
        note("setNtag " + std::to_string(tag));
    }
    void cleanscreen() override { note("cleanscreen"); }
    void cleardsdata() override { note("cleardsdata"); }
    void RemoveObjs() override { note("RemoveObjs"); }
    void onviewWillAppear() override { note("onviewWillAppear"); }
    void onviewDidAppear(bool animated) override { note(std::string("onviewDidAppear ") + (animated ? "1" : "0")); }

protected:
    // Builds the line as name, point, call: a page named "order" noting "refreshHqData" writes
    // "order.refreshHqData".
    void note(const std::string& what) { log_->add(name_ + "." + what); }

private:
    std::string name_;
    std::shared_ptr<PageLog> log_;
};

class LoggingOrderPage final : public LoggingPage<OrderEntryPage> {
public:
    using LoggingPage::LoggingPage;
    void refreshHqData() override { note("refreshHqData"); }
    // Code and market are parted by one space, as in "order.setGpcodeText 600000 1". An empty code
    // leaves two spaces in a row, which an expected line must repeat.
    void setGpcodeText(const std::string& code, std::int32_t market) override {
        note("setGpcodeText " + code + " " + std::to_string(market));
    }
    void setGppriceText(const std::string& price) override { note("setGppriceText " + price); }
    void setM_bdoublequeryflag(bool on) override { note(std::string("setM_bdoublequeryflag ") + (on ? "1" : "0")); }
    void setM_brefreshflag(bool on) override { note(std::string("setM_brefreshflag ") + (on ? "1" : "0")); }
    void OnDbphzFx() override { note("OnDbphzFx"); }
    void getXJHKData() override { note("getXJHKData"); }
    void getDBPHZGDDMData() override { note("getDBPHZGDDMData"); }
};

// Shares some call names with the cancel page, `refreshpage` among them, so a test has to look for
// the prefixed line.
class LoggingQueryPage final : public LoggingPage<QueryPage> {
public:
    using LoggingPage::LoggingPage;
    void setToolbarShowFlag(bool on) override { note(std::string("setToolbarShowFlag ") + (on ? "1" : "0")); }
    void setM_ngnid(std::int32_t id) override { note("setM_ngnid " + std::to_string(id)); }
    void setIsGotoMCView(bool on) override { note(std::string("setIsGotoMCView ") + (on ? "1" : "0")); }
    void refreshpage() override { note("refreshpage"); }
    void refreshpage2() override { note("refreshpage2"); }
};

class LoggingCancelPage final : public LoggingPage<CancelPage> {
public:
    using LoggingPage::LoggingPage;
    void setToolbarShowFlag(bool on) override { note(std::string("setToolbarShowFlag ") + (on ? "1" : "0")); }
    void setM_bdrwtcx(bool on) override { note(std::string("setM_bdrwtcx ") + (on ? "1" : "0")); }
    void setM_ncdType(std::int32_t type) override { note("setM_ncdType " + std::to_string(type)); }
    void refreshpage() override { note("refreshpage"); }
};

// Derives from the panel type directly, not through the page template, and so keeps its own name
// and log.
class LoggingPanel final : public TradeLockPanel {
public:
    LoggingPanel(const QRectF& frame, EGetData* hub, QWidget* parent, std::string name, std::shared_ptr<PageLog> log)
        : TradeLockPanel(frame, hub, parent), name_(std::move(name)), log_(std::move(log)) {}
    // Stored without a log line; a test reads `delegate_` to see which delegate was set.
    void setTradeDelegate(TradeDelegate* delegate) override { delegate_ = delegate; }
    void onviewWillAppear() override { log_->add(name_ + ".onviewWillAppear"); }
    void removeObservers() override { log_->add(name_ + ".removeObservers"); }

    // Not owned, and null until a delegate is set.
    TradeDelegate* delegate_ = nullptr;

private:
    std::string name_;
    std::shared_ptr<PageLog> log_;
};

// Each maker holds its own reference to the log, so the log lives as long as any maker or page
// does. The makers take the hub first, the page constructors the frame first, hence the swapped
// arguments.
inline TradePageMakers loggingPages(const std::shared_ptr<PageLog>& log) {
    TradePageMakers m;
    m.orderEntry = [log](EGetData* d, const QRectF& f, QWidget* p) -> OrderEntryPage* {
        return new LoggingOrderPage(f, d, p, "order", log);
    };
    // The unnamed last argument is dropped, so the log does not show which value the query page
    // was made with.
    m.query = [log](EGetData* d, const QRectF& f, QWidget* p, std::int32_t) -> QueryPage* {
        return new LoggingQueryPage(f, d, p, "query", log);
    };
    m.cancel = [log](EGetData* d, const QRectF& f, QWidget* p, std::int32_t) -> CancelPage* {
        return new LoggingCancelPage(f, d, p, "cancel", log);
    };
    // Bank and password pages use the template as it is: only the calls common to all pages are
    // logged for them.
    m.bank = [log](EGetData* d, const QRectF& f, QWidget* p) -> BankPage* {
        return new LoggingPage<BankPage>(f, d, p, "bank", log);
    };
    m.password = [log](EGetData* d, const QRectF& f, QWidget* p) -> PasswordPage* {
        return new LoggingPage<PasswordPage>(f, d, p, "password", log);
    };
    return m;
}

// The name is copied into the maker, which may outlive the caller's string. Different names let
// several panels write to one log and still be told apart.
inline TradeLockPanelMaker loggingPanel(const std::shared_ptr<PageLog>& log, const std::string& name) {
    return [log, name](EGetData* d, const QRectF& f, QWidget* p) -> TradeLockPanel* {
        return new LoggingPanel(f, d, p, name, log);
    };
}

}  // namespace tradeviewstest
