// Seeds of the TC client's targets: answer frames, server messages and probe answers as the
// loopback TC server writes them, and server-information bodies with every kind of item.
#include <string>

#include "seedgen/SeedRegistry.h"
#include "tcserver/ServerInfoBody.h"
#include "tcserver/TcServer.h"

namespace seedgen {

namespace {

using tcserver::ServerInfoBody;
using tcserver::TcServer;

// Puts a 30-byte head before the data, with the data length at bytes 26 and 27, low byte first:
// "IXDATA" gives 6 and 0. Data over 65535 bytes would not fit that field.
std::string PushBody(char funcType, const std::string& data) {
    std::string body(30, '\0');
    body[0] = funcType;
    body[1] = 0x66;
    body[26] = static_cast<char>(data.size());
    body[27] = static_cast<char>(data.size() >> 8);
    return body + data;
}

// Wraps the text, with its terminating zero, as item 0 of an extension behind a 16-byte head. Only
// byte 12 takes the extension's length, so the text has to be short enough to keep the whole
// extension below 256 bytes.
std::string TextBody(const std::string& text) {
    ServerInfoBody ext;
    ext.items[0] = text + std::string(1, '\0');
    const std::string area = ext.extension();
    std::string body(16, '\0');
    body[12] = static_cast<char>(area.size());
    return body + area;
}

// Fills in the fields and a wide spread of items; two seeds below are built from it.
ServerInfoBody FullInfo() {
    ServerInfoBody info;
    info.oemTag = "OEMQS";
    info.keySizeCode = 1;
    info.flags = 0x14;
    info.options = 0x92;
    // The explicit length keeps the terminating zero: 15 characters and the zero make 16. Built
    // from the literal alone, the string would stop before it.
    info.items[3] = std::string("quote.host,7709\0", 16);
    info.items[4] = std::string(96, 'F');
    info.items[5] = std::string(43, 'S');
    std::string prefix(48, '\0');
    // Overwrites bytes 18 and 19 in place, so the item stays 48 bytes long.
    prefix.replace(18, 2, "60");
    info.items[7] = prefix;
    info.items[8] = std::string("host text\0", 10);
    info.items[14] = "blob";
    info.items[22] = std::string("server text\0", 12);
    info.items[24] = std::string("Server\0", 7);
    info.setItem32(33, 936);
    info.setItem32(42, 3);
    info.setItem32(43, 3);
    info.setItem32(45, 9);
    info.items[48] = std::string(18, '\x01');
    return info;
}

}  // namespace

void AddTcPeerSeeds(SeedRegistry& registry) {
    registry.Add("tcapi_peer_answer_fuzz", [](Seeds& s) {
        s.Add(0, TcServer::answerFrame(7, 3101, "answer body"));
        s.Add(0, TcServer::answerFrame(7, 3101, std::string(300, 'z'), true));
        // The frames under head 1 take 0xFFFFFFFF as first argument, where the answers under head
        // 0 take 7.
        s.Add(1, TcServer::answerFrame(0xFFFFFFFF, 4305, "notice"));
        s.Add(1, TcServer::answerFrame(0xFFFFFFFF, 4300, TextBody("hello")));
        s.Add(1, TcServer::answerFrame(0xFFFFFFFF, 4302, PushBody(2, "IXDATA")));
        s.Add(1, TcServer::answerFrame(0xFFFFFFFF, 4302, PushBody(7, "IX")));
        // These two go in as bare bodies, without an answer frame around them.
        s.Add(2, PushBody(1, "pushed"));
        s.Add(2, TextBody("message"));
        const tcserver::Load load{30, 100, 12, false, true};
        s.Add(3, TcServer::answerFrame(0, 3000, TcServer::loadBody(3000, load)));
        // 0x83 is the 3 of the seed before with the top bit set. The code is passed to both the
        // frame and the body and has to be the same in both.
        s.Add(0x83, TcServer::answerFrame(0, 3010, TcServer::loadBody(3010, load)));
    });
    registry.Add("tcapi_server_info_fuzz", [](Seeds& s) {
        s.Add(FullInfo().build());
        // Nothing is set here, so this seed is the body as its defaults build it.
        ServerInfoBody bare;
        s.Add(bare.build());
        // A fresh full body with items 28 and 29 added, which the first seed does not have.
        ServerInfoBody signedInfo = FullInfo();
        signedInfo.items[28] = "PK archive";
        signedInfo.items[29] = "signature";
        s.Add(signedInfo.build());
    });
}

}  // namespace seedgen
