#include "demomarket/DemoMarket.h"

#include "demomarket/DemoRandom.h"
#include "demomarket/TradingDays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace demomarket {

namespace {

// The first words of names. A name is a first word and a sector word; no two securities share
// one, so there are enough first words for every company of a sector.
constexpr std::array<std::pair<const char*, const char*>, 48> kFirst = {{
    {"平安", "PA"}, {"万科", "WK"}, {"华能", "HN"}, {"东方", "DF"}, {"中信", "ZX"}, {"国泰", "GT"}, {"长江", "CJ"},
    {"宝钢", "BG"}, {"海通", "HT"}, {"招商", "ZS"}, {"民生", "MS"}, {"兴业", "XY"}, {"浦发", "PF"}, {"金山", "JS"},
    {"天地", "TD"}, {"新华", "XH"}, {"江南", "JN"}, {"天元", "TY"}, {"明德", "MD"}, {"远洋", "YY"}, {"恒通", "HT"},
    {"海天", "HT"}, {"瑞丰", "RF"}, {"北方", "BF"}, {"西部", "XB"}, {"中原", "ZY"}, {"华北", "HB"}, {"东南", "DN"},
    {"南山", "NS"}, {"青山", "QS"}, {"金桥", "JQ"}, {"银河", "YH"}, {"长风", "CF"}, {"新兴", "XX"}, {"永安", "YA"},
    {"大通", "DT"}, {"安泰", "AT"}, {"鼎盛", "DS"}, {"华安", "HA"}, {"兴华", "XH"}, {"中天", "ZT"}, {"宏达", "HD"},
    {"嘉华", "JH"}, {"信达", "XD"}, {"光明", "GM"}, {"正泰", "ZT"}, {"恒丰", "HF"}, {"鸿运", "HY"},
}};
// The sector word of a name, its spelling, and the industry it puts the company in: the
// industry number and name the quote pages use (industries are numbered from 1).
struct SectorDef {
    const char* word;
    const char* spell;
    std::int16_t industry;
    const char* industryName;
};
constexpr std::array<SectorDef, 12> kSecond = {{{"银行", "YH", 1, "金融行业"},
                                                {"科技", "KJ", 24, "电子信息"},
                                                {"电子", "DZ", 35, "电子器件"},
                                                {"能源", "NY", 16, "电力行业"},
                                                {"地产", "DC", 11, "房地产"},
                                                {"医药", "YY", 34, "生物制药"},
                                                {"汽车", "QC", 7, "汽车类"},
                                                {"化工", "HG", 19, "化工行业"},
                                                {"证券", "ZQ", 1, "金融行业"},
                                                {"传媒", "CM", 18, "传媒娱乐"},
                                                {"钢铁", "GT", 3, "钢铁行业"},
                                                {"食品", "SP", 14, "食品行业"}}};

// Kinds of listed securities as bits, for the constituents of an index.
constexpr unsigned kindBit(Security::Kind k) { return 1u << static_cast<unsigned>(k); }
constexpr unsigned kAShareKinds = kindBit(Security::Kind::Share) | kindBit(Security::Kind::Star) |
    kindBit(Security::Kind::ChiNext) | kindBit(Security::Kind::StarCdr);
constexpr unsigned kBShareKinds = kindBit(Security::Kind::BShare);

struct IndexDef {
    int setcode;
    const char* code;
    const char* name;
    const char* spell;
    float base;  // the level where its constituents stand at their base prices
    int exchange;  // whose securities and trading it follows: 0 Shenzhen, 1 Shanghai, 2 both
    unsigned kinds;  // the kinds of its constituents
    const char* prefix;  // the code prefix of its constituents ("" for any)
    int largest;  // only the largest of them by total shares (0: all)
    bool composite;  // its turnover is its exchange's whole trading, not its constituents'
};
// An index's turnover is what its constituents trade; an exchange's composite (999999,
// 399001) counts the whole exchange's trading, its funds and unlisted bonds too, so that the
// quote panel's A share, B share (999998, 999997; 399002, 399003), bond and fund turnover are
// parts of the composite's and each is the sum of what its securities traded, in yuan (a B
// share's turnover at the demo's rate). The index charts of the menu each find theirs; 沪深300
// is listed on both exchanges.
constexpr std::array<IndexDef, 13> kIndexes = {{
    {1, "999999", "上证指数", "SZZS", 3200, 1, kAShareKinds | kBShareKinds, "", 0, true},
    {1, "999998", "Ａ股指数", "AGZS", 3350, 1, kAShareKinds, "", 0, false},
    {1, "999997", "Ｂ股指数", "BGZS", 260, 1, kBShareKinds, "", 0, false},
    {1, "000300", "沪深300", "HS", 3900, 2, kAShareKinds, "", 300, false},
    {1, "000016", "上证50", "SZ", 2700, 1, kAShareKinds, "", 50, false},
    {1, "000010", "上证180", "SZ", 8600, 1, kAShareKinds, "", 180, false},
    {0, "399001", "深证成指", "SZCZ", 10500, 0, kAShareKinds | kBShareKinds, "", 0, true},
    {0, "399002", "深证Ａ指", "SZAZ", 12800, 0, kAShareKinds, "", 0, false},
    {0, "399003", "深证Ｂ指", "SZBZ", 6100, 0, kBShareKinds, "", 0, false},
    {0, "399004", "深证100", "SZ", 6300, 0, kAShareKinds, "", 100, false},
    {0, "399005", "中小板指", "ZXBZ", 6900, 0, kindBit(Security::Kind::Share), "002", 0, false},
    {0, "399006", "创业板指", "CYBZ", 2100, 0, kindBit(Security::Kind::ChiNext), "", 0, false},
    {0, "399300", "沪深300", "HS", 3900, 2, kAShareKinds, "", 300, false},
}};

const IndexDef* indexDef(const Security& s) {
    if (!s.isIndex()) return nullptr;
    for (const IndexDef& def : kIndexes)
        if (def.setcode == s.setcode && s.code == def.code) return &def;
    return nullptr;
}

// The first listing of an index: one listed on both exchanges is one index, keyed by its
// first listing, so that both of its codes tell the same figures.
const IndexDef& firstListing(const IndexDef& def) {
    for (const IndexDef& other : kIndexes)
        if (std::string_view(other.name) == def.name) return other;
    return def;
}

// The mean volume of a minute (hands) of an exchange's unlisted bonds and other trading,
// Shenzhen first.
constexpr double kUnlistedHandsPerMinute[2][kUnlistedParts] = {{1000, 400}, {1000, 500}};

// A trading currency: what one unit is worth in yuan at the demo's fixed rates, and the word
// prices and amounts in it are labelled with.
struct Currency {
    double yuanPerUnit;
    const char* unit;
};
constexpr Currency kYuan = {1.0, "元"};
constexpr Currency kUsDollar = {7.1, "美元"};
constexpr Currency kHkDollar = {0.91, "港元"};

const Currency& currencyOf(const Security& s) {
    if (s.kind != Security::Kind::BShare) return kYuan;
    return s.setcode == 1 ? kUsDollar : kHkDollar;
}

// Funds quoted in whole yuan and in tenths of a yuan, so that the market has a security of
// every price precision; the quote and trade servers both list them.
struct CoarseFundDef {
    int setcode;
    const char* code;
    const char* name;
    const char* spell;
    int decimals;
    float base;
};
constexpr std::array<CoarseFundDef, 2> kCoarseFunds = {{
    {0, "159990", "整元基金", "ZYJJ", 0, 85},
    {1, "510990", "一角基金", "YJJJ", 1, 36.5f},
}};

// A few government bonds on each exchange, quoted near their face value of 100 yuan and
// named by the year and the issue, as the exchanges name them.
struct BondDef {
    int setcode;
    const char* code;
    const char* name;
    const char* spell;
};
constexpr std::array<BondDef, 8> kBonds = {{
    {1, "019701", "23国债01", "GZ01"},
    {1, "019702", "23国债02", "GZ02"},
    {1, "019703", "23国债03", "GZ03"},
    {1, "019704", "23国债04", "GZ04"},
    {0, "101905", "23国债05", "GZ05"},
    {0, "101906", "23国债06", "GZ06"},
    {0, "101907", "23国债07", "GZ07"},
    {0, "101908", "23国债08", "GZ08"},
}};

Security makeSecurity(int setcode, const std::string& code, Security::Kind kind) {
    Security s;
    s.setcode = static_cast<std::int16_t>(setcode);
    s.code = code;
    s.kind = kind;
    s.seed = mix(static_cast<std::uint64_t>(setcode) * 1000003ull + std::stoull(code));
    // Funds and Shanghai's B shares trade in tenths of a fen, Shenzhen's B shares (in Hong
    // Kong dollars) in fen, as the terminal's category rules say.
    const bool shanghaiB = kind == Security::Kind::BShare && setcode == 1;
    s.decimals = (kind == Security::Kind::Fund || shanghaiB) ? 3 : 2;
    s.baseClose = static_cast<float>(kind == Security::Kind::Fund ? 0.8 + 2.0 * uniform(s.seed, 1)
                                                                  : 4.0 + 60.0 * uniform(s.seed, 1));
    s.totalShares = static_cast<float>(std::round(20000 + 800000 * uniform(s.seed, 2)));
    s.floatShares = std::round(s.totalShares * static_cast<float>(0.5 + 0.5 * uniform(s.seed, 3)));
    return s;
}

// The names given so far: a company's first and sector words, a fund's first word.
struct NameBook {
    std::set<std::pair<std::size_t, std::size_t>> companies;
    std::set<std::size_t> funds;
};

// The first of the first words from `start` on (in a ring) for which `taken` is false.
template <typename Taken>
std::size_t freeFirstWord(std::size_t start, Taken taken) {
    for (std::size_t k = 0; k < kFirst.size(); ++k)
        if (!taken((start + k) % kFirst.size())) return (start + k) % kFirst.size();
    std::abort();  // more companies of one sector than first words: a table above is too short
}

// Names the n-th security of its exchange. A company is a first word and a sector word, a fund
// "基金" and a first word, each its own; the sector word names the company's industry, so that
// the name, the quote pages and the company data agree. A name fills at most the four
// characters of the code table's and the quotes' name fields, so a B share's keeps the sector
// word's first character before its "Ｂ" (no two sector words begin alike).
void nameSecurity(Security& s, std::size_t n, NameBook& book) {
    // The first 16 first words were once all there were; counting by them keeps the names
    // and industries the market always had where they were not repeated.
    constexpr std::size_t kFirstWords = 16;
    const std::size_t start = (n + s.seed % 7) % kFirstWords;
    if (s.kind == Security::Kind::Fund) {
        const std::size_t a = freeFirstWord(start, [&](std::size_t i) { return book.funds.count(i) > 0; });
        book.funds.insert(a);
        s.name = std::string("基金") + kFirst[a].first;
        s.spell = std::string("JJ") + kFirst[a].second;
        s.industry = 0;  // a fund is no company of an industry
        return;
    }
    const std::size_t b = (n / kFirstWords + s.seed % 5) % kSecond.size();
    const std::size_t a = freeFirstWord(start, [&](std::size_t i) { return book.companies.count({i, b}) > 0; });
    book.companies.insert({a, b});
    s.name = std::string(kFirst[a].first) + kSecond[b].word;
    s.spell = std::string(kFirst[a].second) + kSecond[b].spell;
    if (s.kind == Security::Kind::BShare) {
        constexpr std::size_t kCjkBytes = 3;  // one CJK character in UTF-8
        s.name = std::string(kFirst[a].first) + std::string(kSecond[b].word, kCjkBytes) + "Ｂ";
        s.spell = s.spell.substr(0, 3) + "B";
    }
    s.industry = kSecond[b].industry;
}

void addRange(std::vector<Security>& out, int setcode, int first, int count, Security::Kind kind, NameBook& book) {
    char code[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(code, sizeof code, "%06d", first + i);
        Security s = makeSecurity(setcode, code, kind);
        nameSecurity(s, out.size(), book);
        out.push_back(std::move(s));
    }
}

// The move of day `d` of the reference walk (day 0 the first of the reference trade date's
// history), keyed by the day alone.
double dayDrift(const Security& s, std::int64_t d) {
    return (uniform(s.seed, 10, static_cast<std::uint64_t>(d)) - 0.5) * 0.06 * s.swing();
}

double walkLimit(const Security& s) { return s.limit() > 0 ? s.limit() : 0.08; }

// Whether a price lies outside the sensible band of the base price a walk keeps to, however
// far from the reference trade date it runs: a bond stays near its face value.
bool outsideBand(const Security& s, double price) {
    const bool bond = s.kind == Security::Kind::Bond;
    return price < s.baseClose * (bond ? 0.93 : 0.3) || price > s.baseClose * (bond ? 1.07 : 3.0);
}

// The close of day `d` that followed a close of `prev`, within the day's limits and a sensible
// band of the base price.
double stepForward(const Security& s, double prev, std::int64_t d) {
    const double drift = dayDrift(s, d), limit = walkLimit(s);
    const double close = prev * (1.0 + std::clamp(drift, -limit, limit));
    if (outsideBand(s, close)) return prev * (1.0 - drift / 2);
    return close;
}

// The close before day `d` that day `d` moved to `close`: the step forward undone, so that the
// days before the reference history move as the days in it do.
double stepBack(const Security& s, double close, std::int64_t d) {
    const double drift = dayDrift(s, d), limit = walkLimit(s);
    const double prev = close / (1.0 + std::clamp(drift, -limit, limit));
    if (outsideBand(s, prev)) return close / (1.0 - drift / 2);
    return prev;
}

// The closes of the days before the reference walk's first, walking back from the base price
// that closed the day before it: [k] is the close of day -k, down to day `first` - 1; [1] is
// the base price. A close is kept in the security's ticks, as each close of the walk is.
std::vector<double> closesBefore(const Security& s, std::int64_t first) {
    std::vector<double> closes(static_cast<std::size_t>(std::max<std::int64_t>(1 - first, 1)) + 1);
    closes[1] = s.baseClose;
    for (std::size_t k = 2; k < closes.size(); ++k)
        closes[k] = roundTo(stepBack(s, closes[k - 1], -static_cast<std::int64_t>(k - 1)), s.decimals);
    return closes;
}

}  // namespace

