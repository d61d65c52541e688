/*
 * Reads JSON text into values by recursive descent and writes values back as text. The reader
 * moves one position forward through the text, and each step either consumes its part or returns
 * nothing, which ends the whole parse. The writer appends to one string and reports failure by a
 * false result that passes up through the containers. ValueJson checks the encoding first, makes a
 * new reader or writer for each call, and returns text only when the whole value could be written.
 */
#include "bridge/ValueJson.h"

#include "foundation/TextCodec.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bridge {

namespace {

// Holds a view, so the text must outlive the reader. pos_ never passes the end of the text, which
// the substr and size arithmetic below depend on.
class JsonTextReader {
public:
    explicit JsonTextReader(std::string_view text) : text_(text) {}

    std::optional<Value> document() {
        skipBlanks();
        std::optional<Value> value = readValue(0);
        if (!value) return std::nullopt;
        skipBlanks();
        // Anything left after the value refuses the text. This also catches tails that the smaller
        // steps leave behind, such as the x in "truex" or the 1 in "01".
        if (pos_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // Must not be called at the end of the text; callers test atEnd() first.
    char peek() const { return text_[pos_]; }

    void skipBlanks() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }

    bool take(char c) {
        if (atEnd() || peek() != c) return false;
        ++pos_;
        return true;
    }

    bool takeWord(std::string_view word) {
        // Near the end substr returns fewer characters, so a cut-off word such as "tru" fails to
        // match and nothing is consumed.
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // depth is the number of containers around this value. It grows only on entering an object or
    // array, which bounds the recursion: the 512th nested container is accepted and the 513th
    // refused.
    std::optional<Value> readValue(int depth) {
        if (atEnd()) return std::nullopt;
        switch (peek()) {
        case '{': return readObject(depth + 1);
        case '[': return readArray(depth + 1);
        case '"': {
            std::optional<std::string> s = readString();
            if (!s) return std::nullopt;
            return Value(std::move(*s));
        }
        case 't': return takeWord("true") ? std::optional<Value>(Value(true)) : std::nullopt;
        case 'f': return takeWord("false") ? std::optional<Value>(Value(false)) : std::nullopt;
        case 'n': return takeWord("null") ? std::optional<Value>(Value()) : std::nullopt;
        default: return readNumber();
        }
    }

    std::optional<Value> readObject(int depth) {
        if (depth > ValueJson::kMaxDepth) return std::nullopt;
        // Steps over the opening brace that readValue has already seen.
        ++pos_;
        ValueMap members;
        skipBlanks();
        // The empty object is accepted only here, before the loop. After a comma the loop insists
        // on a quoted key, so "{"a":1,}" is refused.
        if (take('}')) return Value(std::move(members));
        for (;;) {
            skipBlanks();
            if (atEnd() || peek() != '"') return std::nullopt;
            std::optional<std::string> key = readString();
            if (!key) return std::nullopt;
            skipBlanks();
            if (!take(':')) return std::nullopt;
            skipBlanks();
            std::optional<Value> member = readValue(depth);
            if (!member) return std::nullopt;
            // Relies on set() to replace in place: a, b, then a again leaves a first, with its
            // later value.
            members.set(std::move(*key), std::move(*member));
            skipBlanks();
            if (take('}')) return Value(std::move(members));
            if (!take(',')) return std::nullopt;
        }
    }

    std::optional<Value> readArray(int depth) {
        if (depth > ValueJson::kMaxDepth) return std::nullopt;
        ++pos_;
        Value::Array items;
        skipBlanks();
        // Tested before the loop for the same reason as in objects: after a comma readValue meets
        // the bracket and fails, so "[1,]" is refused.
        if (take(']')) return Value(std::move(items));
        for (;;) {
            skipBlanks();
            std::optional<Value> item = readValue(depth);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
            skipBlanks();
            if (take(']')) return Value(std::move(items));
            if (!take(',')) return std::nullopt;
        }
    }

    // Reads exactly four hex digits of either case, the highest first: "00e9" gives 0xE9. The
    // length is checked once up front, so the loop needs no end test.
    std::optional<unsigned> readHex4() {
        if (text_.size() - pos_ < 4) return std::nullopt;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return code;
    }

    // Spreads the code point over one to four bytes, six bits in each byte after the first. For
    // example 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC. It does not check for surrogates or
    // values above 0x10FFFF; readUnicodeEscape returns neither.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The code point of an escape after "\u"; a high surrogate must be followed by an
    // escaped low one.
    std::optional<unsigned> readUnicodeEscape() {
        std::optional<unsigned> code = readHex4();
        if (!code) return std::nullopt;
        // A low surrogate is only valid as the second half of a pair, so one that comes first is
        // refused.
        if (*code >= 0xDC00 && *code <= 0xDFFF) return std::nullopt;
        if (*code < 0xD800 || *code > 0xDBFF) return code;
        if (!takeWord("\\u")) return std::nullopt;
        std::optional<unsigned> low = readHex4();
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
        // Each half carries ten bits above the 0x10000 base. D83D followed by DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600, and the largest pair gives 0x10FFFF.
        return 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    }

    // Called with the position on the opening quote; on success it ends just past the closing one.
    // Unescaped bytes are copied one by one, so multi-byte characters pass through unchanged.
    std::optional<std::string> readString() {
        ++pos_;
        std::string out;
        for (;;) {
            if (atEnd()) return std::nullopt;
            const char c = text_[pos_++];
            if (c == '"') break;
            // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed
            // and would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::optional<unsigned> code = readUnicodeEscape();
                if (!code) return std::nullopt;
                appendUtf8(out, *code);
                break;
            }
            default: return std::nullopt;
            }
        }
        // parse() checked the raw text; this checks the decoded one, including what the escapes
        // produced.
        if (!platform::TextCodec::isValidUtf8(out)) return std::nullopt;
        return out;
    }

