#pragma once
// The data hub's narrow sides, each null where a pane goes without it. A pane takes the
// sides it uses from here and includes only their headers; a test can hand a pane a fake of
// just the side it exercises.

namespace etrade {

class CodeTables;
class EGetData;
class HubClocks;
class HubSites;
class HubState;
class QuoteRequests;
class TradeRequests;

struct HubSides {
    EGetData* whole = nullptr;  // for panes that hand the hub on to panes of their own
    QuoteRequests* quotes = nullptr;
    TradeRequests* trade = nullptr;
    CodeTables* codes = nullptr;
    HubClocks* clocks = nullptr;
    HubState* state = nullptr;
    HubSites* sites = nullptr;

    // Every side of `hub`; all null for no hub.
    static HubSides of(EGetData* hub);
};

}  // namespace etrade
