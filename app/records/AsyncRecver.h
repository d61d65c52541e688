#pragma once

#include "records/AsyncRecvDelegate.h"
#include "records/HqResultData.h"
#include "records/ParseRecv.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace etrade {

// The registry of answer receivers of one connection. A view registers and gets a window
// index; the channel dispatches every answer, time-out and failure for that index to it.
// Receivers are held without ownership (see AsyncRecvDelegate).
class AsyncRecver {
public:
    // Window indexes travel in signed 16-bit fields, so no index above this is handed out.
    static constexpr std::int32_t kMaxWindowIndex = 32767;

    AsyncRecver();
    ~AsyncRecver();
    AsyncRecver(const AsyncRecver&) = delete;
    AsyncRecver& operator=(const AsyncRecver&) = delete;

    // Registers the receiver and returns its window index: 1, 2, 3, ... in order. Once the
    // 16-bit range is used up, the next free index is reused, searching onwards from the
    // last one given. Returns -1 (and registers nothing) for an absent receiver or when all
    // 32767 indexes are taken by live receivers.
    std::int32_t SetWinobjs(AsyncRecvDelegate* receiver);

    // Removes the entry; a negative index or one without an entry changes nothing.
    void RemoveWinObjs(std::int32_t index);
    // Removes the entry once nothing sent under the index is owed any more (see setOwed):
    // at once when nothing is, else after the ending, late answer or news of a late answer
    // gone that leaves nothing owed. A receiver that gives up an index uses this, so that
    // what it sent under it still reaches it.
    void ReleaseWinObjs(std::int32_t index);
    // How the channel tells whether it still owes anything under a window index: a request
    // queued or on the wire, or one given up whose late answer is looked out for. Without
    // it nothing is owed.
    void setOwed(std::function<bool(std::int32_t)> owed) { owed_ = std::move(owed); }

    // Trade answer for window index winIndex; always true, also when nobody is registered.
    bool OnReceive(std::int32_t winIndex, std::int32_t reqid, const std::shared_ptr<ParseRecv>& parser);

    // The late answer of a request that already ended (see AsyncRecvDelegate::OnLateAnswer);
    // false when nobody registered under the index took it.
    bool OnLateAnswer(std::int32_t winIndex, std::int32_t reqid, const std::shared_ptr<ParseRecv>& parser);

    // No late answer numbered `serial` will come any more (see
    // AsyncRecvDelegate::OnLateAnswerGone).
    void OnLateAnswerGone(std::int32_t winIndex, std::int32_t reqid, std::uint64_t serial);

    // Quote answer: calls the receiver's OnReceiveData(reqid, assID, hqResult). Always true.
    bool OnReceive(std::int32_t winIndex, std::int32_t reqid, std::int32_t assID, const HqResultData& hqResult);

    // Number of entries whose receiver is still alive.
    std::size_t count() const;

private:
    struct Entry {
        AsyncRecvDelegate* receiver = nullptr;
        std::weak_ptr<const void> alive;
    };

    // The live receiver under the index, or null. The lock is released before the caller
    // runs the receiver, so a handler may register or remove entries, itself included.
    AsyncRecvDelegate* find(std::int32_t winIndex);
    std::int32_t nextFreeIndexLocked();
    // A released index whose last owed answer has now been handed over goes.
    void removeIfSpent(std::int32_t winIndex);

    mutable std::mutex winlock;
    std::unordered_map<std::int32_t, Entry> winobjs;
    std::int32_t objIndex = 1;
    std::function<bool(std::int32_t)> owed_;
    std::unordered_set<std::int32_t> releasing_;  // removed once nothing is owed under them
};

}  // namespace etrade
