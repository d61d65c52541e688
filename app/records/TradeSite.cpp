#include "records/TradeSite.h"

namespace etrade {

void TradeSite::encodeWithCoder(platform::KeyedArchiver& coder) const {
    const TradeSite& site = *this;
    coder.encodeInt32("TradeSitenport", site.nport);
    coder.encodeInt32("TradeSiteweight", site.weight);
    coder.encodeInt32("TradeSitehosttype", site.hosttype);
    coder.encodeBool("TradeSitetradever", site.tradever);
    coder.encodeText("TradeSitesname", site.sname);
    coder.encodeText("TradeSiteip", site.ip);
    coder.encodeText("TradeSiteyybids", site.yybids);
    if (!site.keypin.empty()) coder.encodeText("TradeSitekeypin", site.keypin);
}

TradeSite TradeSite::initWithCoder(const platform::KeyedUnarchiver& coder) {
    TradeSite site;
    site.nport = coder.decodeInt32("TradeSitenport");
    site.weight = coder.decodeInt32("TradeSiteweight");
    site.hosttype = coder.decodeInt32("TradeSitehosttype");
    site.tradever = coder.decodeBool("TradeSitetradever");
    // The search results are not archived; a restored site comes back unmeasured.
    site.bfindbest = false;
    site.ntime = 0.0;
    site.stime = 0.0;
    site.sname = coder.decodeText("TradeSitesname");
    site.ip = coder.decodeText("TradeSiteip");
    site.yybids = coder.decodeText("TradeSiteyybids");
    site.keypin = coder.decodeText("TradeSitekeypin");
    return site;
}

}  // namespace etrade
