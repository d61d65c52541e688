/*
 * A recursive descent over one view of the text with a single cursor. The reader looks at the next
 * byte, picks the kind and fills the node it was handed in place, calling itself for each nested
 * element. The first mismatch returns false through all the levels, so a failed parse leaves a
 * partly filled tree behind. The writer walks a tree the same way and appends to the caller's
 * string, so nothing is cleared first on either side.
 */
#pragma once
// The baseline of the JSON bench: the simplest reader that builds a whole tree of standard
// containers from strict JSON (escapes decoded, numbers converted) and a writer that renders
// such a tree back into text. No error recovery, no code pages, no comments.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plainjson {

// One type serves all kinds: kind tells which of the other members carries the value, and the rest
// keep their defaults.
struct Node {
    enum class Kind : char { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<std::string> keys;  // an object's, in step with its items
    std::vector<Node> items;
};

class Reader {
public:
    // Only the view is kept, so the text must outlive the reader.
    explicit Reader(std::string_view text) : s_(text) {}

    // Expects a freshly made node, because the reader sets just what it finds: "null" leaves kind
    // as it was. Text after the value fails: in "1 2" the cursor stops at 2 of 3 bytes.
    bool parse(Node& out) {
        skip();
        if (!value(out)) return false;
        skip();
        return i_ == s_.size();
    }

private:
    void skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // Blanks before the wanted character are consumed even when the answer is false, which costs
    // nothing since blanks carry no meaning between tokens.
    bool take(char c) {
        skip();
        if (i_ >= s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool word(std::string_view w) {
        // substr cuts at the end of the text, so a shortened "tru" compares unequal instead of
        // being read past its end.
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    // The caller passes four hex digits at most, so three bytes are enough. 0x4E2D becomes E4 B8
    // AD.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned cp = 0;
                // The length is checked before the pointers are formed, so the conversion stays
                // inside the text.
                if (i_ + 4 > s_.size() || std::from_chars(s_.data() + i_, s_.data() + i_ + 4, cp, 16).ec != std::errc())
                    return false;
                i_ += 4;
                appendUtf8(out, cp);
                break;
            }
            // The escaped quote, backslash and slash stand for themselves.
            default: out += e;
            }
        }
        return false;
    }
    bool value(Node& n) {
        skip();
        if (i_ >= s_.size()) return false;
        switch (s_[i_]) {
        case '{':
            ++i_;
            n.kind = Node::Kind::Object;
            // The empty object is settled here because the loop below insists on a member after
            // the brace and after each comma.
            if (take('}')) return true;
            do {
                // Key and item are added together before either is parsed, so the two vectors keep
                // equal length. The nested call grows only the child's own vectors, so back()
                // stays valid during it.
                n.keys.emplace_back();
                n.items.emplace_back();
                if (!string(n.keys.back()) || !take(':') || !value(n.items.back())) return false;
            } while (take(','));
            return take('}');
        case '[':
            ++i_;
            n.kind = Node::Kind::Array;
            if (take(']')) return true;
            do {
                n.items.emplace_back();
                if (!value(n.items.back())) return false;
            } while (take(','));
            return take(']');
        case '"': n.kind = Node::Kind::String; return string(n.text);
        case 't':
            n.kind = Node::Kind::Bool;
            n.flag = true;
            return word("true");
        case 'f': n.kind = Node::Kind::Bool; return word("false");
        case 'n': return word("null");
        default: {
            // from_chars ignores the locale and reports where the number ended, which becomes the
            // new cursor. In "12,3" it stops at the comma.
            const auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + s_.size(), n.number);
            if (ec != std::errc()) return false;
            n.kind = Node::Kind::Number;
            i_ = static_cast<std::size_t>(end - s_.data());
            return true;
        }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

inline void writeString(const std::string& text, std::string& out) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    out += '"';
}

inline void write(const Node& n, std::string& out) {
    switch (n.kind) {
    case Node::Kind::Null: out += "null"; break;
    case Node::Kind::Bool: out += n.flag ? "true" : "false"; break;
    case Node::Kind::Number: {
        // The shortest text that reads back to the same double takes at most 24 characters, as in
        // -2.2250738585072014e-308. No zero is appended, so result.ptr marks the end.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, n.number);
        out.append(buffer, result.ptr);
        break;
    }
    case Node::Kind::String: writeString(n.text, out); break;
    case Node::Kind::Array:
        out += '[';
        for (std::size_t k = 0; k < n.items.size(); ++k) {
            if (k) out += ',';
            write(n.items[k], out);
        }
        out += ']';
        break;
    case Node::Kind::Object:
        out += '{';
        // Items set the count and keys is indexed alongside, so a hand-built object needs a key
        // for each item.
        for (std::size_t k = 0; k < n.items.size(); ++k) {
            if (k) out += ',';
            writeString(n.keys[k], out);
            out += ':';
            write(n.items[k], out);
        }
        out += '}';
        break;
    }
}

}  // namespace plainjson
