/*
 * Turns a JSON reply into a table and back. The reply is an array of head, field names, field
 * infos and rows, where the rows are either one list at index 3 or separate elements from index 3
 * on; Unpack reads both layouts into the same members. getValue finds a cell by matching the
 * position of a field name with the position in the row. AddColumn and AddRowData build a table by
 * hand, and toString writes the members out again, choosing the row layout from the data.
 */
#include "bridge/util/QorJsonDataRecv.h"

#include "bridge/ValueJson.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace bridge {
namespace {

// A number's value, or a text's leading integer (as a number object would read it).
std::int64_t IntegerOf(const Value& item) {
    if (const std::string* text = item.text()) {
        // "12abc" gives 12, text without leading digits gives 0, and a number too large stops at
        // the 64-bit limit.
        return std::strtoll(text->c_str(), nullptr, 10);
    }
    return item.toInt64();
}

std::int32_t Int32Of(const Value& item) {
    // Clamped before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(IntegerOf(item), INT_MIN, INT_MAX));
}

std::optional<std::string> TextOf(const Value& item) {
    if (item.text() || item.isNumber()) return item.description();
    return std::nullopt;
}

bool IsEmptyElement(const Value& item) {
    if (const Value::Array* list = item.array()) return list->empty();
    if (const ValueMap* map = item.map()) return map->size() == 0;
    if (const std::string* text = item.text()) return text->empty();
    // A number, even 0, is not null and so counts as content.
    return item.isNull();
}

}  // namespace

// The three members start as empty lists because AddColumn and AddRowData append only to a list
// and do nothing otherwise.
QorJsonDataRecv::QorJsonDataRecv() : fieldNames(Value::Array{}), fieldInfos(Value::Array{}), data(Value::Array{}) {}

std::optional<QorJsonDataRecv> QorJsonDataRecv::unpackJsonDataRecv(std::optional<std::string_view> json) {
    return Unpack(json, false);
}

std::optional<QorJsonDataRecv> QorJsonDataRecv::unpackJsonDataRecvArray(std::optional<std::string_view> json) {
    return Unpack(json, true);
}

std::optional<QorJsonDataRecv> QorJsonDataRecv::Unpack(std::optional<std::string_view> json, bool rowsFromThree) {
    if (!json) return std::nullopt;
    std::optional<Value> parsed = ValueJson::parse(*json);
    // This points into parsed, which must stay alive until the parts have been copied into the
    // table.
    const Value::Array* elements = parsed ? parsed->array() : nullptr;
    if (!elements || elements->empty()) return std::nullopt;

    QorJsonDataRecv table;
    const Value::Array* head = (*elements)[0].array();
    // The head is taken whole or not at all: with fewer than five entries headInfo keeps its
    // defaults, and the rest is still read.
    if (head && head->size() > 4) {
        table.headInfo.errorCode = Int32Of((*head)[0]);
        table.headInfo.errorInfo = TextOf((*head)[1]);
        table.headInfo.Num = IntegerOf((*head)[2]);
        table.headInfo.cookies = TextOf((*head)[3]);
        table.headInfo.pos = Int32Of((*head)[4]);
        // The same cell is kept as number and text: "A12" gives pos 0 and posStr "A12". toString
        // prefers the text, so such a position is not lost.
        table.headInfo.posStr = TextOf((*head)[4]);
    }
    if (elements->size() > 1) table.fieldNames = (*elements)[1];
    if (elements->size() > 2) table.fieldInfos = (*elements)[2];
    if (!rowsFromThree) {
        if (elements->size() > 3) table.data = (*elements)[3];
    } else if (elements->size() == 4) {
        const Value& only = (*elements)[3];
        // A lone element is either the mark of an empty table or the only row: [] stays [] with no
        // rows, while ["a","b"] becomes [["a","b"]] with one.
        table.data = IsEmptyElement(only) ? only : Value(Value::Array{only});
    } else if (elements->size() > 4) {
        table.data = Value(Value::Array(elements->begin() + 3, elements->end()));
    }
    return table;
}

std::size_t QorJsonDataRecv::RowCount() const {
    if (const Value::Array* rows = data.array()) return rows->size();
    if (const ValueMap* map = data.map()) return map->size();
    return 0;
}

std::optional<Value> QorJsonDataRecv::getValue(std::int64_t row, std::string_view fieldName) const {
    const Value::Array* rows = data.array();
    const Value::Array* names = fieldNames.array();
    // The negative test comes first, since the cast to unsigned would hide the sign.
    if (row < 0 || !rows || !names || static_cast<std::uint64_t>(row) >= rows->size()) return std::nullopt;
    const auto name = std::find_if(names->begin(), names->end(), [fieldName](const Value& item) {
        const std::string* text = item.text();
        return text && *text == fieldName;
    });
    if (name == names->end()) return std::nullopt;
    // With names ["code","price"], "price" is column 1 and takes the second cell. The first of two
    // equal names wins, and a row too short for the column gives nullopt.
    const auto column = static_cast<std::size_t>(name - names->begin());
    const Value::Array* cells = (*rows)[static_cast<std::size_t>(row)].array();
    if (!cells || column >= cells->size()) return std::nullopt;
    return (*cells)[column];
}

void QorJsonDataRecv::AddColumn(const std::string& name) {
    Value::Array* names = fieldNames.array();
    // Rows already added are not widened, so getValue finds nothing for the new column in them.
    if (!name.empty() && names) names->emplace_back(name);
}

void QorJsonDataRecv::AddRowData(const Value& row) {
    Value::Array* rows = data.array();
    if (!rows) return;
    // A text is accepted only as the first row; later texts, and numbers or nulls at any time, are
    // dropped without notice.
    if (row.array() || row.map() || (row.text() && rows->empty())) rows->push_back(row);
}

std::string QorJsonDataRecv::toString() const {
    Value::Array head;
    head.emplace_back(static_cast<std::int64_t>(headInfo.errorCode));
    head.emplace_back(headInfo.errorInfo.value_or(""));
    // Counted from the data rather than taken from headInfo.Num, so rows added by hand are
    // included.
    head.emplace_back(static_cast<std::int64_t>(RowCount()));
    head.emplace_back(headInfo.cookies.value_or(""));
    head.emplace_back(headInfo.posStr.value_or(std::to_string(headInfo.pos)));

    Value::Array out;
    out.emplace_back(std::move(head));
    out.push_back(fieldNames);
    out.push_back(fieldInfos);
    const Value::Array* rows = data.array();
    if (RowCount() == 0 || !rows) {
        out.push_back(data);
    } else if (rows->front().array()) {
        const Value::Array* names = fieldNames.array();
        // One row with one field keeps its outer list: the element is [["x"]], not a bare ["x"]
        // that could be read as a list of rows. A row ["x","y"] under two names is written
        // directly.
        if (rows->size() == 1 && names && names->size() == 1) {
            out.push_back(data);
        } else {
            out.insert(out.end(), rows->begin(), rows->end());
        }
    } else if (rows->front().map() || rows->front().text()) {
        out.push_back(data);
    }
    // A row added with bytes in it has no JSON form: the table then writes as the empty text.
    std::string text = ValueJson::write(Value(std::move(out)), ValueJson::Style::Pretty).value_or("");
    // Removes only layout: a line break inside a JSON string is written as an escape. The
    // indentation spaces stay.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

}  // namespace bridge
