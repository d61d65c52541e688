// Breed words by market number and code.
#include "quote/BreedType.h"
#include "quote/EGetData.h"
#include "quote/SecurityKind.h"

#include <gtest/gtest.h>

namespace {

using etrade::BreedType;

struct BreedCase {
    std::int16_t market;
    const char* code;
    const char* word;
};

TEST(BreedType, ShenzhenAndShanghai) {
    const BreedCase cases[] = {
        {0, "", "NONE"},
        {1, "", "NONE"},
        {0, "159919", "JYSJJ"},
        {0, "16", "JYSJJ"},
        {0, "180101", "JYSJJ"},
        {0, "399001", "JYSZS"},
        {0, "131810", "ZQHG"},
        {0, "123001", "KZZ"},
        {0, "000001", "ABGG"},
        {0, "300750", "ABGG"},
        {0, "200011", "ABGG"},
        {0, "101", "ZQOTHER"},
        {0, "110001", "ZQOTHER"},
        {0, "199001", "ZQOTHER"},
        {0, "400001", "ABOTHER"},
        {0, "1", "ABOTHER"},
        {1, "510300", "JYSJJ"},
        {1, "588000", "ABOTHER"},
        {1, "880301", "HYBKZS"},
        {1, "880401", "HYBKZS"},
        {1, "880001", "BKZS"},
        {1, "880", "BKZS"},
        {1, "881001", "ABOTHER"},
        {1, "204001", "ZQHG"},
        {1, "110001", "KZZ"},
        {1, "132001", "KZZ"},
        {1, "000001", "JYSZS"},
        {1, "999999", "JYSZS"},
        {1, "A12345", "JYSZS"},
        {1, "-5", "JYSZS"},
        {1, "688001", "KCB"},
        {1, "787001", "KCB"},
        {1, "600000", "ABGG"},
        {1, "900901", "ABGG"},
        {1, "019001", "ZQOTHER"},
        {1, "5", "JYSZS"},
        {1, "99999999999999999999", "JYSZS"},
    };
    for (const BreedCase& c : cases) {
        EXPECT_EQ(BreedType::classify(c.market, c.code), c.word) << c.market << " " << c.code;
        EXPECT_EQ(etrade::EGetData::GetBreedTypeStr3(c.market, c.code), c.word);
    }
}

TEST(BreedType, OtherMarkets) {
    const BreedCase cases[] = {
        {-2, "x", "HKGG"},      {-1, "x", "ABOTHER"},  {-3, "x", "NONE"},        {2, "x", "NONE"},
        {3, "x", "NONE"},       {4, "x", "QQGG"},      {9, "x", "QQGG"},         {10, "x", "FEGG"},
        {101, "x", "FEGG"},     {12, "x", "FOREZS"},   {13, "x", "OTHERQH"},     {20, "x", "OTHERQH"},
        {39, "x", "OTHERQH"},   {21, "x", "NONE"},     {22, "x", "HKGG"},        {71, "x", "HKGG"},
        {27, "x", "HKZS"},      {28, "IFL9", "QHZS"},  {28, "IF2603", "MAINQH"}, {60, "L9", "QHZS"},
        {47, "l9", "MAINQH"},   {32, "x", "HKQZ"},     {33, "x", "FUND"},        {34, "x", "BFUND"},
        {37, "899001", "SBZS"}, {37, "NQ01", "SBZS"},  {37, "430001", "SIMPLE"}, {38, "x", "HGZB"},
        {40, "x", "SIMPLEMG"},  {41, "x", "SIMPLEMG"}, {42, "x", "QHZS"},        {44, "899050", "SBZS"},
        {44, "430001", "SBGG"}, {46, "x", "SIMPLEQH"}, {56, "x", "SMFUND"},      {57, "x", "QSFUND"},
        {58, "x", "QSBFUND"},   {62, "x", "SIMPLE"},   {102, "x", "SIMPLE"},     {70, "x", "BKZS"},
        {73, "x", "DEGG"},      {74, "x", "MGGG"},     {75, "x", "NONE"},        {100, "x", "NONE"},
        {103, "x", "NONE"},     {-2, "", "NONE"},
    };
    for (const BreedCase& c : cases)
        EXPECT_EQ(BreedType::classify(c.market, c.code), c.word) << c.market << " " << c.code;
}

// A B share trades in dollars of its exchange's kind, as the company pages name them; the
// rest of the market, and a code of another market or length, in yuan.
TEST(SecurityKind, TheCurrencyOfABShareIsNamed) {
    const struct {
        std::int32_t market;
        const char* code;
        const char* unit;
    } cases[] = {
        {1, "900906", "美元"}, {0, "200017", "港元"}, {1, "600000", ""}, {0, "000001", ""},  {0, "900906", ""},
        {1, "200017", ""},     {1, "90090", ""},      {1, "", ""},       {-1, "900906", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(etrade::SecurityKind::currencyUnit(c.market, c.code), c.unit) << c.market << " " << c.code;
}

}  // namespace
