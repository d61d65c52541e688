#include "tradeviews/TimedOutRequests.h"

#include <algorithm>
#include <utility>

namespace etrade {

void TimedOutRequests::ended(const ParseRecv& ending) {
    if (ending.requestSerial == 0 || !ending.IsOutcomeUnknown()) return;
    timedOut_.emplace_back(ending.requestSerial, sent_);
    if (timedOut_.size() > kKept) timedOut_.pop_front();
}

std::string TimedOutRequests::take(const ParseRecv& late) {
    const auto it = std::find_if(timedOut_.begin(), timedOut_.end(),
                                 [&](const auto& entry) { return entry.first == late.requestSerial; });
    if (late.requestSerial == 0 || it == timedOut_.end()) return {};
    std::string what = std::move(it->second);
    timedOut_.erase(it);
    return what;
}

bool TimedOutRequests::keeps(std::int32_t index) {
    if (timedOut_.empty() || index < 0 || kept_.size() >= kKept) return false;
    kept_.push_back(index);
    return true;
}

std::vector<std::int32_t> TimedOutRequests::released() {
    if (!timedOut_.empty()) return {};
    return std::exchange(kept_, {});
}

}  // namespace etrade
