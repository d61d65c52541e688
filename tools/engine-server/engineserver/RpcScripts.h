#pragma once
// The RPC relay's side of the engine server: scripts for the connect steps (touch 4561,
// session key 4562 and login 4563 answered with the 16-byte address the server sees), the
// heartbeat 4560 and the close 9906, and readers of the requests an RPC client sends, so that
// tests can check them field by field.

#include "engineserver/EngineServer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engineserver {

constexpr int kRpcHeartBeat = 4560;
constexpr int kRpcTouch = 4561;
constexpr int kRpcSessionKey = 4562;
constexpr int kRpcLogin = 4563;
constexpr int kRpcInvoke = 4565;
constexpr int kRpcClose = 9906;

// An IPv4 address as the engine's 16-byte IP value.
std::string Ip16(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);

// Answers the three connect steps with the address, the heartbeat and the close with nothing;
// a non-zero refusal code makes the login fail with it.
void ScriptRpcConnect(EngineServer& server, const std::string& seen16, int loginRefusal = 0);

// The blocks of an RPC invoke's option part or body (16-bit length, then the bytes); empty
// when the bytes are not a whole sequence of blocks.
std::vector<std::string> RpcBlocks(const std::string& bytes);

}  // namespace engineserver
