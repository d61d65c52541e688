/*
 * Fills a ParseRecv from the answer text of one packet. Control narrows step by step: the packet
 * is decoded, parseText looks at the first character and the line breaks, and the text then goes
 * to the table reader or the message reader. A table is read in a fixed order, status line,
 * headings, then rows, because the rows look up their column's descriptor by position. The parser
 * itself keeps no state between answers; the results and the running counts live in the record.
 */
#include "trade/ParseRecvParser.h"

#include "records/ClientInfo.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeHttpHead.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

namespace etrade {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// The server's field dictionary marks these columns as internal.
bool alwaysHidden(std::int32_t fieldId, std::string_view name) {
    static constexpr std::array<std::int32_t, 12> kIds = {100, 125, 130,  166,  168,  250,
                                                          307, 397, 1231, 1233, 1286, 1289};
    return std::find(kIds.begin(), kIds.end(), fieldId) != kIds.end() || name == "参数" || name == "(参数)操作数据";
}

// Both ids are also in kIds, so their columns stay hidden; the cells are still read by
// parseDataLine, which takes the paging values from them.
constexpr std::int32_t kFieldPosition = 1286;  // where a paged query continues
constexpr std::int32_t kFieldTotal = 1289;  // total records of a paged query
constexpr std::int32_t kFieldShownNarrow = 173;

}  // namespace

int ParseRecvParser::parseit(ParseRecv& record, std::span<const std::uint8_t> packet) const {
    const TradeExtendHead::Fields head = TradeExtendHead::read(packet);
    // Taken from the head before the text is decoded, so the record gets the session id even when
    // the text then fails. A head without one leaves the record's id as it was.
    if (head.hasSession) record.sessionID = head.sessionID;
    return parseDecoded(
        record, TradeBodyCodec::decodeAnswerText(packet, record.bcompressed, record.bencrypted, record.rawlen, key_));
}

int ParseRecvParser::parseDecoded(ParseRecv& record, const std::optional<std::string>& text) const {
    if (!text) {
        record.bsucflag = false;
        record.setFailure("S", "-104", "应答包处理失败");
        return kFailed;
    }
    return parseText(record, *text);
}

int ParseRecvParser::parseText(ParseRecv& record, std::string_view text) const {
    if (text.empty()) {
        record.generror();
        return kFailed;
    }
    // Success needs a leading '0', yet only a success with a CR LF is a table. "0|0|done|" is a
    // success read as a message.
    record.bsucflag = text.front() == '0';
    if (record.bsucflag && text.find(kLineBreak) != std::string_view::npos) return parseTable(record, text);
    return parseMessage(record, text);
}

int ParseRecvParser::parseTable(ParseRecv& record, std::string_view text) const {
    // Clears what an earlier parse into the same record left, since rows, columns and the
    // dictionary are appended to below.
    record.nrownum = 0;
    record.ncolnum = 0;
    record.sData.clear();
    record.ntotalnum = 0;
    record.strpos.clear();
    record.sFieldColstr.clear();
    record.coldict.clear();

    // Lines ended by CR LF; what follows the last CR LF is a data line whatever its position.
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(kLineBreak, from)) != std::string_view::npos; from = at + kLineBreak.size())
        lines.push_back(text.substr(from, at - from));
    const std::string_view remainder = text.substr(from);

    // parseText passes on only text holding a CR LF, so lines[0] exists. A status of "0|25|" gives
    // a total of 25; without the second bar the number runs to the end of the line.
    const std::string_view status = lines[0];
    if (const std::size_t bar = status.find('|'); bar != std::string_view::npos)
        record.ntotalnum = TradeHttpHead::intValue32(status.substr(bar + 1, status.find('|', bar + 1) - bar - 1));
    if (lines.size() > 1 && !parseHeadings(record, lines[1])) {
        record.generror();
        return kFailed;
    }
    for (std::size_t i = 2; i < lines.size(); ++i) parseDataLine(record, lines[i]);
    if (!remainder.empty()) parseDataLine(record, remainder);
    // The dictionary holds the descriptors as the rows left them (widths included); of
    // two columns with one id the later wins.
    for (const RecvField& field : record.sFieldColstr) record.coldict[std::to_string(field.m_dwFieldId)] = field;
    return kParsed;
}