float Security::limit() const {
    switch (kind) {
    case Kind::Index: return 0;
    case Kind::Star:
    case Kind::StarCdr:
    case Kind::ChiNext: return 0.2f;
    default: return 0.1f;
    }
}

DemoMarket::DemoMarket(std::int32_t tradeDate) : tradeDate_(lastTradingDay(tradeDate)) {
    using K = Security::Kind;
    NameBook names;
    addRange(sz_, 0, 1, 100, K::Share, names);
    addRange(sz_, 0, 2001, 50, K::Share, names);
    addRange(sz_, 0, 200011, 10, K::BShare, names);
    addRange(sz_, 0, 159901, 10, K::Fund, names);
    addRange(sz_, 0, 300001, 60, K::ChiNext, names);
    addRange(sh_, 1, 600000, 120, K::Share, names);
    addRange(sh_, 1, 601001, 40, K::Share, names);
    addRange(sh_, 1, 688001, 60, K::Star, names);
    addRange(sh_, 1, 689009, 1, K::StarCdr, names);
    addRange(sh_, 1, 900901, 10, K::BShare, names);
    addRange(sh_, 1, 510050, 10, K::Fund, names);
    for (const IndexDef& def : kIndexes) {
        Security s = makeSecurity(def.setcode, def.code, K::Index);
        s.seed = makeSecurity(firstListing(def).setcode, firstListing(def).code, K::Index).seed;
        s.name = def.name;
        s.spell = def.spell;
        s.baseClose = def.base;
        s.decimals = 2;
        s.industry = 0;  // an index belongs to no industry
        (def.setcode == 1 ? sh_ : sz_).push_back(std::move(s));
    }
    for (const BondDef& def : kBonds) {
        Security s = makeSecurity(def.setcode, def.code, K::Bond);
        s.name = def.name;
        s.spell = def.spell;
        s.decimals = 2;  // as the terminal's category rules quote these codes
        s.baseClose = static_cast<float>(98 + 4 * uniform(s.seed, 1));
        s.totalShares = s.floatShares = 0;  // a bond has no share capital
        s.industry = 0;
        (def.setcode == 1 ? sh_ : sz_).push_back(std::move(s));
    }
    for (const CoarseFundDef& def : kCoarseFunds) {
        Security s = makeSecurity(def.setcode, def.code, K::Fund);
        s.name = def.name;
        s.spell = def.spell;
        s.decimals = def.decimals;
        s.baseClose = def.base;
        s.industry = 0;  // its name names no sector
        (def.setcode == 1 ? sh_ : sz_).push_back(std::move(s));
    }
    dayShift_ = tradingDaysBetween(calendarDay(kReferenceTradeDate), calendarDay(tradeDate_));
    for (auto* list : {&sz_, &sh_})
        for (Security& s : *list) s.dayShift = dayShift_;
    for (auto* list : {&sz_, &sh_})
        std::sort(list->begin(), list->end(), [](const Security& a, const Security& b) { return a.code < b.code; });
}

