/*
 * Builds the shared clientinfos state for a quote-only or a full client start, filling it from the
 * local cache and from the first entry of the loaded configuration. InitHqInfo and InitClientInfo
 * are the entry points, and both go through makeClientInfo first, because the loaders dereference
 * clientinfos and its caches without checking. Cached values generally win over configured ones,
 * while configured site lists replace cached lists and keep only the remembered index. Results
 * taken from the configuration are mostly written back to the cache.
 */
#include "quote/EGetData.h"

#include "foundation/StandardPaths.h"

namespace etrade {

namespace {

std::vector<TradeSite> deepCopies(const std::vector<TradeSite>& sites) {
    std::vector<TradeSite> copies;
    copies.reserve(sites.size());
    for (const TradeSite& s : sites) copies.push_back(s.deepcopy());
    return copies;
}

}  // namespace

// Returns a pointer into the jyconfigs vector, so it is valid only while that vector stays alive
// and unchanged. Null means there is no configuration yet or the list is empty, and callers must
// check for it.
const JyConfig* EGetData::configuration() const {
    if (!clientinfos || !clientinfos->qsconfigs || !clientinfos->qsconfigs->jyconfigs) return nullptr;
    const auto& list = *clientinfos->qsconfigs->jyconfigs;
    return list.empty() ? nullptr : &list.front();
}

void EGetData::makeClientInfo(bool quoteOnly) {
    clientinfos = std::make_shared<ClientInfo>(m_wallClock);
    clientinfos->m_bonlyinithqinfo = quoteOnly;
    // Must be set before setJobTimeout and configuration(), which both read through qsconfigs.
    clientinfos->qsconfigs = std::make_shared<QsConfig>();
    if (!quoteOnly) setJobTimeout();
    const JyConfig* config = configuration();
    clientinfos->caches = std::shared_ptr<localCache>(
        localCache::initLoginInfo(config ? config->qsjc : localCache::kDefaultShortName, m_wallClock));
    if (config) clientinfos->m_nQsbs = static_cast<std::int16_t>(config->qsid);
}

void EGetData::setJobTimeout() {
    const JyConfig* config = configuration();
    // A configuration without a time-out keeps the connection's own; 0 would time out every
    // request at once.
    if (m_pTradeComm && config && config->network && config->network->njobtimeout > 0)
        m_pTradeComm->setNjobtimeout(config->network->njobtimeout);
}

// Expects caches to be set. On return logininfos and multilogininfos are both non-null, even when
// nothing was stored.
void EGetData::loginPart() {
    ClientInfo& ci = *clientinfos;
    localCache& cache = *ci.caches;
    std::optional<LoginInfo> stored = cache.loadLoginInfo();
    ci.logininfos = stored ? std::make_shared<LoginInfo>(*stored) : nullptr;
    if (!ci.multilogininfos) ci.multilogininfos = std::make_shared<MultizhLogininfo>();
    cache.loadMultiloginInfo(*ci.multilogininfos);
    // A single remembered login becomes the first entry of the list of logins.
    if (ci.multilogininfos->zhinfos.empty() && ci.logininfos && !ci.logininfos->m_rawzjzh.empty()) {
        ci.multilogininfos->zhinfos = {ci.logininfos->deepcopy()};
        cache.SaveMultiloginInfo(ci.multilogininfos.get());
    }
    // Filled in last, so the check above sees null when no login was stored.
    if (!ci.logininfos) ci.logininfos = std::make_shared<LoginInfo>();
}

// Replaces a list's sites with copies of the configured ones and chooses nlastindex. An absent
// configuration leaves the cached list untouched, while an empty one clears the sites and stops
// there.
void EGetData::refreshSites(TradeSiteInfo& list, bool loaded, const std::optional<std::vector<TradeSite>>& configured,
                            bool flag, bool keepAnyRemembered) {
    // Read before releaseSiteinfos, so the choice does not depend on what that call does to the
    // list. -1 stands for no remembered site.
    const std::int32_t remembered = loaded ? list.nlastindex : -1;
    if (!configured) return;
    if (!list.tradesites.empty()) list.releaseSiteinfos();
    const auto n = static_cast<std::int64_t>(configured->size());
    if (n == 0) return;
    std::int32_t index = remembered;
    // With 3 configured sites, a remembered 1 is kept, and -1 draws a random index from 0 to 2. A
    // remembered 5 is redrawn too, unless keepAnyRemembered is set.
    if (remembered == -1 || (!keepAnyRemembered && remembered > n))
        index = static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(0, n - 1)(m_rng));
    list.nlastindex = index;
    list.bfindbest = flag;
    list.tradesites = deepCopies(*configured);
}

void EGetData::loadTradeLists() {
    ClientInfo& ci = *clientinfos;
    const JyConfig* config = configuration();
    bool jy = ci.caches->loadLocalJySite(*ci.localjysites);
    bool xy = ci.caches->loadLocalXYJySite(*ci.localxyjysites);
    if (!config) return;
    if (config->tradesite) {
        refreshSites(*ci.localjysites, jy, config->tradesite, config->bfindbestSite, false);
        // Saved only when sites were configured, so an empty configured list does not overwrite
        // the cached one.
        if (!config->tradesite->empty()) ci.caches->SaveLocalJySite(ci.localjysites.get());
    }
    if (config->xytradesite) {
        refreshSites(*ci.localxyjysites, xy, config->xytradesite, config->bfindbestSite, false);
        if (!config->xytradesite->empty()) ci.caches->SaveLocalXYJySite(ci.localxyjysites.get());
    }
}