// Reads groups of id, name and flag, each closed by a bar; the id's first character is skipped.
// "x12|Price|0|x1286|Pos|0|" gives columns 12 and 1286: the first gets visible index 0, the second
// is hidden in spite of its flag. A line without any bar leaves the table without columns and is
// no failure.
bool ParseRecvParser::parseHeadings(ParseRecv& record, std::string_view line) const {
    if (line.find('|') == std::string_view::npos) return true;
    const TextAttributes headingFont{"Arial", 20.0, Color::black(), TextAttributes::kLeft, TextAttributes::kWordWrap};
    std::int32_t shown = 0;
    std::size_t pos = 0;
    for (;;) {
        RecvField field;
        field.index = record.ncolnum;
        // Counted as soon as the heading begins, so a last heading that breaks off is in ncolnum
        // but not in sFieldColstr. The count stops at 32767 instead of overflowing.
        if (record.ncolnum < std::numeric_limits<std::int16_t>::max()) ++record.ncolnum;
        const std::size_t idEnd = line.find('|', pos);
        const std::string_view idPart = line.substr(pos, idEnd - pos);
        field.m_dwFieldId = idPart.empty() ? 0 : TradeHttpHead::intValue32(idPart.substr(1));
        const std::size_t nameEnd = line.find('|', idEnd + 1);
        if (nameEnd == std::string_view::npos) return false;
        field.m_sFieldName = std::string(line.substr(idEnd + 1, nameEnd - idEnd - 1));
        field.widenTo(measure(field.m_sFieldName, headingFont));

        // The one-character hidden flag and the "|" that closes it.
        if (nameEnd + 1 >= line.size()) return true;
        const std::size_t flagEnd = line.find('|', nameEnd + 1);
        if (flagEnd == std::string_view::npos) return true;
        const bool last = flagEnd + 1 == line.size();
        // Text after the flag with no further bar ends the reading before this column is stored.
        // The check also guarantees that the next round finds the bar behind its id, so idEnd is
        // never npos.
        if (!last && line.find('|', flagEnd + 1) == std::string_view::npos) return true;

        field.m_bvisible = TradeHttpHead::intValue32(line.substr(nameEnd + 1, 1)) == 0;
        if (alwaysHidden(field.m_dwFieldId, field.m_sFieldName)) field.m_bvisible = false;
        // This column is shown even when the server hides it, but then with width 0, which
        // parseDataLine takes as a sign not to widen it.
        if (field.m_dwFieldId == kFieldShownNarrow && !field.m_bvisible) {
            field.m_bvisible = true;
            field.maxwidth = 0;
        }
        if (field.m_bvisible) field.nvisibleindex = shown++;
        record.sFieldColstr.push_back(std::move(field));
        if (last) return true;
        pos = flagEnd + 1;
    }
}

// Each bar closes a cell, and text behind the last bar is dropped: "a|b|c" gives two cells. Cells
// beyond the known columns are kept but neither measured nor interpreted.
void ParseRecvParser::parseDataLine(ParseRecv& record, std::string_view line) const {
    static const TextAttributes cellFont = ClientInfo::getAttributes("", 20.0, Color::white(), TextAttributes::kCenter);
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t bar; (bar = line.find('|', from)) != std::string_view::npos; from = bar + 1) {
        const std::string_view cell = line.substr(from, bar - from);
        const std::size_t n = cells.size();
        if (n < record.sFieldColstr.size()) {
            RecvField& field = record.sFieldColstr[n];
            if (field.m_dwFieldId == kFieldPosition && !cell.empty()) record.strpos = std::string(cell);
            // A positive total in a row replaces the one from the status line; zero or less leaves
            // that one standing.
            if (field.m_dwFieldId == kFieldTotal && TradeHttpHead::intValue32(cell) > 0)
                record.ntotalnum = TradeHttpHead::intValue32(cell);
            if (field.maxwidth > 0) field.widenTo(measure(cell, cellFont));
        }
        cells.emplace_back(cell);
    }
    // A line without a bar, a blank one included, adds no row.
    if (cells.empty()) return;
    record.sData.push_back(std::move(cells));
    if (record.nrownum < std::numeric_limits<std::int16_t>::max()) ++record.nrownum;
}

// "S|12|text|" splits into sign, number and text, and two bars are the least it needs. A
// well-formed refusal still returns kParsed, so callers tell success by bsucflag and not by this
// result.
int ParseRecvParser::parseMessage(ParseRecv& record, std::string_view text) {
    const std::size_t first = text.find('|');
    const std::size_t second = first == std::string_view::npos ? first : text.find('|', first + 1);
    if (second == std::string_view::npos) {
        record.setFailure("S", "-104", "应答包错误信息处理失败");
        return kFailed;
    }
    // The third bar may be missing; the text then runs to the end.
    const std::size_t third = text.find('|', second + 1);
    record.setFailure(
        text.substr(0, first), text.substr(first + 1, second - first - 1),
        text.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1));
    return kParsed;
}

double ParseRecvParser::measure(std::string_view text, const TextAttributes& attributes) const {
    return measurer_ ? measurer_->boundingSize(text, attributes).width : 0.0;
}

}  // namespace etrade
