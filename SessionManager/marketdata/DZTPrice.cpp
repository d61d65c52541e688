/*
 * Sorts a security into a numbered class by the leading characters of its code, then derives its
 * limit price from class, name and previous close. GetDZTCodeType picks the market's table, and
 * CalcDZTPrice uses the class to choose between no limit, 5 percent and 10 percent. The name is
 * tested before the class and can override it, so the order of those tests is part of the result.
 */
#include "marketdata/DZTPrice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// For a leading 0 the whole code decides by value: 000300 is 300 and gives 19, while 010107 is
// 10107 and gives 13.
short ShanghaiClass(char c0, char c1, char c2, long nValue) {
  switch (c0) {
  case '0': return nValue <= 999 ? 19 : 13;
  case '1': return c1 == '2' || c1 == '3' ? 14 : 15;
  case '2': return 16;
  case '5': return c1 == '8' ? 12 : 17;
  case '6': return 11;
  case '7': return c1 == '5' || c1 == '7' ? 13 : 19;
  case '9': return c1 == '0' && c2 == '0' ? 18 : 19;
  default: return 19;
  }
}

short ShenzhenClass(char c0, char c1, char c2) {
  switch (c0) {
  case '0':
    if (c1 == '3' || c1 == '8') return 1;
    if (c1 == '0') return c2 == '2' || c2 == '3' || c2 == '4' ? 8 : 0;
    return 10;
  case '1':
    if (c1 >= '0' && c1 <= '3') return static_cast<short>(2 + (c1 - '0'));
    if (c1 >= '5' && c1 <= '8') return 6;
    return 10;
  case '2': return 7;
  case '3': return c1 == '0' ? 9 : 10;
  case '4':
  case '8': return 21;
  default: return 10;
  }
}

bool NoLimit(short nClass) {
  switch (nClass) {
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 12:
  case 13:
  case 14:
  case 15:
  case 16: return true;
  default: return false;
  }
}

// Rounded to the tick: truncate(value + 0.5 + 0.001), in double precision.
double ToTick(double fValue) { return std::trunc(fValue + 0.5 + 0.001); }

}  // namespace

short GetDZTCodeType(int nMarket, LPCSTR lpszCode) {
  const char* code = lpszCode ? lpszCode : "";
  const char c0 = code[0];
  // Each character is read only if the one before it is not the terminator, so codes shorter than
  // three characters are not overrun.
  const char c1 = c0 ? code[1] : '\0';
  const char c2 = c1 ? code[2] : '\0';
  if (nMarket == 1) return ShanghaiClass(c0, c1, c2, std::atol(code));
  if (nMarket == 0) return ShenzhenClass(c0, c1, c2);
  return 10;
}

float CalcDZTPrice(LPCSTR lpszCode, LPCSTR lpszName, int nMarket, int nDirection, int nPrecision, float fPrevClose) {
  const short nClass = GetDZTCodeType(nMarket, lpszCode);
  const char* name = lpszName ? lpszName : "";
  if (name[0] == 'N') return 0.0f;
  const float fFactor = nPrecision == 3 ? 1000.0f : 100.0f;
  // A name that starts with S or contains ST gets 5 percent even in a class that NoLimit lists.
  bool bFivePercent = name[0] == 'S' || std::strstr(name, "ST") != nullptr;
  if (!bFivePercent) {
    if (NoLimit(nClass)) return 0.0f;
    bFivePercent = nClass == 21;
  }
  const double dClose = fPrevClose;
  const double dFactor = fFactor;
  if (nDirection == 1) {
    const double dRate = bFivePercent ? 0.05 : 0.10;
    // The step is rounded before it is added to the close. For 10.05 at 10 percent and two
    // decimals, 100.5 becomes 101, and 1.01 + 10.05 gives 11.06.
    const auto fStep = static_cast<float>(ToTick(dFactor * (dClose * dRate)));
    const float fUp = (fStep / fFactor + fPrevClose) * fFactor;
    return static_cast<float>(ToTick(fUp)) / fFactor;
  }
  const double dKeep = bFivePercent ? 0.95 : 0.90;
  // Down rounds the price itself, not the step: 10.05 * 0.90 is 904.5 hundredths, which gives
  // 9.05. Any direction other than 1 ends here.
  return static_cast<float>(ToTick(dFactor * (dClose * dKeep))) / fFactor;
}
