/*
 * Turns a quote snapshot into the panel's short texts and the two bounds of its price cage. The
 * breed word, as breedOf() gives it, is the gate of most notice functions: where a notice does not
 * apply they return an empty string, which callers test to leave the line out. The bounds start
 * from a base price picked from the book, the last price or the close, and end on the price grid.
 * No state is kept, so calls may come in any order.
 */
#include "quoteviews/HqNoticeTexts.h"

#include "quote/QuoteRequests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace etrade {

namespace {

bool starOrChiNext(const std::string& breed) { return breed == "KCB" || breed == "CYB"; }

// Entry 0 of a book list as a number; nullopt when the list is empty.
std::optional<float> first(const std::vector<std::string>& list) {
    if (list.empty()) return std::nullopt;
    // Text that does not start with a number reads as 0, which the base price functions then pass
    // over like a missing price.
    return std::strtof(list.front().c_str(), nullptr);
}

// A cage bound on the price grid of `decimals`, toward the inside of the cage (down for the
// buy cap, up for the sell floor): rounded to the nearest tick, 102 % of 16.22 (16.5444)
// would let 16.55 through. The slack of about two float steps keeps a bound that lies on the
// grid (10.20 from 10.00) from losing a tick to the float's error.
float onTickInside(float v, std::int32_t decimals, bool down) {
    // The clamp limits the grid to between whole units and four decimals, whatever the snapshot
    // carries.
    const double scale = std::pow(10.0, std::clamp(decimals, 0, 4));
    const double x = static_cast<double>(v) * scale;
    // At x = 1020 the slack is about 0.00024, far below one tick yet enough to bring 1019.9999
    // back to 1020 before floor().
    const double slack = std::max(1e-4, std::fabs(x) * 2.4e-7);
    return static_cast<float>((down ? std::floor(x + slack) : std::ceil(x - slack)) / scale);
}

}  // namespace

std::string HqNoticeTexts::breedOf(std::int32_t setcode, const std::string& code) {
    // This test must come before the classifier, whose word for these codes would keep the
    // starOrChiNext() notices from showing.
    if (setcode == 0 && code.size() == 6 && (code.rfind("300", 0) == 0 || code.rfind("301", 0) == 0)) return "CYB";
    return QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(setcode), code);
}

bool HqNoticeTexts::isHuShenStock(std::int64_t setcode) {
    switch (setcode) {
    case 0:
    case 1:
    case 33:
    case 34:
    case 56:
    case 57:
    case 58: return true;
    default: return false;
    }
}

QString HqNoticeTexts::GetGDRDesByFlag(std::int32_t flag) {
    return (flag & 0x4000) != 0 ? QStringLiteral("含GDR") : QString();
}

// The number packs three parts: the ten-thousands give the category, the rest below 10000 the
// profit state by its hundreds, and the last two digits the voting rights. For example, 70102 has
// band 7, rest 102 and vote 2, and reads "科CDR 已盈利 投票权有差异".
QString HqNoticeTexts::GetSpecCDRStr(std::uint32_t type) {
    static const char* const categories[] = {nullptr,  "普CDR",           "沪伦CDR", "",     "含GDR",
                                             "注册制", "20%涨跌停价基金", "科CDR",   "创CDR"};
    // Band 0 is excluded below, so the null first entry is never read; band 3 is valid but has an
    // empty name.
    const std::uint32_t band = type / 10000;
    const QString category = band >= 1 && band <= 8 ? QString::fromUtf8(categories[band]) : QString();
    const std::uint32_t r = type % 10000;
    QString profit;
    if (r >= 100 && r <= 199) profit = QStringLiteral("已盈利");
    if (r >= 200 && r <= 299) profit = QStringLiteral("尚未盈利");
    QString vote;
    switch (r % 100) {
    case 1: vote = QStringLiteral("投票权无差异"); break;
    case 2: vote = QStringLiteral("投票权有差异"); break;
    case 3: vote = QStringLiteral("投票权有差异 VIE架构"); break;
    case 4: vote = QStringLiteral("投票权无差异 VIE架构"); break;
    default: break;
    }
    // Has to be tested before joining, since the joined text holds two spaces even when the three
    // parts are empty.
    if (category.isEmpty() && profit.isEmpty() && vote.isEmpty()) return {};
    QString text = category + ' ' + profit + ' ' + vote;
    // An empty category would leave the text starting with its separator.
    if (text.startsWith(' ')) text.remove(0, 1);
    return text;
}

