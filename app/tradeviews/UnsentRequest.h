#pragma once
// How a page reads the ending the trade connection gives, in place of an answer, to an
// order, a cancel or a transfer it never wrote (ParseRecv::bsentflag unset): the request
// surely did not reach the broker, and the trader must hear that it was not sent, whatever
// the record's tip flag says. The connection ends the requests that waited behind one on a
// link it takes for lost without a tip (a query's failure would only repeat the pane's
// notice of the loss); a page that went by the flag dropped such an order untold.

#include <optional>
#include <string>

namespace etrade {

class ParseRecv;
class TradeConnection;

class UnsentRequest {
public:
    static constexpr const char* kLinkDownText = "与交易服务器的连接已中断,请在连接恢复后再试";

    // Why `ending` did not go, in the trader's words; nullopt for an answer, an outcome that
    // is unknown (the request had been written), and when the trader left the trading system
    // (the pages go with it).
    static std::optional<std::string> reason(const ParseRecv& ending, const TradeConnection* link);
    // The ending tells of a link that is down or being brought back.
    static bool linkDown(const ParseRecv& ending);
    // The page's box is about to say that `ending` did not go: the pane's notice of the same
    // loss is spared. Nothing for any other ending.
    static void told(const ParseRecv& ending, TradeConnection* link);
};

}  // namespace etrade
