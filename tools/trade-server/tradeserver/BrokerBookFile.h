#pragma once
// The demo broker's books in a file of their own, so that a restart of the server keeps
// orders, fills, funds and holdings. One record a line, fields split by '|':
//
//   etrade loopback trade book 1
//   next|<next order number>|<next fill number>
//   account|<account>|<date>|<cash>|<frozen>
//   position|<code>|<holder>|<quantity>|<cost>|<bought today>
//   bank|<bank code>|<balance>
//   order|<id>|<code>|<holder>|<side>|<price>|<quantity>|<filled>|<open>|<time>|<round>
//   fill|<id>|<order id>|<code>|<holder>|<side>|<price>|<quantity>|<time>
//   transfer|<bank code>|<direction>|<amount>
//   pastorder|<date>|<the fields of an order line>
//   pastfill|<date>|<the fields of a fill line>
//   flow|<date>|<time>|<kind>|<code>|<price>|<quantity>|<amount>|<balance after>
//
// Records after an account line belong to that account; order and fill lines are the
// account's day, the past ones an earlier day's. Books written before earlier days and the
// journal of funds were kept have no such lines and read as books without a history.
// Passwords are never written.

#include "tradeserver/BrokerLedger.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tradeserver {

struct BrokerBooks {
    std::map<std::string, BrokerLedger> ledgers;
    std::int32_t nextOrder = 1;
    std::int32_t nextFill = 1;
};

class BrokerBookFile {
public:
    static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;

    static std::string format(const BrokerBooks& books);
    // The books the text holds; nothing (and why in `error`) for any malformed record.
    static std::optional<BrokerBooks> parse(std::string_view text, std::string& error);
    // Whether a holder code can be written and read back: empty, or up to 64 characters
    // with no field or line break.
    static bool keepsHolder(std::string_view code);
};

}  // namespace tradeserver
