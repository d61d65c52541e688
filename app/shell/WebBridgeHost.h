#pragma once
// What the script bridge reaches in the application. The page host implements it; tests put
// a recording host in.

#include "shell/DSWebParam.h"
#include "shell/SessionBridge.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace etrade {

// The fields of one trade query line, in the order they were set; a field set twice keeps
// its first place and its last value.
using WebTradeRequest = std::vector<std::pair<std::int32_t, std::string>>;

// A transfer's outcome as the session bridge reports it: "ERR_CODE", "ERR_INFO", "KEY_DATA".
using WebTransferResult = TransferResult;

class WebBridgeHost {
public:
    enum class Transfer { Download, Upload };

    virtual ~WebBridgeHost() = default;
    // Runs the answer on the page.
    virtual void answerPage(const DSWebParam& call, const std::string& payload) = 0;
    // The application's in-memory store.
    virtual std::any cacheValue(const std::string& key) = 0;
    virtual void setCacheValue(const std::string& key, std::any value) = 0;
    // Starts a transfer of the "TPSerSession" session; `done` runs once, later, on the main
    // thread. False when the transfer did not start (then `done` never runs).
    virtual bool startTransfer(Transfer kind, const std::string& localPath, const std::string& remoteName,
                               std::function<void(const WebTransferResult&)> done) = 0;
    // Sends a trade query on the trade connection under request index `reqIndex`.
    virtual void sendTradeQuery(std::int16_t reqIndex, std::int32_t funcId, const WebTradeRequest& request) = 0;
    // The logged-in trade account.
    virtual std::string account() = 0;
    // The local time as "yyyyMMddHHmmss".
    virtual std::string timestamp() = 0;
    // Tells the host's listener.
    virtual void pushVC(const std::map<std::string, std::string>& message) = 0;
};

}  // namespace etrade
