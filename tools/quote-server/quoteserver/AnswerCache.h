#pragma once
// The answer payloads of the market service, kept by request body. The market is a pure
// function of its trade date, so a request asked again (a list page the grid refreshes, a
// chart reopened) gets the payload made the first time instead of a new snapshot walk and
// deflate; only the answer head, which carries the request's indexes, is made per request.
// At most `capacity` payloads are kept; the oldest goes first. Safe to share between threads.

#include "quoteserver/QuoteFrame.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quoteserver {

// An answer body as it goes on the wire: deflated when `compressed`, `rawLength` unpacked.
struct AnswerPayload {
    Bytes bytes;
    std::uint16_t rawLength = 0;
    bool compressed = false;
};

class AnswerCache {
public:
    static constexpr std::size_t kDefaultCapacity = 128;

    explicit AnswerCache(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // The payload kept for `request`, or the one `make` returns, kept from then on.
    std::shared_ptr<const AnswerPayload> get(const Bytes& request, const std::function<AnswerPayload()>& make);
    std::size_t size() const;
    std::size_t made() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const AnswerPayload>> payloads_;  // by request bytes
    std::deque<std::string> order_;  // keys, oldest first
    std::size_t made_ = 0;
};

// The whole answer to `request` with a payload made beforehand.
Bytes answerWith(const QuoteRequest& request, const AnswerPayload& payload);

}  // namespace quoteserver