std::string_view DemoMarket::industryName(std::int16_t industry) {
    for (const SectorDef& def : kSecond)
        if (def.industry == industry) return def.industryName;
    return {};
}

std::int32_t DemoMarket::listingDate(const Security& s) {
    return (1991 + static_cast<std::int32_t>(s.seed % 25)) * 10000 +
        (1 + static_cast<std::int32_t>(s.seed / 7 % 12)) * 100 + 1 + static_cast<std::int32_t>(s.seed / 13 % 28);
}

const Security* DemoMarket::find(int setcode, std::string_view code) const {
    if (setcode != 0 && setcode != 1) return nullptr;
    const auto& list = securities(setcode);
    auto it = std::lower_bound(list.begin(), list.end(), code,
                               [](const Security& s, std::string_view c) { return s.code < c; });
    return it != list.end() && it->code == code ? &*it : nullptr;
}

int DemoMarket::setcodeOf(std::string_view code) {
    return !code.empty() && (code[0] == '6' || code[0] == '5' || code[0] == '9') ? 1 : 0;
}

const Security* DemoMarket::tradable(std::string_view code) const {
    const Security* s = find(setcodeOf(code), code);
    return s && !s->isIndex() ? s : nullptr;
}

std::vector<DayPrices> DemoMarket::walk(const Security& s, int upTo) {
    std::vector<DayPrices> out;
    out.reserve(static_cast<std::size_t>(std::max(upTo, 0)) + 1);
    // The walk runs from the base price before the reference walk's day 0; a market of a
    // later date walks on through the days before its history, one of an earlier date takes
    // the closes before day 0 from the walk back.
    const std::int64_t first = s.dayShift;
    const std::vector<double> earlier = closesBefore(s, first);
    double prev = first <= 0 ? earlier[static_cast<std::size_t>(1 - first)] : s.baseClose;
    for (std::int64_t d = 0; d < first; ++d) prev = roundTo(stepForward(s, prev, d), s.decimals);
    for (std::int64_t d = first; d <= first + upTo; ++d) {
        const double open =
            prev * (1.0 + (uniform(s.seed, 11, static_cast<std::uint64_t>(d)) - 0.5) * 0.01 * s.swing());
        const double close = d < 0 ? earlier[static_cast<std::size_t>(-d)] : stepForward(s, prev, d);
        out.push_back({roundTo(prev, s.decimals), roundTo(open, s.decimals), roundTo(close, s.decimals)});
        // The day before day 0 closed at the base price itself, which the reference walks on from.
        prev = d < 0 ? close : out.back().close;
    }
    return out;
}

