#pragma once
// The query page of the trading pane: the rows of one trade query in a sortable grid under
// the query toolbar. It also serves as the list beside the order-entry page and beside the
// bank page's transfer form. A query is fetched whole, in chunks of 300 rows, before its
// rows show; on the funds-and-positions query the funds summary follows the positions.

#include "tradeviews/ETradeFuncBarView.h"
#include "tradeviews/QueryGridModel.h"
#include "tradeviews/QueryPageLists.h"
#include "tradeviews/TradePages.h"

#include "trade/TradeQueryLists.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;

namespace etrade {

class myTableView2;

class ETradeUserInfoView : public QueryPage, public barViewDelegate {
    Q_OBJECT
public:
    // Rows per chunk, and the most rows one query gathers.
    static constexpr std::int32_t kChunkRows = 300;
    static constexpr std::int32_t kMaxRows = 900000;
    // Request-index bases: whole query, next page, previous page.
    static constexpr std::int32_t kWholeQuery = 1004;
    static constexpr std::int32_t kNextPage = 1002;
    static constexpr std::int32_t kPrevPage = 1001;
    static constexpr std::int32_t kFundsQuery = 10;
    static constexpr std::int32_t kQuotaRequest = 1135;

    ETradeUserInfoView(const QRectF& frame, EGetData* theData, QWidget* parent, std::int32_t tag);
    ~ETradeUserInfoView() override;

    // ---- the switcher's operations ----
    void setNtag(std::int32_t tag) override { TradePage::setNtag(tag); }
    void setToolbarShowFlag(bool on) override { toolbarShowFlag_ = on; }
    void setM_ngnid(std::int32_t id) override { m_ngnid_ = id; }
    void setIsGotoMCView(bool on) override { isGotoMCView_ = on; }
    void onviewDidAppear(bool animated) override;
    void refreshpage() override;
    void refreshpage2() override;
    void RemoveObjs() override;
    void cleardsdata() override;
    bool toolbarShowFlag() const { return toolbarShowFlag_; }
    std::int32_t m_ngnid() const { return m_ngnid_; }
    bool isGotoMCView() const { return isGotoMCView_; }

    // ---- toolbar host ----
    void getButtonClick(std::int32_t code) override;
    bool IsLscxFlag() override { return IsLscx(); }
    void barRowsChanged() override { resetToolbar(); }
    // Paging by a control's tag: 2 next page, 3 previous page, 5 refresh.
    void buttonClick(std::int32_t tag);

    // ---- queries ----
    // The query of the page's tag: on a credit account beside an order kind, that kind's list.
    std::int32_t GetQueryindexFromTag(std::int32_t tag);
    bool IsLscx() const;
    // Checks the toolbar's range (365 days on some queries; the end not before the start),
    // then queries again.
    void refreshpageWithDate();
    bool IsCanQueryOther() const { return !m_bbusy_; }
    // The bar's row total reads as a query under way while the page is busy.
    void startanimate();
    void stopanimate();

    // ---- answers ----
    using QueryPage::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    // The answer of the page's query that timed out: it fills the page when the page still
    // shows that query's failure (no query has been asked since).
    // The late answer of a contract extension or a priority change is told as such.
    bool OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    // A contract extension or a priority change whose late answer will not come: the trader
    // is told where the broker lists its outcome.
    void OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) override;
    // The request index of the query whose failure the page shows; 0 when it shows none.
    std::int32_t failedIndex() const { return failedIndex_; }

    // ---- grid ----
    void SortDataArray();
    // A click on the header of grid column `column` (its position in the grid).
    void headerClicked(int column);

