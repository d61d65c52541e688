// Seeds of the trade wire targets, written by the loopback trade server's own answer
// builders: tables and messages, plain, compressed and enciphered, behind the HTTP head;
// and of the key handshake's readers: a server key record as the touch answer carries it, a
// key shake text and a scrambled authentication password, each behind the byte that
// chooses the reader.
#include "seedgen/SeedRegistry.h"

#include "quote/EGetData.h"
#include "tradeserver/BrokerBookFile.h"
#include "tradeserver/TradeAnswers.h"
#include "tradewire/TradeKeyText.h"
#include "tradewire/TradePacketKey.h"

#include "crypto/TPKI.h"

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace seedgen {
namespace {

using tradeserver::AnswerOptions;
using tradeserver::TradeAnswers;
using Compression = etrade::TradeBodyCodec::Compression;

// The four texts shared by the answer and codec targets: a table with rows, one with a heading but
// no rows, a failure message and a success message.
std::vector<std::string> answerTexts() {
    return {
        TradeAnswers::table(2, {{120, "证券代码"}, {121, "证券名称"}, {122, "数量", 1}},
                            {{"600000", "浦发银行", "100"}, {"000001", "平安银行", "200"}}),
        TradeAnswers::table(0, {{120, "证券代码"}}, {}),
        TradeAnswers::message("F", "-1", "委托失败"),
        TradeAnswers::message("T", "0", "成功"),
    };
}

// Puts six bytes before the body: the two choices, then the length at bytes 2 to 5. The length is
// copied in the host's byte order, so on a little-endian machine 300 is stored as 2C 01 00 00.
Seed prefixed(std::uint8_t compressed, std::uint8_t encrypted, std::int32_t rawLength, const Seed& body) {
    Seed s{compressed, encrypted, 0, 0, 0, 0};
    std::memcpy(s.data() + 2, &rawLength, 4);
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

}  // namespace

// Registers the trade makers. They run only after this function has returned, so the key below is
// static: it outlives the call, and the codec maker can use it without a capture.
void AddTradeSeeds(SeedRegistry& registry) {
    // The key the targets use.
    static const etrade::TradePacketKey key = etrade::TradePacketKey::makeKeyFromString("fuzz");

    registry.Add("trade_book_file_fuzz", [](Seeds& seeds) {
        tradeserver::BrokerBooks books;
        // Taken before anything is filled in, so the first seed is the file of empty books.
        seeds.Add(tradeserver::BrokerBookFile::format(books));
        // Follows the orders "1" and "2" below, as the next fill number follows the single fill
        // "1".
        books.nextOrder = 3;
        books.nextFill = 2;
        // The index creates the ledger and the reference edits it in place, so everything set
        // through it reaches the second format call.
        tradeserver::BrokerLedger& l = books.ledgers["10000001"];
        l.date = 20240412;
        l.cash = 94000.5;
        // Equals the second order below: 100 at 29.77 is 2977.
        l.frozen = 2977;
        l.positions = {{"600000", "A000000001", 1200, 28.25, 200}, {"000001", "", 500, 13, 0}};
        l.banks = {{"0102", "", "", 49000}};
        l.orders = {{"1", "600000", "A000000001", 0, 29.78, 200, 200, false, "10:00:00", 5000},
                    {"2", "600000", "", 0, 29.77, 100, 0, true, "10:00:03", 5001}};
        // Matches the first order, whose 200 are filled in full at 29.78.
        l.fills = {{"1", "1", "600000", "A000000001", 0, 29.78, 200, "10:00:00"}};
        l.transfers = {{"0102", 0, 1000, "1", "09:30:00"}};
        l.pastDays = {{20240411,
                       {{"0", "000001", "", 1, 13.5, 100, 100, false, "14:00:00", 4000}},
                       {{"0", "0", "000001", "", 1, 13.5, 100, "14:00:00"}}}};
        // The last two numbers of a row are the amount and the cash after it: 93000 + 1000 =
        // 94000, then 200 x 29.78 = 5956 leaves 88044.
        l.flows = {{20240411, "14:00:00", tradeserver::BrokerFlow::Sell, "000001", 13.5, 100, 1350, 93000},
                   {20240412, "09:30:00", tradeserver::BrokerFlow::BankIn, "0102", 0, 0, 1000, 94000},
                   {20240412, "10:00:00", tradeserver::BrokerFlow::Buy, "600000", 29.78, 200, 5956, 88044}};
        seeds.Add(tradeserver::BrokerBookFile::format(books));
    });
    registry.Add("trade_answer_fuzz", [](Seeds& seeds) {
        for (const auto& text : answerTexts()) seeds.Add(text);
    });
    registry.Add("trade_codec_fuzz", [](Seeds& seeds) {
        // The index is also the compression byte written before the body, so the order matters: 0
        // is none, 1 is zlib, 2 is gzip.
        const Compression kinds[] = {Compression::None, Compression::Zlib, Compression::Gzip};
        for (const auto& text : answerTexts()) {
            // Three compressions, with and without encryption, give six seeds a text and 24 in
            // all.
            for (std::uint8_t c = 0; c < 3; ++c) {
                for (bool encrypt : {false, true}) {
                    AnswerOptions options;
                    options.compression = kinds[c];
                    options.encrypt = encrypt;
                    Seed whole = TradeAnswers::answer(7, text, options, key);
                    // The length is that of the plain text, not of the answer after compression,
                    // encryption and the added head.
                    seeds.Add(prefixed(c, encrypt ? 1 : 0, static_cast<std::int32_t>(text.size()), whole));
                }
            }
        }
    });
    registry.Add("trade_handshake_fuzz", [](Seeds& seeds) {
        std::array<std::uint8_t, 260> record{};
        // Needed only to receive the private half of the pair; no seed uses it.
        std::array<std::uint8_t, 708> privateRecord{};
        TPKI::GenerateKeyPairForBits(record.data(), privateRecord.data(), 0, 512, 0);
        // If encoding fails the text is empty, and the seeds below hold just the byte that chooses
        // the reader.
        const std::string text = etrade::TradeKeyText::encode(record).value_or("");
        seeds.Add(0, text);
        seeds.Add(1, text);
        // A 68-byte record in place of the 260-byte one: 1, 2, 3 and then zeros.
        seeds.Add(2, etrade::TradeKeyText::encode(std::array<std::uint8_t, 68>{1, 2, 3}).value_or(""));
        // The fixed start value gives the same numbers on every run. It stands outside the loop,
        // so each offset goes on with the sequence where the last one stopped.
        std::mt19937 noise(1);
        for (std::int32_t offset = 0; offset < 4; ++offset)
            seeds.Add(
                3, etrade::EGetData::scrambleAuthPassword("601857", offset, etrade::EGetData::kScrambleAlphabet, [&] {
                       // The generator's result type may be wider than 32 bits, but its values
                       // fit, so the cast loses nothing.
                       return static_cast<std::uint32_t>(noise());
                   }).view());
    });
}

}  // namespace seedgen
