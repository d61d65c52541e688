#include "records/AsyncRecvDelegate.h"

namespace etrade {

bool AsyncRecvDelegate::OnReceiveData(std::int32_t, const std::shared_ptr<ParseRecv>&) { return true; }

bool AsyncRecvDelegate::OnLateAnswer(std::int32_t, const std::shared_ptr<ParseRecv>&) { return false; }

void AsyncRecvDelegate::OnLateAnswerGone(std::int32_t, std::uint64_t) {}

void AsyncRecvDelegate::OnReceiveData(std::int32_t, std::int32_t, const HqResultData&) {}

}  // namespace etrade
