/*
 * Builds the packets a trade server sends back: text in cells closed by '|' is converted to
 * GB18030, compressed or enciphered as the options say, put behind an answer head and framed.
 * answer() does this work, and the handler makers at the end wrap it so that a server can be given
 * a fixed reply. zlibZeros() and compressedAnswer() go round the text path, for answers whose body
 * and stated length the caller picks. Nothing is shared between calls; each handler owns its text
 * and options.
 */
#include "tradeserver/TradeAnswers.h"

#include "tradewire/TradeAnswerFrame.h"
#include "tradewire/TradeExtendHead.h"

#include "foundation/TextCodec.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace tradeserver {

using etrade::TradeBodyCodec;

// One heading {120, "Name"} that is not hidden and one row {"x"} with a total of 1 give "0|1|",
// "F120|Name|0|" and "x|", each on its own line. The total is written as given and not counted
// from the rows. Cells are not escaped, so they must not contain '|' or a line break.
std::string TradeAnswers::table(std::int32_t total, const std::vector<Heading>& headings,
                                const std::vector<std::vector<std::string>>& rows) {
    std::string text = "0|" + std::to_string(total) + "|\r\n";
    // 'F' rather than "F": gcc 12 at -O3 takes a literal prefix for an overlapping copy (-Wrestrict).
    for (const Heading& h : headings)
        text += 'F' + std::to_string(h.fieldId) + "|" + h.name + "|" + std::to_string(h.hidden) + "|";
    for (const auto& row : rows) {
        text += "\r\n";
        for (const std::string& cell : row) text += cell + "|";
    }
    // What follows the last line break is read as a row: without rows the headings end with one.
    if (rows.empty()) text += "\r\n";
    return text;
}

// The sign takes the place of the "0" that opens a table: "1", "423" and a text give
// "1|423|text|".
std::string TradeAnswers::message(std::string_view sign, std::string_view number, std::string_view text) {
    return std::string(sign) + "|" + std::string(number) + "|" + std::string(text) + "|";
}

Bytes TradeAnswers::answer(std::uint32_t transkey, std::string_view text, const AnswerOptions& options,
                           const etrade::TradePacketKey& key) {
    // Converted before encoding, because compression, encryption and the stated lengths all work
    // on the GB18030 bytes. Text that cannot be converted throws, and no packet is made.
    platform::TextResult gb = platform::TextCodec::fromUtf8(text, platform::Charset::Gb18030);
    if (!gb.ok) throw std::invalid_argument("answer text is not valid UTF-8");
    const Bytes gbText(gb.text.begin(), gb.text.end());
    TradeBodyCodec::Encoded encoded =
        TradeBodyCodec::encodeAnswerText(gbText, options.compression, options.encrypt, key);
    Bytes packet;
    // The two flags must describe what encodeAnswerText() did to the body, so they come from the
    // same options. A transkey in the options replaces the request's, for answers that are meant
    // not to match.
    etrade::TradeExtendHead::appendAnswerHead(packet, options.sessionID, options.transkey.value_or(transkey),
                                              options.compression != TradeBodyCodec::Compression::None ? 1 : 0,
                                              options.encrypt ? 1 : 0);
    packet.insert(packet.end(), encoded.body.begin(), encoded.body.end());
    etrade::TradeAnswerFrame::Options frame;
    frame.statusLine = options.statusLine;
    frame.withContentLength = options.withContentLength;
    frame.contentLength = options.contentLength;
    // A raw length in the options overrides only the stated length; the compressed length is still
    // the real one. Without withRawLength both keep the frame's defaults.
    if (options.withRawLength) {
        frame.rawLength = options.rawLength.value_or(encoded.rawLength);
        frame.compressLength = encoded.compressLength;
    }
    return etrade::TradeAnswerFrame::frame(packet, frame);
}

Bytes TradeAnswers::answerFor(const etrade::TradeRequest& request, std::string_view text, const AnswerOptions& options,
                              const etrade::TradePacketKey& key) {
    return answer(request.fields.transkey, text, options, key);
}

