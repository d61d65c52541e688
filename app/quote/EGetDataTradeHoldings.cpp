// The data hub's reading of positions answers: the raw funds summaries (positions, fund
// shares, wealth-product shares), the sellable quantity and the holder of a security; and
// the answers' number conventions.
#include "quote/EGetData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace etrade {

namespace {

// The full-width hyphen-minus that servers put in a cell that applies to every account.
constexpr std::string_view kAnyMark = "\xEF\xBC\x8D";

// An empty cell counts like the mark, so a row that names no account or seat passes the callers'
// filters instead of being dropped.
bool matchesAny(const std::string& cell) { return cell.empty() || cell == kAnyMark; }

// The test uses the claimed count, not the rows held. A positive claim over an empty table passes
// here, and the callers' loops, bounded by rowCount, then run zero times.
bool hasRows(const ParseRecv* parser) { return parser && parser->bsucflag && parser->nrownum > 0; }

// The rows the answer holds: a count the peer claims beyond them reads nothing more.
std::int32_t rowCount(const ParseRecv& parser) {
    return std::min<std::int32_t>(parser.nrownum, static_cast<std::int32_t>(parser.sData.size()));
}

constexpr std::int32_t kBrokerWithOwnProfit = 53;
constexpr std::int32_t kNegativeHolding = 10;

std::string_view trimLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

}  // namespace