// The two parts are joined without a separator, and either may be empty. The GDR mark is shown
// just for the markets isHuShenStock() accepts.
QString HqNoticeTexts::cdrNote(const SinHqInfo& q) {
    QString gdr;
    if (isHuShenStock(q.setcode) && (q.zqflag & 0x4000) != 0) gdr = GetGDRDesByFlag(q.zqflag);
    const QString special = q.dspectype != 0 ? GetSpecCDRStr(q.dspectype) : QString();
    return gdr + special;
}

QString HqNoticeTexts::GetCDRInfo(const SinHqInfo& q, const std::string& breed) {
    if (breed != "ABGG" && !starOrChiNext(breed)) return {};
    return cdrNote(q);
}

// Status numbers count from 1 and their meaning depends on the market: 3 is "连续竞价" in markets 0
// and 1 but "盘前竞价/美股盘前交易" elsewhere. Numbers outside the table give an empty string.
QString HqNoticeTexts::getOpenStatus(std::int64_t setcode, std::int32_t status) {
    static const char* const aShare[] = {
        "开盘前",        "开盘集合竞价", "连续竞价",     "收盘集合竞价", "闭市阶段", "连续竞价闭市", "盘后连续撮合",
        "停牌/临时停牌", "可恢复熔断",   "不可恢复熔断", "盘后停牌",     "波动中断", "盘中休市"};
    static const char* const other[] = {
        "未开盘", "已收盘", "盘前竞价/美股盘前交易", "收盘竞价/美股盘后交易", "盘中休市", "休市", "停牌"};
    if (setcode == 0 || setcode == 1) {
        return status >= 1 && status <= 13 ? QString::fromUtf8(aShare[status - 1]) : QString();
    }
    return status >= 1 && status <= 7 ? QString::fromUtf8(other[status - 1]) : QString();
}

QString HqNoticeTexts::GetJyZtInfo(const SinHqInfo& q, const std::string& breed) {
    if (!starOrChiNext(breed) || q.ksszt < 1) return {};
    const QString s = getOpenStatus(q.setcode, q.ksszt);
    return s.isEmpty() ? QString() : QStringLiteral("交易状态: ") + s;
}

// With fphvol 1,200,000 and a price of 50, the volume is 12000, still below the 100,000 where "万"
// begins, and the amount is 60,000,000, shown as "6000万".
QString HqNoticeTexts::GetPhInfo(const SinHqInfo& q, const std::string& breed) {
    if (!starOrChiNext(breed)) return {};
    const float v = q.fphvol / 100;
    QString volume = QStringLiteral("0");
    if (v >= 100000000.f)
        volume = QString::asprintf("%.1f亿", v / 100000000.f);
    else if (v >= 100000.f)
        volume = QString::asprintf("%.1f万", v / 10000.f);
    else if (v > 0)
        volume = QString::asprintf("%.0f", v);
    // The amount needs the undivided fphvol; v above is already a hundredth of it.
    const float a = q.fphvol * q.nowP;
    QString amount;
    if (a >= 100000000.f) {
        const float x = a / 100000000.f;
        amount = x >= 10000.f ? QString::asprintf("%.1f万亿", x / 10000.f)
            : x >= 1000.f     ? QString::asprintf("%.0f亿", x)
                              : QString::asprintf("%.1f亿", x);
    } else {
        const float x = a / 10000.f;
        // One decimal is kept up to 1000 and dropped from there, so the text stays short.
        amount = x >= 1000.f ? QString::asprintf("%.0f万", x) : QString::asprintf("%.1f万", x);
    }
    return QStringLiteral("盘后交易量:%1  额:%2").arg(volume, amount);
}

QString HqNoticeTexts::GetJysjjInfo(std::int32_t type, const std::string& breed) {
    return breed == "JYSJJ" && type >= 60000 && type <= 69999 ? QStringLiteral("20%涨跌停价基金") : QString();
}

