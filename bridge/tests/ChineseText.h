#pragma once
// 中文 in UTF-8 and in GBK, for the tests of conversions at the core's boundary.

namespace bridge::test {

inline constexpr char kChineseUtf8[] = "\xe4\xb8\xad\xe6\x96\x87";
inline constexpr char kChineseGbk[] = "\xd6\xd0\xce\xc4";

}  // namespace bridge::test
