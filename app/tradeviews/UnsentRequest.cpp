#include "tradeviews/UnsentRequest.h"

#include "quote/TradeConnection.h"
#include "records/ParseRecv.h"

namespace etrade {

namespace {

// The connection's own text was meant for the trader: a refusal with its tip, or one while
// a reconnection is under way. A session the server no longer knows ("F") names nothing the
// trader can act on.
bool ownWords(const ParseRecv& ending) {
    return ending.psErrorNum == "-101" || (ending.btipflag && ending.psErrorSign != "F");
}

}  // namespace

std::optional<std::string> UnsentRequest::reason(const ParseRecv& ending, const TradeConnection* link) {
    if (ending.bsucflag || ending.bsentflag || !ending.IsTimeOut()) return std::nullopt;
    if (link && link->m_blogout) return std::nullopt;
    return ownWords(ending) ? ending.psErrorData : std::string(kLinkDownText);
}

bool UnsentRequest::linkDown(const ParseRecv& ending) { return ending.psErrorNum == "-101" || !ownWords(ending); }

void UnsentRequest::told(const ParseRecv& ending, TradeConnection* link) {
    if (!link || !reason(ending, link)) return;
    if (linkDown(ending) || link->sessionLost()) link->lossTold();
}

}  // namespace etrade
