#include "bridge/util/MarketRules.h"
#include "bridge/util/QorUtil.h"

namespace bridge {

std::optional<std::string> QorUtil::GetMarketDes(const std::string& code, std::int64_t setcode) {
    if (code.empty()) return std::nullopt;
    const std::string_view category = MarketRules::Category(code, setcode);
    if (category.empty()) return std::nullopt;
    return std::string(category);
}

bool QorUtil::IsABzs(const std::string& code, std::int64_t setcode) { return MarketRules::IsABzs(code, setcode); }
bool QorUtil::IsGzZs(const std::string& code, std::int64_t setcode) { return MarketRules::IsGzZs(code, setcode); }
bool QorUtil::IsZs(const std::string& code, std::int64_t setcode) { return MarketRules::IsZs(code, setcode); }

bool QorUtil::IsSHZSAg(const std::string& code, std::int64_t setcode) {
    const std::string_view c = MarketRules::Category(code, setcode);
    return c == "深圳A股" || c == "上海A股" || c == "创业板" || c == "中小板";
}

bool QorUtil::IsSHZSBg(const std::string& code, std::int64_t setcode) {
    const std::string_view c = MarketRules::Category(code, setcode);
    return c == "深圳B股" || c == "上海B股";
}

bool QorUtil::IsGgSetCode(std::int64_t setcode) { return MarketRules::IsGgSetCode(setcode); }
bool QorUtil::IsABGG(const std::string& code, std::int64_t setcode) { return MarketRules::IsABGG(code, setcode); }
bool QorUtil::IsABGG2(const std::string& keyword) { return MarketRules::IsABGG2(keyword); }

std::int64_t QorUtil::GetSetcode(const std::string& code, std::int64_t setcode) {
    return MarketRules::GetSetcode(code, setcode);
}

}  // namespace bridge