void EGetData::loadQuoteList(bool keepAnyRemembered) {
    ClientInfo& ci = *clientinfos;
    const JyConfig* config = configuration();
    bool hq = ci.caches->loadLocalHqSite(*ci.localhqsites);
    if (!config || !config->hqsite) return;
    refreshSites(*ci.localhqsites, hq, config->hqsite, config->bfindbesthqSite, keepAnyRemembered);
    if (!config->hqsite->empty()) ci.caches->SaveLocalHqSite(ci.localhqsites.get());
}

void EGetData::quoteSettings() {
    ClientInfo& ci = *clientinfos;
    localCache& cache = *ci.caches;
    const JyConfig* config = configuration();

    // Quote parameters; a new application version switches the automatic search on again.
    bool fresh = false;
    if (auto stored = cache.loadHqParamInfo()) {
        ci.hqParams = std::make_shared<HqParamInfo>(*stored);
    } else {
        ci.hqParams =
            std::make_shared<HqParamInfo>(config && config->hqParams ? config->hqParams->deepcopy() : HqParamInfo{});
        fresh = true;
    }
    // Parameters just copied from the configuration pass through this check too. If their version
    // differs, this branch saves them, and the fresh branch below is needed only when the versions
    // already match.
    if (ci.hqParams->strversion != m_strbundleversion) {
        ci.hqParams->strversion = m_strbundleversion;
        ci.hqParams->bautocheckfast = true;
        cache.SaveHqParamInfo(ci.hqParams.get());
    } else if (fresh) {
        cache.SaveHqParamInfo(ci.hqParams.get());
    }

    auto counters = cache.loadDataLltjInfo();
    ci.dataLltjs = std::make_shared<DataLitj>(counters ? *counters : DataLitj{});

    if (!ci.zxLinks) ci.zxLinks = std::make_shared<ZxLinkInfo>();
    // The configuration is consulted only when the cache load reports failure. An absent or empty
    // linkItems leaves the current items in place, whereas mainlink is always overwritten,
    // possibly with nullopt.
    if (!cache.loadZxLinkInfo(*ci.zxLinks) && config && config->zxLinks) {
        const ZxLinkInfo& links = *config->zxLinks;
        ci.zxLinks->mainlink = links.mainlink ? std::optional<ZxLinks>(links.mainlink->deepcopy()) : std::nullopt;
        if (links.linkItems && !links.linkItems->empty()) {
            std::vector<ZxLinks> items;
            for (const ZxLinks& l : *links.linkItems) items.push_back(l.deepcopy());
            ci.zxLinks->linkItems = std::move(items);
        }
        cache.SaveZxLinkInfo(ci.zxLinks.get());
    }

    // With neither a stored nor a configured style, styleParams keeps its previous value.
    if (auto style = cache.loadStyleParam()) {
        ci.styleParams = std::make_shared<StyleParams>(*style);
    } else if (config && config->styleParams) {
        ci.styleParams = std::make_shared<StyleParams>(config->styleParams->deepcopy());
        cache.SaveStyleParam(ci.styleParams.get());
    }

    if (auto proxy = cache.loadHttpProxyInfo()) {
        ci.httpProxyInfo = std::make_shared<HttpProxyInfo>(std::move(*proxy));
    } else {
        ci.httpProxyInfo = std::make_shared<HttpProxyInfo>();
        cache.SaveHttpProxyInfo(ci.httpProxyInfo.get());
    }

    if (!ci.gridCellCache) ci.gridCellCache = std::make_shared<gridCellInfoForCache>();
    if (!cache.loadGridcCellInfo(*ci.gridCellCache) && config && config->gridCellInfoArray) {
        // Old columns are dropped even if the configured array is empty, but only a non-empty
        // array is saved.
        ci.gridCellCache->releaseSiteinfos();
        if (!config->gridCellInfoArray->empty()) {
            std::vector<GridCellInfo> columns;
            for (const GridCellInfo& c : *config->gridCellInfoArray) columns.push_back(c.deepcopy());
            ci.gridCellCache->gridCellInfoArray = std::move(columns);
            cache.SaveGridCellInfo(ci.gridCellCache.get());
        }
    }
}

// Does nothing once clientinfos exists, so a call after a full start cannot turn it back into a
// quote-only one.
void EGetData::InitHqInfo() {
    if (clientinfos) return;
    makeClientInfo(true);
    logcachefile = QsConfig::logPathIn(platform::StandardPaths::applicationSupport().string());
    loadQuoteList(true);
    loadTradeLists();
    quoteSettings();
}

// Handles three states: a full start already done returns at once, a quote-only start is upgraded
// in place, and no state at all is built from scratch.
void EGetData::InitClientInfo() {
    if (clientinfos && !clientinfos->m_bonlyinithqinfo) return;
    if (clientinfos) {
        clientinfos->m_bonlyinithqinfo = false;
        loginPart();
        // makeClientInfo skipped the time-out for the quote-only start, so the upgrade applies it
        // here. The existing quote list and settings are kept.
        setJobTimeout();
        loadTradeLists();
        return;
    }
    makeClientInfo(false);
    loginPart();
    loadTradeLists();
    loadQuoteList(false);
}

}  // namespace etrade
