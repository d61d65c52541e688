#pragma once
// What a page's requests that ended without their answer were, so that a late answer can
// say what it answers. Answers of one page's orders (or cancels, or transfers) all carry
// the same request key; the connection numbers a time-out and the late answer to it alike
// (ParseRecv::requestSerial), and that number, not the key, finds the request. A page
// sends one such request at a time. Main thread only.

#include "records/ParseRecv.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace etrade {

class TimedOutRequests {
public:
    // Requests kept; the connection looks out for no more answers than this either.
    static constexpr std::size_t kKept = 8;

    // The request going out now is `what` (as the customer confirmed it).
    void sent(std::string what) { sent_ = std::move(what); }
    // The ending of the request sent last: a time-out keeps what it was under its number.
    void ended(const ParseRecv& ending);
    // What the late answer answers, forgotten then; "" when the page does not know it.
    std::string take(const ParseRecv& late);

    // The page leaves the registry (it is detached from the pane; shown again, it registers
    // under a new index). True when window index `index` must stay registered with the
    // page: requests sent under it may still be answered, and their answers would otherwise
    // reach nobody.
    bool keeps(std::int32_t index);
    // The indexes kept so that no longer wait for any answer: the page removes them.
    std::vector<std::int32_t> released();

private:
    std::string sent_;
    std::deque<std::pair<std::uint64_t, std::string>> timedOut_;
    std::vector<std::int32_t> kept_;
};

}  // namespace etrade