    // ---- row actions ----
    // Order kinds of the context menu's items (tags 1405, 1406, 1415, 1416).
    static constexpr std::int32_t kMenuBuy = 1405;
    static constexpr std::int32_t kMenuSell = 1406;
    static constexpr std::int32_t kMenuMarginBuy = 1415;
    static constexpr std::int32_t kMenuShortSell = 1416;
    // The context menu of grid row `row`; none off the positions list.
    QMenu* contextMenuFor(int row);
    void rightMenu(std::int32_t itemTag, int row);
    void singleClick();
    void doubleClick();
    // An edit of the priority of shown row `row` (the editor shows over its first cell).
    void startPriorityEdit(int row);
    void endPriorityEdit();
    QLineEdit* priorityEditor() const { return m_inputview_; }
    void SaveYxjSz();
    void ClearAllYxjSz();
    void SxYxjSz();
    bool GetZqInfo(const std::string& code, const std::string& gddm) override;
    std::int32_t GetSelectRowCount() override;
    void OnHyzq(std::int32_t days) override;
    const std::string& m_errinfo() const { return m_errinfo_; }

    // For the host's tests and screenshots.
    ETradeFuncBarView* barView() const { return barView_; }
    QueryGridModel* gridModel() const { return model_; }
    myTableView2* tableView() const { return table_; }
    const std::vector<QueryRow>& rawDataArray() const { return rawDataArray_; }
    const std::vector<QueryRow>& showDataArray() const { return showDataArray_; }
    std::int32_t nmaxpage() const { return nmaxpage_; }
    std::int32_t pageIndex() const { return pageIndex_; }
    std::int64_t ntotalline() const { return ntotalline_; }
    std::int32_t npagemode() const { return npagemode_; }
    std::int32_t m_nsortcol() const { return m_nsortcol_; }
    std::int32_t m_nsorttype() const { return m_nsorttype_; }
    const std::string& m_positionstr() const { return m_positionstr_; }
    std::int32_t m_zqdmindex() const { return m_zqdmindex_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitIndex();
    void refreshpage1();
    void sendQuery(std::int32_t query, std::int32_t reqIndex, std::int32_t start, std::int32_t total,
                   const std::string& position);
    bool QueryCache(std::int32_t query);
    bool showCache(std::int32_t query);
    void showGddm();
    // Whether the answer is of the query the page shows (a chunk, a page, or the funds that
    // follow the positions), and handles it.
    bool pageAnswer(std::int32_t reqIndex, std::int32_t query, ParseRecv& answer);
    void wholeQueryAnswer(std::int32_t query, ParseRecv& answer);
    void pageStepAnswer(std::int32_t query, ParseRecv& answer);
    void fundsAnswer(ParseRecv& answer);
    void quotaAnswer(ParseRecv& answer);
    void holderAnswer(ParseRecv& answer);
    bool continueGathering(std::size_t added, const ParseRecv& answer) const;
    void showRows(const ParseRecv* answer);
    void initGridFrame(const ParseRecv* answer);
    void findColumnPositions(const ParseRecv& answer);
    void OnDoubleClick2();
    void handOverCollateral(const QueryRow& row);
    void handOverIpo(const QueryRow& row);
    bool usable(std::int32_t position, const QueryRow& row) const;
    std::string cellAt(const QueryRow& row, std::int32_t position) const;
    std::vector<int> selectedRows() const;
    int selectedRow() const;
    void SendHyzq(int row);
    void extensionAnswer(const ParseRecv& answer);
    void priorityAnswer(std::int32_t reqIndex, const ParseRecv& answer);
    // The late answer of an extension (147) or a priority change (152 to 154), or news that
    // it will not come (null); told from the window system's loop.
    void tellActionLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser);
    // The run's summary when some of its extensions are of unknown outcome.
    std::string extensionUnknownText() const;
    void sendPriorities(std::int32_t reqIndex, const std::string& text);
    void hidePriorityEditor();
    void openOrderEntry(const std::string& code, std::int32_t kind, std::int32_t second);
    void dealBarView();
    void resetToolbar();
    // A list beside a form has no toolbar, but one the broker does not offer says so on a
    // status line, as the query pages do: an empty grid alone would read as nothing to list.
    bool barShown() const { return toolbarShowFlag_ || (failedIndex_ != 0 && failedNotOffered_); }
    void reloadGrid();
    std::string parseRows(ParseRecv& answer, std::int32_t query, std::vector<QueryRow>& rows, bool& ok);
    // Whether the page tells the failure of one of its requests (see the source).
    bool mayTellFailure(const ParseRecv& answer);
    TradeQueryLists& lists();
    std::int16_t windowIndex() const { return static_cast<std::int16_t>(tradeindex); }
    std::uint64_t sessionId() const;
    bool darkRows() const;
    void place(QWidget* child, const QRectF& frame);

