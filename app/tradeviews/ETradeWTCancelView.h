#pragma once
// The cancel page: the orders that can still be cancelled (or the orders of the day) in a
// sortable grid under the query toolbar, and the cancels of the chosen orders. A run over
// several orders sends one cancel at a time, each after the previous answer, over the rows
// confirmed at "确定", and ends in one message.

#include "tradeviews/ETradeFuncBarView.h"
#include "tradeviews/QueryGridModel.h"
#include "tradeviews/QueryPageLists.h"
#include "tradeviews/TimedOutRequests.h"
#include "tradeviews/TradePages.h"
#include "tradeviews/UnseenLateAnswers.h"

#include "trade/TradeQueryLists.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace etrade {

class myTableView2;

class ETradeWTCancelView : public CancelPage, public barViewDelegate {
    Q_OBJECT
public:
    static constexpr std::int32_t kChunkRows = 300;
    static constexpr std::int32_t kMaxRows = 900000;
    static constexpr std::int32_t kWholeQuery = 1004;
    static constexpr std::int32_t kNextPage = 1002;
    static constexpr std::int32_t kPrevPage = 1001;
    // Cancel modes (m_ncdflag).
    enum CancelMode { kIdle = 0, kAllShown = 1, kSelected = 2, kAllBuys = 3, kAllSells = 4, kSeveral = 5 };

    // `tag`: 0 stock orders, 1 funds, 6 wealth products.
    ETradeWTCancelView(const QRectF& frame, EGetData* theData, QWidget* parent, std::int32_t tag);
    ~ETradeWTCancelView() override;

    // ---- the switcher's operations ----
    void setToolbarShowFlag(bool on) override { toolbarShowFlag_ = on; }
    void setM_bdrwtcx(bool on) override { m_bdrwtcx_ = on; }
    void setM_ncdType(std::int32_t type) override { m_ncdType_ = type; }
    void onviewWillAppear() override;
    void onviewDidAppear(bool animated) override;
    void RemoveObjs() override;
    void cleardsdata() override;
    void cleanscreen() override;
    std::int32_t WTtag() const { return WTtag_; }
    bool m_bdrwtcx() const { return m_bdrwtcx_; }
    std::int32_t m_ncdType() const { return m_ncdType_; }
    // The periodic-plan lists of the fund and wealth-product kinds, for a creator that wants them.
    void setM_bjjzndtcx(bool on) { m_bjjzndtcx_ = on; }
    void setM_blczndtcx(bool on) { m_blczndtcx_ = on; }

    // ---- queries ----
    std::int32_t GetQueryindexFromTag() const;
    std::string GetCdTitlestr() const;
    void refreshpage() override;
    // The same where the trader did not ask for it (back from the lock): the orders chosen
    // stay chosen, by their numbers, those still listed.
    void refreshKeepingChosen() override;
    void nextpage();
    void previouspage();
    bool IsCanQueryOther() const { return !m_bbusy_; }
    void startanimate() { m_bbusy_ = true; }
    // Also ends what the bar shows of a query under way (see sendQuery).
    void stopanimate();

    // ---- toolbar host ----
    void getButtonClick(std::int32_t code) override;
    void buttonClick(std::int32_t tag);

