// Answer pages built from the client state's cached records, and the colour helpers.

#include "records/ClientInfo.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace etrade {
namespace {

std::string fixed(double value, int decimals) {
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

CacheRow companyRow(const JjgsInfo& company) {
    return {{company.jjgsdm, company.jjgsmc}, ClientInfo::GetUIColorFromJjbs(company.njjbs)};
}

CacheRow accountRow(const JjZhInfo& account) {
    return {{account.jjgsdm, account.jjgsmc, account.jjzh, account.khmc, account.zjhm}, Color::white()};
}

CacheRow productRow(const JjdmInfo& product) {
    return {{product.jjdm, product.jjmc, product.jjgsdm, fixed(product.jjjz, 3), product.jjjyzt,
             fixed(product.grzdsgje, 3), fixed(product.frzdsgje, 3), fixed(product.zdcyfe, 3),
             fixed(product.zgshfe, 2)},
            ClientInfo::GetUIColorFromJjbs(product.njjbs)};
}

template <class Item>
std::int32_t sizeOf(const std::vector<Item>& items) {
    return static_cast<std::int32_t>(std::min<std::size_t>(items.size(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TextAttributes ClientInfo::getAttributes(std::string_view, double fontSize, Color color, std::int32_t alignment) {
    TextAttributes attributes;
    attributes.fontFamily.clear();  // the system font
    attributes.fontSize = fontSize;
    attributes.foreground = color;
    attributes.alignment = alignment;
    attributes.lineBreakMode = TextAttributes::kTruncateTail;
    return attributes;
}

Color ClientInfo::GetUIColorFromJjbs(std::int32_t flag) { return flag == 1 ? Color::red() : Color::white(); }

Color ClientInfo::GetUIColorFromfdyk(float amount) const {
    if (amount > 0) return Color::red();
    if (amount < 0) return Color::blue();
    return textColor();  // zero, or not a number
}

Color ClientInfo::textColor() const { return appearanceTextColor(m_appearance.get(), m_productVersion); }

void ClientInfo::widenColumns(ParseRecv* parse, const std::vector<std::string>& cells) const {
    if (parse == nullptr || m_measurer == nullptr) return;
    const std::size_t n = std::min(parse->sFieldColstr.size(), cells.size());
    const TextAttributes attributes = getAttributes("Arial", 20.0, Color::white(), TextAttributes::kCenter);
    for (std::size_t j = 0; j < n; ++j)
        parse->sFieldColstr[j].widenTo(m_measurer->boundingSize(cells[j], attributes).width);
}

// Records StartIndex .. StartIndex + ReqLines - 1 (from 1); makeRow may drop a record (an
// empty optional), which then does not count, so the page reaches further down the list.
template <class Item, class MakeRow>
void ClientInfo::page(const std::vector<Item>& items, std::int32_t total, std::vector<CacheRow>& rows, ParseRecv* parse,
                      std::int32_t StartIndex, std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag,
                      MakeRow&& makeRow) const {
    rownum = total;
    sucflag = true;
    if (ReqLines <= 0 || total < StartIndex) return;
    std::int64_t i = static_cast<std::int64_t>(StartIndex) - 1;
    std::int32_t added = 0;
    do {
        if (i >= 0 && static_cast<std::size_t>(i) < items.size()) {
            std::optional<CacheRow> row = makeRow(items[static_cast<std::size_t>(i)]);
            if (row) {
                widenColumns(parse, row->cells);
                rows.push_back(std::move(*row));
                ++added;
            }
        }
        ++i;
    } while (added < ReqLines && i < total);
}

std::string ClientInfo::GetGdCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                       std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) {
    static const GdInfo none;
    const GdInfo& holders = gdinfos ? *gdinfos : none;
    page(holders.gddms, holders.m_gdcount, rows, parse, StartIndex, ReqLines, rownum, sucflag,
         [&](const GdmxInfo& gd) -> std::optional<CacheRow> {
             if (gd.GetWtTypeStr().empty())  // a market the holder records do not name
                 return std::nullopt;
             const bool ownAccount = !gd.zjzh.empty() && gd.zjzh != "0";
             return CacheRow{{gd.gddm + holders.GetMainGdStr(gd.gddm), gd.gdmc, gd.GetWtTypeStrGDLB(),
                              ownAccount ? gd.zjzh : GetZjzh()},
                             textColor()};
         });
    return {};
}

std::string ClientInfo::GetJjgsCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                         std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const {
    static const std::vector<JjgsInfo> none;
    const auto& items = jjinfos ? jjinfos->jjgsinfo : none;
    page(items, sizeOf(items), rows, parse, StartIndex, ReqLines, rownum, sucflag,
         [](const JjgsInfo& c) { return std::optional(companyRow(c)); });
    return {};
}

std::string ClientInfo::GetJjzhCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                         std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const {
    static const std::vector<JjZhInfo> none;
    const auto& items = jjinfos ? jjinfos->jjzhinfo : none;
    page(items, sizeOf(items), rows, parse, StartIndex, ReqLines, rownum, sucflag,
         [](const JjZhInfo& a) { return std::optional(accountRow(a)); });
    return {};
}

std::string ClientInfo::GetJjdmCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                         std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const {
    static const std::vector<JjdmInfo> none;
    const auto& items = jjinfos ? jjinfos->jjdminfo : none;
    page(items, sizeOf(items), rows, parse, StartIndex, ReqLines, rownum, sucflag,
         [](const JjdmInfo& p) { return std::optional(productRow(p)); });
    return {};
}

std::string ClientInfo::GetLcgsCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                         std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const {
    static const std::vector<JjgsInfo> none;
    const auto& items = lcinfos ? lcinfos->jjgsinfo : none;
    page(items, sizeOf(items), rows, parse, StartIndex, ReqLines, rownum, sucflag,
         [](const JjgsInfo& c) { return std::optional(companyRow(c)); });
    return {};
}

std::string ClientInfo::GetLczhCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                         std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const {
    static const std::vector<JjZhInfo> none;
    const auto& items = lcinfos ? lcinfos->jjzhinfo : none;
    page(items, sizeOf(items), rows, parse, StartIndex, ReqLines, rownum, sucflag,
         [](const JjZhInfo& a) { return std::optional(accountRow(a)); });
    return {};
}

std::string ClientInfo::GetLcdmCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                         std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const {
    static const std::vector<JjdmInfo> none;
    const auto& items = lcinfos ? lcinfos->jjdminfo : none;
    page(items, sizeOf(items), rows, parse, StartIndex, ReqLines, rownum, sucflag,
         [](const JjdmInfo& p) { return std::optional(productRow(p)); });
    return {};
}

}  // namespace etrade
