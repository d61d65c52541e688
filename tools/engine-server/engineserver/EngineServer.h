#pragma once
// A loopback server of the engine's packet families 11, 14 and 14000: it reads request frames
// with the engine's codec and answers each by the script the test set for its command (for
// family 14000, the request's path): the option part and body of the answer, split into
// fragments (family 11), an error answer (command 100 or 4200), a push before the answer, no
// answer at all, or a close. Family 14000 answers are HTTP messages whose Content-Length line
// is spelt as the reply says; a request body that starts with a binary head (first byte below
// 32, at least 20 bytes) gets an answer with a binary head of the same transaction id.
// Requests are recorded for the test to check. Bodies are sent unpacked. Start on port 0; the
// destructor ends every connection.

#include "loopbackio/LoopbackIo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engineserver {

struct Reply {
    std::string option;
    std::string body;
    int fragments = 1;  // family 11: the body split into this many answer frames
    bool silent = false;  // never answered
    bool close = false;  // the connection is closed instead of answering
    int errorCode = 0;  // non-zero: an error answer with errorText
    std::string errorText;
    std::string pushBefore;  // non-empty: a push (transaction id 0) with this body first
    std::string lengthHeader = "Content-Length";  // family 14000: how the length line is spelt
    std::vector<std::string> parts;  // family 11, non-empty: one answer frame per part, body unused
};

struct Request {
    std::uint32_t transId = 0;
    int command = 0;
    std::string path;  // family 14000
    std::string option;
    std::string body;
};

class EngineServer {
public:
    explicit EngineServer(int family = 11);
    ~EngineServer() = default;
    EngineServer(const EngineServer&) = delete;
    EngineServer& operator=(const EngineServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    void script(int command, Reply reply);
    // Replies computed from the request (a file store); asked before the script, which
    // answers when the responder declines.
    using Responder = std::function<bool(const Request& request, Reply* reply)>;
    void respond(int command, Responder responder);
    // Family 14000: the reply for requests to this path.
    void scriptPath(const std::string& path, Reply reply);
    std::vector<Request> requests() const;

    // The answer frames of one request, as the server sends them in the server's family.
    std::vector<std::string> answerFrames(const Request& request, const Reply& reply) const;
    // A family-11 frame.
    static std::string frame(std::uint32_t transId, int command, const std::string& option, const std::string& body,
                             int fragmentNo, int fragmentFlag);
    // A family-14 answer frame (16-byte header).
    static std::string frame14(std::uint32_t transId, int command, const std::string& body);
    // A family-14 request frame (12-byte header).
    static std::string request14(std::uint32_t transId, int command, const std::string& option,
                                 const std::string& body);

private:
    void serve(int fd);
    bool readRequest(int fd, Request* request) const;
    bool readHttpRequest(int fd, Request* request) const;
    std::vector<std::string> answer11(const Request& request, const Reply& reply) const;
    std::vector<std::string> answer14(const Request& request, const Reply& reply) const;
    std::vector<std::string> answerHttp(const Request& request, const Reply& reply) const;
    bool replyFor(const Request& request, Reply* out) const;

    int family_;
    mutable std::mutex mutex_;
    std::map<int, Reply> script_;
    std::map<int, Responder> responders_;
    std::map<std::string, Reply> pathScript_;
    std::vector<Request> requests_;
    loopback::Listener listener_;
};

}  // namespace engineserver
