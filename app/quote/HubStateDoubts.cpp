// The password changes in doubt the hub keeps with the owed requests (HubState).
#include "quote/HubState.h"

#include "quote/EGetData.h"
#include "records/ClientInfo.h"
#include "records/OwedRequestsKept.h"
#include "records/localCache.h"

#include "foundation/Secret.h"

#include <algorithm>
#include <utility>

namespace etrade {

void HubState::readPasswordDoubts() {
    if (passwordDoubtsRead) return;
    const ClientInfo* client = clientinfos.get();
    const std::filesystem::path file =
        OwedRequestsKept::pathFor(client && client->caches ? client->caches->m_qsjc() : std::string());
    if (file.empty()) return;
    // The owed requests in it join when the trading pane reads it; a file that does not read
    // is told then, a damaged one too, though this read set it aside.
    tookOwedRead(OwedRequestsKept::read(file));
}

void HubState::tookOwedRead(const OwedRequestsKept::Read& read) {
    if (read.damaged) {
        owedKeptDamaged = read.damaged;
        owedKeptSetAside = read.setAside;
    }
    if (std::exchange(passwordDoubtsRead, true)) return;
    // Each of the file's records is one change; those of a password this run knows of already
    // are this run's to count.
    const std::vector<PasswordInDoubt> known = passwordsInDoubt;
    for (const PasswordInDoubt& doubt : read.kept.doubts)
        if (std::find(known.begin(), known.end(), doubt) == known.end()) passwordsInDoubt.push_back(doubt);
    // One on the wire when that run ended never had its answer: it is in doubt as one given up.
    for (const PasswordChangeOut& out : read.kept.changesOut) {
        if (std::find(known.begin(), known.end(), out.change) != known.end()) continue;
        passwordsInDoubt.push_back(out.change);
        passwordChangesLeft.push_back(out);
    }
}

// The file follows at once (when the trading pane keeps it): a kill, not only a quit, leaves
// the change known.
void HubState::doubtPassword(const PasswordInDoubt& doubt, std::size_t changes) {
    if (doubt.account.empty() || changes == 0 || changesInDoubt(doubt) == changes) return;
    std::erase(passwordsInDoubt, doubt);
    passwordsInDoubt.insert(passwordsInDoubt.end(), changes, doubt);
    if (owedChanged) owedChanged();
}

void HubState::settlePassword(const PasswordInDoubt& doubt) {
    (doubt.kind == PasswordInDoubt::Kind::Trade ? refusedInDoubt : fundDoubtMarks).erase(doubt.account);
    if (std::erase(passwordsInDoubt, doubt) > 0 && owedChanged) owedChanged();
}

bool HubState::passwordInDoubt(const PasswordInDoubt& doubt) const { return changesInDoubt(doubt) > 0; }

std::size_t HubState::changesInDoubt(const PasswordInDoubt& doubt) const {
    return static_cast<std::size_t>(std::count(passwordsInDoubt.begin(), passwordsInDoubt.end(), doubt));
}

void HubState::doubtFundPassword(std::uint64_t before, std::uint64_t fresh) {
    const std::string account = doubtAccount();
    if (account.empty()) return;
    readPasswordDoubts();
    const PasswordInDoubt doubt{account, PasswordInDoubt::Kind::Fund};
    std::vector<std::uint64_t>& marks = fundDoubtMarks[account];
    // Marks start with the change that began the doubt this run; a run before kept none.
    if (marks.empty()) marks.push_back(before);
    // A password set again is as new as its latest change.
    std::erase(marks, fresh);
    marks.push_back(fresh);
    doubtPassword(doubt, changesInDoubt(doubt) + 1);
}

std::string HubState::fundPasswordWorked(std::uint64_t used, const std::string& when) {
    if (used == 0) return {};
    readPasswordDoubts();
    // Kept under the account the login named; a run before may have kept it under the other.
    const std::string accounts[] = {doubtAccount(), inputSave.accout};
    std::size_t changes = 0;
    std::vector<std::uint64_t> marks;
    for (const std::string& account : accounts) {
        changes = std::max(changes, changesInDoubt({account, PasswordInDoubt::Kind::Fund}));
        if (const auto it = fundDoubtMarks.find(account); it != fundDoubtMarks.end() && marks.empty())
            marks = it->second;
    }
    if (changes == 0) return {};
    for (const std::string& account : accounts) settlePassword({account, PasswordInDoubt::Kind::Fund});
    const std::string confirmed = "(" + when + "时确认)";
    const auto took = std::find(marks.begin(), marks.end(), used);
    // Its passwords were not kept (a run before gave it up): the one used works, whichever it is.
    if (took == marks.end())
        return "此前修改资金密码的结果未知;本次" + when + "时使用的资金密码已被券商接受,请以该资金密码为准。";
    const std::size_t made = marks.size() - 1;
    const auto index = static_cast<std::size_t>(took - marks.begin());
    if (index == 0)
        return (made > 1 ? "资金密码的" + std::to_string(made) + "次修改均未生效" : std::string("资金密码修改未生效")) +
            confirmed + ",原资金密码仍然有效。";
    if (made <= 1) return "资金密码修改已生效" + confirmed + ",请记住新资金密码!";
    if (index == made) return "资金密码最后一次修改已生效" + confirmed + ",请记住最后设置的资金密码!";
    return "资金密码第" + std::to_string(index) + "次修改已生效,其后的修改未生效" + confirmed + ",请记住第" +
        std::to_string(index) + "次修改设置的资金密码!";
}

std::uint64_t HubState::passwordMark(std::string_view text) {
    const platform::Secret<std::string> terminated(text);
    return EGetData::lh_strhash(terminated.c_str());
}

std::string HubState::doubtAccount() const {
    return inputSave.strreloginaccout.empty() ? inputSave.accout : inputSave.strreloginaccout;
}

}  // namespace etrade
