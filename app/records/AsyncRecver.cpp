#include "records/AsyncRecver.h"

namespace etrade {

AsyncRecver::AsyncRecver() { winobjs.reserve(100); }

AsyncRecver::~AsyncRecver() {
    std::lock_guard<std::mutex> lock(winlock);
    winobjs.clear();
}

std::int32_t AsyncRecver::nextFreeIndexLocked() {
    // Until the 16-bit range is used up every candidate is fresh, so indexes simply count
    // up (a removed index is not given again). After that, freed indexes are reused in
    // round-robin order so that a late answer for an old index is unlikely to meet a new view.
    std::int32_t candidate = objIndex;
    for (std::int32_t tried = 0; tried < kMaxWindowIndex; ++tried, ++candidate) {
        if (candidate > kMaxWindowIndex || candidate < 1) candidate = 1;
        auto it = winobjs.find(candidate);
        if (it == winobjs.end()) return candidate;
        if (it->second.alive.expired()) {
            winobjs.erase(it);
            releasing_.erase(candidate);
            return candidate;
        }
    }
    return -1;
}

std::int32_t AsyncRecver::SetWinobjs(AsyncRecvDelegate* receiver) {
    if (receiver == nullptr) return -1;
    std::lock_guard<std::mutex> lock(winlock);
    const std::int32_t index = nextFreeIndexLocked();
    if (index < 0) return -1;
    winobjs[index] = Entry{receiver, receiver->recvLiveness()};
    objIndex = index + 1;
    return index;
}

void AsyncRecver::RemoveWinObjs(std::int32_t index) {
    if (index < 0) return;
    std::lock_guard<std::mutex> lock(winlock);
    winobjs.erase(index);
    releasing_.erase(index);
}

void AsyncRecver::ReleaseWinObjs(std::int32_t index) {
    if (index < 0) return;
    if (!owed_ || !owed_(index)) {
        RemoveWinObjs(index);
        return;
    }
    std::lock_guard<std::mutex> lock(winlock);
    if (winobjs.count(index) != 0) releasing_.insert(index);
}

void AsyncRecver::removeIfSpent(std::int32_t winIndex) {
    {
        std::lock_guard<std::mutex> lock(winlock);
        if (releasing_.count(winIndex) == 0) return;
    }
    if (!owed_ || !owed_(winIndex)) RemoveWinObjs(winIndex);
}

AsyncRecvDelegate* AsyncRecver::find(std::int32_t winIndex) {
    std::lock_guard<std::mutex> lock(winlock);
    auto it = winobjs.find(winIndex);
    if (it == winobjs.end()) return nullptr;
    if (it->second.alive.expired()) {
        // The receiver went away without removing itself; forget it.
        winobjs.erase(it);
        releasing_.erase(winIndex);
        return nullptr;
    }
    return it->second.receiver;
}

bool AsyncRecver::OnReceive(std::int32_t winIndex, std::int32_t reqid, const std::shared_ptr<ParseRecv>& parser) {
    if (AsyncRecvDelegate* receiver = find(winIndex)) receiver->OnReceiveData(reqid, parser);
    removeIfSpent(winIndex);
    return true;
}

bool AsyncRecver::OnLateAnswer(std::int32_t winIndex, std::int32_t reqid, const std::shared_ptr<ParseRecv>& parser) {
    AsyncRecvDelegate* receiver = find(winIndex);
    const bool taken = receiver && receiver->OnLateAnswer(reqid, parser);
    removeIfSpent(winIndex);
    return taken;
}

void AsyncRecver::OnLateAnswerGone(std::int32_t winIndex, std::int32_t reqid, std::uint64_t serial) {
    if (AsyncRecvDelegate* receiver = find(winIndex)) receiver->OnLateAnswerGone(reqid, serial);
    removeIfSpent(winIndex);
}

bool AsyncRecver::OnReceive(std::int32_t winIndex, std::int32_t reqid, std::int32_t assID,
                            const HqResultData& hqResult) {
    if (AsyncRecvDelegate* receiver = find(winIndex)) receiver->OnReceiveData(reqid, assID, hqResult);
    return true;
}

std::size_t AsyncRecver::count() const {
    std::lock_guard<std::mutex> lock(winlock);
    std::size_t live = 0;
    for (const auto& [index, entry] : winobjs)
        if (!entry.alive.expired()) ++live;
    return live;
}

}  // namespace etrade
