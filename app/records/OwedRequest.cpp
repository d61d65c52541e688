#include "records/OwedRequest.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace etrade {

namespace {

// The answer's column ids (the broker's 当日委托 list).
constexpr std::int32_t kContractField = 146, kCodeField = 140, kSideField = 130, kPriceField = 145,
                       kQuantityField = 144, kStateField = 147;
// The transfer records' column ids (the broker's 转账查询 list).
constexpr std::int32_t kBankField = 1101, kSerialField = 1106, kAmountField = 1107, kDirectionField = 1108,
                       kCurrencyField = 132;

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

// A record's direction: listed as a number, or in words; -1 when neither says.
std::int32_t directionListed(const std::string& listed) {
    if (listed == "0" || listed == "1") return listed == "0" ? 0 : 1;
    if (listed.find("银行转证券") != std::string::npos || listed.find("转入") != std::string::npos) return 0;
    if (listed.find("证券转银行") != std::string::npos || listed.find("转出") != std::string::npos) return 1;
    return -1;
}

// A transfer record as the trader can find it again: its serial number, direction and amount,
// then what else the broker lists under a heading (its state, its time).
std::string recordNamed(const ParseRecv& records, std::int32_t row) {
    const std::string serial = records.getFieldData(row, kSerialField);
    std::string text = serial.empty() ? std::string() : "流水号" + serial + ",";
    text += records.getFieldData(row, kDirectionField) + ",金额" + records.getFieldData(row, kAmountField);
    for (const RecvField& column : records.sFieldColstr) {
        const std::int32_t id = column.m_dwFieldId;
        if (column.m_sFieldName.empty() || id == kBankField || id == kSerialField || id == kAmountField ||
            id == kDirectionField || id == kCurrencyField)
            continue;
        const std::string cell = records.getFieldData(row, id);
        if (!cell.empty()) text += "," + column.m_sFieldName + cell;
    }
    return text;
}

// What the rows `found` of `list` say became of a `noun`: not sent when none is it, sent when
// one is; when more than one could be, the list cannot tell which: each is named, none chosen.
std::string outcomeOf(const std::vector<std::int32_t>& found, const std::string& list, const std::string& noun,
                      const std::function<std::string(std::int32_t)>& named) {
    if (found.empty()) return "未在" + list + "中找到," + noun + "未送达";
    if (found.size() == 1) return noun + "已提交," + named(found.front());
    std::string text = list + "中有" + std::to_string(found.size()) + "笔与之相同的" + noun + ",可能是其中之一:";
    for (std::size_t i = 0; i < found.size(); ++i) text += (i == 0 ? "" : ";") + named(found[i]);
    return text;
}

}  // namespace

std::optional<std::string> OwedRequest::outcomeInTransfers(const ParseRecv& records) const {
    if (kind != Kind::Transfer || bank.empty()) return std::nullopt;
    const auto rows = static_cast<std::int32_t>(records.sData.size());
    std::vector<std::int32_t> found;
    for (std::int32_t row = 0; row < rows; ++row) {
        if (!sameNumber(records.getFieldData(row, kAmountField), amount)) continue;
        const std::string listedBank = records.getFieldData(row, kBankField);
        if (!listedBank.empty() && listedBank != bank) continue;
        const std::int32_t listed = directionListed(records.getFieldData(row, kDirectionField));
        if (direction >= 0 && listed >= 0 && listed != direction) continue;
        found.push_back(row);
    }
    return outcomeOf(found, "转账记录", "转账", [&](std::int32_t row) { return recordNamed(records, row); });
}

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
    return outcomeOf(found, "当日委托", "委托", [&](std::int32_t row) { return rowNamed(orders, row); });
}

}  // namespace etrade
