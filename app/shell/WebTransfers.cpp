/*
 * Checks that a bridge exists and that the local file has a name relative to the working folder,
 * then hands the transfer to the bridge call for its direction.
 */
#include "shell/WebTransfers.h"

#include "foundation/Log.h"

#include <optional>
#include <utility>

namespace etrade {

bool WebTransfers::start(SessionBridge* bridge, const WebHomeFolder& home, WebBridgeHost::Transfer kind,
                         const std::string& localPath, const std::string& remoteName, TransferDone done) {
    if (!bridge) {
        platform::Log::warning("web page: no session bridge yet for ", localPath, " <-> ", remoteName);
        return false;
    }
    // The engine keeps transferred files in its working folder and takes no other path.
    const std::optional<std::string> local = home.transferPath(localPath);
    if (!local) {
        platform::Log::warning("web page: ", localPath, " is outside the working folder, not transferred");
        return false;
    }
    // The local name comes first in both directions. A true result means only that the transfer
    // was started; `done` is handed over here, after both checks.
    if (kind == WebBridgeHost::Transfer::Download)
        return bridge->DownLoadFile(*local, remoteName, kSessionType, std::move(done));
    return bridge->UpLoadFile(*local, remoteName, true, kSessionType, std::move(done));
}

}  // namespace etrade
