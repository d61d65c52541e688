#pragma once
// JSON text to and from bridge values, standing in for the platform JSON reader and writer
// the bridge's callers relied on.
//
// Reading is strict RFC 8259 over UTF-8: one value with optional white space around it;
// invalid UTF-8, lone surrogate escapes, control characters in texts, trailing commas and
// nesting deeper than kMaxDepth are refused. Integers that fit 64 bits read as integers,
// other numbers as doubles; true and false as booleans; object members keep the document's
// order (a repeated key keeps its first place and takes the last value).
//
// Writing gives UTF-8 JSON, compact or pretty (line feeds, two blanks per level, " : "
// between key and value, empty containers as [] and {}). Bytes and non-finite doubles have
// no JSON form: writing a value that holds one fails.

#include "bridge/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

class ValueJson {
public:
    static constexpr int kMaxDepth = 512;
    enum class Style { Compact, Pretty };

    // Nothing when the text is not one valid JSON value.
    static std::optional<Value> parse(std::string_view utf8);
    static std::optional<std::string> write(const Value& value, Style style);
};

}  // namespace bridge
