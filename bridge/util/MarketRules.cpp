/*
 * Classifies securities by the leading characters or leading number of their code and by their
 * market number. Category sends markets 0 and 1 to their own prefix rules and the others to a name
 * table indexed by market number. The index tests share their helpers with Category, so both sides
 * change together when a rule changes. The only mutable state is a flag that opens the table:
 * until FillMarketNames sets it, table names read as empty, while the rules for markets 0 and 1
 * work without it.
 */
#include "bridge/util/MarketRules.h"

#include <array>
#include <atomic>
#include <initializer_list>
#include <utility>

namespace bridge {
namespace {

// The table itself is a compile-time constant, so this flag only gates access to it. A reader on
// another thread sees no names or all of them, without a lock.
std::atomic<bool> g_marketNamesFilled{false};

constexpr std::pair<int, std::string_view> kMarketNames[] = {
    {4, "郑州期权"},      {5, "大连期权"},      {6, "上海期权"},      {7, "中金所期权"},    {8, "上证期权"},
    {9, "深证期权"},      {10, "基准外汇"},     {11, "交叉外汇"},     {12, "全球指数"},     {13, "国际贵金属"},
    {14, "伦敦金属"},     {15, "伦敦石油"},     {16, "纽约商品"},     {17, "纽约石油"},     {18, "芝加哥谷"},
    {19, "东京工业品"},   {20, "纽约期货"},     {22, "香港债券"},     {23, "香港股指期货"}, {24, "香港金融期货"},
    {25, "香港股票期货"}, {26, "香港期权"},     {27, "香港指数"},     {28, "郑州商品"},     {29, "大连商品"},
    {30, "上海商品"},     {31, "香港主板"},     {32, "香港权证"},     {33, "开放式基金"},   {34, "货币型基金"},
    {35, "券商理财产品"}, {36, "券商货币产品"}, {37, "全球指数"},     {38, "宏观指标"},     {39, "马来期货"},
    {40, "中国概念股"},   {41, "美股知名公司"}, {42, "商品指数"},     {43, "B股转H股"},     {44, "股转系统"},
    {45, "OTC品种"},      {46, "上海黄金"},     {47, "中金所期货"},   {48, "香港创业板"},   {49, "香港基金"},
    {50, "渤海商品"},     {51, "大宗品种"},     {52, "大宗品种"},     {53, "大宗连续"},     {54, "国债预发行"},
    {55, "上海黄金"},     {56, "私募基金"},     {57, "券商理财产品"}, {58, "券商货币产品"}, {59, "私募基金"},
    {60, "主力期货合约"}, {61, "套利品种"},     {62, "中证指数"},     {63, "期权产品"},     {64, "期权产品"},
    {70, "扩展板块指数"}, {71, "港股通品种"},   {74, "美国股票"},     {76, "齐鲁商品"},
};

constexpr std::array<std::string_view, 256> MakeMarketTable() {
    std::array<std::string_view, 256> table{};
    // The market number is the index. Numbers not listed, such as 21, keep an empty view, and a
    // number above 255 would stop the compile, since the table is built as a constant.
    for (const auto& [market, name] : kMarketNames) table[static_cast<std::size_t>(market)] = name;
    return table;
}

constexpr std::array<std::string_view, 256> kMarketTable = MakeMarketTable();

bool Begins(std::string_view code, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view p : prefixes) {
        if (code.starts_with(p)) return true;
    }
    return false;
}

std::int64_t NumericValue(std::string_view code) {
    std::int64_t value = 0;
    // Reads the leading digits only: "60A001" gives 60, and an empty code or one starting with a
    // letter gives 0.
    for (char c : code) {
        if (c < '0' || c > '9') break;
        if (value > 100000000000LL) break;  // far past every bound the rules compare with
        value = value * 10 + (c - '0');
    }
    return value;
}

bool ShanghaiIndex(std::string_view code) {
    const std::int64_t v = NumericValue(code);
    // "000300" is 300 and "990001" is above the range, so both are indices, while "600000" is not.
    // A code without leading digits counts as 0 and so as an index.
    return v < 1000 || v > 989999;
}

std::string_view ShenzhenCategory(std::string_view code) {
    if (Begins(code, {"39"})) return "深圳指数";
    if (Begins(code, {"4", "8"})) return "股转系统";
    if (Begins(code, {"30"})) return "创业板";
    // Must stay ahead of the "00" test, which would otherwise take these codes as well: "002001"
    // stops here, "000001" goes on to the next line.
    if (Begins(code, {"002", "003", "004"})) return "中小板";
    if (Begins(code, {"00"})) return "深圳A股";
    if (Begins(code, {"2"})) return "深圳B股";
    if (Begins(code, {"03"})) return "深圳权证";
    if (Begins(code, {"15", "16", "17", "18"})) return "深圳基金";
    if (Begins(code, {"10", "11", "12", "13", "14"})) return "深圳债券";
    return "深圳其它";
}

std::string_view ShanghaiCategory(std::string_view code) {
    if (Begins(code, {"880"})) return "板块指数";
    // Has to come before the "9" test: "990001" is an index, while "900901" is inside the number
    // range and goes on to the B shares.
    if (ShanghaiIndex(code)) return "上海指数";
    if (Begins(code, {"6"})) return "上海A股";
    if (Begins(code, {"9"})) return "上海B股";
    if (Begins(code, {"58"})) return "上海权证";
    if (Begins(code, {"50", "51"})) return "上海基金";
    if (Begins(code, {"01", "02", "1", "20"})) return "上海债券";
    return "上海其它";
}

}  // namespace

