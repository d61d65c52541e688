/*
 * Holds the quote list's constant tables and a lookup into one of them. Each table is a
 * function-local static, built on the first call and handed out by const reference, so pointers
 * and references into it stay valid while the program runs. The tables are tied together by
 * position: GridTableModel adds its first column to a view column to index the columns, and a
 * domain's popUpIndex is its place in the pop-up list.
 */
#include "quoteviews/GridColumns.h"

#include <algorithm>

namespace etrade {

// An entry's place here is the column number that GridTableModel hands to the cell source, so
// inserting or moving a row shifts the meaning of the numbers used there, such as column 2 for the
// name.
const std::array<GridColumn, GridColumns::kColumnCount>& GridColumns::columns() {
    // Both share-capital columns sort by total capital: the server has no float-capital order.
    static const std::array<GridColumn, kColumnCount> table{{
        // clang-format off
        {"序号",     "index",      50, kKeepSort},
        {"代码",     "code",       72, 0},
        {"名称",     "name",      150, 1},
        {"涨幅",     "zhangfu",    72, 14},
        {"现价",     "nowprice",   72, 6},
        {"涨跌",     "zhangdie",   72, 12},
        {"买入价",   "buyPrice",   72, 7},
        {"卖出价",   "sellPrice",  72, 8},
        {"昨收",     "closeprice", 72, 2},
        {"总量",     "totlevol",   92, 9},
        {"量比",     "nowvol",     72, 35},
        {"换手",     "huanshou",   72, 36},
        {"今开",     "openprice",  72, 3},
        {"最高",     "highprice",  72, 4},
        {"最低",     "lowprice",   72, 5},
        {"总金额",   "amount",     82, 10},
        {"振幅",     "zhenfu",     72, 15},
        {"总股本",   "zgb",        92, 37},
        {"流通股本", "ltgb",       92, 37},
        {"总市值",   "zsz",        92, 39},
        {"市盈(动)", "syl",        92, 17},
        {"内盘",     "neipan",     72, 18},
        {"外盘",     "waipan",     72, 19},
        {"",         "reverse",    50, kKeepSort},
        // clang-format on
    }};
    return table;
}

// The third field must match the place of the id in popUpDomains(): id 8 has index 14, and entry
// 14 there is 8. A change to either table needs the same change in the other.
const std::array<GridDomain, 18>& GridColumns::domains() {
    static const std::array<GridDomain, 18> table{{
        // clang-format off
        {0,     "上证A股",   0,  "",        0,   0},
        {1,     "上证B股",   1,  "",        0,   0},
        {2,     "深证A股",   2,  "",        0,   0},
        {3,     "深证B股",   3,  "",        0,   0},
        {4,     "上证债券",  4,  "",        0,   0},
        {5,     "深证债券",  5,  "",        0,   0},
        {6,     "沪深A股",   6,  "A股",     110, 50},
        {7,     "沪深B股",   7,  "B股",     370, 50},
        {8,     "科创板",    14, "科创",    260, 50},
        {9,     "沪深基金",  8,  "",        0,   0},
        {10,    "所有股票",  9,  "",        0,   0},
        {11,    "所有指数",  10, "",        0,   0},
        {12,    "中小企业",  11, "中小",    160, 50},
        {13,    "沪深权证",  12, "",        0,   0},
        {14,    "创业板",    13, "创业",    210, 50},
        {100,   "自选股",    16, "自选",    420, 50},
        {11038, "科创板CDR", 15, "科创CDR", 310, 60},
        {11039, "创业板CDR", -1, "",        0,   0},
        // clang-format on
    }};
    return table;
}

// Scans by id because ids have gaps (14, 100, 11038). An unknown id gives nullptr, so callers must
// test the result.
const GridDomain* GridColumns::domain(std::int32_t id) {
    const auto& all = domains();
    const auto it = std::find_if(all.begin(), all.end(), [id](const GridDomain& d) { return d.id == id; });
    return it == all.end() ? nullptr : &*it;
}

// Id 11039 is absent, in line with its popUpIndex of -1.
const std::array<std::int32_t, 17>& GridColumns::popUpDomains() {
    static const std::array<std::int32_t, 17> items{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 8, 11038, 100};
    return items;
}

}  // namespace etrade
