#include "records/ClientInfo.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace etrade {
namespace {

bool startsWithAny(std::string_view code, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes)
        if (code.starts_with(prefix)) return true;
    return false;
}

bool isAnyOf(std::string_view code, std::initializer_list<std::string_view> codes) {
    for (std::string_view c : codes)
        if (code == c) return true;
    return false;
}

}  // namespace

ClientInfo::ClientInfo(std::shared_ptr<platform::SystemClock> clock)
    : m_clock(clock ? std::move(clock) : platform::RealSystemClock::instance()) {
    m_nlastjyopertime = nowSeconds();
}

std::int64_t ClientInfo::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(m_clock->now().time_since_epoch()).count();
}

std::int32_t ClientInfo::GetNowSC(std::string_view code, std::int32_t setcode) const {
    if (!scinfos || !scinfos->m_bHasSCStruc) return -1;
    std::int32_t best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < scinfos->m_scinfos.size(); ++i) {
        const ScStrucInfo& rule = scinfos->m_scinfos[i];
        if (setcode != -1 && setcode != rule.setcode) continue;
        if (rule.zqdm.empty() || !code.starts_with(rule.zqdm)) continue;
        if (best == -1 || rule.zqdm.size() > bestLength) {
            best = static_cast<std::int32_t>(i);
            bestLength = rule.zqdm.size();
        }
    }
    return best;
}

std::optional<ScStrucInfo> ClientInfo::GetScStructInfo(std::string_view code, std::int32_t setcode) const {
    // A found index is always inside the loaded rules.
    const std::int32_t index = GetNowSC(code, setcode);
    if (index < 0) return std::nullopt;
    return scinfos->m_scinfos[static_cast<std::size_t>(index)];
}

std::int32_t ClientInfo::GetPriceDecimals(std::string_view code, std::int32_t setcode) const {
    if (auto rule = GetScStructInfo(code, setcode)) return rule->nxsflag;
    return KindPriceDecimals(code);
}

std::int32_t ClientInfo::KindPriceDecimals(std::string_view code) {
    // Shanghai B shares (900000 to 998999); the index codes above them keep two.
    const bool digits = std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (code.size() == 6 && digits && code.front() == '9' && code < "999") return 3;
    if (startsWithAny(code, {"201", "202", "203", "204", "131", "42", "15", "16", "17", "18", "5", "03", "08"}))
        return 3;
    return 2;
}

std::int32_t ClientInfo::GetDomainFromCode(std::string_view code, std::int32_t setcode) const {
    if (auto rule = GetScStructInfo(code, setcode)) return rule->setcode;
    // The market the code was found in (the quote's) is its exchange. The prefix lists below
    // only guess: they leave whole families undetermined (the Shenzhen funds of 15) and put
    // some in the wrong exchange (the Shenzhen bonds of 112).
    if (setcode == 0 || setcode == 1) return setcode;
    if (isAnyOf(code,
                {"000696", "000896", "009704", "009905", "009908", "100009", "100087", "100220", "100016", "100177",
                 "100716"}))
        return 1;
    if (isAnyOf(code,
                {"100115", "126301", "100203", "100210", "100213", "100214", "100215", "100301", "100303", "111016",
                 "111015", "111017", "111018", "111019"}))
        return 0;
    if (startsWithAny(code, {"100", "009", "010", "120", "01",  "02",  "500", "600", "900", "201", "129",
                             "181", "737", "747", "799", "704", "733", "816", "830", "11",  "19"}))
        return 1;
    if (startsWithAny(code, {"184", "188", "200", "00", "101", "125", "080", "131", "160", "161", "42"})) return 0;
    switch (code.empty() ? '\0' : code.front()) {
    case '0':
    case '1': return 2;
    case '2': return 1;
    case '3':
    case '4': return 0;
    default: return 1;
    }
}

std::int16_t ClientInfo::GetScNoZS_FromCode(std::string_view code, std::int32_t setcode) const {
    if (auto rule = GetScStructInfo(code, setcode)) return static_cast<std::int16_t>(rule->nzhlb);
    const char first = code.empty() ? '\0' : code[0];
    const char second = code.size() > 1 ? code[1] : '\0';
    switch (GetDomainFromCode(code, setcode)) {
    case 1: return first == '9' ? 3 : 1;
    case 0:
        if (first == '2') return 2;
        if (first == '4') return second == '2' ? 13 : second == '1' ? 14 : 12;
        return 0;
    default: return -1;
    }
}

std::optional<GdmxInfo> ClientInfo::AutoChangeGddm(const GdmxInfo* current, std::string_view code, bool xyflag,
                                                   std::int32_t setcode) const {
    const auto keep = [current]() { return current ? std::optional<GdmxInfo>(*current) : std::nullopt; };
    std::int32_t type = GetScNoZS_FromCode(code, setcode);
    if (type == -1) return keep();
    if (current != nullptr && current->wttype == type && current->bxyjygd == xyflag) return keep();
    if (!gdinfos) return std::nullopt;
    // Types 4 and 5 trade with the Shenzhen and Shanghai A holders.
    if (type == 4)
        type = 0;
    else if (type == 5)
        type = 1;
    // Broker 4 never chooses the credit holders.
    const bool credit = xyflag && m_nQsbs != 4;
    const GdmxInfo* chosen = credit ? gdinfos->mainxyGd(type) : gdinfos->mainGd(type);
    return chosen ? std::optional<GdmxInfo>(*chosen) : std::nullopt;
}

std::string ClientInfo::GetZjzh() {
    if (m_realzjzh && !m_realzjzh->empty()) {
        if (m_nrealIndex < 0 || static_cast<std::size_t>(m_nrealIndex) >= m_realzjzh->size()) m_nrealIndex = 0;
        return (*m_realzjzh)[static_cast<std::size_t>(m_nrealIndex)];
    }
    return m_zjzh;
}

void ClientInfo::initcache() {
    if (!caches) return;
    // An empty token is refused by the cache, which switches the per-account archives off.
    caches->initWithtoken(m_zjzh.empty() ? std::string() : std::to_string(m_nQsbs) + m_zjzh);
}

std::int32_t ClientInfo::GetBzFromZhlb(std::int32_t zhlb) {
    switch (zhlb) {
    case 2:
    case 14: return kCurrencyHkd;
    case 3:
    case 13: return kCurrencyUsd;
    default: return kCurrencyRmb;
    }
}

std::string ClientInfo::GetBzStr(std::int32_t bz) {
    switch (bz) {
    case kCurrencyHkd: return "港币";
    case kCurrencyUsd: return "美元";
    default: return "人民币";
    }
}

bool ClientInfo::IsJyAutoLock() {
    if (m_blocking) return true;
    const std::int64_t elapsed = nowSeconds() - m_nlastjyopertime;
    const std::int32_t span = jyParams ? jyParams->nlockscreenspan : 0;
    // The limit is a 32-bit product: a huge span wraps as it always did rather than overflow.
    const auto limit = static_cast<std::int32_t>(static_cast<std::int64_t>(span) * 60);
    if (elapsed > limit) {
        m_blocking = true;
        return true;
    }
    return false;
}

void ClientInfo::jyhasoper() {
    if (!m_blocking) m_nlastjyopertime = nowSeconds();
}

}  // namespace etrade