std::vector<DayPrices> DemoMarket::history(const Security& s, int upTo) const {
    if (!s.isIndex()) return walk(s, upTo);
    const std::vector<const Security*> members = constituents(s);
    const std::size_t days = static_cast<std::size_t>(std::max(upTo, 0)) + 1;
    std::vector<double> open(days), close(days);
    double baseSum = 0;
    for (const Security* m : members) {
        const double weight = m->totalShares;
        baseSum += weight * m->baseClose;
        const std::vector<DayPrices> w = walk(*m, upTo);
        for (std::size_t d = 0; d < days; ++d) {
            open[d] += weight * w[d].open;
            close[d] += weight * w[d].close;
        }
    }
    std::vector<DayPrices> out;
    out.reserve(days);
    float prev = s.baseClose;
    for (std::size_t d = 0; d < days; ++d) {
        const double scale = baseSum > 0 ? s.baseClose / baseSum : 0;
        DayPrices p{prev, roundTo(open[d] * scale, s.decimals), roundTo(close[d] * scale, s.decimals)};
        if (baseSum <= 0) p.open = p.close = prev;
        out.push_back(p);
        prev = p.close;
    }
    return out;
}

std::vector<const Security*> DemoMarket::constituents(const Security& index) const {
    std::vector<const Security*> out;
    const IndexDef* def = indexDef(index);
    if (!def) return out;
    for (int setcode : {0, 1}) {
        if (def->exchange != 2 && def->exchange != setcode) continue;
        for (const Security& s : securities(setcode))
            if (!s.isIndex() && (def->kinds & kindBit(s.kind)) && s.code.rfind(def->prefix, 0) == 0) out.push_back(&s);
    }
    if (def->largest > 0 && out.size() > static_cast<std::size_t>(def->largest)) {
        // The largest by total shares, ties by code, kept in code order.
        std::vector<const Security*> bySize = out;
        std::stable_sort(bySize.begin(), bySize.end(),
                         [](const Security* a, const Security* b) { return a->totalShares > b->totalShares; });
        bySize.resize(static_cast<std::size_t>(def->largest));
        std::erase_if(out,
                      [&](const Security* s) { return std::find(bySize.begin(), bySize.end(), s) == bySize.end(); });
    }
    return out;
}

