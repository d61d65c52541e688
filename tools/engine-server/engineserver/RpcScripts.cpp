/*
 * Scripts the connect, heartbeat and close answers on an engine server, and converts between plain
 * values and the byte forms RPC requests use.
 */
#include "engineserver/RpcScripts.h"

namespace engineserver {

std::string Ip16(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    std::string ip(12, '\0');
    ip.push_back(static_cast<char>(a));
    ip.push_back(static_cast<char>(b));
    ip.push_back(static_cast<char>(c));
    ip.push_back(static_cast<char>(d));
    return ip;
}

void ScriptRpcConnect(EngineServer& server, const std::string& seen16, int loginRefusal) {
    Reply seen;
    seen.body = seen16;
    server.script(kRpcTouch, seen);
    server.script(kRpcSessionKey, seen);
    Reply login;
    // Unlike the touch and the session key, the login answers with a single zero byte.
    login.body = std::string(1, '\0');
    if (loginRefusal != 0) {
        login.errorCode = loginRefusal;
        login.errorText = "refused";
    }
    server.script(kRpcLogin, login);
    server.script(kRpcHeartBeat, Reply{});
    server.script(kRpcClose, Reply{});
}

std::vector<std::string> RpcBlocks(const std::string& bytes) {
    std::vector<std::string> blocks;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A lone trailing byte cannot hold a length, so the blocks already read are discarded as
        // well.
        if (bytes.size() - at < 2) return {};
        const std::size_t n = static_cast<std::uint8_t>(bytes[at]) |
            (static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8);
        at += 2;
        // Comparing with what remains, rather than adding to the position, rules out overflow.
        if (n > bytes.size() - at) return {};
        blocks.push_back(bytes.substr(at, n));
        at += n;
    }
    return blocks;
}

}  // namespace engineserver
