#pragma once
// What the demo broker's tests share: the account they trade with and its answer texts read
// back as rows.

#include "tradeserver/BrokerSimulator.h"

#include <map>
#include <string>
#include <vector>

namespace tradeserver::test {

using Row = std::map<std::string, std::string>;

// 100000 in cash, 1000 of 600000 under holder A1, 5000 at bank 0102; trade password 135790.
inline BrokerAccount testAccount() {
    BrokerAccount account;
    account.account = "10000001";
    account.password = "135790";
    account.fundAccount = "10000001";
    account.cash = 100000;
    account.positions = {{"600000", "A1", 1000, 20.0}};
    account.banks = {{"0102", "演示银行", "6222", 5000}};
    return account;
}

// The rows of an answer table by field id ("146"), or one row {"error": text} for a message.
inline std::vector<Row> rowsOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from <= text.size();) {
        std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    auto cells = [](const std::string& line) {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
            out.push_back(line.substr(from, bar - from));
        return out;
    };
    if (lines.size() < 2) return {{{"error", cells(lines[0]).at(2)}}};
    const auto head = cells(lines[1]);
    std::vector<Row> rows;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;  // the line break that ends the headings of no rows
        const auto c = cells(lines[i]);
        Row row;
        for (std::size_t k = 0; k * 3 < head.size() && k < c.size(); ++k) row[head[k * 3].substr(1)] = c[k];
        rows.push_back(row);
    }
    return rows;
}

}  // namespace tradeserver::test
