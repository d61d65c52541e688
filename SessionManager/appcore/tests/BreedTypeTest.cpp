/*
 * Pins down how a market number and a security code map to a breed type, a short market name and a
 * market group. ClassifyBreedType gives the raw type, and GetBreedTypeStr passes it through the
 * alias table of CBreedTypeMap. That map is a singleton, so the test that changes it resets it at
 * the end.
 */
#include "appcore/BreedType.h"
#include "appcore/CBreedTypeMap.h"

#include "testdoubles/CfgTestSupport.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// One expected classification; the market is a short because negative numbers are inputs too.
struct TypeCase {
  short market;
  const char* code;
  const char* type;
};

TEST(BreedTypeTest, ClassifiesByMarketAndCode) {
  // Neighbouring rows probe where one rule gives way to the next: in market 1, 989999 is ABOTHER
  // but 990001 is JYSZS. The same code can differ by market: 300750 is CYB in market 0 and AGG in
  // market -1.
  const TypeCase cases[] = {
      // Shenzhen
      {0, "159915", "JYSJJ"},
      {0, "180101", "JYSJJ"},
      {0, "399001", "JYSZS"},
      {0, "131810", "ZQHG"},
      {0, "123001", "KZZ"},
      {0, "300750", "CYB"},
      {0, "000001", "AGG"},
      {0, "200011", "BGG"},
      {0, "102001", "ZQOTHER"},
      {0, "190001", "ZQOTHER"},
      {0, "080001", "ABOTHER"},
      {0, "", "ABOTHER"},
      // Shanghai
      {1, "510300", "JYSJJ"},
      {1, "588000", "ABOTHER"},
      {1, "880301", "HYBKZS"},
      {1, "880401", "HYBKZS"},
      {1, "880001", "BKZS"},
      {1, "881001", "ABOTHER"},
      {1, "204001", "ZQHG"},
      {1, "113050", "KZZ"},
      {1, "132001", "KZZ"},
      {1, "110000", "KZZ"},  // below 1000 but an earlier rule takes it
      {1, "000001", "JYSZS"},
      {1, "990001", "JYSZS"},
      {1, "989999", "ABOTHER"},
      {1, "688981", "KCB"},
      {1, "689009", "KCB"},
      {1, "600000", "AGG"},
      {1, "900901", "BGG"},
      {1, "010107", "ZQOTHER"},
      {1, "", "JYSZS"},
      {1, "99999999999999", "JYSZS"},  // the number wraps inside 32 bits, past 989999
      // Any market
      {-1, "00700", "HKGG"},
      {-1, "300750", "AGG"},
      {-1, "600000", "AGG"},
      {-1, "200011", "BGG"},
      {-1, "900901", "BGG"},
      {-1, "123456", "ABOTHER"},
      {-1, "1234", "ABOTHER"},
      // Other markets
      {4, "X", "QQGG"},
      {101, "EURUSD", "FEGG"},
      {12, "X", "FOREZS"},
      {76, "X", "OTHERQH"},
      {-2, "X", "HKGG"},
      {27, "HSI", "HKZS"},
      {28, "IFL9", "QHZS"},
      {60, "IF2401", "MAINQH"},
      {32, "X", "HKQZ"},
      {37, "899050", "SBZS"},
      {37, "X", "SIMPLE"},
      {44, "NQ01", "SBZS"},
      {44, "430001", "SBGG"},
      {40, "X", "SIMPLEMG"},
      {42, "X", "QHZS"},
      {71, "00700", "GGT"},
      {73, "X", "DEGG"},
      {74, "AAPL", "MGGG"},
      {2, "X", "NONE"},
      {200, "X", "NONE"},
      {-3, "X", "NONE"},
  };
  // In the row of fourteen nines the number modulo 2^32 is 276447231, which is why it counts as a
  // large index code and not as an unknown one.
  for (const TypeCase& c : cases)
    EXPECT_STREQ(ClassifyBreedType(c.market, c.code), c.type) << c.market << " " << c.code;
  // A null code gives a null pointer from the classifier but an empty string from the alias layer,
  // so only callers of the former must test for null.
  EXPECT_EQ(ClassifyBreedType(0, nullptr), nullptr);
  EXPECT_EQ(GetBreedTypeStr(0, nullptr), "");
}

