// Seeds of the quote targets: requests from the client's own encoders, and the loopback
// quote server's answers to them from its synthetic market.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quote/EComm.h"
#include "quote/EGetData.h"
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteAnswers.h"
#include "quoteserver/QuoteFrame.h"
#include "seedgen/SeedRegistry.h"
#include "support/HarnessParams.h"

namespace seedgen {

namespace {

using etrade::EGetData;
using quoteserver::Bytes;

// One market is built on the first call and shared by all helpers below, so the file path from
// F10Path and the answers come from the same data. The fixed day number passed in is the same on
// each run.
const quoteserver::MarketService& Service() {
    static const quoteserver::MarketService service(std::make_shared<const quoteserver::MarketData>(20240412));
    return service;
}

// Requests the client sends, one of each function the server answers.
std::vector<Bytes> Requests() {
    return {
        EGetData::getHostBaseDataReqEx(),
        EGetData::getHostBaseDataReq(),
        EGetData::getSoftVerReq(),
        EGetData::getAllStockChainReq(0, 0, 40),
        EGetData::getAllStockChainReq(1, 10, 20),
        EGetData::getMultiCurrStockDataReqEx(0, 14, 0, 20, 1),
        EGetData::getMultiCurrStockDataReqEx(3, 6, 5, 10, 2),
        EGetData::getCombHQReq("16000000000001", 2),
        EGetData::getCombHQReq3("600000", 1, 1),
        EGetData::getCombHQReq2("16000000000001", 2),
        EGetData::getCombDataReqEx("600000", 1, 0x6F, 4, 1, 0, 60, -1, 30, 1, 0),
        EGetData::getCombDataReq("000001", 0, 0x0F, 0, 1, 0, 40, 0, 20),
        EGetData::getCombDataReq("300001", 0, 0x07, 5, 1, 0, 30, -1, 10),
        EGetData::getF10CFGReq_ALL("600000", 1),
        EGetData::getInfoTitleDataReq(0x103, 0, 5, "600000", 1, "", ""),
        EGetData::getPYXGReq("PF"),
    };
}

// The index tells framed requests apart; quote_request_fuzz counts it up from 0.
Bytes Frame(const Bytes& body, std::int16_t reqIndex) { return quoteserver::encodeRequest(1, reqIndex, body); }

// The answer body to a request, and the whole answer with its head.
Bytes AnswerBody(const Bytes& request) { return Service().answerBody(request); }
// The first two bytes of the request go into the answer's head. The request must therefore be the
// bare body that AnswerBody also takes, at least two bytes long, and not the output of Frame.
Bytes WholeAnswer(const Bytes& request, bool compress) {
    return quoteserver::encodeAnswer(1, 7, quoteserver::getU16(request.data()), AnswerBody(request), compress);
}

// A few securities' quotes for the list answers that no request of the server produces.
std::vector<quoteserver::SnapshotValues> Snapshots() {
    const auto& market = Service().market();
    std::vector<quoteserver::SnapshotValues> rows;
    // Takes at most three securities from each of the two set codes, so up to six rows; a shorter
    // list simply gives fewer.
    for (int setcode : {0, 1})
        for (std::size_t i = 0; i < 3 && i < market.securities(setcode).size(); ++i)
            rows.push_back(market.snapshot(market.securities(setcode)[i]));
    return rows;
}

// The company-data file path the server names in its title answer for 600000.
std::string F10Path() {
    // The result of find is dereferenced directly, so the market has to contain 600000 under set
    // code 1.
    const auto& market = Service().market();
    return market.f10Path(*market.find(1, "600000"));
}

}  // namespace

void AddQuoteSeeds(SeedRegistry& registry) {
    registry.Add("quote_request_fuzz", [](Seeds& s) {
        Bytes all;
        std::int16_t index = 0;
        // Each request is added alone and also appended to one long input, with indexes 0 to 15
        // for the sixteen requests.
        for (const Bytes& r : Requests()) {
            const Bytes framed = Frame(r, index++);
            s.Add(static_cast<uint8_t>(63), framed);  // the whole request in one piece
            all.insert(all.end(), framed.begin(), framed.end());
        }
        // The same frames back to back under another head byte, so one input holds many message
        // boundaries.
        s.Add(static_cast<uint8_t>(6), all);
        // This request stands apart from Requests because it needs a path that the market itself
        // supplies.
        s.Add(static_cast<uint8_t>(63), Frame(EGetData::getF10TxtReqEx("600000", 1, 0, F10Path(), 0, 400), 1));
    });
    registry.Add("quote_answer_fuzz", [](Seeds& s) {
        Bytes stream;
        for (const Bytes& r : Requests()) {
            // Every answer is added plain and compressed, and the joined stream alternates between
            // the two forms: sixteen requests give 32 answers.
            for (bool compress : {false, true}) {
                const Bytes answer = WholeAnswer(r, compress);
                s.Add(static_cast<uint8_t>(31), answer);
                stream.insert(stream.end(), answer.begin(), answer.end());
            }
        }
        s.Add(static_cast<uint8_t>(4), stream);
    });
    registry.Add("hub_answers_fuzz", [](Seeds& s) {
        // Whole answers with their heads, uncompressed and without a pick byte in front.
        for (const Bytes& r : {EGetData::getHostBaseDataReqEx(), EGetData::getSoftVerReq(),
                               EGetData::getAllStockChainReq(0, 0, 40), EGetData::getAllStockChainReq(1, 0, 40)})
            s.Add(WholeAnswer(r, false));
    });
    registry.Add("quote_list_fuzz", [](Seeds& s) {
        const auto rows = Snapshots();
        // The row count is passed as the total too, so the list presents itself as complete.
        s.Add(quoteserver::listAnswer(rows, static_cast<std::uint16_t>(rows.size())));
        s.Add(quoteserver::shortCombAnswer(rows));
        s.Add(quoteserver::extendedAnswer(rows, 0xFFFFFFFFu, 0xFFFFFFFFu, static_cast<std::int32_t>(rows.size())));
        s.Add(quoteserver::maskedAnswer(rows, 0xFFFFFFFFu));
        // This mask has bits 0 to 3 and 12 to 15 set, eight in all, so fields are missing in the
        // middle, while the mask above has all 32 set.
        s.Add(quoteserver::maskedAnswer(rows, 0x0000F00Fu));
        // Bodies without the answer head, the same shape as the lists built directly above.
        for (const Bytes& r :
             {EGetData::getMultiCurrStockDataReqEx(0, 14, 0, 20, 1), EGetData::getCombHQReq("16000000000001", 2),
              EGetData::getCombHQReq2("16000000000001", 2)})
            s.Add(AnswerBody(r));
    });
    registry.Add("comb_data_fuzz", [](Seeds& s) {
        // The pick byte names the period the request asked for (HarnessParams.h).
        struct Ask {
            // The pick byte must agree with the period put in the request; both come from this one
            // record so that they cannot drift apart.
            const char* code;
            int setcode;
            int flags;
            uint8_t pick;
        };
        // Only the remainder by 7 selects the period: 2 + 7 * 4 = 30 leaves 2, and 1 + 7 * 2 = 15
        // leaves 1. The multiples of 7 vary the rest of the byte without changing the period.
        for (const Ask& a : {Ask{"600000", 1, 0x6F, 1}, Ask{"000001", 0, 0x0F, 0}, Ask{"300001", 0, 0x07, 2 + 7 * 4},
                             Ask{"688001", 1, 0x0D, 1 + 7 * 2}}) {
            // The table needs at least seven entries, since the remainder runs from 0 to 6.
            const std::int32_t period = harness::kCombPeriods[a.pick % 7];
            s.Add(a.pick, AnswerBody(EGetData::getCombDataReq(a.code, a.setcode, a.flags, period, 1, 0, 40, -1, 20)));
        }
    });
    registry.Add("f10_text_fuzz", [](Seeds& s) {
        s.Add(AnswerBody(EGetData::getF10CFGReq_ALL("600000", 1)));
        // Asks for the very path the server names, so the answer comes from a file the market
        // knows; the next seed builds a text answer without a request.
        s.Add(AnswerBody(EGetData::getF10TxtReqEx("600000", 1, 0, F10Path(), 0, 600)));
        s.Add(quoteserver::f10TextAnswer(quoteserver::gb18030("公司概况：主营业务")));
    });
    registry.Add("info_answer_fuzz", [](Seeds& s) {
        // A title list and two lookups by different letters, all as bare bodies.
        s.Add(AnswerBody(EGetData::getInfoTitleDataReq(0x103, 0, 5, "600000", 1, "", "")));
        s.Add(AnswerBody(EGetData::getPYXGReq("PF")));
        s.Add(AnswerBody(EGetData::getPYXGReq("Z")));
    });
    // Two replies accept the tunnel and two refuse it. The second accepting one has two more bytes
    // after its blank line, so data follows the head directly.
    registry.Add("proxy_reply_fuzz", [](Seeds& s) {
        // Replies a proxy gives to the client's CONNECT request.
        for (const char* reply :
             {"HTTP/1.1 200 Connection established\r\n\r\n", "HTTP/1.0 200 OK\r\nProxy-Agent: test\r\n\r\n\x0c\x01",
              "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
              "Content-Length: 0\r\n\r\n",
              "HTTP/1.1 502 Bad Gateway\r\n\r\n"})
            s.Add(static_cast<uint8_t>(7), reply);
    });
}

}  // namespace seedgen
