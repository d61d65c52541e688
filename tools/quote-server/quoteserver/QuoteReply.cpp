#include "quoteserver/QuoteReply.h"

#include <algorithm>
#include <utility>

namespace quoteserver {

QuoteReply QuoteReply::send(Bytes bytes) {
    QuoteReply r;
    r.steps.push_back({std::move(bytes), {}, false, false});
    return r;
}

QuoteReply QuoteReply::split(const Bytes& bytes, const std::vector<std::size_t>& sizes, std::chrono::milliseconds gap) {
    QuoteReply r;
    std::size_t at = 0;
    for (std::size_t size : sizes) {
        if (at >= bytes.size()) break;
        std::size_t n = std::min(size, bytes.size() - at);
        r.steps.push_back({Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n)),
                           r.steps.empty() ? std::chrono::milliseconds(0) : gap, false, false});
        at += n;
    }
    if (at < bytes.size())
        r.steps.push_back({Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()),
                           r.steps.empty() ? std::chrono::milliseconds(0) : gap, false, false});
    return r;
}

QuoteReply QuoteReply::closeConnection() {
    QuoteReply r;
    r.steps.push_back({{}, {}, true, false});
    return r;
}

QuoteReply& QuoteReply::then(Bytes bytes, std::chrono::milliseconds delay) {
    steps.push_back({std::move(bytes), delay, false, false});
    return *this;
}

QuoteReply& QuoteReply::thenClose(std::chrono::milliseconds delay) {
    steps.push_back({{}, delay, true, false});
    return *this;
}

QuoteReply& QuoteReply::after(std::chrono::milliseconds delay) {
    if (!steps.empty()) steps.front().delay += delay;
    return *this;
}

QuoteReply& QuoteReply::untilRelease() {
    if (!steps.empty()) steps.back().held = true;
    return *this;
}

QuoteHandler cannedAnswer(Bytes body, bool compress) {
    return [body = std::move(body), compress](const QuoteRequest& req) {
        return QuoteReply::send(answerFor(req, body, compress));
    };
}

QuoteHandler splitAnswer(Bytes body, std::vector<std::size_t> sizes, bool compress) {
    return [body = std::move(body), sizes = std::move(sizes), compress](const QuoteRequest& req) {
        return QuoteReply::split(answerFor(req, body, compress), sizes);
    };
}

QuoteHandler silentHandler() {
    return [](const QuoteRequest&) { return QuoteReply::silence(); };
}

QuoteHandler closingHandler() {
    return [](const QuoteRequest&) { return QuoteReply::closeConnection(); };
}

}  // namespace quoteserver