    // Walks the JSON number grammar first and converts afterwards, because from_chars alone would
    // accept forms that JSON forbids, such as leading zeros.
    std::optional<Value> readNumber() {
        const std::size_t start = pos_;
        bool integral = true;
        take('-');
        // After a leading zero no further digits are taken, so only a fraction or an exponent may
        // follow.
        if (take('0')) {
        } else if (!atEnd() && peek() >= '1' && peek() <= '9') {
            while (!atEnd() && peek() >= '0' && peek() <= '9') ++pos_;
        } else {
            return std::nullopt;
        }
        if (take('.')) {
            // A fraction or an exponent makes the number a double even when its value is whole:
            // 1.0 and 1e2 are doubles, 100 is an integer.
            integral = false;
            if (!digits()) return std::nullopt;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++pos_;
            if (!take('+')) take('-');
            if (!digits()) return std::nullopt;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        // An integer too large for 64 bits does not fail here but falls through to the double:
        // 9223372036854775807 stays an integer, while 9223372036854775808 becomes a double.
        if (integral) {
            std::int64_t n = 0;
            const auto result = std::from_chars(first, last, n);
            if (result.ec == std::errc() && result.ptr == last) return Value(n);
        }
        double d = 0;
        const auto result = std::from_chars(first, last, d);
        // A number beyond the range of a double, such as 1e400, is refused rather than turned into
        // infinity.
        if (result.ec != std::errc() || result.ptr != last || !std::isfinite(d)) return std::nullopt;
        return Value(d);
    }

    // Needs at least one digit, which is what refuses "1." and "1e".
    bool digits() {
        const std::size_t start = pos_;
        while (!atEnd() && peek() >= '0' && peek() <= '9') ++pos_;
        return pos_ > start;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Collects the text of one value. After a failed write() the string holds a partial text, so
// take() is only for use after success.
class JsonTextWriter {
public:
    explicit JsonTextWriter(bool pretty) : pretty_(pretty) {}

    // level is the depth of the container being written and affects only the indentation. A false
    // result from a nested item ends the containers around it at once.
    bool write(const Value& value, int level) {
        switch (value.type()) {
        case Value::Type::Null: out_ += "null"; return true;
        case Value::Type::Bool: out_ += *value.boolean() ? "true" : "false"; return true;
        case Value::Type::Int: out_ += std::to_string(*value.integer()); return true;
        case Value::Type::Double: {
            const double d = *value.real();
            // JSON has no spelling for NaN or infinity, though description() would return one.
            if (!std::isfinite(d)) return false;
            // Whole doubles within the integer range are written without a fraction, so 3.0 comes
            // out as 3 and parses back as an integer.
            out_ += value.description();
            return true;
        }
        case Value::Type::Text: writeString(*value.text()); return true;
        case Value::Type::Bytes: return false;
        case Value::Type::Array: return writeArray(*value.array(), level);
        case Value::Type::Map: return writeMap(*value.map(), level);
        }
        return false;
    }

    std::string take() { return std::move(out_); }

private:
    // Does nothing in compact style, so the container code can call it in both. At level 2 it
    // writes a line feed and four blanks.
    void newLine(int level) {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(level) * 2, ' ');
    }

    bool writeArray(const Value::Array& items, int level) {
        if (items.empty()) {
            out_ += "[]";
            return true;
        }
        out_ += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out_ += ',';
            newLine(level + 1);
            if (!write(items[i], level + 1)) return false;
        }
        // The closing bracket returns to the container's own level, one step left of its items. In
        // pretty style an array holding 1 gives "[", then "  1", then "]", each on its own line.
        newLine(level);
        out_ += ']';
        return true;
    }

    bool writeMap(const ValueMap& members, int level) {
        if (members.empty()) {
            out_ += "{}";
            return true;
        }
        out_ += '{';
        bool first = true;
        // Iteration follows the map's own order, so members are written in the order in which
        // their keys were first set.
        for (const auto& [key, member] : members) {
            if (!first) out_ += ',';
            first = false;
            newLine(level + 1);
            writeString(key);
            out_ += pretty_ ? " : " : ":";
            if (!write(member, level + 1)) return false;
        }
        newLine(level);
        out_ += '}';
        return true;
    }

    void writeString(const std::string& s) {
        out_ += '"';
        for (const char c : s) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out_ += escape;
                } else {
                    out_ += c;
                }
            }
        }
        out_ += '"';
    }

    bool pretty_;
    std::string out_;
};

}  // namespace

std::optional<Value> ValueJson::parse(std::string_view utf8) {
    if (!platform::TextCodec::isValidUtf8(utf8)) return std::nullopt;
    return JsonTextReader(utf8).document();
}

// Starts at level 0, so the outermost brackets are not indented. On failure the partial text is
// dropped with the writer.
std::optional<std::string> ValueJson::write(const Value& value, Style style) {
    JsonTextWriter writer(style == Style::Pretty);
    if (!writer.write(value, 0)) return std::nullopt;
    return writer.take();
}

}  // namespace bridge