TEST(BreedTypeTest, ShortNamesAndGroups) {
  const struct {
    short market;
    const char* name;
    UINT group;
  } cases[] = {
      {0, "NONE", 1}, {1, "NONE", 1}, {4, "OZ", 12},   {20, "NB", 3},    {22, "KB", 2},    {27, "FH", 5},
      {44, "SB", 1},  {58, "TC", 9},  {70, "UZ", 5},   {74, "US", 13},   {75, "UK", 14},   {76, "QL", 3},
      {101, "FR", 4}, {102, "GZ", 5}, {21, "NONE", 0}, {103, "NONE", 0}, {200, "NONE", 0}, {-1, "NONE", 0},
  };
  // The group is asked with a fixed code, so these rows show the effect of the market alone.
  for (const auto& c : cases) {
    EXPECT_STREQ(GetMarketShortName(c.market), c.name) << c.market;
    EXPECT_EQ(GetBigMarketType(c.market, "600000"), c.group) << c.market;
  }
}

TEST(BreedTypeTest, AliasTableAndItsSwitches) {
  platform::test::TempDir home("breedtype");
  const std::string homePath = home.path().string() + "/";
  CBreedTypeMap& map = CBreedTypeMap::GetInstance();
  map.Load(homePath.c_str());  // no file: the built-in aliases
  // The raw type here is CYB, as the first test shows; the built-in alias turns it into ABGG.
  EXPECT_EQ(GetBreedTypeStr(0, "300750"), "ABGG");
  EXPECT_EQ(GetBreedTypeStr(71, "00700"), "HKGG");
  EXPECT_EQ(GetBreedTypeStr(0, "123001"), "ABOTHER");
  EXPECT_EQ(GetBreedTypeStr(1, "688981"), "KCB");
  EXPECT_EQ(map.GetAlias(""), "");
  // Lookup is case-sensitive, and a name without an alias gives the empty text.
  EXPECT_EQ(map.GetAlias("cyb"), "");

  std::filesystem::create_directories(home.path() / "config");
  // Of the three values only 1 switches an alias off: CYB now keeps its own name, while KZZ with 2
  // and GGT with 0 are still replaced. AGG, which is not listed, keeps its alias as well.
  cfgtest::WriteFile((home.path() / "config/breedtypemap.ini").string(), "[TYPE]\nCYB=1\nKZZ=2\nGGT=0\n");
  map.Load(homePath.c_str());
  EXPECT_EQ(GetBreedTypeStr(0, "300750"), "CYB");
  EXPECT_EQ(GetBreedTypeStr(0, "000001"), "ABGG");
  EXPECT_EQ(GetBreedTypeStr(0, "123001"), "ABOTHER");
  EXPECT_EQ(GetBreedTypeStr(71, "00700"), "HKGG");
  EXPECT_EQ(map.IsAliasSwitchedOff("CYB", homePath.c_str()), 1);
  EXPECT_EQ(map.IsAliasSwitchedOff("", homePath.c_str()), 0);

  // Slot 7 is accepted and the alias is cut to 31 characters. The three calls after the next check
  // are refused: slots 8 and -1 are out of range, and a null name is not stored.
  map.SetAlias(7, "NONE", "OTHERMARKET_WITH_A_NAME_LONGER_THAN_31");
  EXPECT_EQ(map.GetAlias("NONE"), "OTHERMARKET_WITH_A_NAME_LONGER_");
  map.SetAlias(8, "X", "Y");
  map.SetAlias(-1, "X", "Y");
  map.SetAlias(6, nullptr, "Y");
  EXPECT_EQ(map.GetAlias("X"), "");
  // Reset drops both the file's switches and the added entry, so later tests meet the built-in
  // aliases.
  map.Reset();
  EXPECT_EQ(GetBreedTypeStr(0, "300750"), "ABGG");
  EXPECT_EQ(map.GetAlias("NONE"), "");
}

}  // namespace
