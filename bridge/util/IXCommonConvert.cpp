// The class conversions: mobile and JSONMIX renderings of IX text, the JSON array form of an
// answer, IX requests from JSON objects and version texts.
#include "bridge/util/IXCommon.h"

#include "bridge/ValueJson.h"
#include "bridge/util/BridgeText.h"
#include "clib/ClibNumberText.h"
#include "ix/CIXCommon.h"

#include <cstring>
#include <vector>

namespace bridge {

namespace {

// Buffer for a request built from JSON. GetIXStr wants a length below it, so a request that
// reaches 8192 bytes comes back as nothing.
constexpr std::uint64_t kJsonRequestSize = 8192;
constexpr std::uint64_t kJsonCellSize = 4096;

std::string DropCrLfEnd(std::string text) {
    // Removes a single line end, and a text consisting of "\r\n" alone stays as it is.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    return text;
}

// Pretty JSON with its line breaks taken out, as the members of a JSON request carry
// nested values.
std::string FlatJson(const Value& value) {
    // Breaks inside string values are written as escapes in JSON, so the two replacements remove
    // only the layout. A value that cannot be written becomes an empty text.
    std::string text = ValueJson::write(value, ValueJson::Style::Pretty).value_or(std::string());
    text = BridgeText::replaceAll(text, "\r\n", "", false);
    return BridgeText::replaceAll(text, "\n", "", false);
}

// Gives the field value for one member of a JSON request. Scalars become plain text, nested arrays
// and maps one line of JSON, and a null an empty text rather than nothing, so the field is still
// set.
std::string MemberText(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::Double: return value.description();
    case Value::Type::Text: return *value.text();
    case Value::Type::Array:
    case Value::Type::Map: return FlatJson(value);
    default: return {};
    }
}

// Line breaks, escaped or not, become "<br>" for the web pages that show the text.
std::string BreaksToHtml(std::string text) {
    // Order matters: longer forms come before the shorter ones they contain. An escaped \r\n
    // becomes one "<br>"; with \r replaced first it would become two. Likewise the forms with two
    // backslashes precede those with one, so no stray backslash is left.
    static const char* const kBreaks[] = {"\\r\\n", "\r\n", "\\\\r", "\\r", "\r", "\\\\n", "\\n", "\n"};
    for (const char* from : kBreaks) text = BridgeText::replaceAll(text, from, "<br>", true);
    return text;
}

std::string FieldText(const Value& info, const char* key) {
    const Value* member = info.find(key);
    return member ? member->description() : std::string();
}

}  // namespace

// Converts UTF-8 IX text to GBK, reads it into a temporary data set, saves that as MOBIX or
// JSONMIX and decodes the result back to UTF-8. A failure at any of these steps gives nothing.
std::optional<std::string> IXCommon::Render(std::string_view utf8Ix, bool mobix) {
    // Text from GetIXStr may carry a terminating zero, which must not reach the conversion.
    const std::string_view text = utf8Ix.substr(0, utf8Ix.find('\0'));
    if (text.empty()) return std::nullopt;
    const std::size_t room = 4 * text.size();
    const std::string gbk = EncodedText::gbkPrefix(text);
    if (gbk.empty()) return std::nullopt;
    // Declared before the data set that reads from it, so it is destroyed after it. The added zero
    // ends the text but is not counted in the length passed on.
    std::vector<BYTE> source(gbk.begin(), gbk.end());
    source.push_back(0);
    CIXCommon temporary(nullptr, static_cast<CWtCache*>(nullptr));
    if (!temporary.CreateStructToNodeRead(WORD{0}, source.data(), static_cast<DWORD>(gbk.size()))) {
        return std::nullopt;
    }
    std::vector<char> out(room, '\0');
    // The room the text's conversion left free in a buffer of four times its length.
    DWORD size = static_cast<DWORD>(room - gbk.size());
    const bool ok = mobix ? temporary.SaveToMOBIX(true, out.data(), &size)
                          : temporary.SaveToJSONMIX(true, nullptr, out.data(), &size);
    // The length is checked against the buffer before a view of that many bytes is made.
    if (!ok || size > room) return std::nullopt;
    std::optional<std::string> rendered =
        EncodedText::decode(std::string_view(out.data(), size), StringEncoding::GB18030);
    if (!rendered) return std::nullopt;
    return DropCrLfEnd(std::move(*rendered));
}

std::optional<std::string> IXCommon::GetMobIXStr() const {
    if (!m_pIXCommon) return std::nullopt;
    std::optional<std::string> ix = GetIXStr(StringEncoding::UTF8);
    if (!ix || ix->empty()) return std::nullopt;
    return Render(*ix, true);
}

std::optional<std::string> IXCommon::GetJsonMIXStr(std::string_view ixStr) {
    if (ixStr.empty()) return std::nullopt;
    return Render(ixStr, false);
}

