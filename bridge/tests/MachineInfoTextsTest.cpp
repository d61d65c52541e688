// The text rules of the machine-information calls.
#include "bridge/MachineInfoTexts.h"

#include <gtest/gtest.h>

#include <vector>

namespace bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The scan works in place from the front. A byte from 0x81 to 0xFE is a lead byte and keeps its
// value only if the next byte, still inside the length, is 0x40 to 0xFE but not 0x7F. A broken
// lead byte becomes zero and the scan moves on by just one byte, so in 0x80 0xA1 0xFF 0xA1 each
// byte is judged alone: 0x80 and 0xFF cannot lead, the first 0xA1 has no valid trail, and the last
// has nothing after it.
TEST(MachineInfoTexts, CleanHalfCharacterZeroesBrokenLeadBytes) {
    struct Case {
        const char* what;
        Bytes in;
        int len;
        Bytes out;
    };
    const Case cases[] = {
        {"lead byte cut at the end", {0x41, 0xB0, 0xA1, 0xC4}, 4, {0x41, 0xB0, 0xA1, 0x00}},
        {"second byte outside the trail range", {0x81, 0x30}, 2, {0x00, 0x30}},
        {"whole characters kept", {0xD6, 0xD0, 0xCE, 0xC4, 0x7A}, 5, {0xD6, 0xD0, 0xCE, 0xC4, 0x7A}},
        {"trail bytes 0x40 and 0x7E", {0x81, 0x40, 0xFE, 0x7E}, 4, {0x81, 0x40, 0xFE, 0x7E}},
        {"trail byte 0x7F", {0x81, 0x7F, 0x41}, 3, {0x00, 0x7F, 0x41}},
        {"trail byte 0xFF", {0x81, 0xFF}, 2, {0x00, 0x00}},
        {"lead bytes 0x80 and 0xFF", {0x80, 0xA1, 0xFF, 0xA1}, 4, {0x00, 0x00, 0x00, 0x00}},
        {"a pair that ends at the length", {0xB0, 0xB0, 0xA1}, 2, {0xB0, 0xB0, 0xA1}},
        {"length cuts inside a character", {0x41, 0xB0, 0xA1}, 2, {0x41, 0x00, 0xA1}},
        {"length 0", {0xB0}, 0, {0xB0}},
        {"negative length", {0xB0}, -3, {0xB0}},
    };
    for (const Case& c : cases) {
        // The call edits its buffer, so each case works on a copy. Comparing the whole copy also
        // proves that bytes past the given length stay untouched, as 0xA1 does when a length of 2
        // cuts 0x41 0xB0 0xA1.
        Bytes buffer = c.in;
        EXPECT_TRUE(MachineInfoTexts::cleanHalfCharacter(buffer.data(), c.len)) << c.what;
        EXPECT_EQ(buffer, c.out) << c.what;
    }
    // A null buffer counts as success even with a positive length, so it must be checked before
    // the first byte is read.
    EXPECT_TRUE(MachineInfoTexts::cleanHalfCharacter(nullptr, 4));
}

// The input has the fixed columns of __DATE__: month name, then a day padded with a blank, then
// the year. The blank in "Mar  4 2021" becomes the zero of "04". An unknown month falls back to
// 01, a missing day gives 00 and a missing year gives nothing, so empty input ends as "-01-00".
TEST(MachineInfoTexts, CompileDateFromTheCompilersForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Mar  4 2021", "2021-03-04"}, {"Dec 31 1999", "1999-12-31"}, {"Jan 10 2030", "2030-01-10"},
        {"Foo 12 2022", "2022-01-12"}, {"Mar  4", "-03-04"},          {"", "-01-00"},
    };
    for (const Case& c : cases) EXPECT_EQ(MachineInfoTexts::compileDate(c.in), c.out) << c.in;
}

TEST(MachineInfoTexts, BuildDateIsThisBuildsDate) {
    EXPECT_EQ(MachineInfoTexts::buildDate(), MachineInfoTexts::compileDate(__DATE__));
    const std::string date = MachineInfoTexts::buildDate();
    // The size is asserted, not just expected, because the index and substr calls below rely on
    // it.
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_NE(date.substr(5, 2), "00");
    const std::string both = MachineInfoTexts::buildDateTime();
    // Ten characters of date, one blank and eight of time make 19, which puts the colons at 13 and
    // 16.
    ASSERT_EQ(both.size(), 19u);
    EXPECT_EQ(both.substr(0, 11), date + " ");
    EXPECT_EQ(both[13], ':');
    EXPECT_EQ(both[16], ':');
}

