#pragma once
// Answers as the trade server writes them: the answer text (a table or a message) in
// GB18030, optionally compressed and enciphered, behind the 20-byte answer head and the
// HTTP head. Every choice can be overridden so that tests can send what a faulty server
// would.

#include "tradeserver/TradeReply.h"

#include "tradewire/TradeBodyCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tradeserver {

struct AnswerOptions {
    etrade::TradeBodyCodec::Compression compression = etrade::TradeBodyCodec::Compression::None;
    bool encrypt = true;
    std::string statusLine = "HTTP/1.1 200 OK";
    std::uint64_t sessionID = 0;
    std::optional<std::uint32_t> transkey;  // instead of the request's own
    bool withContentLength = true;
    std::optional<std::int64_t> contentLength;  // instead of the packet's size
    bool withRawLength = true;
    std::optional<std::int64_t> rawLength;  // instead of the text's size
};

class TradeAnswers {
public:
    // One column heading of a table: a leading letter, the field id, the name, the flag.
    struct Heading {
        std::int32_t fieldId;
        std::string name;
        int hidden = 0;
    };
    // "0|<total>|" + CR LF, the heading line, then one line per row ("cell|cell|"), each
    // line but the last ended by CR LF; without rows the heading line is ended too.
    static std::string table(std::int32_t total, const std::vector<Heading>& headings,
                             const std::vector<std::vector<std::string>>& rows);
    // "<sign>|<number>|<text>|".
    static std::string message(std::string_view sign, std::string_view number, std::string_view text);

    // A whole answer (HTTP head and packet) to the transaction key `transkey` carrying the
    // UTF-8 `text`.
    static Bytes answer(std::uint32_t transkey, std::string_view text, const AnswerOptions& options,
                        const etrade::TradePacketKey& key);
    static Bytes answerFor(const etrade::TradeRequest& request, std::string_view text, const AnswerOptions& options,
                           const etrade::TradePacketKey& key);
    // A zlib stream of `size` zero bytes, made a piece at a time: what an answer that
    // inflates far beyond its own size carries.
    static Bytes zlibZeros(std::size_t size);
    // A whole answer, not enciphered, whose compressed body is `body`, announcing `rawLength`.
    static Bytes compressedAnswer(std::uint32_t transkey, const Bytes& body, std::int64_t rawLength);
};

// Handlers for the common cases.
TradeHandler answerText(std::string text, AnswerOptions options = {});
TradeHandler splitAnswer(std::string text, std::vector<std::size_t> sizes, AnswerOptions options = {});
TradeHandler delayedAnswer(std::string text, std::chrono::milliseconds delay, AnswerOptions options = {});
// The server's answer to a request under a session it no longer knows.
TradeHandler sessionInvalidAnswer();
TradeHandler silentHandler();
TradeHandler closingHandler();

}  // namespace tradeserver