// Reads the leading whole number of a cell: blanks, one optional sign, then digits up to the first
// other character. "12.7" gives 12, "-3x" gives -3, and an empty or wordy cell gives 0.
std::int32_t TradeRequests::answerNumber(std::string_view text) {
    text = trimLeft(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The ceiling of 2^40 keeps the next multiplication by ten far from 64-bit overflow, yet
        // lies above the 32-bit range, so the clamp below still saturates: "9999999999" gives
        // 2147483647.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), std::int64_t{1} << 40);
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

double TradeRequests::answerDouble(std::string_view text) {
    text = trimLeft(text);
    // from_chars accepts a leading minus but not a plus, so the plus has to go first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text is ignored, so "12.5%" gives 12.5. from_chars also accepts "inf" and "nan";
    // the finite test turns those into 0 before they can spoil a sum.
    if (result.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

std::string TradeRequests::GetBzStr(std::int32_t currency) { return ClientInfo::GetBzStr(currency); }

// Adds the rows of the current fund account to the totals per currency, working on a copy that is
// stored back at the end. With assets of 1000 that include a last share of 300, a new share of 350
// gives 1000 - 300 + 350 = 1050, and 350 is remembered for the next answer. A failed answer, or
// one that claims no rows, changes nothing.
void EGetData::GetGfcxInfo(const ParseRecv* parser) {
    if (!hasRows(parser) || !clientinfos) return;
    ClientInfo& ci = *clientinfos;
    st_zjgfinfo s = ci.strawzjgf;
    // The assets hold the latest answer's holdings once: the previous share comes out first.
    for (std::size_t c = 0; c < 3; ++c) s.zzc[c] -= s.lastzsz[c];
    st_zjgfinfo::Amounts share{};
    const std::string current = ci.GetZjzh();
    for (std::int32_t r = 0; r < rowCount(*parser); ++r) {
        const auto field = [&](std::int32_t id) { return parser->getFieldData(r, id); };
        const std::string fund = field(121);
        if (!matchesAny(fund) && fund != current) continue;
        const double mv = answerDouble(field(205));
        const double pl = answerDouble(field(ci.m_nQsbs == kBrokerWithOwnProfit ? 327 : 204));
        const std::string cls = field(125);
        // The class in the row itself wins; only when it is empty is the holder's code looked up,
        // and without holder data the class is 0.
        const std::int32_t zhlb = !cls.empty() ? answerNumber(cls)
            : ci.gdinfos                       ? ci.gdinfos->GetZhlbFromGddm(field(123))
                                               : 0;
        // The clamp keeps the currency usable as an index into the three-element arrays.
        const auto c = static_cast<std::size_t>(std::clamp(ClientInfo::GetBzFromZhlb(zhlb), 0, 2));
        s.fdyk[c] += pl;
        s.zsz[c] += mv;
        // A row marked with kNegativeHolding lowers the assets but still raises the market value:
        // 500 adds 500 to zsz and takes 500 from the share.
        share[c] += answerNumber(field(213)) == kNegativeHolding ? -mv : mv;
        if (ci.m_nQsbs == kBrokerWithOwnProfit)
            share[c] = share[c] - answerDouble(field(630)) + answerDouble(field(632));
    }
    for (std::size_t c = 0; c < 3; ++c) {
        s.zzc[c] += share[c];
        s.lastzsz[c] = share[c];
    }
    ci.strawzjgf = s;
}

// Sums the matching rows and replaces the whole record instead of adding to it, so the same answer
// read twice gives the same totals. The sums go to the RMB slot whatever the row says, and the
// fields not set here become zero.
void EGetData::readShares(const ParseRecv* parser, bool wealth) {
    if (!hasRows(parser) || !clientinfos) return;
    ClientInfo& ci = *clientinfos;
    double assets = 0;
    double profit = 0;
    for (std::int32_t r = 0; r < rowCount(*parser); ++r) {
        const std::string fund = parser->getFieldData(r, 121);
        if (!matchesAny(fund) && fund != ci.m_zjzh) continue;
        assets += answerDouble(parser->getFieldData(r, 205));
        profit += answerDouble(parser->getFieldData(r, 204));
    }
    st_zjgfinfo s{};
    if (wealth) {
        s.lczzc[kCurrencyRmb] = assets;
        s.lcfdyk[kCurrencyRmb] = profit;
        s.lczsz[kCurrencyRmb] = assets;
        ci.strawzjgflc = s;
    } else {
        s.jjzzc[kCurrencyRmb] = assets;
        s.jjfdyk[kCurrencyRmb] = profit;
        s.jjzsz[kCurrencyRmb] = assets;
        ci.strawzjgfjj = s;
    }
}

void EGetData::GetFecxInfo2(const ParseRecv* parser) { readShares(parser, false); }

void EGetData::GetLcFecxInfo2(const ParseRecv* parser) { readShares(parser, true); }

// Returns the sellable cell of the first row that fits, as the server's text and not as a number.
// Security and holder must match exactly; fund account and seat rule a row out only when both the
// row and the caller name one and they differ. Without a fitting row the answer is "0".
std::string EGetData::GetKmsl(const ParseRecv* parser, std::string_view zqdm, std::string_view gddm,
                              std::string_view xwdm, std::string_view zjzh) const {
    if (!hasRows(parser)) return "0";
    for (std::int32_t r = 0; r < rowCount(*parser); ++r) {
        const auto field = [&](std::int32_t id) { return parser->getFieldData(r, id); };
        if (field(140) != zqdm || field(123) != gddm) continue;
        const std::string fund = field(121);
        if (!matchesAny(fund) && !zjzh.empty() && fund != zjzh) continue;
        const std::string seat = field(173);
        if (!matchesAny(seat) && !xwdm.empty() && seat != xwdm) continue;
        const std::string sellable = field(201);
        return matchesAny(sellable) ? "0" : sellable;
    }
    return "0";
}

// Collects the holders that can sell at least one whole unit of the security, then picks one. With
// holders A and B in that order, asking for B gives B, while asking for C or for none gives A.
std::string EGetData::GetGfGddm(const ParseRecv* parser, std::string_view zqdm, std::string_view gddm) const {
    if (!hasRows(parser)) return "";
    std::vector<std::string> holders;
    for (std::int32_t r = 0; r < rowCount(*parser); ++r) {
        if (parser->getFieldData(r, 140) != zqdm) continue;
        const std::string amount = parser->getFieldData(r, 201);
        // answerNumber drops the fraction, so a cell of "0.5" reads as 0 and its row is skipped.
        if (matchesAny(amount) || answerNumber(amount) < 1) continue;
        holders.push_back(parser->getFieldData(r, 123));
    }
    for (const std::string& holder : holders)
        if (gddm.empty() || holder == gddm) return holder;
    return holders.empty() ? "" : holders.front();
}

}  // namespace etrade