// Makes the zlib stream of `size` zero bytes without ever holding them all: one block of 1 MiB is
// fed again and again. 2.5 MiB takes rounds of 1, 1 and 0.5 MiB, the last with Z_FINISH. Size 0
// still needs one round to write an empty stream, hence the loop that tests at its end.
Bytes TradeAnswers::zlibZeros(std::size_t size) {
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
    const std::vector<std::uint8_t> zeros(1024 * 1024, 0);
    std::vector<std::uint8_t> piece(64 * 1024);
    Bytes out;
    std::size_t left = size;
    int rc = Z_OK;
    do {
        const std::size_t n = std::min(left, zeros.size());
        left -= n;
        zs.next_in = const_cast<Bytef*>(zeros.data());
        zs.avail_in = static_cast<uInt>(n);
        const int flush = left > 0 ? Z_NO_FLUSH : Z_FINISH;
        // A full output piece means deflate may have more to give, so it is called again until it
        // leaves room. Only the filled part of the piece is kept.
        do {
            zs.next_out = piece.data();
            zs.avail_out = static_cast<uInt>(piece.size());
            rc = deflate(&zs, flush);
            out.insert(out.end(), piece.begin(), piece.end() - zs.avail_out);
        } while (zs.avail_out == 0);
    } while (left > 0);
    // Frees the stream before the check, so the throw does not leak it.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

// Takes the body as it is, marks it compressed and not enciphered, and states rawLength without
// comparing it with what the body unpacks to. The session id is 0.
Bytes TradeAnswers::compressedAnswer(std::uint32_t transkey, const Bytes& body, std::int64_t rawLength) {
    Bytes packet;
    etrade::TradeExtendHead::appendAnswerHead(packet, 0, transkey, 1, 0);
    packet.insert(packet.end(), body.begin(), body.end());
    etrade::TradeAnswerFrame::Options frame;
    frame.rawLength = rawLength;
    frame.compressLength = static_cast<std::int64_t>(body.size());
    return etrade::TradeAnswerFrame::frame(packet, frame);
}

// The handler can serve any number of requests: the packet is built anew each time, with that
// request's transkey and the key in use.
TradeHandler answerText(std::string text, AnswerOptions options) {
    return [text = std::move(text), options = std::move(options)](const etrade::TradeRequest& request,
                                                                  const etrade::TradePacketKey& key) {
        return TradeReply::send(TradeAnswers::answerFor(request, text, options, key));
    };
}

// The packet is finished first and cut afterwards, so a cut can fall inside its heads as well as
// in the body.
TradeHandler splitAnswer(std::string text, std::vector<std::size_t> sizes, AnswerOptions options) {
    return [text = std::move(text), sizes = std::move(sizes),
            options = std::move(options)](const etrade::TradeRequest& request, const etrade::TradePacketKey& key) {
        return TradeReply::split(TradeAnswers::answerFor(request, text, options, key), sizes);
    };
}

TradeHandler delayedAnswer(std::string text, std::chrono::milliseconds delay, AnswerOptions options) {
    return [text = std::move(text), delay, options = std::move(options)](const etrade::TradeRequest& request,
                                                                         const etrade::TradePacketKey& key) {
        return TradeReply::send(TradeAnswers::answerFor(request, text, options, key)).after(delay);
    };
}

// The same sign, number and text that BrokerSimulator sends for an unknown session id, here
// without any session table behind it.
TradeHandler sessionInvalidAnswer() { return answerText(TradeAnswers::message("1", "423", "SESSION无效")); }

TradeHandler silentHandler() {
    return [](const etrade::TradeRequest&, const etrade::TradePacketKey&) { return TradeReply::silence(); };
}

TradeHandler closingHandler() {
    return [](const etrade::TradeRequest&, const etrade::TradePacketKey&) { return TradeReply::closeConnection(); };
}

}  // namespace tradeserver
