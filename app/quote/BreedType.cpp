/*
 * Sorts a security into a breed word through ordered tests on its market number and code. Markets
 * 0 and 1 each have a rule set of their own that reads the code; the remaining numbers share one
 * that goes mostly by the number alone. Within a rule set the first matching line wins, so a
 * narrow prefix has to stand before a wider test that would also accept it. The words are views of
 * string literals, so they stay valid for the whole run.
 */
#include "quote/BreedType.h"

#include <algorithm>
#include <initializer_list>

namespace etrade {

namespace {

// substr stops at the end of s, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool startsWithAny(std::string_view s, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [s](std::string_view p) { return startsWith(s, p); });
}

bool charAt(std::string_view s, std::size_t i, std::string_view set) {
    return i < s.size() && set.find(s[i]) != std::string_view::npos;
}

// The value of the leading decimal digits after blanks and a sign; 0 without digits. Large
// values stop growing once they are far beyond every bound the rules compare with.
std::int64_t leadingValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    // The cap also keeps the next step in range: ten times 2^40 plus 9 fits easily in 64 bits, so
    // a code of any length cannot overflow.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<std::int64_t>(v * 10 + (s[i] - '0'), 1LL << 40);
    return negative ? -v : v;
}

bool oneOf(std::int16_t value, std::initializer_list<std::int16_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

std::string_view BreedType::classify(std::int16_t setcode, std::string_view zqdm) {
    if (zqdm.empty()) return "NONE";
    if (setcode == 0) return shenzhen(zqdm);
    if (setcode == 1) return shanghai(zqdm);
    return otherMarket(setcode, zqdm);
}

std::string_view BreedType::shenzhen(std::string_view zqdm) {
    if (charAt(zqdm, 0, "1") && charAt(zqdm, 1, "5678")) return "JYSJJ";
    if (charAt(zqdm, 0, "3") && charAt(zqdm, 1, "9")) return "JYSZS";
    // Must precede the "13" test below, which would otherwise claim these codes as ZQOTHER.
    if (startsWith(zqdm, "131")) return "ZQHG";
    if (startsWith(zqdm, "12")) return "KZZ";
    if (startsWithAny(zqdm, {"00", "30", "20"})) return "ABGG";
    if (startsWithAny(zqdm, {"10", "11", "13", "14", "19"})) return "ZQOTHER";
    return "ABOTHER";
}

std::string_view BreedType::shanghai(std::string_view zqdm) {
    // A code starting with "58" falls through: 580000 passes the value test and ends as ABOTHER.
    if (charAt(zqdm, 0, "5") && zqdm.size() >= 2 && zqdm[1] != '8') return "JYSJJ";
    if (startsWith(zqdm, "880")) return charAt(zqdm, 3, "34") ? "HYBKZS" : "BKZS";
    if (startsWith(zqdm, "204")) return "ZQHG";
    if (startsWithAny(zqdm, {"11", "132"})) return "KZZ";
    const std::int64_t value = leadingValue(zqdm);
    // Goes by number, so leading zeros matter: "000001" is 1 and ends here, while "010107" is
    // 10107 and goes on to ZQOTHER. A code without leading digits reads as 0 and ends here too.
    // This must stay above the test for a leading 0.
    if (value < 1000 || value >= 990000) return "JYSZS";
    // Must precede the plain "6" test, which also matches 688 and 689.
    if (startsWithAny(zqdm, {"688", "689", "787", "789"})) return "KCB";
    if (startsWith(zqdm, "6") || startsWith(zqdm, "900")) return "ABGG";
    if (charAt(zqdm, 0, "01")) return "ZQOTHER";
    return "ABOTHER";
}

std::string_view BreedType::otherMarket(std::int16_t setcode, std::string_view zqdm) {
    // Only markets 37 and 44 use this, to tell an index from a share.
    const bool index = startsWith(zqdm, "899") || startsWith(zqdm, "NQ");
    if (setcode == -2) return "HKGG";
    if (setcode == -1) return "ABOTHER";
    if (setcode >= 4 && setcode <= 9) return "QQGG";
    if (oneOf(setcode, {10, 11, 101})) return "FEGG";
    if (setcode == 12) return "FOREZS";
    if ((setcode >= 13 && setcode <= 20) || oneOf(setcode, {39, 50, 76})) return "OTHERQH";
    if (oneOf(setcode, {22, 31, 43, 48, 49, 71})) return "HKGG";
    if (setcode == 27) return "HKZS";
    if (oneOf(setcode, {28, 29, 30, 47, 60})) return zqdm.find("L9") != std::string_view::npos ? "QHZS" : "MAINQH";
    if (setcode == 32) return "HKQZ";
    if (setcode == 33) return "FUND";
    if (setcode == 34) return "BFUND";
    if (setcode == 37) return index ? "SBZS" : "SIMPLE";
    if (setcode == 38) return "HGZB";
    if (setcode == 40 || setcode == 41) return "SIMPLEMG";
    if (setcode == 42) return "QHZS";
    if (setcode == 44) return index ? "SBZS" : "SBGG";
    if (setcode == 46) return "SIMPLEQH";
    if (setcode == 56) return "SMFUND";
    if (setcode == 57) return "QSFUND";
    if (setcode == 58) return "QSBFUND";
    if (setcode == 62 || setcode == 102) return "SIMPLE";
    if (setcode == 70) return "BKZS";
    if (setcode == 73) return "DEGG";
    if (setcode == 74) return "MGGG";
    return "NONE";
}

}  // namespace etrade
