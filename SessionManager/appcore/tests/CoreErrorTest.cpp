/*
 * Checks that an error index is looked up by its magnitude, giving a code and a byte-exact text,
 * and that indexes without an entry get one common text.
 */
#include "appcore/CoreError.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct ErrorCase {
  int nIndex;
  int nCode;
  std::string text;
};

TEST(CoreErrorTest, TextsAndCodesByMagnitude) {
  const std::string kNoSuchError = "\xce\xde\xb4\xcb\xb4\xed\xce\xf3\xd0\xc5\xcf\xa2";
  const std::string kLoggingIn = "\xd5\xfd\xd4\xda\xb5\xc7\xc2\xbd,\xc7\xeb\xc9\xd4\xba\xf3";
  // 12 and -12 both give -1004. Outside the known indexes the magnitude itself comes back as the
  // code, so -30 gives 30; INT_MIN has no positive counterpart in an int and is expected back
  // unchanged.
  const ErrorCase cases[] = {
      {0, 0, "\xb3\xc9\xb9\xa6"},
      {1, -1, "\xca\xa7\xb0\xdc"},
      {5, -5, kNoSuchError},
      {7, -11, "\xc7\xeb\xc7\xf3\xb3\xac\xca\xb1!"},
      {12, -1004, "\xb4\xb4\xbd\xa8JOB\xca\xa7\xb0\xdc"},
      {-12, -1004, "\xb4\xb4\xbd\xa8JOB\xca\xa7\xb0\xdc"},
      {19, -1506, kLoggingIn},
      {-19, -1506, kLoggingIn},
      {23, -1702, "\xb1\xa3\xb4\xe6\xc5\xe4\xd6\xc3\xca\xa7\xb0\xdc"},
      {24, 24, kNoSuchError},
      {1000, 1000, kNoSuchError},
      {30, 30, kNoSuchError},
      {-30, 30, kNoSuchError},
      {INT_MAX, INT_MAX, kNoSuchError},
      {INT_MIN, INT_MIN, kNoSuchError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nIndex);
    EXPECT_EQ(CoreErrorCode(c.nIndex), c.nCode);
    EXPECT_EQ(std::string(CoreErrorText(c.nIndex)), c.text);
  }
}

}  // namespace
