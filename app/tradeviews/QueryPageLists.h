#pragma once
// The answer lists of a query or cancel page, made on first use: by then the page has a hub
// and a window to show the lists' alerts over. Cells take their plain colour from the palette
// the grid is drawn with.

#include "trade/AnswerCellFormat.h"
#include "trade/TradeQueryLists.h"

#include <memory>

class QWidget;

namespace etrade {

class HubState;
class TradeRequests;

class QueryPageLists {
public:
    // `owner` is the page: its window shows the alerts, and it outlives these lists.
    TradeQueryLists& get(HubState& state, const TradeRequests& trade, QWidget& owner);

private:
    std::unique_ptr<AnswerCellFormat> format_;
    std::unique_ptr<TradeQueryLists> lists_;
};

}  // namespace etrade
