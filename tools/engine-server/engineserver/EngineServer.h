#pragma once
// A loopback server of the engine's packet families 11, 14 and 14000: it reads request frames
// with the engine's codec and answers each by the script the test set for its command (for
// family 14000, the request's path): the option part and body of the answer, split into
// fragments (family 11), an error answer (command 100 or 4200), a push before the answer, no
// answer at all, or a close. Family 14000 answers are HTTP messages whose Content-Length line
// is spelt as the reply says; a request body that starts with a binary head (first byte below
// 32, at least 20 bytes) gets an answer with a binary head of the same transaction id.
//
// Families 11 and 14 pack bodies as the engine does (BodyCodec): requests are unpacked by
// their header, and a reply may ask for its bodies (push, error and every fragment) to be
// compressed and enciphered. A reply may also wait before it is sent, or close the
// connection part-way through its frames. Requests are recorded for the test to check,
// with their bodies as sent and, when the server's keys open them, clear. Start on port 0;
// the destructor ends every connection and every wait.
//
// A fault plan makes the server misbehave, one fault per connection (loopback::FaultPlan):
// on the requests of one command, and on the key exchange for the faults that concern it.
// The lies inside a frame are told in the server's family: a length field shorter or longer
// than the frame, another transaction id.

#include "engineserver/BodyCodec.h"
#include "loopbackio/FaultPlan.h"
#include "loopbackio/LoopbackIo.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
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
    bool compress = false;  // families 11, 14: bodies sent zlib-compressed
    int cipher = 0;  // families 11, 14: bodies enciphered, BodyCodec::kBlowfish or kTripleDes
    int delayMs = 0;  // the frames wait this long first; release() sends them at once
    int closeAfterFrames = -1;  // 0 or more: the connection closes after this many frames
};

struct Request {
    std::uint32_t transId = 0;
    int command = 0;
    std::string path;  // family 14000
    std::string option;
    std::string body;  // as sent, packed when the header says so
    int compressMode = 0;  // as sent: 0 or 3 (zlib)
    int encryptType = 0;  // as sent
    // The body unpacked with the server's keys; false when they do not open it (a body
    // enciphered under a key agreed with the server, say), which leaves clearBody empty.
    bool unpacked = false;
    std::string clearBody;
};

class EngineServer {
public:
    // Port 0 picks a free one. Throws std::runtime_error when the port cannot be had.
    explicit EngineServer(int family = 11, std::uint16_t port = 0);
    ~EngineServer();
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
    // Drops the records of the requests so far (and their memory).
    void forgetRequests();
    // Whether requests are recorded from now on (they are by default). A bench moving tens of
    // megabytes turns it off, so the server's memory stays flat.
    void keepRequests(bool keep);
    // Keys of the ciphers; the Blowfish text defaults to the engine's own.
    void setBlowfishText(const std::string& text);
    void setTripleDesKey(const std::string& key);
    // Ends every current wait: delayed frames go out now.
    void release();
    // Frames written so far, on every connection.
    std::size_t framesSent() const;
    // The faults of the next connections; requests of `command` are the faulty ones, the
    // answer of `keyCommand` is the key exchange. Late answers come lateMs after their request.
    void setFaults(std::vector<loopback::Fault> perConnection, int command, int keyCommand = 0, int lateMs = 0);
    // Connections accepted so far.
    int connections() const;
    // Ends every open connection, as a server that went away would; later connections are
    // accepted and served as before.
    void dropConnections();
    // Connections being served now.
    std::size_t openConnections() const;
    // Connections whose descriptor and thread the server holds.
    std::size_t heldConnections() { return listener_.heldConnections(); }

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
    // A copy of the codec as the settings stand; copies share the keyed ciphers.
    BodyCodec currentCodec() const;
    // Packs the body of a family-11 or family-14 answer frame as the reply asks.
    bool packFrame(std::string* frame, const Reply& reply) const;
    void unpackRequest(const std::string& head, Request* request) const;
    // False when the server is stopping.
    bool waitDelay(int delayMs);
    // The answer of a faulty request, with the fault's lie told in the frames; false when the
    // connection is to close.
    bool answerFaulty(loopback::FaultyConnection& connection, const Request& request, const Reply& reply);
    // The frames with their length or transaction id lied about.
    std::string lieIn(loopback::Fault fault, std::vector<std::string> frames) const;
    // The key exchange's answer for the fault; false when the connection is to close after it.
    bool answerKey(int fd, loopback::Fault fault, const Request& request, Reply reply);

    int family_;
    BodyCodec codec_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::uint64_t releaseCount_ = 0;
    bool stopping_ = false;
    std::size_t framesSent_ = 0;
    std::map<int, Reply> script_;
    std::map<int, Responder> responders_;
    std::map<std::string, Reply> pathScript_;
    std::vector<Request> requests_;
    bool keepRequests_ = true;
    loopback::FaultPlan faults_;
    int faultCommand_ = -1;
    int keyCommand_ = -1;
    int lateMs_ = 0;
    int connections_ = 0;
    std::set<int> open_;  // descriptors of the connections being served
    loopback::Listener listener_;
};

}  // namespace engineserver
