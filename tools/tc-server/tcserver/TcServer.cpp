/*
 * Accepts loopback connections, tells HTTP probes from TC clients by the first four bytes and
 * answers both. serve() hands a TC connection to serveTc(), which decodes each request, asks
 * replyFor() for the scripted or load reply and writes it through send(), or through
 * answerFaulty() when the connection's fault applies. mutex_ guards the scripts, the load, the
 * records and the connection set, and is not held while a responder runs or a socket is written.
 * writeMutex_ keeps frames that go through send() from mixing.
 */
#include "tcserver/TcServer.h"

#include "loopbackio/WireBytes.h"
#include "zediv/CTAFamily.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <sys/socket.h>
#include <thread>

namespace tcserver {

namespace {

using qor::zediv::CTAAnswerIds;
using qor::zediv::CTAFamily;
using qor::zediv::CTAMessage;
using qor::zediv::CTAPacking;

// The client's own header codec, so the two cannot drift apart.
constexpr std::size_t kRequestHeader = CTAFamily::kBinaryRequestHeader;
constexpr std::size_t kAnswerHeader = CTAFamily::kBinaryAnswerHeader;
constexpr char kSiteInfoPath[] = "/ng/apis/SiteInfo";

std::string deflate(const std::string& body) {
    // size goes in as the capacity and comes back as the length used, hence the resize below.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                  static_cast<uLong>(body.size()), Z_BEST_COMPRESSION) != Z_OK)
        return body;
    out.resize(size);
    return out;
}

void pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// listener_ is declared last, so the state serve() works on is built before a connection can come
// in.
TcServer::TcServer() : siteInfo_(siteInfoBody(100, 0)), listener_([this](int fd) { serve(fd); }) {}

// Stopped explicitly, while the members that serve() uses still exist.
TcServer::~TcServer() { listener_.stop(); }

void TcServer::script(int code, Reply reply) {
    respond(code, [reply = std::move(reply)](const Request&) { return reply; });
}

// Replaces any earlier responder of the code. A request already being answered keeps the copy
// replyFor() made.
void TcServer::respond(int code, Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_[code] = std::move(responder);
}

void TcServer::setLoad(const Load& load) {
    std::lock_guard<std::mutex> lock(mutex_);
    load_ = load;
}

void TcServer::setSiteInfo(std::string body, int delayMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    siteInfo_ = std::move(body);
    siteInfoDelayMs_ = delayMs;
}

// A client that has sent fewer than four bytes is not in tcConnections_ yet, so it gets nothing
// and is not counted.
int TcServer::push(const Message& message) {
    std::set<int> fds;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the writes run without mutex_, which serve() needs to add and remove
        // connections.
        fds = tcConnections_;
    }
    int sent = 0;
    for (int fd : fds)
        if (send(fd, answerFrame(message.transId, message.code, message.body, false, 0, message.sentLengthOverride)))
            ++sent;
    return sent;
}

std::vector<Request> TcServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> TcServer::httpPaths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return httpPaths_;
}

int TcServer::openConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(tcConnections_.size());
}

// The overrides change only the numbers in the header; the bytes after it stay whole. Without
// them, a 1000-byte body deflated to 300 is announced as 300 sent and 1000 raw.
std::string TcServer::answerFrame(std::uint32_t transId, int code, const std::string& body, bool compress,
                                  int encryptType, long sentLengthOverride, long rawLengthOverride) {
    const std::string sent = compress ? deflate(body) : body;
    std::string frame(kAnswerHeader, '\0');
    CTAFamily::WriteAnswerHeader(CTAFamily::kBinary, reinterpret_cast<BYTE*>(frame.data()), kAnswerHeader,
                                 compress ? 3 : 0, encryptType, transId, code,
                                 static_cast<int>(sentLengthOverride >= 0 ? sentLengthOverride : sent.size()),
                                 static_cast<int>(rawLengthOverride >= 0 ? rawLengthOverride : body.size()));
    return frame + sent;
}