    // ---- answers ----
    using CancelPage::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    // The answer of a cancel that had timed out (its outcome told as unknown): shown as
    // late, naming the order it cancels, and the list read again. The late answer of the
    // list's own query fills the list (see fillLate).
    bool OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) override;
    // Shows a cancel's late answer (see OnLateAnswer).
    void tellLate(const ParseRecv& answer);

    // ---- grid ----
    void SortDataArray();
    void headerClicked(int column);
    // Row selection as the table asks it: refused after a refresh until the last row was asked.
    bool shouldSelectRow(int row);
    void singleClick();
    void doubleClick();

    // ---- cancels ----
    void myWtCancel();
    // The confirmation was answered (1 "确定").
    void handleResult(int result);
    // Asks to confirm the cancels chosen; sends nothing when the session ended meanwhile.
    void confirmRun(const QString& title, const QString& text);
    void OnWtCancelAll();
    void DoCancelBuy();
    void DoCancelSell();
    // The result message; the second form refreshes after it.
    void OnCdConfirm(const std::string& message);
    void OnCdConfirm1(const std::string& message);
    // A cancel the broker refused: its message (none when the broker asks for no box), and the
    // list read again.
    void OnCdRefused(const std::string& message);
    // Shows a run's outcome after the turn of the loop that ended it; while trading is locked
    // the box waits for the unlock.
    void tellRun(const QString& text, bool success);
    // tellRun's step from the window system's loop; `boxes` are the run's runBoxes_.
    void showRun(const QString& text, bool success, const std::vector<std::uint64_t>& boxes);

    // For tests and screenshots.
    ETradeFuncBarView* barView() const { return barView_; }
    QueryGridModel* gridModel() const { return model_; }
    myTableView2* tableView() const { return table_; }
    const std::vector<QueryRow>& rawDataArray() const { return rawDataArray_; }
    const std::vector<QueryRow>& showDataArray() const { return showDataArray_; }
    std::int32_t nmaxpage() const { return nmaxpage_; }
    std::int64_t ntotalline() const { return ntotalline_; }
    std::int32_t m_ncdflag() const { return m_ncdflag_; }
    std::int32_t m_nsortcol() const { return m_nsortcol_; }
    std::int32_t m_nsorttype() const { return m_nsorttype_; }
    const std::string& m_errinfo() const { return m_errinfo_; }

    // Row positions of the current answer (field positions; n and n + 1 for the market code
    // and buy/sell flag that follow the visible cells of stock rows).
    struct Positions {
        std::int32_t gpcode = 0, wtbh = 0, scflag = 0, bsflag = 0, zhlb = 0, gddm = 0, name = 0, ywmc = 0;
        std::int32_t state = -1;  // the order's state (状态), -1 where the list has none
        std::int32_t jjcode = 0, jjgsdm = 0, jjzhdm = 0, wtdate = 0, wtnum = 0, wtvalue = 0;
        // Periodic plans.
        std::int32_t kkzqbh = 0, mykkrq = 0, jyje = 0, occurje = 0, lx = 0, dqtj = 0, ksrq = 0, zzrq = 0, lsh = 0,
                     wtrq = 0;
    };
    // The confirmation of the selected fund, product or plan order (query 27, 76, 84, 85, 87).
    std::string fundConfirmText(const QueryRow& row) const;
    const Positions& positions() const { return pos_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshpage1();
    void nextpage1();
    void previouspage1();
    void sendQuery(std::int32_t reqIndex, std::int32_t start, std::int32_t total, const std::string& position);
    void queryAnswer(std::int32_t query, ParseRecv& answer);
    // The late answer of the list's query fills the list when the page still shows that
    // query's failure (no query has been asked since); false when it does not.
    bool fillLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser);
    void gridUpdate(const ParseRecv* answer);
    void initGridFrame(const ParseRecv* answer);
    void dealBarView();
    void resetToolbar();
    void reloadGrid();
    TradeQueryLists& lists();
    std::uint64_t sessionId() const;
    bool darkRows() const;
    std::vector<int> selectedRows() const;
    std::string cell(const QueryRow& row, std::int32_t position) const;
    bool isCancelAnswer(std::int32_t reqIndex) const;

    // Cancels.
    std::string confirmText();
    void DoWtCancel();
    void sendCancel(const QueryRow& row, std::int32_t reqIndex);
    bool countsInRun(const QueryRow& row) const;
    // The refusal of a cancel of an ended order, saying why (filled, cancelled or void); none
    // while something is left to cancel.
    std::optional<std::string> endedRefusal(const QueryRow& row) const;
    void singleAnswer(std::int32_t reqIndex, const ParseRecv& answer);
    void runAnswer(std::int32_t reqIndex, const ParseRecv& answer);
    void endRun();
    // What the customer reads of cancels sent without an answer in time (`reason` the
    // connection's): each is named, as its late answer will name it.
    std::string unknownText(const std::string& reason) const;
    // Why a cancel the connection ended unwritten did not go (UnsentRequest); told, the pane's
    // notice of the same loss is spared.
    std::optional<std::string> unsentReason(const ParseRecv& answer) const;
    std::int32_t brokerCode() const;
    std::int32_t indexFor(std::int32_t plain, std::int32_t afterHours) const;
    // The cancel or run is over (its answer came, or there was nothing to send): the page
    // is idle again and the bar no longer says that a cancel is under way.
    void cancelEnded();
    // The window index after a cancel ended or a late answer (TimedOutRequests::settle).
    void settleIndexes();
    bool planMode() const;
    std::string planAmount(const QueryRow& row) const;
    std::string planCondition(const QueryRow& row, int* label) const;
    void doFundCancel();
    // Sends the cancel of the fund or plan order `row`; false when it does not go out (a new
    // login pending, no trade connection): no answer comes for it then.
    bool sendFundCancel(TradeRequests& trade, const QueryRow& row);
    void fundAnswer(const ParseRecv& answer);
    void planAnswer(const ParseRecv& answer);
    std::string failureText(const ParseRecv& answer) const;

    std::int32_t WTtag_;
    bool toolbarShowFlag_ = false;
    bool m_bdrwtcx_ = false;
    std::int32_t m_ncdType_ = 0;
    bool m_bjjzndtcx_ = false;
    bool m_blczndtcx_ = false;
    QRectF viewRect_;

    std::vector<QueryRow> rawDataArray_;
    std::vector<QueryRow> showDataArray_;
    std::int32_t pageIndex_ = 0;
    std::int32_t nmaxpage_ = 0;
    std::int64_t ntotalline_ = 0;
    std::int32_t npagemode_ = kWholeQuery;
    std::string m_positionstr_;
    bool m_bbusy_ = false;
    // The list's failure the page shows (its request index, 0 for none), and a late answer
    // to it that came while its box was open (it fills the list once the failure is told).
    std::int32_t failedIndex_ = 0;
    bool tellingFailure_ = false;
    // Each list's headings as last answered: a failure of the list shows them still.
    std::map<std::int32_t, std::vector<QueryGridColumn>> headings_;
    std::shared_ptr<ParseRecv> lateWhileTelling_;
    bool m_bfirstcxflag_ = false;
    // The numbers of the orders chosen before a re-read that keeps them (refreshKeepingChosen).
    std::vector<std::string> keptChosen_;
    bool m_bclickcolflag_ = false;
    std::int32_t m_nsortcol_ = -1;
    std::int32_t m_nsorttype_ = 0;
    std::int32_t m_zqdmindex_ = -1;
    Positions pos_;

    std::int32_t m_ncdflag_ = kIdle;
    std::int32_t m_ntotal_ = 0;
    std::int32_t m_nsuc_ = 0;
    std::int32_t m_nfail_ = 0;
    std::int32_t m_nunknown_ = 0;  // cancels of the run sent without an answer in time
    std::int32_t unsent_ = 0;  // cancels of the run the connection ended unwritten
    std::string unsentWhy_;  // why the last of them did not go
    std::vector<std::string> unknownCancels_;  // those cancels, as TimedOutRequests names them
    std::int64_t cancelledQuantity_ = 0;  // what the broker says the run's cancels took off the orders
    bool refused_ = false;  // a cancel of the run was refused by the broker
    std::string m_errinfo_;
    // The rows the customer confirmed, taken at "确定": a run goes over these, not over
    // whatever is selected while it runs.
    std::vector<QueryRow> runRows_;
    TimedOutRequests timedOut_;  // cancels sent whose answers did not come in time
    // The run's cancels answered in time (TimedOutRequests::answeredInTime), written ahead
    // until the run's box opens.
    std::vector<std::uint64_t> runBoxes_;
    // Left while a cancel was out: the page kept its index for it.
    bool leftWhileOut_ = false;
    std::size_t runNext_ = 0;
    // A cancel's late answer unseen holds back a cancel confirmed meanwhile (it may answer the
    // very cancel made again): those that came under the open confirmation wait for it.
    UnseenLateAnswers unseenLate_;

    ETradeFuncBarView* barView_;
    myTableView2* table_;
    QueryGridModel* model_;
    QueryPageLists lists_;
};

}  // namespace etrade