    std::int32_t WTtag_;
    std::int32_t m_ngnid_ = -1;
    bool toolbarShowFlag_ = false;
    bool isGotoMCView_ = false;
    QRectF viewRect_;

    std::vector<QueryRow> rawDataArray_;
    std::vector<QueryRow> showDataArray_;
    std::int32_t pageIndex_ = 0;
    std::int32_t nmaxpage_ = 0;
    std::int64_t ntotalline_ = 0;
    std::int32_t npagemode_ = kWholeQuery;
    std::string m_positionstr_;
    bool m_bbusy_ = false;
    // The failure the page shows, and a late answer to it that came while its box was open
    // (it fills the page once the failure is told).
    std::int32_t failedIndex_ = 0;
    bool failedNotOffered_ = false;  // that failure: the broker does not offer the query
    bool tellingFailure_ = false;
    bool linkFailureTold_ = false;  // this refresh has told that the link failed
    // Each query's headings as last answered: a failure of the query shows them still.
    std::map<std::int32_t, std::vector<QueryGridColumn>> headings_;
    std::shared_ptr<ParseRecv> lateWhileTelling_;
    bool m_bfirstviewflag_ = false;
    // The query of a showing is posted and not yet sent: a second showing in the same turn joins it.
    bool queryPosted_ = false;
    bool m_bfirstcxflag_ = false;
    bool m_bclickcolflag_ = false;
    bool m_bdoubleclickflag_ = false;
    std::int32_t m_nsortcol_ = -1;
    std::int32_t m_nsorttype_ = 0;
    std::int32_t m_zqdmindex_ = 0;
    std::int32_t m_nxwdmindex_ = -1;
    std::int32_t m_nptgddmindex_ = -1;
    std::int32_t m_nzhlbindex_ = -1;
    std::int32_t m_nsclbindex_ = -1;
    std::int32_t m_nkmslindex_ = -1;
    std::int32_t m_nhybhindex_ = -1;
    std::int32_t m_nkcrqindex_ = -1;
    std::int32_t m_nxgsg_nameindex_ = -1;
    std::int32_t m_nxgsg_sgjgindex_ = -1;
    std::int32_t m_nxgsg_sgxxindex_ = -1;
    std::int32_t m_nxgsg_msgsindex_ = -1;
    std::int32_t m_nxgsg_sgsxindex_ = -1;
    std::int32_t m_nxgsg_kcbxgsgedindex_ = -1;
    std::int32_t m_nxgsg_zdksindex_ = -1;
    // Priority editing and the contract-extension run.
    int m_nrowindex_ = -1;
    bool m_bhyzqflag_ = false;
    std::int32_t m_nzqts_ = 0;
    std::int32_t m_nselnum_ = 0;
    std::int32_t m_ntotalnum_ = 0;
    int m_ncurindex_ = -1;
    std::int32_t m_nsuc_ = 0;
    std::int32_t m_nfail_ = 0;
    std::int32_t unknownExtensions_ = 0;  // sent, and no answer in time
    std::string unknownReason_;
    bool unknownAnswerMayCome_ = false;  // one of them may still be answered late
    std::string m_errinfo_;

    ETradeFuncBarView* barView_;
    myTableView2* table_;
    QueryGridModel* model_;
    QLabel* m_fzchtip_;
    QMenu* rightMenu_ = nullptr;
    QLineEdit* m_inputview_ = nullptr;
    QueryPageLists lists_;
};

}  // namespace etrade
