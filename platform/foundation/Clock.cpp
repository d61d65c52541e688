/*
 * Hands out one shared clock of each real kind, made on first use; that initialization is
 * thread-safe.
 */
#include "foundation/Clock.h"

namespace platform {

std::shared_ptr<Clock> SteadyClock::instance() {
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

std::shared_ptr<SystemClock> RealSystemClock::instance() {
    static const auto clock = std::make_shared<RealSystemClock>();
    return clock;
}

}  // namespace platform
