/*
 * Turns raw bytes, dates and engine field lists into the strings used by the machine-information
 * calls. Two byte walkers do the encoding work: cleanHalfCharacter steps through double-byte text
 * and zeroes strays in place, while wellFormedUtf8 copies UTF-8 and substitutes the bad bytes. The
 * list functions build on split, which keeps empty fields so that portText can address fields by
 * fixed position, and cleanList then drops the empty ones. Short or missing input gives shorter or
 * empty text instead of an exception.
 */
#include "bridge/MachineInfoTexts.h"

#include "bridge/ValueJson.h"

#include "foundation/TextCodec.h"

#include <array>
#include <cstdio>

namespace bridge {

namespace {

bool isLeadByte(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }

bool isTrailByte(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

// The number at the start of `text` after leading blanks, as a C conversion reads it.
int leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int value = 0;
    // The bound is tested before each digit is added, so the value can reach 999999 at most and
    // the int cannot overflow. Reading stops at the first non-digit: " 5" gives 5.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

std::string_view slice(std::string_view text, std::size_t from, std::size_t count) {
    // substr throws when the start lies beyond the end, so a date that is too short yields an
    // empty view here.
    return from < text.size() ? text.substr(from, count) : std::string_view();
}

// Length of the well-formed UTF-8 character at `i`, 0 when there is none.
std::size_t utf8CharacterAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // These bounds apply to the second byte only. The narrowed cases refuse overlong forms (E0 80
    // 80), surrogates (ED A0 80) and code points above U+10FFFF (F4 90 80 80).
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // This must come before the reads below, because the byte lambda does not check its index.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace

bool MachineInfoTexts::cleanHalfCharacter(std::uint8_t* buffer, int len) {
    if (buffer == nullptr) return true;
    for (int i = 0; i < len;) {
        if (buffer[i] < 0x80) {
            ++i;
        } else if (i + 1 < len && isLeadByte(buffer[i]) && isTrailByte(buffer[i + 1])) {
            i += 2;
        } else {
            // Only one byte is consumed, so the next byte is judged afresh as a possible lead.
            // With B0 A1 B0 and a length of 3, the pair stays and the last B0 becomes 0.
            buffer[i++] = 0;
        }
    }
    return true;
}

std::string MachineInfoTexts::compileDate(std::string_view compilerDate) {
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 1;
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (slice(compilerDate, 0, 3) == kMonths[i]) month = static_cast<int>(i) + 1;
    const int day = leadingNumber(slice(compilerDate, 4, 2));
    char tail[32];  // room for any two ints, so the text is never cut
    std::snprintf(tail, sizeof tail, "-%02i-%02i", month, day);
    // "Mar  5 2024" gives month 3, day 5 and year text "2024", hence "2024-03-05".
    return std::string(slice(compilerDate, 7, 4)) + tail;
}

// The compiler fills in the date when it compiles this source, so rebuilding only other sources
// leaves the value unchanged.
std::string MachineInfoTexts::buildDate() { return compileDate(__DATE__); }

std::string MachineInfoTexts::buildDateTime() { return buildDate() + " " + __TIME__; }

std::vector<std::string> MachineInfoTexts::split(std::string_view text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        fields.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The rest after the last separator is always added, so "a,,b," gives "a", "", "b" and "".
    fields.emplace_back(text.substr(start));
    return fields;
}

std::string MachineInfoTexts::cleanList(std::string_view field, std::string_view excluded, std::string_view excluded2) {
    std::vector<std::string> kept;
    for (std::string& item : split(field, ',')) {
        if (item.empty() || item == excluded || (!excluded2.empty() && item == excluded2)) continue;
        bool repeated = false;
        for (const std::string& earlier : kept) repeated = repeated || earlier == item;
        if (!repeated) kept.push_back(std::move(item));
    }
    std::string joined;
    // Kept items are never empty, so the joined text is empty only before the first one and no
    // leading comma appears.
    for (const std::string& item : kept) joined += (joined.empty() ? "" : ",") + item;
    return joined;
}

std::string MachineInfoTexts::portText(const std::vector<std::string>& fields) {
    if (fields.size() >= 23) {
        const std::string& socketName = fields[22];
        if (const std::size_t comma = socketName.find(','); comma != std::string::npos) {
            const std::string rest = socketName.substr(comma + 1);
            // A socket name such as "x,8080-y" gives "8080". Without a comma, or without a dash
            // after it, control falls through to field 25.
            if (const std::size_t dash = rest.find('-'); dash != std::string::npos) return rest.substr(0, dash);
        }
    }
    return fields.size() >= 26 ? fields[25] : std::string();
}

// Without a comma, find returns npos and substr then yields the whole text.
std::string MachineInfoTexts::firstItem(const std::string& text) { return text.substr(0, text.find(',')); }

std::string MachineInfoTexts::jsonString(std::string_view text) {
    // Writing a text never fails: every byte has a JSON form.
    return ValueJson::write(Value(text), ValueJson::Style::Compact).value_or("\"\"");
}

std::string MachineInfoTexts::wellFormedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = utf8CharacterAt(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Advancing by a single byte lets a valid character right after a broken one survive:
            // C3 41 becomes U+FFFD followed by "A".
            ++i;
        }
    }
    return out;
}

std::string MachineInfoTexts::fromCore(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.empty()) return {};
    platform::TextResult result = platform::TextCodec::toUtf8(bytes, platform::Charset::Gb18030);
    return result ? std::move(result.text) : std::string();
}

}  // namespace bridge
