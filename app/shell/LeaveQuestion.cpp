#include "shell/LeaveQuestion.h"

#include "quote/HubState.h"
#include "records/OwedRequestsKept.h"

#include <algorithm>
#include <vector>

namespace etrade {

LeaveQuestion LeaveQuestion::of(const HubState* state) {
    if (!state) return {OwedRequestsKept::quitQuestion({}, std::string()), false};
    const std::string& account = state->inputSave.accout;
    const std::vector<std::string> out = state->requestsOut ? state->requestsOut() : std::vector<std::string>();
    const bool owed = std::any_of(state->owedRequests.begin(), state->owedRequests.end(),
                                  [&](const OwedRequest& o) { return o.account == account; });
    const bool doubted = std::any_of(state->passwordsInDoubt.begin(), state->passwordsInDoubt.end(),
                                     [&](const PasswordInDoubt& d) { return d.account == account; });
    return {OwedRequestsKept::quitQuestion(state->owedRequests, account, out, state->passwordsInDoubt),
            owed || doubted || !out.empty()};
}

}  // namespace etrade
