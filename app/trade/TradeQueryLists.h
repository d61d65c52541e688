#pragma once
// The list interpreters of the query and cancel pages: every data row of a query answer
// becomes one grid row (the cells of the visible columns as the page shows them, then what
// AnswerCellFormat appends), and the funds pages' summary rows refresh the shown funds
// summaries of the client state. They also keep the new-share subscription quotas and the
// contact list.
//
// A failed answer shows one error alert at a time: while one is open (showAlertFlag),
// later failures are reported only through the results; a refusal of the connection while
// the session is being brought back shows none (the pane says so). Cells are read by the columns'
// own positions in the answer, never past the end of a row. Main thread only.

#include "trade/AnswerCellFormat.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/ParseRecv.h"
#include "records/TextMeasurer.h"
#include "records/ZjgfInfoClass.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace etrade {

// One grid row of a query page. The custom repayment order (page 151) carries its first
// cell as a record (old value, new value, the row's parameter text); its text cell is
// left empty.
struct QueryRow : AnswerRow {
    std::map<std::string, std::string> param;
};

class TradeQueryLists {
public:
    // Pages with their own rules.
    static constexpr std::int32_t kHolderPage = 2;
    static constexpr std::int32_t kFundsPage = 10;
    static constexpr std::int32_t kFundRatePage = 27;
    static constexpr std::int32_t kContactsKind = 28;
    static constexpr std::int32_t kFundsFlowPage = 60;
    static constexpr std::int32_t kFundSummaryPage = 69;
    static constexpr std::int32_t kWealthSummaryPage = 81;
    static constexpr std::int32_t kQuotaListPage = 100;
    static constexpr std::int32_t kQuotaPage = 131;
    static constexpr std::int32_t kRepayOrderPage = 151;
    static constexpr std::int32_t kTodaysTradesPage = 211;

    // `measurer` widens currency columns to their texts (none: no widening).
    TradeQueryLists(HubState& state, const TradeRequests& trade, const AnswerCellFormat& format,
                    std::shared_ptr<const TextMeasurer> measurer = nullptr);

    void setAlertPresenter(TradeRequests::AlertPresenter presenter) { m_alertPresenter = std::move(presenter); }

    // Appends the rows of a query answer of page `queryindex` to `listdata`; returns where
    // the next window starts (field 1286 of the last row), "" without rows. `sucflag` is the
    // answer's success; `rownum` the rows stored for pages 57, 103, 106, 107 and the total
    // the server reports (field 1289) for the others, 0 without rows.
    std::string getCXInfo(ParseRecv* answer, std::vector<QueryRow>& listdata, std::int32_t queryindex,
                          std::int32_t& rownum, bool& sucflag);
    // The funds page's own grid (page 10): as above, and the columns of `parse2` widen to
    // the summary cells. `rownum` is the server's total, -2 for a failed answer; the
    // position text comes from the first row.
    std::string getCXInfo(ParseRecv* answer, ParseRecv* parse2, std::vector<QueryRow>& listdata,
                          std::int32_t queryindex, std::int32_t& rownum, bool& sucflag);
    // The contact list; false for a missing or failed answer (the list is then empty,
    // except without an answer, which changes nothing).
    bool getLXCXInfo(const ParseRecv* answer);

    // Readers of an older answer form, from the connection's received bytes (readData at
    // httpFlag): false when none were received or the form's flag byte is not "0"; the
    // form is never decoded into records, so no row is appended.
    bool getCDCXInfo(std::vector<QueryRow>& list) { return olderForm(7, list); }
    bool getGFCXInfoHK(std::vector<QueryRow>& list) { return olderForm(30, list); }
    bool getDRWTInfoHK(std::vector<QueryRow>& list) { return olderForm(31, list); }
    bool getWTCXInfoHK(std::vector<QueryRow>& list) { return olderForm(33, list); }
    bool getCJCXInfoHK(std::vector<QueryRow>& list) { return olderForm(34, list); }
    bool getGFBDInfoHK(std::vector<QueryRow>& list) { return olderForm(35, list); }
    bool getZJLSInfoHK(std::vector<QueryRow>& list) { return olderForm(36, list); }
    bool getIPOLBInfoHK(std::vector<QueryRow>& list) { return olderForm(37, list); }
    bool getIPOPHInfoHK(std::vector<QueryRow>& list) { return olderForm(38, list); }

    // The error alert was closed with `result`; its default button (1) lets the next one show.
    void handleResult(int result);

    bool showAlertFlag = false;
    std::vector<AnswerRow> lxfsArray;

private:
    void errorAlert(const ParseRecv& answer);
    bool olderForm(std::int32_t kind, std::vector<QueryRow>& list);
    void readQuotas(const std::vector<std::string>& raw);
    QueryRow quotaListRow(const std::vector<std::string>& raw) const;
    void genericRow(ParseRecv& answer, std::int32_t r, std::int32_t page, std::vector<QueryRow>& listdata);
    void widen(RecvField& column, const std::string& text) const;
    st_zjgfinfo* shownSummary(std::int32_t page) const;
    const st_zjgfinfo* rawSummary(std::int32_t page) const;

    HubState& m_state;
    const TradeRequests& m_trade;
    const AnswerCellFormat& m_format;
    std::shared_ptr<const TextMeasurer> m_measurer;
    TradeRequests::AlertPresenter m_alertPresenter;
};

}  // namespace etrade
