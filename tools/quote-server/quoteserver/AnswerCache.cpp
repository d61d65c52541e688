/*
 * Keeps payloads by the bytes of their request and joins them to a head made for each answer. On a
 * miss, get runs the caller's make and stores the result; answerWith then copies the payload
 * behind a head with the request's own indexes, leaving the shared payload unchanged. The map, the
 * key queue and the count are guarded by one mutex.
 */
#include "quoteserver/AnswerCache.h"

#include <utility>

namespace quoteserver {

std::shared_ptr<const AnswerPayload> AnswerCache::get(const Bytes& request,
                                                      const std::function<AnswerPayload()>& make) {
    const std::string key(request.begin(), request.end());
    {
        std::lock_guard lock(mutex_);
        auto it = payloads_.find(key);
        if (it != payloads_.end()) return it->second;
    }
    // Made outside the lock: two threads asking at once both make it, and the first kept wins.
    auto payload = std::make_shared<const AnswerPayload>(make());
    std::lock_guard lock(mutex_);
    // Counts every run of make, also one whose payload is dropped below.
    ++made_;
    if (capacity_ == 0) return payload;
    auto [it, inserted] = payloads_.emplace(key, payload);
    if (!inserted) return it->second;
    // Reached only for a new key, so the queue holds each kept key once.
    order_.push_back(key);
    // A hit does not move its key: with capacity 2 and requests A, B, A, C, it is A that goes.
    // Holders of its payload keep it alive.
    while (payloads_.size() > capacity_) {
        payloads_.erase(order_.front());
        order_.pop_front();
    }
    return payload;
}

std::size_t AnswerCache::size() const {
    std::lock_guard lock(mutex_);
    return payloads_.size();
}

std::size_t AnswerCache::made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

Bytes answerWith(const QuoteRequest& request, const AnswerPayload& payload) {
    AnswerHead head;
    head.flags = payload.compressed ? kAnswerCompressed : 0;
    head.winIndex = request.winIndex;
    head.reqIndex = request.reqIndex;
    head.funcCode = request.funcCode();
    head.bodyLength = static_cast<std::uint16_t>(payload.bytes.size());
    head.rawLength = payload.rawLength;
    Bytes out = encodeAnswerHead(head);
    out.insert(out.end(), payload.bytes.begin(), payload.bytes.end());
    return out;
}

}  // namespace quoteserver
