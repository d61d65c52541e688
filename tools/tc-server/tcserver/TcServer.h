#pragma once
// A loopback TC server. It reads requests framed with the 12-byte request header (family
// nibble, transaction id, extension length, sent and raw length, request code) and answers
// with the 16-byte answer header, by what the test scripted for the request code: a fixed
// reply or a responder that builds one from the request (the seam for login and function
// calls). Load probes (3000, 3010) are answered from the server's load unless scripted.
// Server messages (4300, 4302, 4305 ...) carry a transaction id that matches no request;
// they go out before a reply or at once to every open connection (push).
//
// A connection whose first bytes are "GET " is an HTTP probe: "/ng/apis/SiteInfo" answers
// the site-information body, other paths 404. Bodies are sent as given (enciphered bodies
// are the test's business); `compress` deflates them with zlib and sets header bit 4.
// Start on port 0; the destructor ends every connection.
//
// A fault plan makes the server misbehave, one fault per connection (loopback::FaultPlan):
// on the requests of one code, and on the key negotiation for the faults that concern it
// (a key answer cut short, a close right after it). Lies inside a frame are told in the
// answer header: a sent length shorter or longer than the body, another transaction id.

#include "loopbackio/FaultPlan.h"
#include "loopbackio/LoopbackIo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tcserver {

struct Message {
    int code = 0;
    std::string body;
    std::uint32_t transId = 0xFFFFFFFFu;  // an id no request uses
    long sentLengthOverride = -1;  // non-negative: written instead of the true length
};

struct Reply {
    std::string body;
    int answerCode = -1;  // -1: the request code
    bool compress = false;
    int encryptType = 0;  // header bits 5-7 (the body is sent as given)
    int delayMs = 0;
    bool silent = false;  // never answered
    bool close = false;  // the connection is closed instead of answering
    std::vector<Message> messagesBefore;
    // Non-negative: written instead of the true lengths (lying answers).
    long sentLengthOverride = -1;
    long rawLengthOverride = -1;
};

struct Request {
    std::uint32_t transId = 0;
    int flags = 0;
    int code = 0;
    int sentLength = 0;
    int rawLength = 0;
    std::string extension;
    std::string body;  // as sent
};

// What the load probes report.
struct Load {
    std::uint32_t cur = 0;
    std::uint32_t max = 100;
    std::uint32_t backEndDelay = 0;
    bool busy = false;  // 3000: body byte 8 bit 0; 3010: back-end delay all ones
    bool longAnswer = false;  // 3000: 93 bytes with the back-end delay at 89
    bool compress = false;
    int delayMs = 0;
};

class TcServer {
public:
    using Responder = std::function<Reply(const Request&)>;

    TcServer();
    ~TcServer();
    TcServer(const TcServer&) = delete;
    TcServer& operator=(const TcServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    void script(int code, Reply reply);
    void respond(int code, Responder responder);
    void setLoad(const Load& load);
    // The body of "/ng/apis/SiteInfo" (see siteInfoBody); delayMs before the answer.
    void setSiteInfo(std::string body, int delayMs = 0);
    // Sends a message to every open TC connection; answers how many got it.
    int push(const Message& message);

    std::vector<Request> requests() const;
    std::vector<std::string> httpPaths() const;
    int openConnections() const;
    // The faults of the next connections; requests of `code` are the faulty ones, the answer
    // of `keyCode` is the key negotiation. Late answers come lateMs after their request.
    void setFaults(std::vector<loopback::Fault> perConnection, int code, int keyCode = 3005, int lateMs = 0);
    // Connections whose descriptor and thread the server holds.
    std::size_t heldConnections() { return listener_.heldConnections(); }

    // One answer frame: header and body (deflated when asked).
    static std::string answerFrame(std::uint32_t transId, int code, const std::string& body, bool compress = false,
                                   int encryptType = 0, long sentLengthOverride = -1, long rawLengthOverride = -1);
    // A request frame as a client sends it (bodies unpacked).
    static std::string requestFrame(std::uint32_t transId, int code, const std::string& body,
                                    const std::string& extension = "");
    // The probe answer body for a load and request code.
    static std::string loadBody(int code, const Load& load);
    // A one-row data set with the fields "max" and "now".
    static std::string siteInfoBody(long max, long now);

private:
    void serve(int fd);
    void serveTc(int fd, std::string pending);
    void serveHttp(int fd, std::string pending);
    bool replyFor(const Request& request, Reply* out);
    bool send(int fd, const std::string& bytes);
    // A request's answer as the connection's fault says; false when the connection is to close.
    bool answerFaulty(loopback::FaultyConnection& connection, const Request& request, const Reply& reply);

    mutable std::mutex mutex_;
    std::map<int, Responder> script_;
    Load load_;
    std::string siteInfo_;
    int siteInfoDelayMs_ = 0;
    std::vector<Request> requests_;
    std::vector<std::string> httpPaths_;
    std::set<int> tcConnections_;
    loopback::FaultPlan faults_;
    int faultCode_ = -1;
    int keyCode_ = -1;
    int lateMs_ = 0;
    std::mutex writeMutex_;
    loopback::Listener listener_;
};

}  // namespace tcserver
