#include "quote/EGetData.h"

#include <chrono>
#include <fstream>

namespace etrade {

namespace {

// Trading-session boundaries in minutes after midnight: 09:30, 11:30, 13:00, 15:00,
// padded to eight entries with the close.
const std::vector<std::string> kSessionBounds = {"570", "690", "780", "900", "900", "900", "900", "900"};

std::int64_t nowSeconds(const platform::SystemClock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
}

}  // namespace

EGetData::EGetData(EComm* comm, TradeConnection* tradeComm, platform::MainLoop& loop,
                   std::shared_ptr<platform::SystemClock> wallClock)
    : m_pEComm(comm), m_pTradeComm(tradeComm), m_loop(loop),
      m_wallClock(wallClock ? std::move(wallClock) : platform::RealSystemClock::instance()),
      m_hqSearch(loop, FastSiteSearch::Kind::Quote), m_jySearch(loop, FastSiteSearch::Kind::Trade) {
    m_striosversion = readOsVersion();
    m_packetKey = std::make_shared<TradePacketKey>(TradePacketKey::makeKeyFromString(m_keySettings.fixedKeyText()));

    if (m_pTradeComm) {
        m_pTradeComm->setMygetDataDelegate(this);
        m_pTradeComm->setMyDelegate(this);
        m_pTradeComm->setPacketKey(m_packetKey);
    }
    if (m_pEComm) m_pEComm->setMygetDataDelegate(this);

    m_nlastopertime = nowSeconds(*m_wallClock);
    m_timeArray = kSessionBounds;
    m_commandArray = buildCommandTable();
    indexCommands();
}

EGetData::~EGetData() {
    // The connections outlive the hub in the program; never leave them a dangling delegate.
    if (m_pEComm && m_pEComm->mygetDataDelegate == this) m_pEComm->setMygetDataDelegate(nullptr);
    if (m_pTradeComm) {
        m_pTradeComm->setMygetDataDelegate(nullptr);
        m_pTradeComm->setMyDelegate(nullptr);
    }
}

std::optional<std::string> EGetData::readOsVersion(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        static constexpr std::string_view kKey = "VERSION_ID=";
        if (line.compare(0, kKey.size(), kKey) != 0) continue;
        std::string value = line.substr(kKey.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::optional<TradeSite> EGetData::chooseLoginSite(TradeSiteInfo& list, bool force) {
    auto& sites = list.tradesites;
    if (sites.empty()) return std::nullopt;
    if (sites.size() == 1) {
        list.nlastindex = 0;
        return sites.front();
    }
    if (!force && list.bfindbest) return std::nullopt;
    if (list.nlastindex >= 0 && static_cast<std::size_t>(list.nlastindex) < sites.size())
        return sites[static_cast<std::size_t>(list.nlastindex)];
    list.nlastindex = 0;
    return sites.front();
}

std::int32_t EGetData::nextSiteIndex(const TradeSiteInfo& list) {
    const auto n = static_cast<std::int64_t>(list.tradesites.size());
    if (n < 2) return -1;
    std::int64_t next = static_cast<std::int64_t>(list.nlastindex) + 1;
    // An index already outside the list moves to the first site as well.
    if (next >= n || next < 0) next = 0;
    return static_cast<std::int32_t>(next);
}

void EGetData::changeHQHost() {
    if (!m_pEComm) return;
    m_pEComm->closeServer();
    m_pEComm->connFlag = false;
}

void EGetData::changeJYHost() {
    if (tradeLoginFlag && m_pTradeComm) m_pTradeComm->reconnect();
}

void EGetData::changeHttpProxy() {
    // The user confirmed the settings: credentials the proxy refused may be offered once
    // more (its keeper may have set them back), and both links take them at their next try.
    forgetProxyRefusal();
    if (!m_pEComm) return;
    // What the proxy does next is theirs to hear.
    m_pEComm->settingsConfirmed();
}

void EGetData::jyhasoper() {
    if (tradeLoginFlag) m_nlastopertime = nowSeconds(*m_wallClock);
}

}  // namespace etrade