// The extension goes before the body, the order in which serveTc() splits them, and is not counted
// in the two body lengths.
std::string TcServer::requestFrame(std::uint32_t transId, int code, const std::string& body,
                                   const std::string& extension) {
    std::string frame(kRequestHeader, '\0');
    CTAMessage msg{reinterpret_cast<BYTE*>(frame.data()), static_cast<int>(kRequestHeader)};
    CTAFamily::WriteRequestHeader(CTAFamily::kBinary, msg, CTAFamily::kBinary, 0, transId,
                                  static_cast<int>(extension.size()), code);
    CTAFamily::WritePacking(CTAFamily::kBinary, msg, 0, 0, static_cast<int>(body.size()),
                            static_cast<int>(body.size()));
    return frame + extension + body;
}

std::string TcServer::loadBody(int code, const Load& load) {
    // 93 bytes just fit a four-byte delay at 89. A 3010 answer stays at 12 bytes, with the delay
    // or all ones in its last word.
    std::string body(code == 3000 && load.longAnswer ? 93 : 12, '\0');
    loopback::put32(body, 0, load.cur);
    loopback::put32(body, 4, load.max);
    if (code == 3010) {
        loopback::put32(body, 8, load.busy ? 0xFFFFFFFFu : load.backEndDelay);
    } else {
        body[8] = static_cast<char>(load.busy ? 1 : 0);
        if (load.longAnswer) loopback::put32(body, 89, load.backEndDelay);
    }
    return body;
}

// Both numbers go out as quoted strings: 100 and 0 give the row ["100","0"].
std::string TcServer::siteInfoBody(long max, long now) {
    return "[[0,\"\",1,\"\",\"\"],[\"max\",\"now\"],[],[\"" + std::to_string(max) + "\",\"" + std::to_string(now) +
        "\"]]";
}

// One lock serves all connections, so a push() from another thread cannot land inside a reply; a
// slow write therefore holds up the others too.
bool TcServer::send(int fd, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    return loopback::writeAll(fd, bytes);
}

void TcServer::setFaults(std::vector<loopback::Fault> perConnection, int code, int keyCode, int lateMs) {
    faults_.set(std::move(perConnection));
    // The two codes are read again for each request, so they also apply to connections already
    // open. The fault and the lateness are taken once, when serveTc() starts.
    std::lock_guard<std::mutex> lock(mutex_);
    faultCode_ = code;
    keyCode_ = keyCode;
    lateMs_ = lateMs;
}

bool TcServer::answerFaulty(loopback::FaultyConnection& connection, const Request& request, const Reply& reply) {
    using loopback::Fault;
    const Fault fault = connection.fault();
    const std::string sent = reply.compress ? deflate(reply.body) : reply.body;
    long sentLength = reply.sentLengthOverride >= 0 ? reply.sentLengthOverride : static_cast<long>(sent.size());
    // A 10-byte body is announced as 6 here, or as 110 with kLongLength. The floor at 0 matters
    // because answerFrame() treats a negative override as none and would write the true length.
    if (fault == Fault::kShortLength) sentLength = std::max(0L, sentLength - 4);
    if (fault == Fault::kLongLength) sentLength += 100;
    const std::uint32_t transId = fault == Fault::kAnotherId ? request.transId + 1000 : request.transId;
    const int code = reply.answerCode >= 0 ? reply.answerCode : request.code;
    return connection.answer(
        answerFrame(transId, code, reply.body, reply.compress, reply.encryptType, sentLength, reply.rawLengthOverride));
}

void TcServer::serve(int fd) {
    std::string first;
    // For a TC client these bytes are the start of the first request header, so they are passed on
    // rather than dropped.
    if (!loopback::readExact(fd, 4, &first)) return;
    if (first == "GET ") {
        serveHttp(fd, first);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tcConnections_.insert(fd);
    }
    // serveTc() returns from many places; adding and removing the descriptor around the call
    // covers them all.
    serveTc(fd, first);
    std::lock_guard<std::mutex> lock(mutex_);
    tcConnections_.erase(fd);
}

bool TcServer::replyFor(const Request& request, Reply* out) {
    Responder responder;
    Load load;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before an answer is sought, so requests() also shows those that stay
        // unanswered.
        requests_.push_back(request);
        const auto it = script_.find(request.code);
        if (it != script_.end()) responder = it->second;
        load = load_;
    }
    // Runs on a copy and outside mutex_, so a responder may itself call script() or push() without
    // a deadlock. A responder for 3000 or 3010 takes precedence over the load.
    if (responder) {
        *out = responder(request);
        return true;
    }
    // A code with neither a responder nor a load answer is met with silence; serveTc() goes on to
    // the next request.
    if (request.code != 3000 && request.code != 3010) return false;
    out->body = loadBody(request.code, load);
    out->compress = load.compress;
    out->delayMs = load.delayMs;
    return true;
}

