/*
 * Turns parsed query answers into grid rows. Both getCXInfo forms reset their outputs, return
 * early for a missing, failed or empty answer, and then walk the stored rows, the general form
 * picking a row builder by page number. Funds pages copy the raw record into a local summary, let
 * the formatter update it row by row and finally store it over the shown record, so the raw one
 * stays untouched. Failures in these two forms pass through an alert gate that showAlertFlag keeps
 * shut while a box is open. Contacts and the older answer form have separate paths.
 */
#include "trade/TradeQueryLists.h"

#include "quote/TradeConnection.h"
#include "records/ClientInfo.h"
#include "records/ZjgfInfoClass.h"

#include "foundation/Log.h"

#include <algorithm>
#include <cctype>

namespace etrade {

namespace {

// Pages whose row count is the rows stored rather than the server's total.
bool countsStoredRows(std::int32_t page) { return page == 57 || page == 103 || page == 106 || page == 107; }

// These pages are formatted by getItemData2. The holder page is here for its row format alone:
// rawSummary and shownSummary return null for it, so no funds record is read or replaced.
bool isSummaryPage(std::int32_t page) {
    return page == TradeQueryLists::kHolderPage || page == TradeQueryLists::kFundsPage ||
        page == TradeQueryLists::kFundSummaryPage || page == TradeQueryLists::kWealthSummaryPage;
}

// The cell at a column's position; "" past the end of the row.
std::string cellAt(const std::vector<std::string>& raw, std::int32_t position) {
    // A position of -1, which rawPosition gives for an absent column, yields an empty cell just as
    // a position past the end does.
    return position >= 0 && static_cast<std::size_t>(position) < raw.size() ? raw[static_cast<std::size_t>(position)]
                                                                            : std::string();
}

// The position of a field's column in the raw row; -1 without one.
std::int32_t rawPosition(const ParseRecv& answer, std::int32_t fieldId) {
    // The dictionary is keyed by the field number as decimal text, so field 146 is looked up as
    // "146".
    const auto it = answer.coldict.find(std::to_string(fieldId));
    return it == answer.coldict.end() ? -1 : it->second.index;
}

// Every "\s" (either case) becomes one space.
std::string spacesOf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound on i + 1 keeps a lone backslash at the end of the text as it stands. "a\sb"
        // becomes "a b", and a backslash before another letter passes through unchanged.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'S')) {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Turns each backslash followed by 1 into the single byte 0x01. Just those two characters are
// matched, so "\12" becomes that byte followed by "2".
std::string controlOnes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '1') {
            out += '\x01';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Codes other than 0 and 1 all read as Hong Kong dollars, so 2 and an unexpected 7 get the same
// name.
std::string fundsFlowCurrency(std::int32_t currency) {
    if (currency == 1) return "美元";
    if (currency == 0) return "人民币";
    return "港币";
}

}  // namespace

// The state, trade and format arguments are kept as references and must outlive this object; the
// measurer is shared and may be null.
TradeQueryLists::TradeQueryLists(HubState& state, const TradeRequests& trade, const AnswerCellFormat& format,
                                 std::shared_ptr<const TextMeasurer> measurer)
    : m_state(state), m_trade(trade), m_format(format), m_measurer(std::move(measurer)) {}

// A result other than 1 leaves the flag set, and errorAlert then stays silent.
void TradeQueryLists::handleResult(int result) {
    if (result == 1) showAlertFlag = false;
}

void TradeQueryLists::errorAlert(const ParseRecv& answer) {
    if (!answer.btipflag || showAlertFlag) return;
    // A list refused while the session is being brought back: the pane already says that
    // the link is down, and reads the page again once it is back. A box of its own would
    // stack on the pane's notice and hold the page busy past the return.
    const TradeConnection* link = m_trade.g_TradeComm();
    if (answer.IsRefusal() && link && link->sessionLost()) return;
    const std::string text = "错误信息:" + answer.psErrorNum + "," + answer.psErrorData;
    // Raised before the presenter runs, so that a failure handled while the box is still open
    // finds the flag set and returns at the top. Without a presenter the text goes to the log and
    // result stays 1, which lowers the flag again at once.
    showAlertFlag = true;
    int result = 1;
    if (m_alertPresenter)
        result = m_alertPresenter("提示", text, "确定");
    else
        platform::Log::warning("提示: ", text);
    handleResult(result);
}

void TradeQueryLists::widen(RecvField& column, const std::string& text) const {
    if (!m_measurer) return;
    const TextAttributes attributes =
        AnswerCellFormat::getAttributes("Arial", 20.0, Color::white(), TextAttributes::kCenter);
    // An empty text asks for a width of 0 without being measured.
    column.widenTo(text.empty() ? 0.0 : m_measurer->boundingSize(text, attributes).width);
}

// Returns the record a funds page displays, or null for a page that has none and while there is no
// client state. Callers test the pointer and then skip the store.
st_zjgfinfo* TradeQueryLists::shownSummary(std::int32_t page) const {
    ClientInfo* ci = m_state.clientinfos.get();
    if (!ci) return nullptr;
    if (page == kFundsPage) return &ci->stzjgf;
    if (page == kFundSummaryPage) return &ci->stzjgfjj;
    if (page == kWealthSummaryPage) return &ci->stzjgflc;
    return nullptr;
}

// Supplies the starting values for a pass over an answer. The page numbers must stay in step with
// shownSummary, or a finished summary would overwrite a record it did not start from.
const st_zjgfinfo* TradeQueryLists::rawSummary(std::int32_t page) const {
    const ClientInfo* ci = m_state.clientinfos.get();
    if (!ci) return nullptr;
    if (page == kFundsPage) return &ci->strawzjgf;
    if (page == kFundSummaryPage) return &ci->strawzjgfjj;
    if (page == kWealthSummaryPage) return &ci->strawzjgflc;
    return nullptr;
}

void TradeQueryLists::readQuotas(const std::vector<std::string>& raw) {
    if (raw.size() < 3) return;  // no market cell: the row names no quota
    DateSave& dates = m_state.saveDate;
    const std::int32_t market = TradeRequests::answerNumber(raw[2]);
    // For market 1 the fourth cell chooses the quota: "5000", "x", "1", "科创板" sets xgsg_ed_shkcb
    // to "5000", while a row of three cells, whose fourth reads as empty, sets xgsg_ed_sh. A later
    // row for the same quota replaces an earlier one.
    if (market == 1) {
        (cellAt(raw, 3) == "科创板" ? dates.xgsg_ed_shkcb : dates.xgsg_ed_sh) = raw[0];
    } else if (market == 0) {
        dates.xgsg_ed_sz = raw[0];
    }
}

QueryRow TradeQueryLists::quotaListRow(const std::vector<std::string>& raw) const {
    QueryRow row;
    const bool credit = m_state.clientinfos && m_state.clientinfos->m_bxyjyflag;
    // The last cell comes from position 0 when m_bxyjyflag is set and from position 6 otherwise.
    // Short rows give empty cells, so the row has four cells either way.
    for (std::int32_t position : {3, 4, 5, credit ? 0 : 6}) row.cells.push_back(cellAt(raw, position));
    row.color = Color::white();
    return row;
}

// Builds the row for pages that have no branch of their own in getCXInfo, and may append nothing.
// The answer is not const because widen changes the widths of its columns.
void TradeQueryLists::genericRow(ParseRecv& answer, std::int32_t r, std::int32_t page,
                                 std::vector<QueryRow>& listdata) {
    const std::vector<std::string>& raw = answer.sData[static_cast<std::size_t>(r)];
    QueryRow row;
    // Cells are found by the columns' positions in the answer, which a hidden column ahead
    // of them does not move.
    const std::int32_t k146 = rawPosition(answer, 146);
    bool cancelled = false;
    if (page == kTodaysTradesPage) {
        const std::int32_t k131 = rawPosition(answer, 131);
        const std::string word = cellAt(raw, k131);
        // Either sign is enough: one of the two withdrawal words in field 131, or a quantity in
        // field 146 below zero, such as "-100". The range test comes first so that a short row is
        // not read past its end.
        cancelled = word == "撤卖" || word == "撤买" ||
            (k146 >= 0 && static_cast<std::size_t>(k146) < raw.size() &&
             TradeRequests::answerNumber(raw[static_cast<std::size_t>(k146)]) < 0);
    }
    bool shown = true;
    std::int32_t currencyColumn = -1;
    if (page == kFundsFlowPage) {
        currencyColumn = rawPosition(answer, 132);
        const std::int32_t chosen = m_state.saveDate.nzjlsBZ;
        // A choice of 3 lets every currency through, as does an answer without the currency column
        // or a row too short to hold it. With 1 chosen, a row whose cell is "1" is shown and one
        // with "0" is blanked.
        shown = currencyColumn < 0 || chosen == 3 || static_cast<std::size_t>(currencyColumn) >= raw.size() ||
            TradeRequests::answerNumber(raw[static_cast<std::size_t>(currencyColumn)]) == chosen;
    }
    for (std::size_t j = 0; j < answer.sFieldColstr.size(); ++j) {
        // Taken by reference so that widening reaches the column held in the answer rather than a
        // copy.
        RecvField& column = answer.sFieldColstr[j];
        if (!column.m_bvisible) continue;
        // j counts the entries of sFieldColstr, while column.index is the place in the raw row, so
        // the cell must be fetched by the latter.
        const std::string cell = cellAt(raw, column.index);
        if (page == kFundsFlowPage) {
            // A row of another currency stays in the list as a row of empty cells.
            if (!shown)
                row.cells.emplace_back();
            else if (column.index == currencyColumn)
                row.cells.push_back(fundsFlowCurrency(TradeRequests::answerNumber(cell)));
            else
                row.cells.push_back(cell);
        } else if (page == kTodaysTradesPage) {
            if (!cancelled) row.cells.push_back(cell);
        } else if (column.m_dwFieldId == 132) {
            std::string name = TradeRequests::GetBzStr(TradeRequests::answerNumber(cell));
            widen(column, name);
            row.cells.push_back(std::move(name));
        } else if (column.m_dwFieldId == 1217) {
            row.cells.push_back(spacesOf(cell));
        } else if (page == kRepayOrderPage && j == 0) {
            // Reached only when the first column is visible and is neither field 132 nor 1217. Old
            // and new value start out equal, and the parameter text has its escapes turned into
            // control bytes first.
            row.param = {{"oldvalue", cellAt(raw, 0)},
                         {"newvalue", cellAt(raw, 0)},
                         {"xtparam", controlOnes(answer.getFieldData(r, 1227))}};
            row.cells.emplace_back();
        } else {
            row.cells.push_back(cell);
        }
    }
    if (answer.sFieldColstr.empty()) return;
    // A trade row is kept when it received the quantity's grid cell (cancellations got none).
    const std::int32_t shown146 = answer.getQorIdIndex(146);
    // If the quantity is the third grid column, shown146 is 2 and the row needs at least three
    // cells to be kept. A negative index drops the row as well.
    if (page == kTodaysTradesPage && (shown146 < 0 || static_cast<std::size_t>(shown146) >= row.cells.size())) return;
    // Must follow the length test: cells appended by the formatter would be counted there and
    // could keep a cancelled trade in the list.
    m_format.getItemData(row, answer, r, page);
    listdata.push_back(std::move(row));
}

std::string TradeQueryLists::getCXInfo(ParseRecv* answer, std::vector<QueryRow>& listdata, std::int32_t queryindex,
                                       std::int32_t& rownum, bool& sucflag) {
    rownum = 0;
    sucflag = false;
    if (!answer) return "";
    // Done ahead of the success test, so a failed quota answer also leaves the quotas at "0"
    // instead of their earlier values.
    if (queryindex == kQuotaPage) {
        // The quotas start again from 0. One character rather than a literal: gcc 12 at -O3 takes
        // the literal's copy into the short string for an overlapping one (-Wrestrict).
        m_state.saveDate.xgsg_ed_sz = '0';
        m_state.saveDate.xgsg_ed_sh = '0';
        m_state.saveDate.xgsg_ed_shkcb = '0';
    }
    if (!answer->bsucflag) {
        errorAlert(*answer);
        return "";
    }
    sucflag = true;
    if (answer->nrownum < 1) return "";
    const std::int32_t total = TradeRequests::answerNumber(answer->getFieldData(0, 1289));
    // The total is read from the first row but the position from the last; the test above keeps
    // nrownum - 1 from falling below 0.
    std::string position = answer->getFieldData(answer->nrownum - 1, 1286);
    // With 20 rows stored and a reported total of 95, page 57 gives 20 and page 60 gives 95.
    rownum = countsStoredRows(queryindex) ? static_cast<std::int32_t>(answer->sData.size()) : total;
    ZjgfInfoClass summary;
    if (const st_zjgfinfo* raw = rawSummary(queryindex)) summary.setStzjgf(*raw);
    const auto stored = static_cast<std::int32_t>(answer->sData.size());
    // Bounded by both counts because they may differ: with nrownum 5 and three rows stored, three
    // are read.
    for (std::int32_t r = 0; r < stored && r < answer->nrownum; ++r) {
        const std::vector<std::string>& raw = answer->sData[static_cast<std::size_t>(r)];
        if (queryindex == kQuotaPage) {
            readQuotas(raw);
        } else if (isSummaryPage(queryindex)) {
            // Set before formatting because getItemData2 reads it: for number 53 it leaves one of
            // the amounts out of the total.
            answer->m_nqsid = m_state.clientinfos ? m_state.clientinfos->m_nQsbs : 0;
            QueryRow row;
            // The same summary is handed to each row, so that rows of different currencies fill
            // their own places in one record.
            m_format.getItemData2(row, *answer, r, queryindex, m_state.clientinfos.get(),
                                  queryindex == kHolderPage ? nullptr : &summary);
            listdata.push_back(std::move(row));
        } else if (queryindex == kQuotaListPage) {
            listdata.push_back(quotaListRow(raw));
        } else if (queryindex == kFundRatePage) {
            if (answer->sFieldColstr.empty()) continue;
            QueryRow row;
            for (const RecvField& column : answer->sFieldColstr)
                if (column.m_bvisible) row.cells.push_back(cellAt(raw, column.index));
            // The formatter decides this: on this page a row whose field 142 is not today's date
            // comes back false and is thrown away after being built.
            bool belongs = false;
            m_format.getItemData1(row, *answer, r, kFundRatePage, belongs);
            if (belongs) listdata.push_back(std::move(row));
        } else {
            genericRow(*answer, r, queryindex, listdata);
        }
    }
    // Stored after the loop, in one assignment. A failed answer or one without rows has returned
    // earlier, so the shown record then keeps its previous values.
    if (st_zjgfinfo* shown = shownSummary(queryindex)) *shown = summary.stzjgf();
    return position;
}

std::string TradeQueryLists::getCXInfo(ParseRecv* answer, ParseRecv* parse2, std::vector<QueryRow>& listdata,
                                       std::int32_t queryindex, std::int32_t& rownum, bool& sucflag) {
    rownum = 0;
    sucflag = false;
    if (!answer) return "";
    if (!answer->bsucflag) {
        // Lets the caller tell a failure from an answer without rows, which leaves 0.
        rownum = -2;
        errorAlert(*answer);
        return "";
    }
    sucflag = true;
    if (answer->nrownum < 1) return "";
    rownum = TradeRequests::answerNumber(answer->getFieldData(0, 1289));
    std::string position = answer->getFieldData(0, 1286);
    // Other pages get just the total and the position from this form; their rows are not read.
    if (queryindex != kFundsPage) return position;
    ZjgfInfoClass summary;
    if (const st_zjgfinfo* raw = rawSummary(kFundsPage)) summary.setStzjgf(*raw);
    const auto stored = static_cast<std::int32_t>(answer->sData.size());
    for (std::int32_t r = 0; r < stored && r < answer->nrownum; ++r) {
        answer->m_nqsid = m_state.clientinfos ? m_state.clientinfos->m_nQsbs : 0;
        QueryRow row;
        m_format.getItemData2(row, *answer, r, kFundsPage, m_state.clientinfos.get(), &summary);
        if (parse2) {
            // Columns and cells are paired by place up to the shorter list, so six cells against
            // four columns widen four.
            const std::size_t n = std::min(parse2->sFieldColstr.size(), row.cells.size());
            for (std::size_t i = 0; i < n; ++i) widen(parse2->sFieldColstr[i], row.cells[i]);
        }
        listdata.push_back(std::move(row));
    }
    if (st_zjgfinfo* shown = shownSummary(kFundsPage)) *shown = summary.stzjgf();
    return position;
}

bool TradeQueryLists::olderForm(std::int32_t kind, std::vector<QueryRow>& list) {
    const TradeConnection* connection = m_trade.g_TradeComm();
    if (!connection || connection->readData.empty()) return false;
    const std::int32_t at = connection->httpFlag;
    // httpFlag is used as an index into the received bytes, so both ends are checked before the
    // read. The flag is compared with the character '0', not with a zero byte.
    if (at < 0 || static_cast<std::size_t>(at) >= connection->readData.size()) return false;
    if (connection->readData[static_cast<std::size_t>(at)] != '0') return false;
    // The hub's record of this form holds no records (nJls stays 0), so no row is made.
    for (std::int32_t r = 0;
         r < m_state.parseRecv.nJls && r < static_cast<std::int32_t>(m_state.parseRecv.sData.size()); ++r) {
        QueryRow row;
        m_format.getItemData(row, m_state.parseRecv, r, kind);
        list.push_back(std::move(row));
    }
    return true;
}

bool TradeQueryLists::getLXCXInfo(const ParseRecv* answer) {
    if (!answer) return false;
    lxfsArray.clear();
    if (!answer->bsucflag) return false;
    const auto stored = static_cast<std::int32_t>(answer->sData.size());
    for (std::int32_t r = 0; r < answer->nrownum && r < stored; ++r) {
        AnswerRow row;
        // The row goes in empty and the formatter supplies its cells; column visibility is not
        // consulted here.
        m_format.getItemData(row, *answer, r, kContactsKind);
        lxfsArray.push_back(std::move(row));
    }
    return true;
}

}  // namespace etrade
