/*
 * Checks that textToDouble keeps the point as its decimal sign while a CommaLocale object is
 * alive.
 */
#include "tcapi/TextNumber.h"

#include "tcapi/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(TextNumber, ReadsDecimalsLikeTheCLocale) {
  CommaLocale comma;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* pszText;
    double dValue;
  };
  // Reading stops at the first character that does not fit, so "1,5" gives 1, and text without a
  // number gives 0.
  const Case cases[] = {
      {"2.5", 2.5},  {" \t+2.5x", 2.5}, {"-0.125", -0.125}, {".5", 0.5},     {"1,5", 1.0},
      {"1e3", 1000}, {"-2E-2", -0.02},  {"+-1", 0},         {"--1", 0},      {"", 0},
      {"abc", 0},    {"1e999", inf},    {"-1e999", -inf},   {"1e-999", 0.0}, {"12", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_DOUBLE_EQ(tcapi::textToDouble(c.pszText), c.dValue);
  }
  EXPECT_EQ(tcapi::textToDouble(nullptr), 0.0);
  // NaN equals nothing, itself included, so it cannot stand in the table.
  EXPECT_TRUE(std::isnan(tcapi::textToDouble("nan")));
}

}  // namespace
