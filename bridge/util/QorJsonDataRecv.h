#pragma once
// One answer table in its JSON array form: element 0 the head [return code, error text, row
// count, cookies, position], element 1 the field names, element 2 the field definitions,
// then the rows (one element each, or, in the four-element variant, element 3 holding all
// rows). The unpack methods take the lists as the JSON gives them; AddColumn and AddRowData
// grow a table made empty. toString writes the array form back.
//
// Any JSON text is accepted: what is not an array gives nothing, a head that is not a list
// of five leaves the head empty, and a head item that is neither number nor text reads as
// 0 or as no text. One thread at a time.

#include "bridge/Value.h"
#include "bridge/util/QorJsonHeadInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

class QorJsonDataRecv {
public:
    QorJsonDataRecv();

    // Element 3 is the list of rows.
    static std::optional<QorJsonDataRecv> unpackJsonDataRecv(std::optional<std::string_view> json);
    // The rows are the elements from 3 on (a lone non-empty element 3 is the one row).
    static std::optional<QorJsonDataRecv> unpackJsonDataRecvArray(std::optional<std::string_view> json);

    // The value in the row under the first field of that name; nothing when the row or the
    // field is not there (or the row is no list).
    std::optional<Value> getValue(std::int64_t row, std::string_view fieldName) const;
    // Appends a non-empty name.
    void AddColumn(const std::string& name);
    // Appends a list or a map; a text only to a table without rows; nothing else.
    void AddRowData(const Value& row);
    // The array form, pretty-printed with its line feeds removed.
    std::string toString() const;

    QorJsonHeadInfo headInfo;
    Value fieldNames;  // a list of texts, as the answer gave it
    Value fieldInfos;
    Value data;  // the rows

private:
    static std::optional<QorJsonDataRecv> Unpack(std::optional<std::string_view> json, bool rowsFromThree);
    std::size_t RowCount() const;
};

}  // namespace bridge
