#pragma once
// TZ set for a test's life and put back as it was: a later case of the process reads the
// machine's clock in the zone it was given. Made before the test starts a thread and gone
// after its threads end: a fixture declares it before the members whose threads read the
// clock.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace platform::test {

// NOLINTBEGIN(concurrency-mt-unsafe): set before the test's threads start, put back after they end
class FixedTimeZone {
public:
    explicit FixedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~FixedTimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    FixedTimeZone(const FixedTimeZone&) = delete;
    FixedTimeZone& operator=(const FixedTimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace platform::test
