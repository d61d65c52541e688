#pragma once
// The trading pages as the page switcher (ETradeBodyView) drives them, and the makers it
// builds them with. Each page implements its interface; the program builds the real ones
// (TradePageMakers::program), tests put recording pages in.

#include "tradeviews/BodyDelegate.h"
#include "tradeviews/WtTradeDelegate.h"

#include "uikit/EUBase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace etrade {

// What every trading page offers the switcher. `ntag` is the page's kind (the order kind,
// the query or cancel function, the bank form); -1 until it is given one.
class TradePage : public EUBase {
public:
    using EUBase::EUBase;
    virtual void setNtag(std::int32_t tag) { ntag_ = tag; }
    std::int32_t ntag() const { return ntag_; }
    // Empties the page's form or list.
    virtual void cleanscreen() {}
    virtual void cleardsdata() {}
    // Detached from the switcher: stops what the page runs while shown.
    virtual void RemoveObjs() {}
    // Shown: form pages are told before they appear, list pages after.
    virtual void onviewWillAppear() {}
    virtual void onviewDidAppear(bool animated) { (void)animated; }

private:
    std::int32_t ntag_ = -1;  // none yet
};

class OrderEntryPage : public TradePage {
public:
    using TradePage::TradePage;
    virtual void setBDelegates(BodyDelegate* delegate) { (void)delegate; }
    virtual void setM_queryDelegate(WtTradeDelegate* delegate) { (void)delegate; }
    // The timer refresh of the code's quotes.
    virtual void refreshHqData() {}
    // The account changed (an order, a refresh asked for): the funds and the maximum shown
    // for the code are read again.
    virtual void readFundsAgain() {}
    // Titles of the code and price fields. `market` is the market of the security the trader
    // came from (-1 when the code alone is known): an index may share a security's code.
    virtual void setGpcodeText(const std::string& code, std::int32_t market) {
        (void)code;
        (void)market;
    }
    virtual void setGppriceText(const std::string& price) { (void)price; }
    virtual void setM_bdoublequeryflag(bool on) { (void)on; }
    virtual void setM_brefreshflag(bool on) { (void)on; }
    // The page opens for collateral transfer: the direction starts over.
    virtual void OnDbphzFx() {}
    // Cash-repayment figures, and the ordinary account's holder codes for collateral transfer.
    virtual void getXJHKData() {}
    virtual void getDBPHZGDDMData() {}
};

// The query page, also the list beside the order-entry and bank pages.
class QueryPage : public TradePage, public WtTradeDelegate {
public:
    using TradePage::TradePage;
    virtual void setToolbarShowFlag(bool on) { (void)on; }
    virtual void setM_ngnid(std::int32_t id) { (void)id; }
    virtual void setIsGotoMCView(bool on) { (void)on; }
    // Reload after an order; reload by the refresh button.
    virtual void refreshpage() {}
    virtual void refreshpage2() {}
};

class CancelPage : public TradePage {
public:
    using TradePage::TradePage;
    virtual void setToolbarShowFlag(bool on) { (void)on; }
    // True lists the day's orders; false the cancellable ones of kind m_ncdType.
    virtual void setM_bdrwtcx(bool on) { (void)on; }
    virtual void setM_ncdType(std::int32_t type) { (void)type; }
    // Reads its list again.
    virtual void refreshpage() {}
    // The same where the trader did not ask for it: the orders chosen stay chosen.
    virtual void refreshKeepingChosen() { refreshpage(); }
};

class BankPage : public TradePage {
public:
    using TradePage::TradePage;
    virtual void setBDelegates(BodyDelegate* delegate) { (void)delegate; }
};

class PasswordPage : public TradePage {
public:
    using TradePage::TradePage;
};

// Makers get the data hub, the page's first frame (bottom-up, in the switcher) and the
// switcher as parent; the list pages also their creation tag.
struct TradePageMakers {
    template <class T>
    using Maker = std::function<T*(EGetData* data, const QRectF& frame, QWidget* parent)>;
    template <class T>
    using TaggedMaker = std::function<T*(EGetData* data, const QRectF& frame, QWidget* parent, std::int32_t tag)>;

    Maker<OrderEntryPage> orderEntry;
    TaggedMaker<QueryPage> query;
    TaggedMaker<CancelPage> cancel;
    Maker<BankPage> bank;
    Maker<PasswordPage> password;

    // The pages of the program.
    static TradePageMakers program();
};

}  // namespace etrade
