/*
 * Sorts a security into a breed-type word by its market number and the form of its code.
 * ClassifyBreedType picks one of four rule sets by market, and GetBreedTypeStr puts the answer
 * through the alias table. Within a rule set the first match wins, so narrow prefixes have to
 * stand before wider ones. The short name and the market group come from the market number alone.
 */
#include "appcore/BreedType.h"

#include "appcore/CBreedTypeMap.h"

#include <cstring>
#include <initializer_list>

namespace {

// The terminator of a shorter code ends the comparison as a mismatch, so a code of any length can
// be tested.
bool Begins(LPCSTR lpszCode, LPCSTR lpszHead) { return std::strncmp(lpszCode, lpszHead, std::strlen(lpszHead)) == 0; }

bool BeginsAny(LPCSTR lpszCode, std::initializer_list<LPCSTR> heads) {
  for (LPCSTR lpszHead : heads)
    if (Begins(lpszCode, lpszHead)) return true;
  return false;
}

bool IsIn(short nMarket, std::initializer_list<int> markets) {
  for (int n : markets)
    if (n == nMarket) return true;
  return false;
}

// The leading decimal digits as an unsigned 32-bit number (wrapping, as the codes never
// reach it), 0 when there are none.
uint32_t LeadingCodeNumber(LPCSTR lpszCode) {
  uint32_t n = 0;
  for (const char* p = lpszCode; *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<uint32_t>(*p - '0');
  return n;
}

LPCSTR ClassifyShenzhen(LPCSTR c) {
  // The second character is read only after the first has matched, so an empty code stops at its
  // terminator and ends as "ABOTHER".
  if (c[0] == '1' && c[1] >= '5' && c[1] <= '8') return "JYSJJ";
  if (c[0] == '3' && c[1] == '9') return "JYSZS";
  // Has to come before the "13" in the last list: "131810" is "ZQHG", while "130001" ends as
  // "ZQOTHER".
  if (Begins(c, "131")) return "ZQHG";
  if (Begins(c, "12")) return "KZZ";
  if (Begins(c, "30")) return "CYB";
  if (Begins(c, "00")) return "AGG";
  if (Begins(c, "20")) return "BGG";
  if (BeginsAny(c, {"10", "11", "13", "14", "19"})) return "ZQOTHER";
  return "ABOTHER";
}

LPCSTR ClassifyShanghai(LPCSTR c) {
  if (c[0] == '5' && c[1] != '8') return "JYSJJ";
  // Once "880" has matched, the fourth character is at worst the terminator: "880301" gives
  // "HYBKZS", "880201" gives "BKZS".
  if (Begins(c, "88") && c[2] == '0') return (c[3] == '3' || c[3] == '4') ? "HYBKZS" : "BKZS";
  if (Begins(c, "204")) return "ZQHG";
  if (BeginsAny(c, {"11", "132"})) return "KZZ";
  // One unsigned comparison finds numbers below 1000 and above 989999, because the small ones wrap
  // round: "000001" becomes 1 - 1000, a huge value, and is "JYSZS"; "600000" becomes 599000 and
  // goes on to "AGG".
  if (LeadingCodeNumber(c) - 1000u > 988999u) return "JYSZS";
  // Has to stand before the test for '6', which would make these codes "AGG".
  if (BeginsAny(c, {"688", "689"})) return "KCB";
  if (c[0] == '6') return "AGG";
  if (Begins(c, "900")) return "BGG";
  if (c[0] == '0' || c[0] == '1') return "ZQOTHER";
  return "ABOTHER";
}

LPCSTR ClassifyAnyMarket(LPCSTR c) {
  const size_t nLength = std::strlen(c);
  // Length decides before the prefix here: "00700" has five characters and is "HKGG", although it
  // starts with "00".
  if (nLength == 5) return "HKGG";
  if (nLength != 6) return "ABOTHER";
  if (BeginsAny(c, {"00", "30"}) || c[0] == '6') return "AGG";
  if (BeginsAny(c, {"20", "900"})) return "BGG";
  return "ABOTHER";
}

LPCSTR ClassifyOther(short m, LPCSTR c) {
  if (m >= 4 && m <= 9) return "QQGG";
  if (IsIn(m, {10, 11, 101})) return "FEGG";
  if (m == 12) return "FOREZS";
  if ((m >= 13 && m <= 20) || IsIn(m, {39, 50, 76})) return "OTHERQH";
  if (IsIn(m, {22, 31, 43, 48, 49, -2})) return "HKGG";
  if (m == 27) return "HKZS";
  // "L9" may stand anywhere in the code: "IFL9" gives "QHZS", "IF2406" gives "MAINQH".
  if ((m >= 28 && m <= 30) || IsIn(m, {47, 60})) return std::strstr(c, "L9") ? "QHZS" : "MAINQH";
  if (m == 32) return "HKQZ";
  if (m == 33) return "FUND";
  if (m == 34) return "BFUND";
  if (m == 37) return BeginsAny(c, {"899", "NQ"}) ? "SBZS" : "SIMPLE";
  if (m == 38) return "HGZB";
  if (IsIn(m, {40, 41})) return "SIMPLEMG";
  if (m == 42) return "QHZS";
  if (m == 44) return BeginsAny(c, {"899", "NQ"}) ? "SBZS" : "SBGG";
  if (m == 46) return "SIMPLEQH";
  if (m == 56) return "SMFUND";
  if (m == 57) return "QSFUND";
  if (m == 58) return "QSBFUND";
  if (IsIn(m, {62, 69, 102})) return "SIMPLE";
  if (m == 70) return "BKZS";
  if (m == 71) return "GGT";
  if (m == 73) return "DEGG";
  if (m == 74) return "MGGG";
  // Markets 55 and 75 end here although kShortNames lists them.
  return "NONE";
}

struct ShortName {
  short nMarket;
  LPCSTR lpszName;
};

constexpr ShortName kShortNames[] = {
    {4, "OZ"},  {5, "OD"},  {6, "OS"},  {7, "OJ"},  {8, "QQ"},  {9, "SQ"},  {10, "FE"},  {11, "FX"},  {12, "WI"},
    {13, "GO"}, {14, "LM"}, {15, "IP"}, {16, "CO"}, {17, "NY"}, {18, "CB"}, {19, "TO"},  {20, "NB"},  {22, "KB"},
    {27, "FH"}, {28, "QZ"}, {29, "QD"}, {30, "QS"}, {31, "KH"}, {32, "KR"}, {33, "FU"},  {34, "FB"},  {37, "FW"},
    {38, "HG"}, {39, "ML"}, {40, "CH"}, {41, "MG"}, {42, "TI"}, {43, "HB"}, {44, "SB"},  {46, "SG"},  {47, "CZ"},
    {48, "KG"}, {49, "KT"}, {50, "BH"}, {55, "HJ"}, {56, "TA"}, {57, "TB"}, {58, "TC"},  {60, "MA"},  {62, "ZZ"},
    {70, "UZ"}, {71, "GH"}, {73, "DE"}, {74, "US"}, {75, "UK"}, {76, "QL"}, {101, "FR"}, {102, "GZ"},
};

}  // namespace

LPCSTR ClassifyBreedType(short nMarket, LPCSTR lpszCode) {
  // The rule sets read the code without a null test of their own, so it has to be made here.
  if (!lpszCode) return nullptr;
  switch (nMarket) {
  case 0: return ClassifyShenzhen(lpszCode);
  case 1: return ClassifyShanghai(lpszCode);
  case -1: return ClassifyAnyMarket(lpszCode);
  default: return ClassifyOther(nMarket, lpszCode);
  }
}

std::string GetBreedTypeStr(short nMarket, LPCSTR lpszCode) {
  LPCSTR lpszType = ClassifyBreedType(nMarket, lpszCode);
  if (!lpszType) return std::string();
  std::string alias = CBreedTypeMap::GetInstance().GetAlias(lpszType);
  return alias.empty() ? std::string(lpszType) : alias;
}

LPCSTR GetMarketShortName(short nMarket) {
  for (const ShortName& name : kShortNames)
    if (name.nMarket == nMarket) return name.lpszName;
  return "NONE";
}

UINT GetBigMarketType(short nMarket, LPCSTR) {
  const short m = nMarket;
  if (IsIn(m, {0, 1, 44})) return 1;
  if (IsIn(m, {22, 31, 32, 43, 48, 49, 71})) return 2;
  if ((m >= 13 && m <= 20) || (m >= 28 && m <= 30) || IsIn(m, {39, 42, 47, 50, 60, 76})) return 3;
  if (IsIn(m, {10, 11, 101})) return 4;
  if (IsIn(m, {12, 27, 62, 70, 102})) return 5;
  if (IsIn(m, {33, 56, 57})) return 8;
  if (IsIn(m, {34, 58})) return 9;
  if (m == 38) return 10;
  if (IsIn(m, {37, 40, 41, 46})) return 11;
  if (m >= 4 && m <= 9) return 12;
  if (m == 74) return 13;
  if (IsIn(m, {73, 75})) return 14;
  return 0;
}