// Takes the first price above 0.00001 in the order sell, buy, last, close; the buy ceiling is
// measured from it, hence the sell side first. With none usable it falls back to the buy entry, or
// 0 when that list is empty.
float HqNoticeTexts::GetKcbBasePrice(const SinHqInfo& q) {
    const auto sell = first(q.sellP);
    const auto buy = first(q.buyP);
    for (const std::optional<float>& p : {sell, buy, std::optional<float>(q.nowP), std::optional<float>(q.closeP)})
        if (p && *p > 0.00001f) return *p;
    return buy.value_or(0.f);
}

// The mirror of GetKcbBasePrice() for the sell floor: the buy side is asked first.
float HqNoticeTexts::GetKcbBasePrice2(const SinHqInfo& q) {
    const auto sell = first(q.sellP);
    const auto buy = first(q.buyP);
    for (const std::optional<float>& p : {buy, sell, std::optional<float>(q.nowP), std::optional<float>(q.closeP)})
        if (p && *p > 0.00001f) return *p;
    return sell.value_or(0.f);
}

// With two decimals and a base of 16.22, c is 16.5444 and the result 16.54.
float HqNoticeTexts::buyCeiling(const SinHqInfo& q) {
    const float d = static_cast<float>(1.0 / std::pow(10.0, q.dataPre));
    const float b = GetKcbBasePrice(q);
    // Written as a negated comparison so that a NaN base also ends here.
    if (!(b > 0.00001f)) return 0;
    float c = b * 1.02f;
    // On low prices 2 % is less than a tick and rounding down would land on the base itself. From
    // 0.30, c is 0.306, moves to 0.316 and gives 0.31.
    if (std::fabs(c - b) < d) c += d;
    // The limit is applied before rounding, and a topP of zero counts as no limit.
    if (c > 0.00001f && q.topP > 0.00001f && c > q.topP) c = q.topP;
    return onTickInside(c, q.dataPre, true);
}

// With two decimals and a base of 16.22, u is 15.8956 and rounds up to 15.90.
float HqNoticeTexts::sellFloor(const SinHqInfo& q) {
    const float d = static_cast<float>(1.0 / std::pow(10.0, q.dataPre));
    const float b = GetKcbBasePrice2(q);
    float floor = 0;
    if (b > 0.00001f) {
        float u = b * 0.98f;
        // The same one-tick widening as in buyCeiling(), downward: 0.30 gives 0.294, then 0.284,
        // and ends at 0.29.
        if (std::fabs(u - b) < d) u -= d;
        // A base of 0.01 drops below zero after the widening; the floor then stays 0, which means
        // none.
        if (u >= 0.00001f) floor = onTickInside(u, q.dataPre, false);
    }
    // This also runs without a base price, so lowP alone can supply the floor.
    if (q.lowP > 0.00001f && q.lowP > floor) floor = q.lowP;
    return floor;
}

QString HqNoticeTexts::GetSpecStr2(std::uint32_t type) {
    static const char* const names[] = {"创新-协议转让", "创新-做市转让",      "基础-协议转让", "基础-做市转让",
                                        "创新-竞价转让", "基础-竞价转让",      "优先股转让",    "两网及退市(A)",
                                        "两网及退市(B)", "新增挂牌和首日转让", "其他转让"};
    return type >= 1 && type <= 11 ? QString::fromUtf8(names[type - 1]) : QString();
}

