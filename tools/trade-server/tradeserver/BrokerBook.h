#pragma once
// The books of the simulated broker: each account's funds, holdings, bank links, orders
// and transfers, and the answers to the trading calls of a logged-in session (funds,
// positions, quantity and security lookups, orders and cancels, order lists, bank list,
// transfers, bank balances, password changes). Orders stay open until cancelled; a buy freezes its amount
// and a sell its quantity, so the demo shows both sides of a cancel.
//
// Not thread-safe: the simulator calls it under its own lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tradeserver {

struct BrokerAccount;

struct BrokerPosition {
    std::string code;
    std::string gddm;  // holder code
    std::int64_t quantity = 0;
    double cost = 0;  // per share
};

struct BrokerBank {
    std::string yhdm;
    std::string yhmc;
    std::string yhzh;
    double balance = 0;  // what the bank account holds
};

class BrokerBook {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // Opens (or reopens) the books of an account as the account record describes them.
    void open(const BrokerAccount& account);
    // The answer text of function `function` for the account's session; nothing for a
    // function the simulator does not serve.
    std::optional<std::string> answer(const std::string& account, std::int32_t function, const Fields& fields);
    // The account's trade password as last changed; null for an account without books.
    const std::string* passwordOf(const std::string& account) const;

private:
    struct Order {
        std::string id;
        std::string code;
        std::string gddm;
        std::int32_t side = 0;  // 0 buy, 1 sell
        double price = 0;
        std::int64_t quantity = 0;
        bool open = true;
    };
    struct Transfer {
        std::string bank;
        std::int32_t direction = 0;  // 0 bank to securities, 1 back
        double amount = 0;
    };
    struct Ledger {
        std::string fundAccount;
        std::string password;
        double cash = 0;
        double frozen = 0;
        std::vector<BrokerPosition> positions;
        std::vector<BrokerBank> banks;
        std::vector<Order> orders;
        std::vector<Transfer> transfers;
    };

    std::string funds(const Ledger& ledger) const;
    std::string positions(const Ledger& ledger) const;
    std::string maximum(const Ledger& ledger, const Fields& fields) const;
    std::string security(const Fields& fields) const;
    // The order page's look-up of a code: its name and the funds available for it.
    std::string securityFunds(const Ledger& ledger, const Fields& fields) const;
    std::string order(Ledger& ledger, const Fields& fields);
    std::string cancel(Ledger& ledger, const Fields& fields);
    std::string orders(const Ledger& ledger, bool openOnly) const;
    std::string banks(const Ledger& ledger) const;
    std::string transfer(Ledger& ledger, const Fields& fields);
    std::string transfers(const Ledger& ledger) const;
    std::string bankBalance(const Ledger& ledger, const Fields& fields) const;
    std::string changePassword(Ledger& ledger, const Fields& fields);
    std::int64_t sellable(const Ledger& ledger, std::string_view code, std::string_view gddm) const;

    std::map<std::string, Ledger> ledgers_;
    std::int32_t nextOrder_ = 1;
};

}  // namespace tradeserver