void MarketRules::FillMarketNames() { g_marketNamesFilled.store(true); }

std::string_view MarketRules::MarketName(std::int64_t market) {
    // The range check also keeps the index inside the 256 entries.
    if (market < 2 || market > 255 || !g_marketNamesFilled.load()) return {};
    return kMarketTable[static_cast<std::size_t>(market)];
}

std::string_view MarketRules::Category(std::string_view code, std::int64_t market) {
    // Only the low 32 bits of the market count, here and in the Is tests that take a market:
    // 4294967296 is treated as 0. MarketName does not narrow, so a direct call with that number
    // gives "".
    const auto low = static_cast<std::int32_t>(market);
    if (low == 0) return ShenzhenCategory(code);
    if (low == 1) return ShanghaiCategory(code);
    return MarketName(low);
}

bool MarketRules::IsABzs(std::string_view code, std::int64_t market) {
    const auto low = static_cast<std::int32_t>(market);
    if (low == 0) return Begins(code, {"39"});
    // The same two tests that open ShanghaiCategory, so the answer agrees with the index
    // categories there.
    if (low == 1) return Begins(code, {"880"}) || ShanghaiIndex(code);
    return false;
}

bool MarketRules::IsGzZs(std::string_view code, std::int64_t market) {
    return static_cast<std::int32_t>(market) == 44 && Begins(code, {"899"});
}

bool MarketRules::IsZs(std::string_view code, std::int64_t market) {
    switch (static_cast<std::int32_t>(market)) {
    case 12:
    case 27:
    case 37:
    case 42:
    // In these markets every code is an index, whatever its text; elsewhere the code decides.
    case 70: return true;
    default: return IsABzs(code, market) || IsGzZs(code, market);
    }
}

bool MarketRules::IsGgSetCode(std::int64_t market) {
    // Table numbers 22 to 25, the Hong Kong bonds and futures, answer false.
    switch (static_cast<std::int32_t>(market)) {
    case 26:
    case 27:
    case 31:
    case 32:
    case 48:
    case 49:
    case 71: return true;
    default: return false;
    }
}

bool MarketRules::IsABGG(std::string_view code, std::int64_t market) {
    // The exact length is also what allows code[0] and code[1] to be read below.
    if (code.size() != 6) return false;
    const auto low = static_cast<std::int32_t>(market);
    if (low == 0) return !Begins(code, {"15", "16", "17", "18", "39", "131"});
    if (low != 1) return false;
    // Drops the codes beginning with 5 except 58: "510050" is refused, "580001" goes on.
    if (code[0] == '5' && code[1] != '8') return false;
    if (Begins(code, {"880", "20"})) return false;
    const std::int64_t v = NumericValue(code);
    return v >= 1000 && v <= 989999;
}

bool MarketRules::IsABGG2(std::string_view keyword) {
    for (std::string_view k : {"ABGG", "KCB", "AGG", "BGG", "CYB"}) {
        if (keyword == k) return true;
    }
    return false;
}

std::int64_t MarketRules::GetSetcode(std::string_view code, std::int64_t market) {
    // The first match wins, so the length is looked at only when no prefix fits: "830001" gives 44
    // and "00700" gives 71. A code that fits nothing keeps the caller's market.
    if (Begins(code, {"4", "8"})) return 44;
    if (Begins(code, {"900"})) return 1;
    if (Begins(code, {"200"})) return 0;
    if (Begins(code, {"299"})) return 43;
    if (code.size() == 5) return 71;
    return market;
}

}  // namespace bridge
