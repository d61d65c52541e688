#pragma once
// What the simulated broker keeps for one account: funds, holdings, bank links, the day's
// orders and fills, the orders and fills of earlier days, transfers and the journal of every
// movement of funds. Plain data; BrokerBook changes it, BrokerMatcher fills its orders and
// BrokerBookFile keeps it across restarts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tradeserver {

struct BrokerPosition {
    std::string code;
    std::string gddm;  // holder code
    std::int64_t quantity = 0;
    double cost = 0;  // per share
    std::int64_t boughtToday = 0;  // not sellable before the next trading day
};

struct BrokerBank {
    std::string yhdm;
    std::string yhmc;
    std::string yhzh;
    double balance = 0;  // what the bank account holds
};

struct BrokerOrder {
    std::string id;
    std::string code;
    std::string gddm;
    std::int32_t side = 0;  // 0 buy, 1 sell
    double price = 0;
    std::int64_t quantity = 0;
    std::int64_t filled = 0;
    bool open = true;  // false once cancelled or wholly filled
    std::string time;  // HH:MM:SS
    std::int64_t lastRound = -1;  // the last round of the book it took depth from

    std::int64_t remaining() const { return quantity - filled; }
};

struct BrokerFill {
    std::string id;
    std::string orderId;
    std::string code;
    std::string gddm;
    std::int32_t side = 0;
    double price = 0;
    std::int64_t quantity = 0;
    std::string time;  // HH:MM:SS
};

struct BrokerTransfer {
    std::string bank;
    std::int32_t direction = 0;  // 0 bank to securities, 1 back
    double amount = 0;
    std::string serial;  // its 流水号: its place among the account's transfers, from 1
    std::string time;  // HH:MM:SS; empty for one kept before transfers had one
};

// One earlier trading day's orders and fills as the day closed: every order is closed.
struct BrokerDay {
    std::int32_t date = 0;  // yyyymmdd
    std::vector<BrokerOrder> orders;
    std::vector<BrokerFill> fills;
};

// One movement of funds in the account's journal.
struct BrokerFlow {
    enum Kind : std::int32_t { Buy = 0, Sell = 1, BankIn = 2, BankOut = 3 };

    std::int32_t date = 0;  // yyyymmdd
    std::string time;  // HH:MM:SS
    std::int32_t kind = Buy;
    std::string code;  // the security of a fill, the bank of a transfer
    double price = 0;  // fills only
    std::int64_t quantity = 0;  // fills only
    double amount = 0;  // what moved, never negative: the kind says which way
    double balance = 0;  // the cash after the movement

    bool outgoing() const { return kind == Buy || kind == BankOut; }
};

struct BrokerLedger {
    std::string fundAccount;
    std::string password;  // never written to the book file
    // The account's holder codes and their account types, from the account; never written
    // to the book file.
    std::map<std::string, std::int32_t> holders;
    std::int32_t date = 0;  // the trading day the orders and fills belong to (yyyymmdd)
    double cash = 0;
    double frozen = 0;
    std::vector<BrokerPosition> positions;
    std::vector<BrokerBank> banks;
    std::vector<BrokerOrder> orders;
    std::vector<BrokerFill> fills;
    std::vector<BrokerTransfer> transfers;
    std::vector<BrokerDay> pastDays;  // oldest first
    std::vector<BrokerFlow> flows;  // oldest first
};

}  // namespace tradeserver
