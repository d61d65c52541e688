// Cases for the test harness's own test (scripts/tests/gtest-harness-test.sh): left alone
// they pass; told by the environment, one ends the process as code under test might, one
// skips, and the process can end before GoogleTest starts. Run whole, they pass like any.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

bool told(const char* what) {
    const char* value = std::getenv("ETRADE_HARNESS_PROBE");  // NOLINT(concurrency-mt-unsafe)
    return value != nullptr && std::strcmp(value, what) == 0;
}

// An executable that ends while it is being set up writes no report.
const bool kEndedAtStart =
    told("exit-at-start") && (std::exit(0), true);  // NOLINT(concurrency-mt-unsafe): no threads yet

TEST(HarnessProbe, Passes) { EXPECT_FALSE(kEndedAtStart); }

TEST(HarnessProbe, EndsTheProcessWhenTold) {
    if (told("exit")) std::exit(0);  // NOLINT(concurrency-mt-unsafe): the test's only thread
}

TEST(HarnessProbe, SkipsWhenTold) {
    if (told("skip")) GTEST_SKIP() << "told to skip";
}

}  // namespace
