// The password changes in doubt the hub keeps with the owed requests (HubState).
#include "quote/HubState.h"

#include "records/ClientInfo.h"
#include "records/OwedRequestsKept.h"
#include "records/localCache.h"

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
    for (const PasswordInDoubt& doubt : read.kept.doubts)
        if (!passwordInDoubt(doubt)) passwordsInDoubt.push_back(doubt);
}

// The file follows at once (when the trading pane keeps it): a kill, not only a quit, leaves
// the change known.
void HubState::doubtPassword(const PasswordInDoubt& doubt) {
    if (doubt.account.empty() || passwordInDoubt(doubt)) return;
    passwordsInDoubt.push_back(doubt);
    if (owedChanged) owedChanged();
}

void HubState::settlePassword(const PasswordInDoubt& doubt) {
    if (doubt.kind == PasswordInDoubt::Kind::Trade) refusedInDoubt.clear();
    if (std::erase(passwordsInDoubt, doubt) > 0 && owedChanged) owedChanged();
}

bool HubState::passwordInDoubt(const PasswordInDoubt& doubt) const {
    return std::find(passwordsInDoubt.begin(), passwordsInDoubt.end(), doubt) != passwordsInDoubt.end();
}

std::string HubState::doubtAccount() const {
    return inputSave.strreloginaccout.empty() ? inputSave.accout : inputSave.strreloginaccout;
}

}  // namespace etrade
