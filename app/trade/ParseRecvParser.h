#pragma once
// Turns a trade answer packet into its answer table (ParseRecv): the text is deciphered
// and inflated as the packet's head and the HTTP lengths say, then read as a table (a
// success with line breaks) or as a message ("sign|number|text|").
//
// Nothing here throws on peer data: every way an answer can fail to parse ends in the
// record's "-104" failure.

#include "records/ParseRecv.h"
#include "records/TextMeasurer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace etrade {

class TradePacketKey;

class ParseRecvParser {
public:
    static constexpr int kParsed = 0;
    static constexpr int kFailed = 3;  // the record carries a "-104" failure

    // Column widths are measured with `measurer`; without one they stay as the headings
    // leave them. Both are borrowed and must outlive the parser.
    explicit ParseRecvParser(const TradePacketKey& key, const TextMeasurer* measurer = nullptr)
        : key_(key), measurer_(measurer) {}

    // Decodes a whole answer packet (20-byte head and text). The caller has set the
    // record's bcompressed, bencrypted, rawlen and compresslen from the answer.
    int parseit(ParseRecv& record, std::span<const std::uint8_t> packet) const;
    // The same for a text decoded elsewhere (off the loop): nothing is a "-104" failure.
    // The caller has taken the session id from the packet's head.
    int parseDecoded(ParseRecv& record, const std::optional<std::string>& text) const;
    // Reads a decoded answer text into the record.
    int parseText(ParseRecv& record, std::string_view text) const;

private:
    int parseTable(ParseRecv& record, std::string_view text) const;
    static int parseMessage(ParseRecv& record, std::string_view text);
    // False when a heading's name has no closing "|" (the answer cannot be read).
    bool parseHeadings(ParseRecv& record, std::string_view line) const;
    void parseDataLine(ParseRecv& record, std::string_view line) const;
    double measure(std::string_view text, const TextAttributes& attributes) const;

    const TradePacketKey& key_;
    const TextMeasurer* measurer_;
};

}  // namespace etrade
