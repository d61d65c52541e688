#pragma once
// The numbered fields of a TC function call: the text form callers write ("F<id>=<value>"
// joined by "&", the "F" optional) and the list the bridge hands the engine. Protected
// fields (passwords and the like) are always handed over flagged protected, whatever their
// value holds; with the list form no character of a value can split or merge fields.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

struct TradeField {
    std::int32_t id = 0;
    std::string value;
};

// One "ParamString" of a job: the value in GBK and whether the engine must protect it.
struct TradeParam {
    std::int32_t id = 0;
    std::string gbkValue;
    bool secure = false;

    bool operator==(const TradeParam&) const = default;
};

class TradeFields {
public:
    // 134, 135, 136, 137, 158, 229, 1104, and 1227 for function 106.
    static bool IsProtected(std::int32_t fieldId, std::int32_t funcId);
    // The pieces between separators, empty ones included: "a&&b" gives a, "" and b.
    static std::vector<std::string> SplitText(std::string_view text, char separator);
    // The fields of the text form. A piece with one "=" is a field; a protected one keeps all
    // after its first "=" (nothing when it has none); any other piece is left out. A field
    // number that is no number reads as 0.
    static std::vector<TradeField> Parse(std::string_view text, std::int32_t funcId);
    static std::vector<TradeParam> Params(const std::vector<TradeField>& fields, std::int32_t funcId);
    // Whether a call asks for more than one page: a field 1207 after the first.
    static bool AsksForPages(std::string_view text);
    static bool AsksForPages(const std::vector<TradeField>& fields);
};

}  // namespace bridge
