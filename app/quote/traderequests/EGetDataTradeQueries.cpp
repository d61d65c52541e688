// The data hub's paged trade queries: one request per page number from a fixed table, and
// the generic call that embedded pages use for a function of their own choice.
#include "quote/EGetData.h"

#include "quote/traderequests/TradeBodyText.h"

#include <algorithm>
#include <array>

namespace etrade {

namespace {

// One page's request as data: findPage picks the row by `page`, and the first sendTradeQueryData
// expands its `pairs`. The view points at a string literal, so a row can be a constant and copies
// no text. A row without {f} leaves both function ids at 0, and they are then not read.
struct PageRow {
    // The lookup key. It has to be unique in kPages, because the search stops at the first match
    // and a second row with the same number would not be reached.
    std::int16_t page;
    // The pairs after the prefix, stored as sent. Placeholders: {w} order channel, {A}
    // account, {G} holder code, {Y} bank code, {B} currency of the funds flow, {H} the
    // collateral-transfer direction as 0 or 1, {D} the toolbar dates, {T} today in both
    // date pairs, {S} the start pair, {W} the four row-window pairs, {f} the function id.
    std::string_view pairs;
    // A page with two function ids names them here: `function` goes out while the hub's
    // m_bpcywflag is set, `plainFunction` while it is clear.
    std::int16_t function = 0;
    std::int16_t plainFunction = 0;
};

// clang-format off
constexpr std::array kPages = {
    PageRow{2, "FuncID=1122&F110=0&"},
    PageRow{6, "FuncID={f}&F110={w}&{S}", 1114, 502},
    PageRow{7, "FuncID=1100&F110=0&{S}"},
    PageRow{10, "FuncID={f}&F110=0&F132=-1&{S}", 104, 504},
    PageRow{12, "FuncID=1102&F110=0&F113=1&{S}"},
    PageRow{17, "FUNCID=546&F110={w}&{W}"},
    PageRow{18, "FUNCID=534&F110={w}&{D}{W}"},
    PageRow{19, "FUNCID=542&F110={w}&{W}"},
    PageRow{20, "FUNCID=540&F110={w}&{W}"},
    PageRow{21, "FUNCID=544&F110={w}&{W}"},
    PageRow{23, "FUNCID=536&F110={w}&{W}"},
    PageRow{27, "FUNCID=532&F110={w}&{W}"},
    PageRow{33, "FUNCID=1104&F110={w}&{D}{S}"},
    PageRow{34, "FUNCID=1110&F110={w}&{D}{S}"},
    PageRow{35, "FUNCID=1132&F110=7&{D}{S}"},
    PageRow{36, "FUNCID=1118&F110={w}&{D}{S}"},
    PageRow{37, "FUNCID=1156&F110={w}&{D}{S}"},
    PageRow{38, "FUNCID=1116&F110={w}&{D}{S}"},
    PageRow{57, "FuncID={f}&F110=0&{D}{S}", 1104, 522},
    PageRow{58, "FuncID={f}&F110=0&{D}{S}", 1110, 524},
    PageRow{59, "FuncID=1138&F110=0&{S}"},
    PageRow{60, "FuncID={f}&F110=0&F132={B}&F110=7&{D}{S}", 1118, 514},
    PageRow{61, "FuncID={f}&F110=0&{D}{S}", 1116, 526},
    PageRow{70, "FUNCID=542&F110={w}&{W}"},
    PageRow{71, "FUNCID=2210&F110={w}&{S}"},
    PageRow{72, "FUNCID=2208&F110={w}&{S}"},
    PageRow{73, "FUNCID=2200&F110={w}&{S}"},
    PageRow{74, "FUNCID=2202&F110={w}&{D}{S}"},
    PageRow{75, "FUNCID=2204&F110={w}&{D}{S}"},
    PageRow{76, "FUNCID=2206&F110={w}&{S}"},
    PageRow{84, "FUNCID=2160&F110={w}&{S}"},
    PageRow{85, "FUNCID=2212&F110={w}&{S}"},
    PageRow{86, "FUNCID=2144&F234=0&F110={w}&{S}"},
    PageRow{87, "FUNCID=532&F110={w}&{W}"},
    PageRow{90, "FUNCID=538&F110={w}&{D}{W}"},
    PageRow{91, "FUNCID=2164&F110={w}&{S}"},
    PageRow{92, "FUNCID=2162&F110={w}&{D}{S}"},
    PageRow{100, "{S}FuncID=1340&F110=0&{D}"},
    PageRow{102, "FUNCID=3200&F110={w}&{D}{S}"},
    PageRow{103, "FUNCID=3274&F110={w}&{D}{S}"},
    PageRow{104, "FUNCID=3276&F110={w}&{D}{S}"},
    PageRow{105, "FUNCID=3210&F110={w}&{D}{S}"},
    PageRow{106, "FUNCID=3216&F110={w}&{D}{S}"},
    PageRow{107, "FUNCID=3220&F130=0&F110={w}&{D}{S}"},
    PageRow{108, "FUNCID=1126&F110={w}&{D}{S}"},
    PageRow{109, "FUNCID=3232&F110=7&F130=70&F5250={A}&F5260=0&F5251=1&F5265=XYJY&{D}{S}"},
    PageRow{110, "FUNCID=1114&F110={w}&{D}{S}"},
    PageRow{111, "FUNCID=3240&F110=7&F5250={A}&F5260=0&F5251=1&F5265=XYJY&F166={H}&F123={G}&F110={w}&{D}{S}"},
    PageRow{112, "FUNCID=3204&F110={w}&{D}{S}"},
    PageRow{114, "FUNCID=3204&F110={w}&{D}{S}"},
    PageRow{116, "FuncID=1176&F110=7&{S}"},
    PageRow{120, "FuncID=3278&F110=WSWT&{S}"},
    PageRow{121, "FUNCID=3208&F110=WSWT&{S}"},
    PageRow{122, "{S}FuncID=1370&F110=0&{D}"},
    PageRow{123, "FuncID={f}&F110=0&{T}{S}", 1156, 526},
    PageRow{124, "FuncID={f}&F110=0&{T}{S}", 1156, 526},
    PageRow{129, "FuncID=198&F110=7&F362=CP_TZFXCPEX&"},
    PageRow{131, "{S}FuncID=1340&F110=0&{D}"},
    PageRow{134, "FuncID=1548&F110=0&{S}"},
    PageRow{135, "FuncID=1544&F110=0&{S}"},
    PageRow{136, "FuncID=1550&F110=0&{S}{D}"},
    PageRow{137, "FuncID=1546&F110=0&{S}{D}"},
    PageRow{138, "FuncID=1544&F362=PC.Stock.KCB_wtcd&F110=0&{S}"},
    PageRow{142, "{S}FuncID=1120&F110=0&F132={B}&{D}"},
    PageRow{143, "FuncID={f}&F110=0&{D}F1101={Y}&{S}", 902, 512},
    PageRow{145, "{S}FuncID=3316&F113=0&{D}"},
    PageRow{146, "{S}FuncID=3316&F113=1&{D}"},
    PageRow{148, "{S}FuncID=3318&F113=3&F110=7&"},
    PageRow{149, "{S}FuncID=2144&F234=6&F397=8&F110=7&"},
    PageRow{151, "FuncID=3286&F110=7&{S}"},
    PageRow{156, "FUNCID=3216&F130=70&F110={w}&{D}{S}"},
    PageRow{157, "FUNCID=3216&F130=69&F110={w}&{D}{S}"},
    PageRow{159, "FuncID=3266&F110=7&{D}{S}"},
    PageRow{160, "FuncID=3204&F110=7&F130=0&F113=0&F362=Mac.Credit.xyhycx&{S}"},
    PageRow{161, "FuncID=3206&F110=7&F113=0&{S}"},
    PageRow{162, "FuncID=1174&F110=0&{S}"},
    PageRow{163, "FuncID=3268&F110=7&{S}"},
    PageRow{211, "FuncID={f}&F110=0&F113=1&{S}", 1108, 510},
};
// clang-format on

const PageRow* findPage(std::int16_t page) {
    // A linear search, so the order of the rows has no effect on the result. The pointer stays
    // valid for the life of the program, as kPages has static storage; a page without a row gives
    // null, which the caller must test.
    const auto it = std::find_if(kPages.begin(), kPages.end(), [page](const PageRow& r) { return r.page == page; });
    return it == kPages.end() ? nullptr : &*it;
}

}  // namespace

// Writes seven pairs that do not depend on the page, then walks the row's text from left to right,
// copying fixed runs and replacing placeholders, and sends the result. Page 7 with startIndex 0
// ends in "FuncID=1100&F110=0&F1207=P&". `reqLines`, `totalLines` and `positionstr` reach the text
// through {W} alone, so rows with {S} ignore them.
void EGetData::sendTradeQueryData(std::int16_t page, std::int16_t reqIndex, std::int16_t objIndex,
                                  std::uint64_t session, std::int32_t startIndex, std::int32_t reqLines,
                                  std::int32_t totalLines, std::string_view positionstr) {
    const PageRow* row = findPage(page);
    // An unknown page ends here, before a body is built, so nothing is sent.
    if (!row) return;
    TradeBodyText::Text body;
    TradeBodyText::pair(body, "FUNCTYPE", 0);
    // Without m_pTradeComm the key still goes out, as "MAC=&", so the pairs keep their number and
    // order.
    TradeBodyText::pair(body, "MAC", m_pTradeComm ? std::string_view(m_pTradeComm->m_macsstr) : std::string_view());
    TradeBodyText::pair(body, "BranchID", inputSave.branchId);
    TradeBodyText::pair(body, "F120", inputSave.accout);
    TradeBodyText::pair(body, "F134", GetJymmString().view());
    TradeBodyText::pair(body, "F125", inputSave.accoutType);
    TradeBodyText::pair(body, "F121", clientinfos ? clientinfos->GetZjzh() : std::string());
    // Read once before the loop, so that both dates {T} writes are the same day even when midnight
    // passes meanwhile. 9 March 2024 becomes 20240309.
    const std::int32_t today = TradeBodyText::localDate(m_wallClock->now());
    const std::string_view text = row->pairs;
    std::size_t from = 0;
    // `from` is the first character not yet handled. A row that ends in a placeholder leaves by
    // this condition; one that ends in fixed text leaves by the break below.
    while (from < text.size()) {
        const std::size_t open = text.find('{', from);
        if (open == std::string_view::npos) {
            TradeBodyText::fixed(body, text.substr(from));
            break;
        }
        // The run may be empty: page 100 opens with a placeholder, and {D}{S} has nothing between
        // the two.
        TradeBodyText::fixed(body, text.substr(from, open - from));
        switch (text[open + 1]) {
        // The single-value letters write a bare value, since the row itself holds the key before
        // it and the "&" after it, as in "F110={w}&". {D}, {T}, {S} and {W} write whole pairs with
        // their closing "&", so a row must not add another.
        case 'w': TradeBodyText::appendValue(body, inputSave.wtfs); break;
        case 'A': TradeBodyText::appendValue(body, inputSave.accout); break;
        case 'G': TradeBodyText::appendValue(body, inputSave.gddm); break;
        case 'Y': TradeBodyText::appendValue(body, inputSave.yhdm); break;
        case 'B': TradeBodyText::appendValue(body, std::to_string(saveDate.nzjlsBZ)); break;
        case 'H': TradeBodyText::fixed(body, HZFX != 0 ? "1" : "0"); break;
        // Page 6 goes out as function 1114 with the flag set and 502 with it clear. A new row
        // using {f} needs both ids, or one state would send 0.
        case 'f': TradeBodyText::fixed(body, std::to_string(m_bpcywflag ? row->function : row->plainFunction)); break;
        case 'D':
            TradeBodyText::pair(body, "F126", saveDate.nStartDate);
            TradeBodyText::pair(body, "F127", saveDate.nEndDate);
            break;
        case 'T':
            TradeBodyText::pair(body, "F126", today);
            TradeBodyText::pair(body, "F127", today);
            break;
        case 'S':
            // The first window is asked for with the letter P rather than 0.
            if (startIndex == 0)
                TradeBodyText::pair(body, "F1207", "P");
            else
                TradeBodyText::pair(body, "F1207", startIndex);
            break;
        case 'W':
            TradeBodyText::pair(body, "F1286", positionstr);
            // The row index counts from 0 here and from 1 in the request: startIndex 0 is sent as
            // 1, 50 as 51. Widening before the addition keeps the largest 32-bit index from
            // overflowing.
            TradeBodyText::pair(body, "F1287", static_cast<std::int64_t>(startIndex) + 1);
            TradeBodyText::pair(body, "F1288", reqLines);
            TradeBodyText::pair(body, "F1289", totalLines);
            break;
        // An unlisted letter adds nothing and the walk goes on, so a new placeholder in the table
        // needs its own case here.
        default: break;
        }
        // Steps over the opening brace, the one letter and the closing brace, so a placeholder
        // name must stay one letter long. On page 7 the brace is at 19 and the next position is
        // 22, the end of the text.
        from = open + 3;
    }
    sendBody(reqIndex, objIndex, session, body);
}

// Skips the page table: the caller names the function and supplies its pairs. Converting `funid`
// to 32 bits keeps the low half as a signed number, so 4294967295 is written as -1. With `funid`
// 1122 and `param` "F110=0&" the text ends in "FuncID=1122&F110=0&".
void EGetData::sendTradeQueryData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                  std::uint64_t funid, std::string_view param) {
    // Tested first, so a request dropped here never has its body built or handed to sendBody.
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    appendPrefix(body, true);
    TradeBodyText::pair(body, "F121", clientinfos ? clientinfos->GetZjzh() : std::string());
    // The function number is written as the 32-bit number it was declared as.
    TradeBodyText::fixed(body, "FuncID=" + std::to_string(static_cast<std::int32_t>(funid)));
    // The parameter text is a list of pairs the page made; it ends the text as given.
    if (!param.empty()) {
        // The function number was written without a closing "&", so the separator is added here,
        // when pairs follow; with an empty `param` the text ends in the number.
        TradeBodyText::fixed(body, "&");
        // Written uncleaned, because appendValue would strip the "&" and "=" that hold the pairs
        // apart.
        TradeBodyText::fixed(body, param);
    }
    sendBody(reqIndex, objIndex, session, body);
}

}  // namespace etrade
