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
    // Those answered but not shown are owed once their pages go, as leaving makes them.
    const std::vector<OwedRequest> untold =
        state->requestsUntold ? state->requestsUntold() : std::vector<OwedRequest>();
    std::vector<OwedRequest> owedAll = state->owedRequests;
    owedAll.insert(owedAll.end(), untold.begin(), untold.end());
    const auto ofAccount = [&](const OwedRequest& o) { return o.account == account; };
    const bool owed = std::any_of(owedAll.begin(), owedAll.end(), ofAccount);
    // A change in doubt is kept under the account the login named, which a login by another
    // kind of account (a holder code) reads otherwise than the fund account it answered.
    const std::string login = account.empty() ? std::string() : state->doubtAccount();
    // One record per change given up in a row; those under both names are the same changes.
    std::vector<PasswordInDoubt> doubts;
    for (const PasswordInDoubt::Kind kind : {PasswordInDoubt::Kind::Trade, PasswordInDoubt::Kind::Fund}) {
        if (account.empty()) break;
        // One on the wire is one more: the file keeps it as it went.
        const auto onTheWire = static_cast<std::size_t>(std::count_if(
            state->passwordChangesOut.begin(), state->passwordChangesOut.end(), [&](const PasswordChangeOut& o) {
                return o.change.kind == kind && (o.change.account == account || o.change.account == login);
            }));
        const std::size_t changes =
            std::max(state->changesInDoubt({account, kind}), state->changesInDoubt({login, kind})) + onTheWire;
        doubts.insert(doubts.end(), changes, {account, kind});
    }
    std::string text = OwedRequestsKept::quitQuestion(state->owedRequests, account, out, doubts, untold);
    // The last write of the owed file failed, or the file could not be read at the start (and
    // is then never written over): what it says of the next login holds within this run only
    // (the hub still has them), not after a restart.
    const bool notKept = state->owedNotKept || state->owedKeptUnreadable;
    // Each kind of what the file would keep is said as the question named it: those of unknown
    // outcome (owed, or out and handed on as owed once leaving stops waiting), those answered
    // but not shown, and those refused.
    const std::vector<OwedRequest>& kept = state->owedRequests;
    const bool unknown = std::any_of(kept.begin(), kept.end(),
                                     [&](const OwedRequest& o) {
                                         return ofAccount(o) && !o.refusal && !OwedRequestsKept::answeredUnshown(o) &&
                                             !OwedRequestsKept::toldUnshown(o);
                                     }) ||
        std::any_of(out.begin(), out.end(),
                    [](const std::string& name) { return !OwedRequestsKept::namesPasswordChange(name); });
    const bool answered =
        std::any_of(kept.begin(), kept.end(),
                    [&](const OwedRequest& o) {
                        return ofAccount(o) &&
                            (OwedRequestsKept::answeredUnshown(o) || OwedRequestsKept::toldUnshown(o));
                    }) ||
        std::any_of(untold.begin(), untold.end(), [&](const OwedRequest& o) { return ofAccount(o) && !o.refusal; });
    const bool refused =
        std::any_of(owedAll.begin(), owedAll.end(), [&](const OwedRequest& o) { return ofAccount(o) && o.refusal; });
    if (unknown && notKept)
        text += "\r\r记录文件无法写入,上述结果仍未知的请求在程序关闭后不会保留,重新启动后登录时不会向券商查询,"
                "请自行在“当日委托”和“资金流水”中查看。";
    if (answered && notKept)
        text += "\r\r记录文件无法写入,上述已收到应答的请求在程序关闭后不会保留,重新启动后登录时不会告知其结果,"
                "请自行在“当日委托”和“资金流水”中查看。";
    if (refused && notKept)
        text += "\r\r记录文件无法写入,上述已被拒绝的请求在程序关闭后不会保留,重新启动后登录时不会告知其被拒绝的原因,"
                "请自行在“当日委托”和“资金流水”中查看。";
    if (!doubts.empty() && notKept)
        text += "\r\r记录文件无法写入,上述密码修改结果未知的情况在程序关闭后不会保留,重新启动后登录时不会再提示"
                "该用哪个密码,请自行记住可能有效的各个密码。";
    return {text, owed || !doubts.empty() || !out.empty()};
}

}  // namespace etrade
