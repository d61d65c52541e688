#pragma once
// A loopback server of the engine's packet family 11: it reads request frames with the
// engine's codec and answers each by the script the test set for its command: the option part
// and body of the answer, split into fragments, an error answer (command 100), a push before
// the answer, no answer at all, or a close. Requests are recorded for the test to check.
// Bodies are sent unpacked. Start on port 0; the destructor ends every connection.

#include "loopbackio/LoopbackIo.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engineserver {

struct Reply {
    std::string option;
    std::string body;
    int fragments = 1;  // the body split into this many answer frames
    bool silent = false;  // never answered
    bool close = false;  // the connection is closed instead of answering
    int errorCode = 0;  // non-zero: an error answer (command 100) with errorText
    std::string errorText;
    std::string pushBefore;  // non-empty: a push (transaction id 0) with this body first
};

struct Request {
    std::uint32_t transId = 0;
    int command = 0;
    std::string option;
    std::string body;
};

class EngineServer {
public:
    EngineServer();
    ~EngineServer() = default;
    EngineServer(const EngineServer&) = delete;
    EngineServer& operator=(const EngineServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    void script(int command, Reply reply);
    std::vector<Request> requests() const;

    // The answer frames of one request, as the server sends them.
    static std::vector<std::string> answerFrames(const Request& request, const Reply& reply);
    // A family-11 frame.
    static std::string frame(std::uint32_t transId, int command, const std::string& option, const std::string& body,
                             int fragmentNo, int fragmentFlag);

private:
    void serve(int fd);
    bool replyFor(int command, Reply* out) const;

    mutable std::mutex mutex_;
    std::map<int, Reply> script_;
    std::vector<Request> requests_;
    loopback::Listener listener_;
};

}  // namespace engineserver