std::vector<const Security*> DemoMarket::turnoverMembers(const Security& index) const {
    const IndexDef* def = indexDef(index);
    if (!def || !def->composite) return constituents(index);
    std::vector<const Security*> out;
    for (const Security& s : securities(def->setcode))
        if (!s.isIndex()) out.push_back(&s);
    return out;
}

std::vector<TurnoverTerm> DemoMarket::unlistedTurnover(const Security& index) const {
    std::vector<TurnoverTerm> out;
    const IndexDef* def = indexDef(index);
    if (!def || !def->composite) return out;
    for (int p = 0; p < kUnlistedParts; ++p) {
        const auto part = static_cast<UnlistedPart>(p);
        TurnoverTerm t;
        t.seed = mix(0x7ade0000ull + static_cast<std::uint64_t>(def->setcode) * 16 + static_cast<std::uint64_t>(p) + 3);
        t.handsPerMinute = kUnlistedHandsPerMinute[def->setcode][p];
        t.price = part == UnlistedPart::Bonds ? 100.0 : 10.0;
        t.part = part;
        t.dayShift = dayShift_;
        out.push_back(t);
    }
    return out;
}

double DemoMarket::yuanPerUnit(const Security& s) { return currencyOf(s).yuanPerUnit; }

std::string_view DemoMarket::currencyUnit(const Security& s) { return currencyOf(s).unit; }

