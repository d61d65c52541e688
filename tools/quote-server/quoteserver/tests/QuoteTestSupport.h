#pragma once
// The quote server's tests: a field of a request or an answer body, one request and its
// answer over a test's connection to the server, and a service on a clock the test sets.

#include "loopbackio/LoopbackIo.h"
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteFrame.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace quoteserver::test {

// The T at `offset` of an answer, or T{} where the answer is too short for it.
template <typename T>
T readAt(const Bytes& b, std::size_t offset) {
    T v{};
    if (offset + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + offset, sizeof(T));
    return v;
}

// Writes `v` at `offset` of a request the test sized for it.
template <typename T>
void writeAt(Bytes& b, std::size_t offset, T v) {
    std::memcpy(b.data() + offset, &v, sizeof(T));
}

// The whole answer (head and body) to a framed request; empty when the connection fails.
inline Bytes askOver(int fd, const Bytes& packet) {
    if (!loopback::writeAll(fd, std::string(packet.begin(), packet.end()))) return {};
    std::string answer;
    if (!loopback::readExact(fd, kAnswerHeadSize, &answer)) return {};
    const Bytes head(answer.begin(), answer.end());
    if (!loopback::readExact(fd, getU16(head.data() + 12), &answer)) return {};
    return Bytes(answer.begin(), answer.end());
}

// The answer's body to a request body, sent as window 1's request 1.
inline Bytes answerBodyOver(int fd, const Bytes& body) {
    const Bytes answer = askOver(fd, encodeRequest(1, 1, body));
    if (answer.size() < kAnswerHeadSize) return {};
    return Bytes(answer.begin() + kAnswerHeadSize, answer.end());
}

// The market of a trade date served at the time the test sets, on the server's thread too.
class ClockedService {
    std::atomic<std::int32_t> date_;
    std::atomic<int> seconds_{0};

public:
    explicit ClockedService(std::int32_t tradeDate)
        : date_(tradeDate), market(std::make_shared<const MarketData>(tradeDate)) {}

    void setClock(std::int32_t date, int seconds) {
        date_ = date;
        seconds_ = seconds;
    }

    std::shared_ptr<const MarketData> market;
    MarketService service{market, MarketClock([this] { return MarketClock::Reading{date_.load(), seconds_.load()}; })};
};

}  // namespace quoteserver::test