// Builds the name, the status and, for types 2, 4, 5 and 6, a transfer note. An unknown type gives
// an empty string whatever the status.
QString HqNoticeTexts::GetSpecStr(std::uint32_t type, std::uint32_t status, const SinHqInfo& q) {
    QString name = GetSpecStr2(type);
    if (name.isEmpty()) return {};
    static const char* const statuses[] = {"正常交易", "首日交易", "新增交易",     "除权",
                                           "除息",     "除权除息", "停牌不可申报", "停牌可申报"};
    QString statusText = status >= 1 && status <= 8 ? QString::fromUtf8(statuses[status - 1]) : QString();
    const bool listing = type == 2 || type == 4 || type == 5 || type == 6;
    // Without this the name would be returned with a trailing space.
    if (!listing && status == 0) return name;
    QString transfer;
    const bool both = q.minP > 0.00001f && q.maxP > 0.00001f;
    // Statuses 7 and 8 are the suspended ones, so they carry no transfer note.
    if (status != 7 && status != 8 && listing) {
        if (type == 2 || type == 4) {
            if (q.closeP > 0.00001f || both) transfer = QStringLiteral("可协议转让");
        } else {
            // Types 5 and 6 also depend on lowP: when it is set, a close or a full minP and maxP
            // pair will do; when it is zero, the pair is required. Unlike types 2 and 4, they
            // state the negative too.
            const bool can = (q.lowP > 0.00001f && (q.closeP > 0.00001f || both)) || (q.lowP < 0.00001f && both);
            transfer = can ? QStringLiteral("可协议转让") : QStringLiteral("不可协议转让");
        }
    }
    // A transfer note replaces the plain "正常交易"; the other statuses stand beside it.
    if (status == 1 && transfer.size() > 1) statusText.clear();
    if (listing) return QStringLiteral("%1 挂牌 %2 %3").arg(name, statusText, transfer);
    return name + ' ' + statusText;
}

QString HqNoticeTexts::GetGgDesc(const SinHqInfo& q, const std::string& breed) {
    if (breed == "ABGG" || starOrChiNext(breed)) {
        QString d = cdrNote(q);
        // Breed "ABGG" gets the CDR note but no trading status.
        const QString p = starOrChiNext(breed) && q.ksszt > 0 ? getOpenStatus(q.setcode, q.ksszt) : QString();
        if (!p.isEmpty() && !d.isEmpty()) return QStringLiteral("交易状态: %1 %2").arg(p, d);
        if (!p.isEmpty()) return QStringLiteral("交易状态: ") + p;
        return d;
    }
    if (breed == "SBGG" && q.dspectype != 0) return GetSpecStr(q.dspectype, q.dspecstatus, q);
    return {};
}

// The input counts units of 10,000, so 10000 of them make one "亿": 12345 reads "1.23亿", 2500
// "2.5千万" and 350 "3.5百万".
QString HqNoticeTexts::shareCapitalText(double j) {
    if (j <= 0) return kNoShares.toString();
    if (j >= 1000000) return QString::asprintf("%.0f亿", j / 10000);
    if (j >= 100000) return QString::asprintf("%.1f亿", j / 10000);
    if (j >= 10000) return QString::asprintf("%.2f亿", j / 10000);
    if (j >= 1000) return QString::asprintf("%.1f千万", j / 1000);
    if (j >= 100) return QString::asprintf("%.1f百万", j / 100);
    return QString::asprintf("%.0f万", j);
}

// The steps here are strict, so exactly 10000 reads "10000万" where shareCapitalText() gives
// "1.00亿"; there are no steps below that.
QString HqNoticeTexts::floatSharesText(double a) {
    if (a <= 0) return kNoShares.toString();
    if (a > 1000000) return QString::asprintf("%.0f亿", a / 10000);
    if (a > 100000) return QString::asprintf("%.1f亿", a / 10000);
    if (a > 10000) return QString::asprintf("%.2f亿", a / 10000);
    return QString::asprintf("%.0f万", a);
}

QString HqNoticeTexts::volumeText(const SinHqInfo& q) {
    // The negated test treats a NaN price like a missing one.
    if (!(q.nowP > 0.01f)) return {};
    if (q.volume > 100000) return QString::asprintf("%.1f万", double(q.volume) / 10000);
    return QString::asprintf("%.0f", q.volume);
}

QString HqNoticeTexts::amountText(const SinHqInfo& q) {
    if (!(q.nowP > 0.01f)) return {};
    if (q.amount > 100000000) return QString::asprintf("%.2f亿", double(q.amount) / 100000000);
    return QString::asprintf("%.0f万", double(q.amount) / 10000);
}

// Four decimals are kept in both steps: 12345 reads "1.2345万".
QString HqNoticeTexts::largeNumberText(double v) {
    if (v >= 100000000) return QString::asprintf("%.4f亿", v / 100000000);
    if (v >= 10000) return QString::asprintf("%.4f万", v / 10000);
    return QString::asprintf("%.0f", v);
}

}  // namespace etrade
