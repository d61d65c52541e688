#pragma once
// A whole TC login as the loopback server answers it, installed through the server's
// responders: the server information (3002), the key negotiation carrying the two common
// dictionaries (3005), the client check with the login answer, the dictionary information
// carrying the function-type dictionaries (3007), and function calls answered from IX tables
// by function id, each table sent in pages of a given size, one page per call, starting
// over after its last page. Bodies the client expects enciphered go through the test's cipher.

#include "tcserver/ServerInfoBody.h"
#include "tcserver/TcServer.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tcserver {

// One IX table a function call answers: its head line fields and rows, paged.
struct CallTable {
    std::vector<std::string> rows;  // each "a|b|"
    int pageSize = 0;  // 0: all rows at once
    int returnCode = 0;
    std::string message = "ok";
};

struct LoginScript {
    ServerInfoBody serverInfo;
    std::string commonDict0;  // 3005 item 15
    std::string commonDict1;  // 3005 item 18
    std::string loginIx;  // the client check's IX answer
    std::string funcDicts[4];  // 3007 items 17-20
    std::map<int, CallTable> calls;  // by function id
    // The dictionary information asks for a download (item 39) instead of carrying the
    // dictionaries; 3014 then sends each in pieces of this size (the second piece of a
    // dictionary with another digest when asked).
    bool download = false;
    int pieceSize = 4000;
    bool lyingSecondPiece = false;
    int checkCode = 3006;
    int callCode = 4000;
    // Enciphers the leading whole blocks of the 3002 and 3005 bodies; none when empty.
    std::function<void(std::string&)> encipher;
    // What the client must send; a request that differs gets error notice 4200 (code 1).
    // 3002: the three table digests and the key digest (16 bytes each; empty: unchecked).
    std::array<std::string, 3> tableDigests;
    std::string keyDigest;
    // Set: 3005 must carry a key block, and its answer carries what this makes of the block
    // (the session key sealed for the client's key).
    std::function<std::string(const std::string& keyBlock)> sealSessionKey;

    void install(TcServer& server) const;
    // The answer body of one page of a table, from row `from`.
    static std::string callAnswer(const CallTable& table, int from);
    static std::string le32(std::uint32_t v);
    // The error notice a refused request gets.
    static std::string refusal(const std::string& text);
};

}  // namespace tcserver
