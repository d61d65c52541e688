#pragma once
// Plays a few trading days before today into an account's fresh books, so that the demo's
// history pages (orders, fills, funds) have more than one day to show: a transfer from the
// bank, buys and sells that fill at once against the demo market, a buy that waits and lapses
// with its day, and a transfer back to the bank. For pictures and demos only; the server
// itself never plays days.

#include "tradeserver/BrokerSimulator.h"

#include "foundation/Clock.h"

#include <filesystem>
#include <string>

namespace tradeserver {

class BrokerPastDays {
public:
    static constexpr int kMaxDays = 30;

    // Plays `days` weekdays (1 to kMaxDays), the last one the weekday before today by `clock`,
    // and keeps the books in `file` as the server keeps them. False, and why in `error`, for a
    // file that exists already (books are never played over) or that could not be written.
    static bool play(const std::filesystem::path& file, const BrokerAccount& account, int days,
                     const platform::SystemClock& clock, std::string& error);
};

}  // namespace tradeserver