// The number of fields is the number of separators plus one: three semicolons in "a;;b;" give four
// fields, and empty text still gives one empty field. Callers that look fields up by position
// depend on this.
TEST(MachineInfoTexts, SplitKeepsEveryField) {
    EXPECT_EQ(MachineInfoTexts::split("", ';'), (std::vector<std::string>{""}));
    EXPECT_EQ(MachineInfoTexts::split("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(MachineInfoTexts, CleanListDropsExcludedEmptyAndRepeatedItems) {
    struct Case {
        const char* field;
        const char* out;
    };
    const Case addresses[] = {
        {"", ""},
        {"127.0.0.1,0.0.0.0,,", ""},
        {"10.0.0.5,127.0.0.1,192.168.1.20,,0.0.0.0,10.0.0.5,192.168.1.20", "10.0.0.5,192.168.1.20"},
        {"127.0.0.2,10.0.0.1", "127.0.0.2,10.0.0.1"},
    };
    for (const Case& c : addresses)
        EXPECT_EQ(MachineInfoTexts::cleanList(c.field, "127.0.0.1", "0.0.0.0"), c.out) << c.field;
    EXPECT_EQ(MachineInfoTexts::cleanList("000000000000,AABBCCDDEEFF,,0A1B2C3D4E5F,AABBCCDDEEFF", "000000000000"),
              "AABBCCDDEEFF,0A1B2C3D4E5F");
}

std::vector<std::string> engineFields(std::size_t count, const std::string& socketName, const std::string& port) {
    std::vector<std::string> fields(count);
    // A position is filled only when the list is long enough to have it. A count of 22 thus drops
    // the socket name, and a count of 25 drops the port.
    if (count > 22) fields[22] = socketName;
    if (count > 25) fields[25] = port;
    return fields;
}

TEST(MachineInfoTexts, PortFromTheSocketNameElseTheInternetPort) {
    struct Case {
        std::size_t count;
        const char* socketName;
        const char* port;
        const char* out;
    };
    const Case cases[] = {
        {29, "10.0.0.1,54321-1", "8443", "54321"},
        {23, "10.0.0.1,54321-1", "", "54321"},
        {29, "10.0.0.1", "8443", "8443"},
        {25, "10.0.0.1", "", ""},
        {29, "10.0.0.1,54321", "8443", "8443"},
        {29, "10.0.0.1,", "8443", "8443"},
        {29, "10.0.0.1,-1", "8443", ""},
        {29, "a,b,c-d-e", "8443", "b,c"},
        {29, "", "8443", "8443"},
        {22, "", "", ""},
        {1, "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachineInfoTexts::portText(engineFields(c.count, c.socketName, c.port)), c.out)
            << c.count << " " << c.socketName;
}

TEST(MachineInfoTexts, JsonStringEscapes) {
    EXPECT_EQ(MachineInfoTexts::jsonString("plain 中文"), "\"plain 中文\"");
    EXPECT_EQ(MachineInfoTexts::jsonString("a\"b\\c\nd\te\r\b\f"), "\"a\\\"b\\\\c\\nd\\te\\r\\b\\f\"");
    EXPECT_EQ(MachineInfoTexts::jsonString(std::string("x\x01y\x1f", 4)), "\"x\\u0001y\\u001f\"");
    EXPECT_EQ(MachineInfoTexts::jsonString(""), "\"\"");
}

// Each offending byte gets its own U+FFFD, so a three-byte surrogate turns into three
// replacements, while a valid four-byte character passes unchanged.
TEST(MachineInfoTexts, WellFormedUtf8ReplacesStrayBytes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"abc 中文", "abc 中文"},
        {"a\xE9z", "a\xEF\xBF\xBDz"},  // a Latin-1 byte
        {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a character cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(MachineInfoTexts::wellFormedUtf8(c.in), c.out) << c.in;
}

TEST(MachineInfoTexts, CoreTextsAreGb18030) {
    EXPECT_EQ(MachineInfoTexts::fromCore(""), "");
    EXPECT_EQ(MachineInfoTexts::fromCore("\xD6\xD0\xCE\xC4"), "中文");
    // The explicit length of 12 carries the zero and the "junk" behind it into the string; a plain
    // literal would end at the zero and test nothing.
    EXPECT_EQ(MachineInfoTexts::fromCore(std::string("1.2.3.4\0junk", 12)), "1.2.3.4");
    // One cut character empties the whole result, "ok" included. cleanHalfCharacter turns such a
    // byte into a zero, which is where this conversion stops.
    EXPECT_EQ(MachineInfoTexts::fromCore("ok\xD6"), "");  // cut inside a character
    EXPECT_EQ(MachineInfoTexts::firstItem("1.2.3.4,5.6.7.8"), "1.2.3.4");
    EXPECT_EQ(MachineInfoTexts::firstItem("1.2.3.4"), "1.2.3.4");
    EXPECT_EQ(MachineInfoTexts::firstItem(""), "");
}

}  // namespace
}  // namespace bridge
