/*
 * Turns one quote snapshot into the string and the colour of a single cell. cellText and
 * cellColour switch on the same column indexes and mostly repeat the same tests, so that a cell
 * showing a no-data mark is usually gray; a changed threshold or column has to be carried through
 * both, and through inMoney. rankedText works on text that is already formatted, while noQuoteText
 * fills a row from its position and watch code alone.
 */
#include "quoteviews/GridCellFormat.h"

#include "quote/SecurityKind.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace etrade {

namespace {

std::string fixed(double value, int decimals) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    // snprintf returns the length it wanted to write, which can exceed the buffer; the min keeps
    // the string within what was really stored.
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// Thousands of shares above 100 000 become 万.
std::string volumeText(float v) { return v > 100000 ? fixed(v / 10000.0, 1) + "万" : fixed(v, 0); }

std::string capitalText(float v) {
    // The figure arrives counted in 万, so 350 shows as "350万" and 25000 as "2.50亿".
    if (v >= 10000) return fixed(v / 10000.0, 2) + "亿";
    if (v > 0.001f) return fixed(v, 0) + "万";
    return std::string(GridCellFormat::kDash);
}

// The leading integer of a code, as the watch list's test reads it.
long leadingNumber(std::string_view text) {
    long value = 0;
    // Parsing stops at the first character that is not a digit, and value stays 0 when the text
    // does not start with a number.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::string GridCellFormat::priceText(float value, std::int32_t dataPre) {
    // A count of 9 gives four decimals and -1 gives none; passed on unclamped, a negative
    // precision would make printf fall back to six.
    return fixed(value, std::clamp<std::int32_t>(dataPre, 0, kMaxDecimals));
}

// Keeps two cases apart: no value for an empty book, and 0 for a first level that does not parse
// as a number. bookText shows a different mark for each.
std::optional<float> GridCellFormat::firstLevel(const std::vector<std::string>& book) {
    if (book.empty()) return std::nullopt;
    float value = 0;
    const std::string& text = book.front();
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool GridCellFormat::withoutTrade(const SinHqInfo& row) {
    const auto bid = firstLevel(row.buyP);
    // A bid alone is enough to count as live: with no last price but a bid of 10.50, the change
    // column reads "0.00%" and not the no-data mark.
    return row.zaf == 0 && row.nowP < 0.001f && (!bid || *bid < 0.001f);
}

bool GridCellFormat::carriesQuote(std::string_view code) {
    // "000001" reads as 1 and passes, "000000" reads as 0 and does not.
    return !code.empty() && code != "(null)" && leadingNumber(code) >= 1;
}

bool GridCellFormat::isChiNext(std::string_view breed, std::int32_t setcode, std::string_view code) {
    if (breed == "CYB") return true;
    return setcode == 0 && (code.substr(0, 3) == "300" || code.substr(0, 3) == "301");
}

std::string GridCellFormat::nameText(const SinHqInfo& row, std::string_view breed) {
    std::string text = row.gpname;
    if (breed == "KCB") text += " K";
    // rfind from position 0 tests only the first character, so a name that already begins with N
    // gets no second mark.
    if ((row.zqflag & 0x800) != 0 && row.gpname.rfind('N', 0) != 0) text += " N";
    if ((row.zqflag & 0x2) != 0) text += " R";
    const bool special =
        (row.dspectype >= 50000 && row.dspectype <= 59999) || (row.dspectype >= 80000 && row.dspectype <= 89999);
    // Both conditions are needed: a dspectype inside either range adds nothing to a share outside
    // ChiNext.
    if (special && isChiNext(breed, row.setcode, row.gpcode)) text += " z";
    // A B share's prices and amounts are dollars: the row says so, as its panel and company
    // pages do.
    const std::string_view unit = SecurityKind::currencyUnit(row.setcode, row.gpcode);
    if (!unit.empty()) text += " " + std::string(unit);
    return text;
}

// An empty book or a set zsflag gives the ASCII dash; a first level that is there but practically
// zero gives the full-width mark.
std::string GridCellFormat::bookText(const SinHqInfo& row, const std::vector<std::string>& book) {
    const auto first = firstLevel(book);
    if (!first || row.zsflag) return std::string(kDash);
    return *first > 0.001f ? priceText(*first, row.dataPre) : std::string(kNoData);
}

std::string GridCellFormat::cellText(const SinHqInfo& r, int column, int position, std::string_view breed) {
    std::string none(kNoData);
    const bool traded = r.nowP > 0.001f;
    switch (column) {
    case 0: return std::to_string(position);
    case 1: return r.gpcode;
    case 2: return nameText(r, breed);
    case 3: return withoutTrade(r) ? none : fixed(r.zaf, 2) + "%";
    // Before the first trade the previous close stands in for the last price; cellColour paints it
    // gray, as nowP is still below its threshold.
    case 4:
        if (r.nowP > 0.00001f) return priceText(r.nowP, r.dataPre);
        return r.closeP > 0.00001f ? priceText(r.closeP, r.dataPre) : none;
    case 5: {
        const auto bid = firstLevel(r.buyP);
        // The same test as withoutTrade, but on zad, the figure this column prints, instead of
        // zaf.
        const bool still = r.zad == 0 && r.nowP < 0.001f && (!bid || *bid < 0.001f);
        return still ? none : priceText(r.zad, r.dataPre);
    }
    case 6: return bookText(r, r.buyP);
    case 7: return bookText(r, r.sellP);
    case 8: return priceText(r.closeP, r.dataPre);
    case 9: return volumeText(r.volume);
    case 10: return r.zsflag || r.liangbi < 0.01f ? none : fixed(r.liangbi, 1);
    case 11: return r.zsflag || r.ActiveCapital <= 0 ? none : fixed(r.exchange, 2) + "%";
    case 12: return traded ? priceText(r.openP, r.dataPre) : none;
    case 13: return traded ? priceText(r.maxP, r.dataPre) : none;
    case 14: return traded ? priceText(r.minP, r.dataPre) : none;
    case 15:
        // 250000000 shows as "2.50亿" and 5000000 as "500.0万"; there is no smaller unit, so 5000
        // becomes "0.5万".
        return r.amount > 100000000 ? fixed(r.amount / 100000000.0, 2) + "亿" : fixed(r.amount / 10000.0, 1) + "万";
    case 16: return traded ? fixed(r.zef, 2) + "%" : none;
    case 17: return capitalText(r.J_zgb);
    case 18: return capitalText(r.ActiveCapital);
    case 19:
        if (r.J_zsz >= 100000000) return fixed(r.J_zsz / 100000000.0, 2) + "亿";
        if (r.J_zsz >= 10000) return fixed(r.J_zsz / 10000.0, 2) + "万";
        return r.J_zsz > 0.001f ? fixed(r.J_zsz, 2) : "0.00";
    case 20:
        if (r.zsflag) return none;
        return r.J_syl <= 0 ? std::string(kDash) : fixed(r.J_syl, 1);
    case 21: return r.zsflag ? std::string(kDash) : volumeText(r.inside);
    case 22: return r.zsflag ? std::string(kDash) : volumeText(r.outside);
    default: return {};
    }
}

bool GridCellFormat::inMoney(int column) {
    return (column >= 4 && column <= 8) || (column >= 12 && column <= 15) || column == 19;
}

std::string GridCellFormat::rankedText(const SinHqInfo& row, int column, std::string text) {
    // Expects the text cellText returned: the marks are recognised by exact comparison and pass
    // through without a currency. Where the unit is empty the figure is unchanged too.
    if (!inMoney(column) || text == kNoData || text == kDash) return text;
    return text + std::string(SecurityKind::currencyUnit(row.setcode, row.gpcode));
}

std::string GridCellFormat::noQuoteText(int column, int position, std::string_view watchCode) {
    if (column == 0) return std::to_string(position);
    if (column == 1) return std::string(watchCode);
    // With an empty watch code there is nothing to call unknown, so the name cell falls through to
    // the no-data mark.
    if (column == 2 && !watchCode.empty()) return std::string(kUnknownName);
    // The untitled last column too: a row without a quote marks every other cell.
    return std::string(kNoData);
}

// The comparison is strict and without tolerance, so only a price exactly equal to closeP is
// white.
QColor GridCellFormat::againstClose(float price, float closeP) {
    if (price > closeP) return red();
    if (price < closeP) return green();
    return white();
}

QColor GridCellFormat::bookColour(const SinHqInfo& row, const std::vector<std::string>& book) {
    const auto first = firstLevel(book);
    // The same conditions under which bookText shows a mark; keep the two in step, or a mark would
    // take a price colour.
    if (!first || row.zsflag || *first <= 0.001f) return gray();
    return againstClose(*first, row.closeP);
}

std::optional<QColor> GridCellFormat::cellColour(const SinHqInfo& r, int column, bool inWatchList) {
    // The same limit as in cellText, so the open, high and low cells are gray exactly when they
    // hold the no-data mark.
    const bool traded = r.nowP > 0.001f;
    switch (column) {
    case 0:
    case 1:
    case 8:
    case 17:
    case 18:
    case 19: return white();
    case 2: return inWatchList ? watchList() : white();
    case 3:
        if (withoutTrade(r)) return gray();
        // A rise of up to 0.001 stays white, while a fall of whatever size is green.
        if (r.zaf > 0.001f) return red();
        return r.zaf < 0 ? green() : white();
    case 4: return traded ? againstClose(r.nowP, r.closeP) : gray();
    case 5:
        if (withoutTrade(r)) return gray();
        if (r.zaf > 0) return red();
        return r.zaf < 0 ? green() : white();
    case 6: return bookColour(r, r.buyP);
    case 7: return bookColour(r, r.sellP);
    case 9:
    case 15: return volume();
    // A ratio of exactly 1 counts as red.
    case 10: return r.liangbi < 1 ? green() : red();
    // Mirrors the test in cellText: white when a percentage is shown, gray for the mark.
    case 11: return !r.zsflag && r.ActiveCapital > 0 ? white() : gray();
    case 12: return traded ? againstClose(r.openP, r.closeP) : gray();
    case 13: return traded ? againstClose(r.maxP, r.closeP) : gray();
    case 14: return traded ? againstClose(r.minP, r.closeP) : gray();
    case 16: return traded ? white() : gray();
    case 20: return r.zsflag ? gray() : white();
    // This column and the next keep their colour whatever the row holds, even for the dash shown
    // when zsflag is set.
    case 21: return green();
    case 22: return red();
    default: return std::nullopt;
    }
}

}  // namespace etrade