float DemoMarket::lastPrice(const Security& s, const DayPrices& today) {
    const double lim = s.limit();
    const double hi = lim > 0 ? today.prevClose * (1 + lim) : 1e12;
    const double lo = lim > 0 ? today.prevClose * (1 - lim) : 0;
    return roundTo(std::clamp(static_cast<double>(today.close), lo, hi), s.decimals);
}

DayBook DemoMarket::book(const Security& s) { return book(s, 0); }

DayBook DemoMarket::book(const Security& s, int daysBack) {
    if (s.isIndex()) return {};
    const DayPrices today = walk(s, kHistoryDays - 1 - std::clamp(daysBack, 0, kHistoryDays - 1)).back();
    return bookAt(s, today.prevClose, lastPrice(s, today));
}

DayBook DemoMarket::bookAt(const Security& s, float prevClose, float last) {
    DayBook b;
    if (s.isIndex()) return b;
    b.prevClose = prevClose;
    b.last = last;
    if (s.limit() > 0) {
        b.limitUp = roundTo(b.prevClose * (1 + s.limit()), s.decimals);
        b.limitDown = roundTo(b.prevClose * (1 - s.limit()), s.decimals);
    }
    // One tick of the security's own precision: 1, 0.1, 0.01 or 0.001.
    const auto tick = static_cast<float>(std::pow(10.0, -s.decimals));
    for (std::size_t i = 0; i < b.bids.size(); ++i) {
        const auto step = static_cast<float>(i);
        b.bids[i] = {roundTo(b.last - tick * step, s.decimals),
                     10 + static_cast<std::int32_t>(500 * uniform(s.seed, 51, i))};
        b.asks[i] = {roundTo(b.last + tick * (step + 1), s.decimals),
                     10 + static_cast<std::int32_t>(500 * uniform(s.seed, 52, i))};
    }
    return b;
}

}  // namespace demomarket
