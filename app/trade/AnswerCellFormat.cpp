/*
 * Turns an answer's numbered fields into extra grid cells and a row colour, with the query kind
 * choosing which fields are read. The three getItemData builders read through
 * ParseRecv::getFieldData and leave the colour choice to the small GetUIColorFrom functions, which
 * keep no state. Funds summary rows go further: summaryRow computes amounts on a copy of the
 * client's summary and stores that copy back, so later rows see what earlier ones left. The market
 * values and profits it shows come from that summary and not from the answer, so they must be
 * there before the rows are built.
 */
#include "trade/AnswerCellFormat.h"

#include "records/ClientInfo.h"
#include "records/GdmxInfo.h"
#include "records/ZjgfInfoClass.h"
#include "tradewire/TradeHttpHead.h"

#include "foundation/LocalDate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace etrade {

namespace {

// The number at the start of the text (after blanks), 0 when there is none.
double doubleValue(std::string_view text) {
    // std::from_chars skips no blanks and rejects a leading plus, so both are stepped over by
    // hand. Parsing stops at the first character that does not fit: " +12.5%" gives 12.5, and
    // "1,234" gives 1.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double v = 0.0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

// "%.3f" for US dollars, "%.2f" for every other currency, whatever the locale.
std::string money(double value, std::int32_t currency) {
    char buf[64];
    // The precision also sets the limit for zero below. With two decimals it is 0.005, so -0.004
    // reads "0.00"; with three it is 0.0005, so the same amount in US dollars reads "-0.004".
    const int precision = currency == kCurrencyUsd ? 3 : 2;
    // Sums of the broker's amounts leave a trace of rounding: a profit of nothing reads "0.00",
    // not "-0.00".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -precision)) value = 0;
    // A number too long for the 64 characters makes to_chars fail, and the cell is then empty
    // rather than cut short.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// Kind 10's name cell: every currency but 0 and 1 is named Hong Kong dollars.
std::string summaryCurrencyName(std::int32_t currency) {
    if (currency == kCurrencyRmb) return "人民币";
    if (currency == kCurrencyUsd) return "美元";
    return "港币";
}

bool oneOf(std::int32_t kind, std::initializer_list<std::int32_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

// A missing clock is replaced here because getItemData1 dereferences clock_ without a check. A
// missing appearance stays null and is passed on that way by defaultTextColor.
AnswerCellFormat::AnswerCellFormat(std::shared_ptr<const Appearance> appearance, double productVersion,
                                   std::shared_ptr<platform::SystemClock> clock)
    : appearance_(std::move(appearance)), productVersion_(productVersion),
      clock_(clock ? std::move(clock) : platform::RealSystemClock::instance()) {}

TextAttributes AnswerCellFormat::getAttributes(std::string_view fontName, double fontSize, Color color,
                                               std::int32_t alignment) {
    return ClientInfo::getAttributes(fontName, fontSize, color, alignment);
}

Color AnswerCellFormat::defaultTextColor() const { return appearanceTextColor(appearance_.get(), productVersion_); }

// The letters must match the whole text; everything else, an empty flag included, is judged by the
// number intValue32 gives. Where that number is 0 the row turns red and does not take the default
// colour.
Color AnswerCellFormat::GetUIColorFromMmbz(std::string_view flag) const {
    if (flag == "A") return Color::blue();
    if (flag == "V") return Color::red();
    switch (TradeHttpHead::intValue32(flag)) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 7: return Color::blue();
    case 0:
    case 6: return Color::red();
    default: return defaultTextColor();
    }
}

// Zero takes the default text colour, and so does a value that is not a number, since it fails
// both comparisons.
Color AnswerCellFormat::GetUIColorFromfdyk(float amount) const {
    if (amount > 0) return Color::red();
    if (amount < 0) return Color::blue();
    return defaultTextColor();
}

Color AnswerCellFormat::GetUIColorFromJjbs(std::int32_t flag) const {
    return flag == 1 ? Color::red() : defaultTextColor();
}

Color AnswerCellFormat::GetUIColorFromBZ(std::int32_t currency) const {
    if (currency == kCurrencyRmb) return Color::red();
    if (currency == kCurrencyUsd) return Color::blue();
    return defaultTextColor();
}

Color AnswerCellFormat::GetUIColorFromDisplayColor(std::int32_t) { return Color::red(); }

// An unlisted number is named "人民币" here but "港币" by summaryCurrencyName, so the two cannot
// replace each other.
std::string AnswerCellFormat::GetBzStr(std::int32_t currency) {
    if (currency == kCurrencyHkd) return "港币";
    if (currency == kCurrencyUsd) return "美元";
    return "人民币";
}

// A kind belongs to one branch only; an unlisted kind gets white. Kind 28 appends cells but sets
// no colour, so the row keeps whatever colour the caller gave it.
AnswerRow& AnswerCellFormat::getItemData(AnswerRow& row, const ParseRecv& answer, std::int32_t index,
                                         std::int32_t kind) const {
    auto f = [&](std::int32_t field) { return answer.getFieldData(index, field); };
    auto cells = [&](std::initializer_list<std::int32_t> fields) {
        for (std::int32_t field : fields) row.cells.push_back(f(field));
    };
    if (oneOf(kind, {6, 17, 30, 73})) {
        row.color = GetUIColorFromfdyk(static_cast<float>(doubleValue(f(204))));
    } else if (kind == 36) {
        row.color = GetUIColorFromfdyk(static_cast<float>(doubleValue(f(5528))));
    } else if (oneOf(kind, {7, 12, 120, 138})) {
        cells({100, 130});
        row.color = GetUIColorFromMmbz(f(130));
    } else if (oneOf(kind, {58, 59, 162, 211})) {
        cells({130});
        row.color = GetUIColorFromMmbz(f(130));
    } else if (oneOf(kind, {31, 32, 33, 57})) {
        row.color = GetUIColorFromMmbz(f(130));
    } else if (kind == 27 || kind == 87) {
        cells({400});
        row.color = GetUIColorFromMmbz(f(400));
    } else if (oneOf(kind, {23, 90, 91, 92, 18, 34, 74, 75, 76})) {
        row.color = GetUIColorFromMmbz(f(400));
    } else if (kind == 19 || kind == 21) {
        row.color = GetUIColorFromJjbs(TradeHttpHead::intValue32(f(411)));
    } else if (kind == 143) {
        row.color = GetUIColorFromBZ(TradeHttpHead::intValue32(f(132)));
    } else if (kind == 10) {
        // Here kind 10 shows the answer's texts as they came and touches no summary, while
        // getItemData2 formats and computes that kind's amounts.
        row.cells.push_back(summaryCurrencyName(TradeHttpHead::intValue32(f(132))));
        cells({300, 301, 205, 310, 204});
        row.color = GetUIColorFromfdyk(static_cast<float>(doubleValue(f(204))));
    } else if (kind == 60 || kind == 142) {
        double amount = doubleValue(f(265));
        // Field 1165 steps in when 265 is empty, unreadable, zero or negative: "0" and "120" give
        // 120, hence red if field 1231 is empty.
        if (amount <= 0) amount = doubleValue(f(1165));
        const std::string display = f(1231);
        row.color = display.empty() ? GetUIColorFromfdyk(static_cast<float>(amount))
                                    : GetUIColorFromDisplayColor(TradeHttpHead::intValue32(display));
    } else if (oneOf(kind, {61, 84, 85, 100, 124})) {
        row.color = Color::red();
    } else if (kind == 28) {
        cells(
            {122, 950, 128, 129, 450, 454, 455, 456, 463, 457, 458, 459, 465, 467, 952, 953, 417, 146, 452, 429, 408});
    } else {
        row.color = Color::white();
    }
    return row;
}

AnswerRow& AnswerCellFormat::getItemData1(AnswerRow& row, const ParseRecv& answer, std::int32_t index,
                                          std::int32_t kind, bool& belongs) const {
    belongs = true;
    if (kind != 27) {
        row.color = Color::white();
        return row;
    }
    // The dates are compared as text, so field 142 must have exactly the form formatDate produces.
    // A row of another day is handed back unchanged, and the caller has to look at belongs to
    // leave it out.
    if (answer.getFieldData(index, 142) != platform::LocalDate::formatDate(*clock_)) {
        belongs = false;
        return row;
    }
    const std::string flag = answer.getFieldData(index, 130);
    row.cells.push_back(flag);
    row.color = GetUIColorFromMmbz(flag);
    return row;
}

AnswerRow& AnswerCellFormat::getItemData2(AnswerRow& row, const ParseRecv& answer, std::int32_t index,
                                          std::int32_t kind, ClientInfo* client, ZjgfInfoClass* zjgf) const {
    auto f = [&](std::int32_t field) { return answer.getFieldData(index, field); };
    if (kind == 2) {
        const std::string holder = f(123);
        std::string mark;
        if (client && client->gdinfos) mark = client->gdinfos->GetMainGdStr(holder);
        row.cells.push_back(holder + mark);
        row.cells.push_back(f(124));
        row.cells.push_back(GdmxInfo::GetWtTypeStr2(TradeHttpHead::intValue32(f(125))));
        std::string account = f(121);
        // An account that is empty, a dash or "0" is replaced by the client's own. Without a
        // client the cell is empty but still appended, which keeps the columns in line.
        if (account.empty() || account == "－" || account == "0") account = client ? client->GetZjzh() : std::string();
        row.cells.push_back(account);
        row.color = Color::white();
    } else if (kind == 10 || kind == 69 || kind == 81) {
        summaryRow(row, answer, index, kind, zjgf);
    } else {
        row.color = Color::white();
    }
    return row;
}

void AnswerCellFormat::summaryRow(AnswerRow& row, const ParseRecv& answer, std::int32_t index, std::int32_t kind,
                                  ZjgfInfoClass* zjgf) const {
    auto f = [&](std::int32_t field) { return answer.getFieldData(index, field); };
    const std::int32_t currency = TradeHttpHead::intValue32(f(132));
    // The summary holds three currencies; another one is computed on a scratch summary that
    // is never written back, so its row still shows.
    const bool held = currency >= 0 && currency <= 2;
    // This is a copy: nothing reaches the client's summary before setStzjgf at the end. Without a
    // summary it starts at zero, so market value and profit read as zero.
    st_zjgfinfo s = held && zjgf ? zjgf->stzjgf() : st_zjgfinfo{};
    const std::size_t c = held ? static_cast<std::size_t>(currency) : 0;

    row.cells.push_back(summaryCurrencyName(currency));
    s.kqzj[c] = doubleValue(f(302));
    s.ye[c] = doubleValue(f(300));
    row.cells.push_back(money(s.ye[c], currency));
    s.keyong[c] = doubleValue(f(301));
    row.cells.push_back(money(s.keyong[c], currency));

    // Points into the copy, so the additions further down change the stored total of this kind as
    // well as the cell.
    double* total = nullptr;
    double marketValue = 0.0;
    double profit = 0.0;
    if (kind == 10) {
        // Kind 10 starts its total afresh, whereas 69 and 81 add to the total already in the
        // summary. With 100 available, a market value of 250, 20 in field 161 and 30 in field 280,
        // kind 10 reaches 400, or 370 when m_nqsid is 53.
        s.zzc[c] = s.keyong[c];
        s.zzc[c] += s.zsz[c];
        total = &s.zzc[c];
        marketValue = s.zsz[c];
        profit = s.fdyk[c];
    } else if (kind == 69) {
        s.jjzzc[c] += s.keyong[c];
        total = &s.jjzzc[c];
        marketValue = s.jjzsz[c];
        profit = s.jjfdyk[c];
    } else {
        s.lczzc[c] += s.keyong[c];
        total = &s.lczzc[c];
        marketValue = s.lczsz[c];
        profit = s.lcfdyk[c];
    }
    row.cells.push_back(money(marketValue, currency));

    s.djzj[c] = doubleValue(f(161));
    *total += s.djzj[c];
    s.ztzj[c] = doubleValue(f(280));
    // This broker's counter already counts funds in transit in the balance.
    if (answer.m_nqsid != 53) *total += s.ztzj[c];
    s.gtzzc[c] = doubleValue(f(310));

    // For kinds 69 and 81 the counter's own total is shown unformatted when there is one. Only the
    // cell changes: the summary still receives the computed total.
    const std::string counterTotal = f(310);
    if (kind != 10 && !counterTotal.empty() && counterTotal != "－")
        row.cells.push_back(counterTotal);
    else
        row.cells.push_back(money(*total, currency));
    row.cells.push_back(money(profit, currency));
    row.color = GetUIColorFromfdyk(static_cast<float>(profit));
    if (held && zjgf) zjgf->setStzjgf(s);
}

}  // namespace etrade