void TcServer::serveTc(int fd, std::string pending) {
    using loopback::Fault;
    int lateMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lateMs = lateMs_;
    }
    // Takes one entry of the fault plan per TC connection; HTTP probes never get here and use none
    // up.
    loopback::FaultyConnection connection(fd, faults_.next(), lateMs);
    if (connection.fault() == Fault::kAcceptClose) return;
    // These two faults act on requests of keyCode_, the other ones on those of faultCode_.
    const bool keyFault = connection.fault() == Fault::kBadKey || connection.fault() == Fault::kDropAfterHandshake;
    for (;;) {
        std::string rest;
        // In the first round pending already holds four header bytes, so 8 of the 12 remain to be
        // read; later rounds read all 12.
        if (!loopback::readExact(fd, kRequestHeader - pending.size(), &rest)) return;
        const std::string head = pending + rest;
        pending.clear();
        CTAPacking packing;
        CTAAnswerIds ids;
        CTAFamily::ReadRequestHeader(CTAFamily::kBinary, loopback::bytesOf(head), packing, ids);
        const auto extLength = static_cast<std::size_t>(packing.nOptionLength);
        std::string tail;
        // Extension and body are read in one go and split at extLength below.
        if (!loopback::readExact(fd, extLength + static_cast<std::size_t>(packing.nPackedLength), &tail)) return;
        Request request;
        request.flags = static_cast<std::uint8_t>(head[0]);
        request.transId = ids.dwTransId;
        request.sentLength = packing.nPackedLength;
        request.rawLength = packing.nBodyLength;
        request.code = ids.nCommand;
        request.extension = tail.substr(0, extLength);
        request.body = tail.substr(extLength);
        bool faulty = false;
        bool key = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            faulty = connection.misbehaving() && !keyFault && request.code == faultCode_;
            key = keyFault && request.code == keyCode_;
        }
        // Comes before replyFor(), so a request that ends the connection here is missing from
        // requests().
        if (faulty && !connection.take()) return;
        Reply reply;
        // For a silent reply the delay, the close and messagesBefore have no effect; the
        // connection stays open.
        if (!replyFor(request, &reply) || reply.silent) continue;
        pause(reply.delayMs);
        // A close comes after the delay but before messagesBefore, which are then not sent.
        if (reply.close) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        for (const Message& message : reply.messagesBefore)
            if (!send(fd, answerFrame(message.transId, message.code, message.body))) return;
        if (faulty) {
            if (!answerFaulty(connection, request, reply)) return;
            continue;
        }
        // A key answer cut to its first bytes cannot be read; after a good one the close.
        if (key && connection.fault() == Fault::kBadKey) reply.body.resize(std::min<std::size_t>(reply.body.size(), 8));
        const int code = reply.answerCode >= 0 ? reply.answerCode : request.code;
        if (!send(fd,
                  answerFrame(request.transId, code, reply.body, reply.compress, reply.encryptType,
                              reply.sentLengthOverride, reply.rawLengthOverride)))
            return;
        if (key && connection.fault() == Fault::kDropAfterHandshake) return;
    }
}

void TcServer::serveHttp(int fd, std::string pending) {
    if (!loopback::readUntil(fd, "\r\n\r\n", &pending)) return;
    // The path starts after "GET " and runs to the next space, a query included; without a space
    // it is the whole rest.
    const std::size_t pathEnd = pending.find(' ', 4);
    const std::string path = pending.substr(4, pathEnd == std::string::npos ? std::string::npos : pathEnd - 4);
    std::string body;
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        httpPaths_.push_back(path);
        body = siteInfo_;
        delayMs = siteInfoDelayMs_;
    }
    // Only the start must match, so "/ng/apis/SiteInfo?x=1" is found too. Other paths are recorded
    // and delayed just the same.
    const bool found = path.rfind(kSiteInfoPath, 0) == 0;
    if (!found) body = "not found";
    pause(delayMs);
    send(fd,
         std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body);
    ::shutdown(fd, SHUT_WR);
}

}  // namespace tcserver
