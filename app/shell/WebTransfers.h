#pragma once
// Starts a hosted page's file transfer on the session bridge: on the "TPSerSession" session
// (type 6), uploads replacing the remote file, with the local file named as the bridge takes
// it (relative to the working folder "home/tmp"). A file elsewhere in "home" is not sent.

#include "shell/SessionBridge.h"
#include "shell/WebBridgeHost.h"
#include "shell/WebHomeFolder.h"

#include <cstdint>
#include <string>

namespace etrade {

class WebTransfers {
public:
    static constexpr std::int32_t kSessionType = 6;

    // `localPath` is a path the home folder resolved. False when the transfer did not start
    // (no bridge yet, a file outside "tmp", or the bridge refused): `done` never runs then.
    static bool start(SessionBridge* bridge, const WebHomeFolder& home, WebBridgeHost::Transfer kind,
                      const std::string& localPath, const std::string& remoteName, TransferDone done);
};

}  // namespace etrade
