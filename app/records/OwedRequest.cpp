#include "records/OwedRequest.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace etrade {

namespace {

// The answer's column ids (the broker's 当日委托 list).
constexpr std::int32_t kContractField = 146, kCodeField = 140, kSideField = 130, kPriceField = 145,
                       kQuantityField = 144, kStateField = 147;

bool sameNumber(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (endA == a.c_str() || endB == b.c_str()) return false;
    return std::fabs(x - y) < 0.0005;
}

std::string rowNamed(const ParseRecv& orders, std::int32_t row) {
    std::string text = "合同号" + orders.getFieldData(row, kContractField);
    const std::string state = orders.getFieldData(row, kStateField);
    return state.empty() ? text : text + "," + state;
}

}  // namespace

std::optional<std::string> OwedRequest::outcomeIn(const ParseRecv& orders) const {
    const auto rows = static_cast<std::int32_t>(orders.sData.size());
    if (kind == Kind::Cancel) {
        for (std::int32_t row = 0; row < rows; ++row)
            if (orders.getFieldData(row, kContractField) == contract)
                return "该委托在当日委托中的状态:" + rowNamed(orders, row);
        return "未在当日委托中找到合同号" + contract + "的委托";
    }
    if (kind != Kind::Order) return std::nullopt;
    std::vector<std::int32_t> found;
    for (std::int32_t row = 0; row < rows; ++row) {
        if (orders.getFieldData(row, kCodeField) != code) continue;
        if (!sameNumber(orders.getFieldData(row, kQuantityField), quantity)) continue;
        if (!price.empty() && !sameNumber(orders.getFieldData(row, kPriceField), price)) continue;
        const std::string listedSide = orders.getFieldData(row, kSideField);
        if (side >= 0 && !listedSide.empty() && std::atoi(listedSide.c_str()) != side) continue;
        found.push_back(row);
    }
    if (found.empty()) return std::string("未在当日委托中找到,委托未送达");
    if (found.size() == 1) return "委托已提交," + rowNamed(orders, found.front());
    // The day's orders cannot tell which of them it is: each is named, none chosen.
    std::string text = "当日委托中有" + std::to_string(found.size()) + "笔与之相同的委托,可能是其中之一:";
    for (std::size_t i = 0; i < found.size(); ++i) text += (i == 0 ? "" : ";") + rowNamed(orders, found[i]);
    return text;
}

}  // namespace etrade
