/*
 * Turns the text of a function call into numbered fields, and those fields into the parameters of
 * a job. Parse cuts the text at "&" and each piece at "=", and Params then converts the values and
 * flags the protected ones. Both ask IsProtected, whose answer can depend on the function number,
 * so give both the same funcId. Nothing is kept between calls.
 */
#include "bridge/TradeFields.h"

#include "bridge/StringEncoding.h"
#include "bridge/util/BridgeText.h"

#include <algorithm>
#include <array>

namespace bridge {

namespace {

constexpr std::array<std::int32_t, 7> kProtectedFields{134, 135, 136, 137, 158, 229, 1104};
// The text form of AsksForPages spells this number out in its search pattern, so the two must
// change together.
constexpr std::int32_t kPagesField = 1207;

std::int32_t FieldNumber(std::string_view part) {
    if (!part.empty() && part.front() == 'F') part.remove_prefix(1);
    return BridgeText::leadingInt32(part);
}

}  // namespace

bool TradeFields::IsProtected(std::int32_t fieldId, std::int32_t funcId) {
    if (fieldId == 1227) return funcId == 106;
    return std::find(kProtectedFields.begin(), kProtectedFields.end(), fieldId) != kProtectedFields.end();
}

std::vector<std::string> TradeFields::SplitText(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // The rest after the last separator is always added, so even an empty text gives one
            // piece and Parse may call front() on the result.
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<TradeField> TradeFields::Parse(std::string_view text, std::int32_t funcId) {
    std::vector<TradeField> fields;
    if (text.empty()) return fields;
    for (const std::string& piece : SplitText(text, '&')) {
        const std::vector<std::string> parts = SplitText(piece, '=');
        const std::int32_t id = FieldNumber(parts.front());
        if (parts.size() == 2) {
            fields.push_back({id, parts[1]});
        } else if (IsProtected(id, funcId)) {
            // Cutting at the first "=" of the whole piece keeps later ones: "F134=a=b" gives 134
            // the value "a=b", while an unprotected "F110=a=b" is dropped.
            const std::size_t equals = piece.find('=');
            fields.push_back({id, equals == std::string::npos ? std::string() : piece.substr(equals + 1)});
        }
    }
    return fields;
}

std::vector<TradeParam> TradeFields::Params(const std::vector<TradeField>& fields, std::int32_t funcId) {
    std::vector<TradeParam> params;
    params.reserve(fields.size());
    for (const TradeField& field : fields) {
        params.push_back({field.id, EncodedText::gbkPrefix(field.value), IsProtected(field.id, funcId)});
    }
    return params;
}

bool TradeFields::AsksForPages(std::string_view text) { return text.find("&F1207=") != std::string_view::npos; }

bool TradeFields::AsksForPages(const std::vector<TradeField>& fields) {
    // The size check also keeps begin() + 1 within an empty list.
    return fields.size() > 1 &&
        std::any_of(fields.begin() + 1, fields.end(), [](const TradeField& f) { return f.id == kPagesField; });
}

}  // namespace bridge
