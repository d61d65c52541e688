#pragma once
// The answer lists of a query or cancel page, made on first use: by then the page has a hub
// and a window to show the lists' alerts over. Cells take their plain colour from the palette
// the grid is drawn with.

#include "trade/AnswerCellFormat.h"
#include "trade/TradeQueryLists.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class QWidget;

namespace etrade {

class HubState;
class TradeRequests;

class QueryPageLists {
public:
    // `owner` is the page: its window shows the alerts, and it outlives these lists.
    TradeQueryLists& get(HubState& state, const TradeRequests& trade, QWidget& owner);
    // What a failure box names as the query it is about ("股份查询"); a plain "查询" without.
    void setQueryName(std::function<std::string()> name) { queryName_ = std::move(name); }

    // Shows a query's failure over `owner` after the turn of the loop that brought it (the
    // box waits for the trader; the links go on meanwhile), naming the query; the same
    // failure waiting or open already is not shown a second time.
    void tellFailure(QWidget& owner, const std::string& query, const std::string& text);

private:
    std::unique_ptr<AnswerCellFormat> format_;
    std::unique_ptr<TradeQueryLists> lists_;
    std::function<std::string()> queryName_;
    std::set<std::string> told_;  // failures waiting to show or open
};

}  // namespace etrade
