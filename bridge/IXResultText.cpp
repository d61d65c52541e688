/*
 * Renders an IX data set as text in three steps: head line, caption line, then the rows. The row
 * count stands in the head line but is known only after the rows are written, so HeadLine leaves a
 * placeholder that Render replaces at the end. FieldLine decides whether there are rows at all,
 * since a data set without captions ends after its head line with a count of 0. Texts are decoded
 * from GB18030 on the way.
 */
#include "bridge/IXResultText.h"

#include "bridge/StringEncoding.h"
#include "bridge/util/IXCommon.h"

#include "ix/CIXCommon.h"
#include "ix/IXRecords.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace bridge {

namespace {

constexpr char kRowCountPlaceholder[] = "WWWXXX_TOTALROW#6@8$";
// The placeholder is 20 characters long and follows the return number and one "|", so even a
// 20-character number leaves it within the first 50.
constexpr std::size_t kPlaceholderSearch = 50;
constexpr std::size_t kErrmsgRoom = 4096;

std::string DecodedOrEmpty(std::string_view bytes) {
    return EncodedText::decode(bytes, StringEncoding::GB18030).value_or(std::string());
}

// A value kept on its row's line: line breaks written out, the column separator dropped.
std::string RowValue(std::string value) {
    // For example, "a|b", a line feed and "c" come out as "ab\r\nc" with the break spelled out in
    // four characters. A CR LF pair gives one such mark, not two, and a CR without LF is copied as
    // it is.
    std::string out;
    out.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '|') continue;
        if (c == '\r' && at + 1 < value.size() && value[at + 1] == '\n') {
            out += "\\r\\n";
            ++at;
        } else if (c == '\n') {
            out += "\\r\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string HeadLine(const CIXCommon& ix) {
    std::array<char, kErrmsgRoom> room{};
    ix.GetErrmsg(room.data(), static_cast<WORD>(room.size()));
    const std::size_t length = strnlen(room.data(), room.size());
    // A length equal to the room means no closing zero was found; such a message is left empty, as
    // is one that does not decode.
    const std::string message =
        length >= 1 && length <= kErrmsgRoom - 1 ? DecodedOrEmpty(std::string_view(room.data(), length)) : "";
    return std::to_string(ix.GetReturnNo()) + "|" + kRowCountPlaceholder + "|" + message + "\r\n";
}

std::string FieldLine(const CIXCommon& ix) {
    std::string header;
    const int count = ix.GetFieldNum();
    for (int index = 0; index < count; ++index) {
        const IXFieldInfo* info = ix.GetFieldInfoAt(index);
        if (!info) continue;
        header += 'F';
        header += std::to_string(info->m_wFieldID);
        header += '|';
        header += DecodedOrEmpty(IXFieldDesc(*info));
        header += '|';
        header += std::to_string(info->m_cHidden);
        header += '|';
    }
    return header;
}

}  // namespace

std::string IXResultText::Render(CIXCommon* ix) {
    if (!ix) return "";
    std::string text = HeadLine(*ix);
    const std::string header = FieldLine(*ix);
    int rows = 0;
    if (!header.empty()) {
        text += header + "\r\n";
        if (ix->GetTotalReturn() > 0) {
            IXCommon rowReader(ix);
            const int count = ix->GetFieldNum();
            // A total the rows do not bear out adds no empty row.
            if (rowReader.MoveToLine(1)) do {
                    std::string line;
                    for (int index = 0; index < count; ++index) {
                        line +=
                            RowValue(rowReader.GetItemValue3_st(index, false, StringEncoding::GB18030).value_or(""));
                        line += "|";
                    }
                    text += line + "\r\n";
                    // The limit is tested after a row has been added, so the text can pass it by
                    // part of one row, but no row is ever cut.
                    ++rows;
                } while (rowReader.MoveNext() && text.size() < kMaxTextLength);
        }
    }
    const std::size_t found = std::string_view(text).substr(0, kPlaceholderSearch).find(kRowCountPlaceholder);
    if (found != std::string_view::npos) {
        // rows counts the lines really written, not the total the data set reports. With return
        // number 0 and 12 rows the head line begins "0|12|".
        text.replace(found, std::strlen(kRowCountPlaceholder), std::to_string(rows));
    }
    return text;
}

}  // namespace bridge
