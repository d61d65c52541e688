#pragma once
// A loopback 5XH trading gateway: HTTP/1.1 POST requests whose content is the 20-byte 5XH
// head and a payload, answered the way a gateway does. It answers the balance query and the
// heartbeat, hands out its public key on "ssltouch" (a key pair made for the test), takes
// the client's enciphered public key on "sslshake" and answers with a session key enciphered
// with it, and deciphers function calls with that session key. Every answer is scripted per
// command ("sslbalance", "ssltouch", "sslshake", "heartbeat", or "FUNCID=<n>" for a function
// call); a command without a script gets the gateway's normal answer. Requests are recorded
// with their 5XH head and their payload as deciphered. Start on port 0; the destructor ends
// every connection.

#include "clib/CDesContext.h"
#include "loopbackio/LoopbackIo.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engineserver {

struct GatewayReply {
    std::string text;  // the answer text after the head
    std::uint64_t sessionId = 0;  // bytes 9-16 of the answer head
    bool cipher = false;  // the text enciphered with the session cipher, byte 3 set
    std::uint8_t kind = 0;  // byte 0 of the answer head
    bool markCiphered = false;  // byte 3 set, the text sent as it is
    bool silent = false;
    // The text alone under a server-error status, without the 5XH head: the page a gateway's
    // web server gives when the gateway behind it fails.
    bool errorPage = false;
};

struct GatewayRequest {
    std::string path;
    std::string head;  // the HTTP head
    std::uint32_t requestId = 0;
    std::uint64_t sessionId = 0;
    std::uint8_t separator = 0;
    std::string headBytes;  // the 20-byte 5XH head
    std::string payload;  // as sent
    std::string clear;  // deciphered (shake and function calls)
};

class GatewayServer {
public:
    // A gateway with an RSA key of the given PKI type and key size (bits).
    GatewayServer(unsigned pkiType = 1, int keyBits = 1024);
    ~GatewayServer() = default;
    GatewayServer(const GatewayServer&) = delete;
    GatewayServer& operator=(const GatewayServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    void script(const std::string& command, GatewayReply reply);
    std::vector<GatewayRequest> requests() const;
    // The key text the shake hands out; the key every balance answer starts from.
    void setSessionKey(const std::string& key);
    void setBalanceKey(const std::string& key);
    // The touch's "pkey" value for the gateway's key.
    std::string publicKeyText() const;
    // The gateway's public key as the client receives it, after both decodings.
    std::string publicKeyBytes() const;
    // Enciphers or deciphers whole 24-byte blocks with a key text (mode 3).
    static std::string cipher(const std::string& key, const std::string& data, bool encipher);
    // An answer's content: head and text, the text enciphered and padded when asked.
    std::string content(const GatewayRequest& request, const GatewayReply& reply);

private:
    void serve(int fd);
    bool readRequest(int fd, GatewayRequest* request) const;
    std::string commandOf(const GatewayRequest& request) const;
    GatewayReply normalReply(const std::string& command, GatewayRequest& request);
    std::string shakeAnswer(GatewayRequest& request);

    unsigned pkiType_;
    int keySizeIndex_ = 0;
    int keyBits_;
    std::vector<std::uint8_t> public_;
    std::vector<std::uint8_t> private_;
    std::string balanceKeyText_ = "WXYZ@!4052@90";
    std::string sessionKeyText_ = "gateway-session-key-7";
    std::string currentKey_;
    mutable std::mutex mutex_;
    std::map<std::string, GatewayReply> script_;
    std::vector<GatewayRequest> requests_;
    loopback::Listener listener_;
};

}  // namespace engineserver
