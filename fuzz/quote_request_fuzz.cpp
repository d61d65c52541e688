// Bytes a client sends to the loopback quote server, cut into pieces chosen by the input:
// the request framing, then every request body through the market service's answers, as
// the server's connection loop and handlers run them.
//
//   [piece length][request stream]
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteFrame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace quoteserver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MarketService service(std::make_shared<const MarketData>(20240412));
    if (size < 1) return 0;
    const std::size_t step = data[0] % 64 + 1;
    QuoteRequestReader reader;
    std::size_t fed = 0, taken = 0;
    for (std::size_t at = 1; at < size; at += step) {
        const std::size_t n = std::min(step, size - at);
        reader.feed(data + at, n);
        fed += n;
        while (auto request = reader.next()) {
            if (request->raw.size() != kRequestHeadSize + request->bodyLength) std::abort();
            taken += request->raw.size();
            const Bytes body = service.answerBody(request->body);
            // An answer head cannot announce more.
            if (body.size() > MarketService::kMaxBody) std::abort();
            const Bytes answer = answerFor(*request, body, body.size() > MarketService::kCompressAbove);
            if (answer.size() < kAnswerHeadSize) std::abort();
        }
        if (reader.buffered() != fed - taken) std::abort();
    }
    return 0;
}