std::optional<std::string> IXCommon::GetJsonStr(std::string_view ixStr) {
    IXCommon reader;
    // The result is not looked at: after a failed read the document is still built, from the
    // return number and message the data set then gives.
    reader.ReadInitIXStr("0", ixStr);
    return GetJsonStrFromIXCommon(&reader, StringEncoding::UTF8);
}

std::optional<std::string> IXCommon::GetJsonStrHttp5XStr(std::string_view mobixStr) {
    IXCommon reader;
    reader.ReadInitHttp5XStr("0", mobixStr);
    return GetJsonStrFromIXCommon(&reader, StringEncoding::UTF8);
}

// Builds the document as head, names, infos and then the rows. With a return number other than 0,
// names and infos stay as empty arrays and no row follows, so the head alone carries the outcome.
std::optional<std::string> IXCommon::GetJsonStrFromIXCommon(IXCommon* ix, StringEncoding encoding) {
    if (!ix) return std::nullopt;
    const int fields = ix->GetFieldNum();
    const int code = ix->GetReturnNo();
    Value::Array names, infos, rows;
    if (code == 0) {
        for (int c = 0; c < fields; ++c) {
            const Value info = ix->GetFieldInfoAt(c, encoding);
            std::optional<std::string> key = ix->GetFieldKeyAt(c, encoding);
            if (!key || key->empty()) {
                const std::string id = info.isNull() ? std::to_string(ix->GetFieldIDAt(c)) : FieldText(info, "FieldID");
                // A column without a usable key is named by its id: field 50 becomes "F50". The id
                // comes from the definition when there is one, otherwise from the column.
                key = "F" + id;
            }
            names.emplace_back(std::move(*key));
            // A column without a definition keeps its name but adds no info, so infos can be
            // shorter than names; match the two by field id, not by position.
            if (!info.map() || info.map()->empty()) continue;
            infos.emplace_back(Value::Array{"0", FieldText(info, "FieldID"), FieldText(info, "FieldName"),
                                            FieldText(info, "DataType"), "", "0", FieldText(info, "Showflag"), ""});
        }
        // Rows as present in the text: the return line's total may claim more or fewer.
        IXCommon& reader = *ix;
        for (bool present = reader.MoveToLine(1) && reader.HasRow(); present;
             present = reader.MoveNext() && reader.HasRow()) {
            Value::Array row;
            for (int c = 0; c < fields; ++c) {
                // An empty or undecodable cell becomes "", which keeps the row's positions in step
                // with names.
                row.emplace_back(reader.GetItemValue3(c, false, encoding, kJsonCellSize).value_or(std::string()));
            }
            rows.emplace_back(std::move(row));
        }
    }
    const std::string error = ix->GetErrInfo(encoding).value_or(std::string());
    Value::Array document;
    // The count is that of the rows collected, and the error text fills both the second and the
    // last place.
    document.emplace_back(Value::Array{std::to_string(code), error, std::to_string(rows.size()), "", error});
    document.emplace_back(std::move(names));
    document.emplace_back(std::move(infos));
    for (Value& row : rows) document.push_back(std::move(row));
    std::optional<std::string> json = ValueJson::write(Value(std::move(document)), ValueJson::Style::Pretty);
    if (!json) return std::nullopt;
    // The layout's own line feeds go first; otherwise they would turn into "<br>" too. What
    // BreaksToHtml then finds are the escaped breaks inside the values.
    return BreaksToHtml(BridgeText::replaceAll(*json, "\n", "", false));
}

std::optional<std::string> IXCommon::GetIXFromJsonStr(std::string_view structName, std::string_view jsonStr) {
    IXCommon writer;
    writer.WriteInit(structName, kJsonRequestSize);
    std::optional<Value> parsed = ValueJson::parse(jsonStr);
    if (parsed && parsed->map()) {
        // With a text that does not parse, or an array at the top, this loop is skipped and the
        // row is still ended below.
        for (const auto& [key, member] : *parsed->map()) writer.SetItemValue(key, MemberText(member), false);
    }
    writer.AddEOL();
    writer.SetEOR();
    return writer.GetIXStr(StringEncoding::UTF8);
}

std::string IXCommon::UpdateVersionFormat(std::optional<std::string_view> version) {
    if (!version) return "0";
    const std::string text(*version);
    // The packed version is printed as a signed number, so one with its top bit set comes out
    // negative.
    return std::to_string(static_cast<int>(clibParseVersion(text.c_str())));
}

std::string IXCommon::UpdateVersionDwordStringFormat(std::string_view number) {
    char text[256] = {};
    // Keeps the low 32 bits, so a negative text from UpdateVersionFormat returns to the same
    // packed value: "-1" and "4294967295" both give 0xFFFFFFFF.
    const auto packed = static_cast<DWORD>(static_cast<std::uint64_t>(BridgeText::leadingInteger(number)));
    clibFormatPackedVersion(packed, text, sizeof text);
    return std::string(text, strnlen(text, sizeof text));
}

}  // namespace bridge
