/*
 * Builds the table of typed shortcuts that lead to list pages, trading functions, chart periods
 * and indicators. Each record pairs a sign, the text to type, with a type id and two parameters,
 * all held as text; indexCommands turns such fields into numbers with leadingInt. The search
 * compares a key with the beginning of the sign and walks records in table order, so the order of
 * the pushes decides which hits come first and which are cut off at the result limit.
 */
#include "quote/EGetData.h"

namespace etrade {

namespace {

// Makes one record, with the sign doubling as the code shown in the result list. Shortcuts that
// name no security keep the defaults: an empty gpcode and setcode "-1", which matches neither
// market table (0 and 1).
CommandRecord command(std::string sign, std::string name, std::string typeId, std::string paraOne, std::string paraTwo,
                      std::string gpcode = {}, std::string setcode = "-1") {
    CommandRecord r;
    // This copy has to come before the move on the next line; in the other order showcode would be
    // filled from a moved-from string.
    r.showcode = sign;
    r.sign = std::move(sign);
    r.gpcode = std::move(gpcode);
    r.setcode = std::move(setcode);
    r.gpname = std::move(name);
    r.typeid_ = std::move(typeId);
    r.paraone = std::move(paraOne);
    r.paratwo = std::move(paraTwo);
    return r;
}

}  // namespace

// Page and function shortcuts of the keyboard search, in the order they are listed.
std::vector<CommandRecord> EGetData::buildCommandTable() {
    std::vector<CommandRecord> t;
    // One slot per record: 13 market lists, 12 rankings, 3 pages, 4 index shortcuts, 6 trading
    // functions, 16 period signs and 21 indicators make 75. A wrong figure costs only a
    // reallocation or some spare room.
    t.reserve(75);

    // Rows of the two list blocks, which share type id 6004 and differ in their parameters only.
    struct Row {
        const char* sign;
        const char* name;
        const char* one;
        const char* two;
    };
    // Market lists.
    for (const Row& r : std::initializer_list<Row>{{"1", "上证A股", "0", "0"},
                                                   {"2", "上证B股", "1", "0"},
                                                   {"3", "深证A股", "2", "0"},
                                                   {"4", "深证B股", "3", "0"},
                                                   {"5", "上证债券", "4", "0"},
                                                   {"6", "深证债券", "5", "0"},
                                                   {"7", "沪深A股", "6", "0"},
                                                   {"8", "沪深B股", "7", "0"},
                                                   {"9", "中小企业", "12", "0"},
                                                   {"11", "沪深权证", "13", "0"},
                                                   {"12", "创业板", "14", "0"},
                                                   {"13", "科创板", "8", "0"},
                                                   {"15", "科创板CDR", "11038", "0"}})
        t.push_back(command(r.sign, r.name, "6004", r.one, r.two));

    // Ranking lists.
    for (const Row& r : std::initializer_list<Row>{{"61", "沪A涨幅排名", "0", "14"},
                                                   {"62", "沪B涨幅排名", "1", "14"},
                                                   {"63", "深A涨幅排名", "2", "14"},
                                                   {"64", "深B涨幅排名", "3", "14"},
                                                   {"65", "沪债涨幅排名", "4", "14"},
                                                   {"66", "深债涨幅排名", "5", "14"},
                                                   {"67", "沪深A涨幅排名", "6", "14"},
                                                   {"68", "沪深B涨幅排名", "7", "14"},
                                                   {"69", "中小企业涨幅排名", "12", "14"},
                                                   {"611", "沪深权证涨幅排名", "13", "14"},
                                                   {"612", "创业板涨幅排名", "14", "14"},
                                                   {"613", "科创板涨幅排名", "8", "8"}})
        t.push_back(command(r.sign, r.name, "6004", r.one, r.two));

    // Pages.
    t.push_back(command("10", "基本资料", "6006", "-1", "-1"));
    // Signs are text, so the leading zero counts: "06" and "6" are different shortcuts, and a key
    // of "0" reaches 06, 05, 03 and 04 in that order.
    t.push_back(command("06", "自选股", "6004", "100", "0"));
    t.push_back(command("05", "类型切换", "6010", "-1", "-1"));

    // Index shortcuts.
    t.push_back(command("03", "上证领先指标", "6001", "1", "-1", "999999", "1"));
    // The last two arguments name the security to open. Its setcode follows the numbering of the
    // code tables, 0 for Shenzhen and 1 for Shanghai, and has to agree with the code beside it.
    t.push_back(command("04", "深证领先指标", "6001", "1", "-1", "399001", "0"));
    t.push_back(command("300", "沪深300走势", "6001", "1", "-1", "399300", "0"));
    t.push_back(command("180", "上证180走势", "6001", "1", "-1", "000010", "1"));

    // Trading functions.
    struct Trade {
        // Unlike the list rows, a trading row brings its own type id; the second parameter is the
        // same for the whole block and is added at the push.
        const char* sign;
        const char* name;
        const char* typeId;
        const char* one;
    };
    // Signs may begin with one another: a key of "22" matches 22, 221 and 223, in table order.
    for (const Trade& r : std::initializer_list<Trade>{{"21", "闪电买入", "6100", "0"},
                                                       {"23", "闪电卖出", "6100", "1"},
                                                       {"22", "委托撤单", "6104", "7"},
                                                       {"221", "普通买入", "6106", "0"},
                                                       {"223", "普通卖出", "6106", "1"},
                                                       {"20", "交易委托", "6108", "-1"}})
        t.push_back(command(r.sign, r.name, r.typeId, r.one, "0"));

    // K-line periods, under their names and again under their numbers.
    const std::pair<const char*, const char*> periods[] = {{"日线", "4"},     {"周线", "5"},    {"月线", "6"},
                                                           {"年线", "11"},    {"5分钟线", "0"}, {"15分钟线", "1"},
                                                           {"30分钟线", "2"}, {"60分钟线", "3"}};
    // Two runs of eight signs, both in the order of periods. A new period needs an entry at the
    // same place in each run, and the 8 and 16 of the loop changed along with it.
    const char* periodSigns[] = {"DAY", "WEEK", "MONTH", "YEAR", "M5", "M15", "M30", "M60",
                                 "96",  "97",   "98",    "99",   "92", "93",  "94",  "95"};
    // The remainder maps both runs onto one period list: "M5" at i = 4 and "92" at i = 12 both
    // give 12 % 8 = 4, the five-minute line with parameter "0".
    for (std::size_t i = 0; i < 16; ++i)
        t.push_back(command(periodSigns[i], periods[i % 8].first, "6002", periods[i % 8].second, "0"));

    // Indicators, by their index.
    const std::pair<const char*, const char*> indicators[] = {
        {"MACD", "平滑异同平均"},   {"KDJ", "经典版KDJ"},    {"RSI", "相对强弱指标"}, {"BIAS", "乖离率"},
        {"DMA", "平均差"},          {"OBV", "积累能量线"},   {"ROC", "变动率指标"},   {"MTM", "动量线"},
        {"CR", "带状能量线"},       {"DMI", "趋向指标"},     {"BRAR", "情绪指标"},    {"VR", "成交量变动率"},
        {"TRIX", "三重指数平均线"}, {"EMV", "简易波动指标"}, {"WR", "威廉指标"},      {"CCI", "商品路径指标"},
        {"PSY", "心理线"},          {"DPO", "区间震荡线"},   {"BOLL", "布林线"},      {"ASI", "振动升降指标"},
        {"SAR", "抛物线指标"}};
    // The position in the list becomes the second parameter, from 0 for MACD to 20 for SAR.
    // Inserting or reordering a row renumbers those after it, so a new indicator belongs at the
    // end unless the receiver of the number changes too.
    int index = 0;
    for (auto [sign, name] : indicators) t.push_back(command(sign, name, "6002", "-1", std::to_string(index++)));
    return t;
}

}  // namespace etrade
