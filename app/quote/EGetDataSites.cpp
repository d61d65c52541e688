/*
 * Picks the trade and quote servers from the site lists in the client state, moves the quote side
 * on to its next site, and reads the proxy settings. Without a client state or the list in
 * question, the choosing methods give nothing. A search for the fastest site probes copies of a
 * list, and its callback writes the measurements back, saves the list and then informs the
 * delegate. A list's nlastindex is the shared record of the current site, set both by the move and
 * by a search.
 */
#include "quote/EGetData.h"

namespace etrade {

namespace {

// Copies what a probe measured into the list's own sites.
void takeProbeResults(TradeSiteInfo& list, const std::vector<TradeSite>& probed) {
    // Matches sites by position, so list must hold at least as many sites as probed; startSearch
    // compares the sizes first.
    for (std::size_t i = 0; i < probed.size(); ++i) {
        list.tradesites[i].bfindbest = probed[i].bfindbest;
        list.tradesites[i].ntime = probed[i].ntime;
        list.tradesites[i].stime = probed[i].stime;
    }
}

}  // namespace

std::optional<TradeSite> EGetData::GetJyLoginSite(bool force) {
    if (!clientinfos || !clientinfos->localjysites) return std::nullopt;
    return chooseLoginSite(*clientinfos->localjysites, force);
}

std::optional<TradeSite> EGetData::GetXYJyLoginSite(bool force) {
    if (!clientinfos || !clientinfos->localxyjysites) return std::nullopt;
    return chooseLoginSite(*clientinfos->localxyjysites, force);
}

std::optional<TradeSite> EGetData::GetHqLoginSite(int force) {
    if (!clientinfos || !clientinfos->localhqsites) return std::nullopt;
    return chooseLoginSite(*clientinfos->localhqsites, force != 0);
}

// Only looks ahead: nlastindex is not changed here, and dealChangeNextHqSite is what makes the
// move.
std::optional<TradeSite> EGetData::getNextHqLoginSite() {
    if (!clientinfos || !clientinfos->localhqsites) return std::nullopt;
    const TradeSiteInfo& list = *clientinfos->localhqsites;
    std::int32_t next = nextSiteIndex(list);
    // Tested before the cast, which would turn -1 into a huge index.
    if (next < 0) return std::nullopt;
    return list.tradesites[static_cast<std::size_t>(next)];
}

void EGetData::dealChangeNextHqSite() {
    if (!clientinfos || !clientinfos->localhqsites) return;
    TradeSiteInfo& list = *clientinfos->localhqsites;
    std::int32_t next = nextSiteIndex(list);
    if (next < 0) return;
    // Set before the save, so the stored list already names the new site. The host is then changed
    // before the next request is sent.
    list.nlastindex = next;
    if (clientinfos->caches) clientinfos->caches->SaveLocalHqSite(&list);
    changeHQHost();
    if (m_pEComm) m_pEComm->sendnextreq();
}

// Gives 1 without a client state as well.
std::int32_t EGetData::GetStartIndex() const { return clientinfos && clientinfos->m_nQsbs == 50 ? 0 : 1; }

bool EGetData::IsHttpProxyWork() {
    return clientinfos && clientinfos->httpProxyInfo && clientinfos->httpProxyInfo->beUsedFlag;
}

// Does not look at beUsedFlag, so an address can come back while the proxy is switched off;
// IsHttpProxyWork answers that question.
std::string EGetData::getHttpProxyAddress() {
    return clientinfos && clientinfos->httpProxyInfo ? clientinfos->httpProxyInfo->httpProxyAddress : std::string();
}

std::string EGetData::getHttpProxyPort() {
    return clientinfos && clientinfos->httpProxyInfo ? clientinfos->httpProxyInfo->httpProxyPort : std::string();
}

std::string EGetData::getHttpProxyUsername() {
    return clientinfos && clientinfos->httpProxyInfo ? clientinfos->httpProxyInfo->httpProxyUsername : std::string();
}

platform::Secret<std::string> EGetData::getHttpProxyPassword() {
    if (!clientinfos || !clientinfos->httpProxyInfo) return {};
    return clientinfos->httpProxyInfo->httpProxyPassword.copy();
}

void EGetData::SetCHBSessionID(std::uint64_t session) { SetSessionID(session); }

// Returns true in every case, so the outcome comes only through the delegate. A call during a
// running search starts no second one.
bool EGetData::FindFastedHqSite() {
    if (m_hqSearch.running()) return true;
    startSearch(m_hqSearch, clientinfos ? clientinfos->localhqsites : nullptr, getHostBaseDataReq(), true);
    return true;
}

bool EGetData::FindFastedJySite() {
    if (m_jySearch.running()) return true;
    std::shared_ptr<TradeSiteInfo> list;
    // nyybsHT picks the list: 0 takes localjysites, anything else localxyjysites.
    if (clientinfos) list = nyybsHT == 0 ? clientinfos->localjysites : clientinfos->localxyjysites;
    startSearch(m_jySearch, list, {}, false);
    return true;
}

void EGetData::startSearch(FastSiteSearch& search, const std::shared_ptr<TradeSiteInfo>& list, Bytes probeBody,
                           bool quote) {
    std::vector<TradeSite> copies;
    std::int32_t current = 0;
    if (list) {
        // Clears the old measurements before the copy is taken, so neither the list nor the probes
        // start with results of an earlier search.
        for (TradeSite& s : list->tradesites) {
            s.bfindbest = false;
            s.ntime = -1;
        }
        copies = list->tradesites;
        current = list->nlastindex;
    }
    // Held weakly, so a running search does not keep alive a list the client state has dropped.
    std::weak_ptr<TradeSiteInfo> target = list;
    platform::LivenessToken::Watch alive = m_alive.watch();
    // Fixed at the start because nyybsHT may change while the probes run; -1 marks a quote search.
    const std::int32_t kind = quote ? -1 : nyybsHT;
    search.start(std::move(copies), current, std::move(probeBody),
                 [this, alive, target, kind](std::int32_t best, const std::vector<TradeSite>& probed) {
                     // Must come first: everything after it reads members of the hub, which may be
                     // gone by now.
                     if (!alive.alive()) return;
                     // The list may have been dropped or rebuilt while the probes ran; only
                     // the list that was searched, still in the client state, takes the result.
                     auto l = target.lock();
                     // The size is compared as well because a list changed in place is still the
                     // same object, and the results are matched by position.
                     bool stillListed = l && clientinfos &&
                         (l == clientinfos->localhqsites || l == clientinfos->localjysites ||
                          l == clientinfos->localxyjysites) &&
                         l->tradesites.size() == probed.size();
                     if (stillListed) {
                         takeProbeResults(*l, probed);
                         l->nlastindex = best;
                         if (clientinfos->caches) {
                             // The pointer, not kind, tells which list was searched and so which
                             // save fits it.
                             if (l == clientinfos->localhqsites)
                                 clientinfos->caches->SaveLocalHqSite(l.get());
                             else if (l == clientinfos->localjysites)
                                 clientinfos->caches->SaveLocalJySite(l.get());
                             else
                                 clientinfos->caches->SaveLocalXYJySite(l.get());
                         }
                     }
                     // Reached even when the results were dropped, so whoever waits for the search
                     // still learns that it ended.
                     if (!myjyasyncdelegate) return;
                     if (kind < 0)
                         myjyasyncdelegate->DoAfterFindHqBest();
                     else
                         myjyasyncdelegate->DoAfterFindBest();
                 });
}

}  // namespace etrade
