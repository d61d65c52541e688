#pragma once

#include "records/HqResultData.h"
#include "records/ParseRecv.h"

#include <cstdint>
#include <memory>

namespace etrade {

// The receiver role: anything registered with an AsyncRecver. Both handlers default to
// doing nothing, so a receiver overrides only the answer kind it handles. A class that
// overrides one of the two should add `using AsyncRecvDelegate::OnReceiveData;` so the
// other stays visible.
//
// A registry holds receivers without owning them (views belong to their windows); each
// receiver carries a liveness token that dies with it, so a registry never calls a receiver
// that has been destroyed, even when nobody removed its entry.
class AsyncRecvDelegate {
public:
    AsyncRecvDelegate() = default;
    // A copy is a different receiver: it gets its own token and no registrations.
    AsyncRecvDelegate(const AsyncRecvDelegate&) {}
    AsyncRecvDelegate& operator=(const AsyncRecvDelegate&) { return *this; }  // NOLINT(bugprone-unhandled-*): no copy
    virtual ~AsyncRecvDelegate() = default;

    // A trade answer for request index reqIndex. The result is ignored by the registry.
    virtual bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser);

    // The answer of a request that has already ended with an unknown outcome (its time-out
    // came first): told apart from an answer, so that the asker shows it as late news and
    // reads again what it shows. False when the receiver has no use for it.
    virtual bool OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser);

    // The connection no longer looks out for the late answer of the request numbered
    // `serial` (ParseRecv::requestSerial) that timed out under this receiver: a later answer
    // showed it will not come, or the link that carried it went.
    virtual void OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial);

    // A quote answer. For an answer, reqid is the function code and funcId the request index
    // the view sent; for a time-out or proxy failure, reqid is the request index and funcId 0.
    virtual void OnReceiveData(std::int32_t reqid, std::int32_t funcId, const HqResultData& hqResult);

    std::weak_ptr<const void> recvLiveness() const { return m_liveness; }

private:
    std::shared_ptr<const char> m_liveness = std::make_shared<const char>('\0');
};

}  // namespace etrade
