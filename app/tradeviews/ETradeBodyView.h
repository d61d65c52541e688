#pragma once
// The page body of the trading pane: it makes the five trading pages once, keeps all but
// the shown ones detached (hidden, with the empty frame) and switches among them on page
// requests (dealTradeProcess). Before the first bank page of a session it fetches the
// customer's bank links, and while order entry is shown it refreshes its quotes every
// min(10, refresh span) seconds. Main thread only.

#include "tradeviews/BodyDelegate.h"
#include "tradeviews/TradePages.h"

#include "uikit/EUBase.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>

namespace etrade {

class ETradeBodyView : public EUBase, public BodyDelegate {
    Q_OBJECT
public:
    static constexpr std::int16_t kBankInfoIndex = 3;
    static constexpr double kOrderWidth = 400;
    // The quote refresh waits at most this long, and at least a second.
    static constexpr double kMaxRefreshSeconds = 10;

    ETradeBodyView(EGetData* theData, const QRectF& frame, QWidget* parent = nullptr,
                   const TradePageMakers& makers = TradePageMakers::program());
    ~ETradeBodyView() override;

    void dealTradeProcess(const std::string& code, std::int32_t setcode, std::int32_t typeID, std::int32_t pareOne,
                          std::int32_t paraTwo, const std::any& pareThree);
    // Frames the current page(s) for the body's size.
    void dealTradeShow();
    void dealViewSize();
    void clearAllView();
    void cleandata();

    bool IsNeedQueryYhInfo();
    using AsyncRecvDelegate::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void doasyncsuc();
    void doasyncfail();
    void doyzzz();

    void getRefreshTradeData();
    void getXJHKDataFromServer();
    void getDBPHZ_GDDM();
    void OnWtSuccess() override;
    void OnLateAnswerCame() override { refreshShown(); }
    void OnOwnAccountsChanged() override;
    // The account changed while the page stood unwatched (the trading lock, an order of the
    // fast order window, a lost session): the lists of the page in view are read again,
    // whichever page that is, and the order page's funds and maximum. `keepChosen`: the
    // trader did not ask for it, and the orders chosen on the cancel page stay chosen.
    void refreshShown(bool keepChosen = false);

    // The seconds between two quote refreshes of order entry.
    double refreshDelaySeconds() const;
    // Whether a periodic quote refresh is due.
    bool refreshPending() const { return refreshGeneration_ != 0 && refreshArmed_; }

    OrderEntryPage* wtView() const { return wtView_; }
    QueryPage* userInfo() const { return userInfo_; }
    CancelPage* wtCancel() const { return wtCancel_; }
    BankPage* bankView() const { return bankView_; }
    PasswordPage* passwordView() const { return passwordView_; }
    // The pages in view now.
    bool isShown(const TradePage* page) const;

    std::int32_t currFunc = 0;
    bool readYHXXFLag = false;
    bool breadyhxxflag2 = false;
    std::int32_t bakFunc = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach(TradePage* page, const QRectF& frame);
    void openOrderEntry(const std::string& code, std::int32_t market, std::int32_t pareOne, const std::string& third);
    void setUpSideQuery(std::int32_t orderKind);
    void openQueries(std::int32_t pareOne, std::int32_t paraTwo);
    void openBank(std::int32_t pareOne);
    void openBankPage(std::int32_t pareOne);
    void openCancel(std::int32_t pareOne);
    void openPassword();
    void refresh(std::int32_t pareOne);
    void scheduleRefresh();
    void cancelRefresh();
    void reopen(std::int32_t typeID, std::int32_t pareOne);

    OrderEntryPage* wtView_ = nullptr;
    QueryPage* userInfo_ = nullptr;
    CancelPage* wtCancel_ = nullptr;
    BankPage* bankView_ = nullptr;
    PasswordPage* passwordView_ = nullptr;
    // Bumped to cancel a pending refresh: a run whose number is old does nothing.
    std::uint64_t refreshGeneration_ = 0;
    bool refreshArmed_ = false;
};

}  // namespace etrade
