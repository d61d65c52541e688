/*
 * Plays a server of the engine's wire protocol from prepared answers. Callers register replies by
 * command or, for HTTP, by path; serve handles one connection and takes each request through
 * readRequest, replyFor and answerFrames to the socket, with lieIn or answerKey bending the answer
 * when a fault is set. One mutex guards the scripts, the codec, the counters, the kept requests
 * and the open descriptors. It is not held during socket reads, writes or delays, so the settings
 * can be changed while connections are running.
 */
#include "engineserver/EngineServer.h"

#include "engineserver/HttpLimits.h"
#include "loopbackio/WireBytes.h"
#include "zediv/CTAFamily.h"

#include <algorithm>
#include <chrono>
#include <sys/socket.h>

namespace engineserver {

namespace {

using qor::zediv::CTAFamily;

}  // namespace

EngineServer::EngineServer(int family, std::uint16_t port)
    : family_(family), listener_([this](int fd) { serve(fd); }, port) {}

// The order matters: the flag and the wake-up come before the listener is stopped, so that a
// connection sitting in waitDelay returns at once instead of sleeping out its delay.
EngineServer::~EngineServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a thread which has just tested the condition, but is not yet
        // asleep, cannot miss the wake-up.
        stopping_ = true;
    }
    released_.notify_all();
    listener_.stop();
}

void EngineServer::dropConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shuts down without closing: a blocked read returns, and serve then leaves and removes its
    // own entry. Since that removal needs the same mutex, the descriptors in the set are still
    // open here.
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

std::size_t EngineServer::openConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.size();
}

void EngineServer::setBlowfishText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bodies already being packed or unpacked go on with the copy that currentCodec gave them; the
    // new text counts from the next copy on.
    codec_.setBlowfishText(text);
}

void EngineServer::setTripleDesKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    codec_.setTripleDesKey(key);
}

void EngineServer::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A counter rather than a flag, so that a release frees the waits under way and leaves
        // nothing behind for later ones.
        ++releaseCount_;
    }
    released_.notify_all();
}

std::size_t EngineServer::framesSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return framesSent_;
}

// Waits until the delay is over, release is called or the server stops. The first two return true
// and the answer is sent; stopping returns false and the caller ends the connection.
bool EngineServer::waitDelay(int delayMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Remembers the count at the start of this wait. If it is 3, a release makes it 4 and ends the
    // wait, while a wait begun after that remembers 4 and needs another release.
    const std::uint64_t seen = releaseCount_;
    released_.wait_for(lock, std::chrono::milliseconds(delayMs), [&] { return stopping_ || releaseCount_ != seen; });
    return !stopping_;
}

void EngineServer::script(int command, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second reply for the same command replaces the first.
    script_[command] = std::move(reply);
}

void EngineServer::respond(int command, Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responders_[command] = std::move(responder);
}

void EngineServer::scriptPath(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    pathScript_[path] = std::move(reply);
}

std::vector<Request> EngineServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can go through it while further requests arrive.
    return requests_;
}

void EngineServer::keepRequests(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepRequests_ = keep;
}

void EngineServer::forgetRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping with an empty vector gives the memory back; clear would keep the capacity.
    std::vector<Request>().swap(requests_);
}

// Finds the answer to a request: by path alone for HTTP, otherwise from the responder of the
// command first and from the script second. False means that nothing was found, and serve then
// sends nothing.
bool EngineServer::replyFor(const Request& request, Reply* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (family_ == CTAFamily::kHttp) {
        const auto it = pathScript_.find(request.path);
        if (it == pathScript_.end()) return false;
        *out = it->second;
        return true;
    }
    const auto responder = responders_.find(request.command);
    // A responder may decline by returning false, and the scripted reply then overwrites what it
    // left in out. It runs with the mutex held, and std::mutex cannot be locked twice by one
    // thread, so a responder must not call script, requests or another locking method of this
    // server.
    if (responder != responders_.end() && responder->second(request, out)) return true;
    const auto it = script_.find(request.command);
    if (it == script_.end()) return false;
    *out = it->second;
    return true;
}

// Builds one inet frame: header, option, body. The header starts as zeros, so the bytes not set
// here go out as zero.
std::string EngineServer::frame(std::uint32_t transId, int command, const std::string& option, const std::string& body,
                                int fragmentNo, int fragmentFlag) {
    std::string f(CTAFamily::kInetHeader, '\0');
    f[0] = static_cast<char>(CTAFamily::kInet);
    loopback::put32(f, 1, transId);
    // The option length has a single byte, so an option can be at most 255 bytes long.
    f[5] = static_cast<char>(option.size());
    // The size is written twice because the two fields part ways later: packFrame replaces the one
    // at 6 with the packed size, and the one at 8 keeps the clear size needed for unpacking.
    loopback::put16(f, 6, static_cast<int>(body.size()));
    loopback::put16(f, 8, static_cast<int>(body.size()));
    loopback::put16(f, 10, command);
    f[12] = static_cast<char>(fragmentNo);
    f[13] = static_cast<char>(fragmentFlag);
    f.reserve(f.size() + option.size() + body.size());
    f += option;
    f += body;
    return f;
}

// The answer header of the binary family has a layout of its own: the id is at 5, the packed size
// at 12 and the clear size at 14. Byte 4 stays zero until packFrame marks compression and cipher
// there.
std::string EngineServer::frame14(std::uint32_t transId, int command, const std::string& body) {
    std::string f(CTAFamily::kBinaryAnswerHeader, '\0');
    f[0] = static_cast<char>(CTAFamily::kBinary);
    loopback::put32(f, 5, transId);
    loopback::put16(f, 10, command);
    loopback::put16(f, 12, static_cast<int>(body.size()));
    loopback::put16(f, 14, static_cast<int>(body.size()));
    f.reserve(f.size() + body.size());
    f += body;
    return f;
}

// Builds a request instead of an answer. The id, option length, sizes and command stand where the
// inet frame has them, which is why readRequest can read both families with the same offsets.
std::string EngineServer::request14(std::uint32_t transId, int command, const std::string& option,
                                    const std::string& body) {
    std::string f(CTAFamily::kBinaryRequestHeader, '\0');
    f[0] = static_cast<char>(CTAFamily::kBinary);
    loopback::put32(f, 1, transId);
    f[5] = static_cast<char>(option.size());
    loopback::put16(f, 6, static_cast<int>(body.size()));
    loopback::put16(f, 8, static_cast<int>(body.size()));
    loopback::put16(f, 10, command);
    return f + option + body;
}

std::vector<std::string> EngineServer::answerFrames(const Request& request, const Reply& reply) const {
    if (family_ == CTAFamily::kHttp) return answerHttp(request, reply);
    std::vector<std::string> frames =
        family_ == CTAFamily::kBinary ? answer14(request, reply) : answer11(request, reply);
    // Each frame is packed by itself, after a long body has been cut up, so the client can unpack
    // every fragment separately. If one cannot be packed, none is sent.
    for (std::string& f : frames) {
        if (!packFrame(&f, reply)) return {};
    }
    return frames;
}

BodyCodec EngineServer::currentCodec() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy lets compression and ciphers run without the mutex. It is cheap, because copies
    // share the Blowfish tables.
    return codec_;
}

bool EngineServer::packFrame(std::string* frame, const Reply& reply) const {
    if (!reply.compress && reply.cipher == BodyCodec::kNone) return true;
    const bool inet = family_ == CTAFamily::kInet;
    const std::size_t header = inet ? CTAFamily::kInetHeader : CTAFamily::kBinaryAnswerHeader;
    // The option is never packed, so the body starts behind it; an inet header gives its length in
    // byte 5, and a binary answer has none.
    const std::size_t bodyStart = header + (inet ? static_cast<std::uint8_t>((*frame)[5]) : 0);
    std::string body = frame->substr(bodyStart);
    const BodyCodec codec = currentCodec();
    // The packed size must fit a 16-bit field. Padding, or data that does not compress, can push a
    // body that was just short of the limit over it.
    if (!codec.pack(&body, reply.compress, reply.cipher) || body.size() > 0xFFFF) return false;
    const int mode = reply.compress ? BodyCodec::kZlib : 0;
    frame->resize(bodyStart);
    // Inet marks go into the first byte above the family's four bits: zlib is 3 << 4 = 0x30 and
    // Blowfish 2 << 6 = 0x80, together 0xB0. The binary family has them in byte 4 as 0x10 and 2 <<
    // 5 = 0x40, together 0x50. The clear size in the header is left alone.
    if (inet) {
        (*frame)[0] = static_cast<char>(((*frame)[0] & 0x0F) | (mode << 4) | (reply.cipher << 6));
        loopback::put16(*frame, 6, static_cast<int>(body.size()));
    } else {
        (*frame)[4] = static_cast<char>((reply.compress ? 0x10 : 0) | (reply.cipher << 5));
        loopback::put16(*frame, 12, static_cast<int>(body.size()));
    }
    *frame += body;
    return true;
}

std::vector<std::string> EngineServer::answer11(const Request& request, const Reply& reply) const {
    std::vector<std::string> frames;
    // A push carries id 0 instead of the request's id, so it arrives ahead of the answer without
    // belonging to it.
    if (!reply.pushBefore.empty()) frames.push_back(frame(0, request.command, "", reply.pushBefore, 0, 100));
    if (reply.errorCode != 0) {
        // The error code takes bytes 6 to 9 of the zeroed block; the text starts at 12 and ends
        // with a zero byte. An error replaces the normal answer, so parts and body are not looked
        // at.
        std::string body(12, '\0');
        loopback::put32(body, 6, static_cast<std::uint32_t>(reply.errorCode));
        body += reply.errorText;
        body.push_back('\0');
        frames.push_back(frame(request.transId, CTAFamily::kInetErrorCommand, "", body, 0, 100));
        return frames;
    }
    // Explicit parts win over body and fragments. Three parts are numbered 1, 2 and 3 with the
    // flags 0, 0 and 100; a single one is numbered 0 with flag 100. The option goes with the first
    // frame.
    if (!reply.parts.empty()) {
        const int count = static_cast<int>(reply.parts.size());
        for (int i = 0; i < count; ++i) {
            frames.push_back(frame(request.transId, request.command, i == 0 ? reply.option : "",
                                   reply.parts[static_cast<std::size_t>(i)], count == 1 ? 0 : i + 1,
                                   i == count - 1 ? 100 : 0));
        }
        return frames;
    }
    // At least one frame, so that the division below has a divisor and an empty body still gets an
    // answer.
    const int count = std::max(1, reply.fragments);
    // Rounds up so that the pieces cover the whole body: 10 bytes in 4 fragments give (10 + 3) / 4
    // = 3, hence pieces of 3, 3, 3 and 1.
    const std::size_t piece =
        (reply.body.size() + static_cast<std::size_t>(count) - 1) / static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) {
        // substr throws when the start lies past the end. Two bytes in 4 fragments give pieces of
        // 1, and the start of the last, 3, is held at 2, so the last two fragments are empty.
        const std::size_t at = std::min(reply.body.size(), piece * static_cast<std::size_t>(i));
        const std::string part = reply.body.substr(at, piece);
        const bool last = i == count - 1;
        frames.push_back(frame(request.transId, request.command, i == 0 ? reply.option : "", part,
                               count == 1 ? 0 : i + 1, last ? 100 : 0));
    }
    return frames;
}

// Family 14 has no option part in answers and no fragments: the option is sent before the body.
std::vector<std::string> EngineServer::answer14(const Request& request, const Reply& reply) const {
    std::vector<std::string> frames;
    if (!reply.pushBefore.empty()) frames.push_back(frame14(0, request.command, reply.pushBefore));
    if (reply.errorCode != 0) {
        // The binary family has a longer error block: the code is at 16 and the text starts at 22.
        std::string body(22, '\0');
        loopback::put32(body, 16, static_cast<std::uint32_t>(reply.errorCode));
        body += reply.errorText;
        body.push_back('\0');
        frames.push_back(frame14(request.transId, CTAFamily::kBinaryErrorCommand, body));
        return frames;
    }
    frames.push_back(frame14(request.transId, request.command, reply.option + reply.body));
    return frames;
}

std::vector<std::string> EngineServer::answerHttp(const Request& request, const Reply& reply) const {
    std::string content = reply.body;
    // A first byte below 32 is a control character, with which a text body does not normally
    // begin, so it marks the binary form. readHttpRequest uses the same test to find the id.
    const bool binary = request.body.size() >= static_cast<std::size_t>(CTAFamily::kHttpBinaryHead) &&
        static_cast<std::uint8_t>(request.body[0]) < 32;
    if (binary) {
        std::string head(CTAFamily::kHttpBinaryHead, '\0');
        head[0] = 1;
        // Returns the request's id at the offset it was read from, so the client can match the
        // answer to its request.
        loopback::put32(head, 5, request.transId);
        content = head + content;
    }
    const std::string status =
        reply.errorCode != 0 ? std::to_string(reply.errorCode) + " " + reply.errorText : "200 OK";
    // The stated length counts the binary head as well as the body. The header's name comes from
    // the reply, so a script can choose how it is spelled.
    return {"HTTP/1.1 " + status + "\r\n" + reply.lengthHeader + ": " + std::to_string(content.size()) + "\r\n\r\n" +
            content};
}

bool EngineServer::readHttpRequest(int fd, Request* request) const {
    std::string buffer;
    if (!loopback::readUntil(fd, "\r\n\r\n", &buffer, http::kMaxHead)) return false;
    const std::size_t headEnd = buffer.find("\r\n\r\n") + 4;
    const std::string head = buffer.substr(0, headEnd);
    // The read up to the blank line can bring in the first bytes of the body, so these are kept
    // and only the remainder is read below.
    std::string body = buffer.substr(headEnd);
    int nHead = 0;
    int nContent = 0;
    CTAFamily::ParseHttpHead(loopback::bytesOf(head), &nHead, &nContent);
    // Checked before anything is read for the body. The negative test comes first, because the
    // cast would turn -1 into a huge size.
    if (nContent < 0 || static_cast<std::size_t>(nContent) > http::kMaxBody) return false;
    if (body.size() < static_cast<std::size_t>(nContent)) {
        std::string rest;
        if (!loopback::readExact(fd, static_cast<std::size_t>(nContent) - body.size(), &rest)) return false;
        body += rest;
    }
    // The path lies between the first two spaces: GET /a HTTP/1.1 gives /a. A first line without
    // both spaces leaves the path empty.
    const std::size_t pathStart = head.find(' ');
    const std::size_t pathEnd = head.find(' ', pathStart + 1);
    if (pathStart != std::string::npos && pathEnd != std::string::npos) {
        request->path = head.substr(pathStart + 1, pathEnd - pathStart - 1);
    }
    request->option = head;
    request->body = body.substr(0, static_cast<std::size_t>(nContent));
    if (request->body.size() >= static_cast<std::size_t>(CTAFamily::kHttpBinaryHead) &&
        static_cast<std::uint8_t>(request->body[0]) < 32) {
        request->transId = loopback::get32(request->body, 5);
    }
    return true;
}

bool EngineServer::readRequest(int fd, Request* request) const {
    if (family_ == CTAFamily::kHttp) return readHttpRequest(fd, request);
    const std::size_t header = family_ == CTAFamily::kBinary ? CTAFamily::kBinaryRequestHeader : CTAFamily::kInetHeader;
    std::string head;
    if (!loopback::readExact(fd, header, &head)) return false;
    const std::size_t optionLength = static_cast<std::uint8_t>(head[5]);
    // The size at 6 is the packed one, the number of bytes really on the wire; the clear size at 8
    // matters only for unpacking.
    const std::size_t length = header + optionLength + static_cast<std::size_t>(loopback::get16(head, 6));
    std::string rest;
    // A request with neither option nor body ends with its header, and there is nothing more to
    // wait for.
    if (length > header && !loopback::readExact(fd, length - header, &rest)) return false;
    request->transId = loopback::get32(head, 1);
    request->command = loopback::get16(head, 10);
    // The option, then the body taken over from the bytes read: a file block is copied once.
    request->option.assign(rest, 0, optionLength);
    rest.erase(0, std::min(optionLength, rest.size()));
    request->body = std::move(rest);
    // A body that does not unpack does not end the connection: the request is still recorded and
    // answered, and its unpacked field tells a caller what happened.
    unpackRequest(head, request);
    return true;
}

void EngineServer::unpackRequest(const std::string& head, Request* request) const {
    const auto first = static_cast<std::uint8_t>(head[0]);
    if (family_ == CTAFamily::kInet) {
        request->compressMode = (first >> 4) & 3;
        // The mirror of the marks packFrame writes: a first byte with 0xB0 in its upper half gives
        // mode 3 and cipher 2. A binary request has its marks in this byte too, not in byte 4 as
        // an answer does.
        request->encryptType = first >> 6;
    } else {
        request->compressMode = (first & 0x10) != 0 ? BodyCodec::kZlib : 0;
        request->encryptType = (first >> 5) & 7;
    }
    const BodyCodec codec = currentCodec();
    // Unpacks a copy, since a failed attempt can leave the bytes half changed; request->body stays
    // as it was received.
    std::string clear = request->body;
    request->unpacked = codec.unpack(&clear, request->compressMode, request->encryptType,
                                     static_cast<std::size_t>(loopback::get16(head, 8)));
    if (request->unpacked) request->clearBody = std::move(clear);
}

// A connection takes its fault and its lateness when it starts, so those already open keep theirs.
// The two commands are read again for each request and apply to open connections at once.
void EngineServer::setFaults(std::vector<loopback::Fault> perConnection, int command, int keyCommand, int lateMs) {
    faults_.set(std::move(perConnection));
    std::lock_guard<std::mutex> lock(mutex_);
    faultCommand_ = command;
    keyCommand_ = keyCommand;
    lateMs_ = lateMs;
}

int EngineServer::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

std::string EngineServer::lieIn(loopback::Fault fault, std::vector<std::string> frames) const {
    using loopback::Fault;
    // With a body of 10 bytes the short fault states 6 and the long one 110. The body itself is
    // left as it is, so only the header lies.
    const int delta = fault == Fault::kShortLength ? -4 : (fault == Fault::kLongLength ? 100 : 0);
    std::string bytes;
    const bool extreme = fault == Fault::kNegativeLength || fault == Fault::kHugeLength;
    for (std::string& f : frames) {
        if (family_ == CTAFamily::kHttp) {
            const std::size_t head = f.find("\r\n\r\n") + 4;
            // The first colon and space belong to the length header, the only header answerHttp
            // writes. An error text with a colon and space in it would be found first.
            const std::size_t at = f.find(": ");
            if ((delta != 0 || extreme) && at != std::string::npos && at < head) {
                const std::size_t end = f.find("\r\n", at);
                const long length = std::stol(f.substr(at + 2, end - at - 2)) + delta;
                const std::string said = fault == Fault::kNegativeLength ? "-20"
                    : fault == Fault::kHugeLength                        ? "4294967296"
                                                                         : std::to_string(length);
                f.replace(at + 2, end - at - 2, said);
            }
            // Searched again because the new number may have more or fewer digits and so have
            // moved the body.
            const std::size_t newHead = f.find("\r\n\r\n") + 4;
            // An HTTP answer has an id only inside its binary head, so content too short to hold
            // one is left alone.
            if (fault == Fault::kAnotherId && f.size() >= newHead + CTAFamily::kHttpBinaryHead)
                loopback::put32(f, newHead + 5, loopback::get32(f, newHead + 5) + 1000);
        } else {
            const bool inet = family_ == CTAFamily::kInet;
            const std::size_t lengthAt = inet ? 6 : 12;
            const std::size_t idAt = inet ? 1 : 5;
            // Held at 0: a body of 2 bytes less 4 would otherwise wrap round to a very large
            // 16-bit length.
            if (delta != 0)
                loopback::put16(f, lengthAt, std::max(0, static_cast<int>(loopback::get16(f, lengthAt)) + delta));
            // Both extreme faults come to the same bytes here: 0xFFFF is -1 to a client that reads
            // it as signed and 65535 to one that does not.
            if (extreme) loopback::put16(f, lengthAt, 0xFFFF);
            if (fault == Fault::kAnotherId) loopback::put32(f, idAt, loopback::get32(f, idAt) + 1000);
        }
        bytes += f;
    }
    return bytes;
}

bool EngineServer::answerFaulty(loopback::FaultyConnection& connection, const Request& request, const Reply& reply) {
    if (reply.delayMs > 0 && !waitDelay(reply.delayMs)) return false;
    return connection.answer(lieIn(connection.fault(), answerFrames(request, reply)));
}

bool EngineServer::answerKey(int fd, loopback::Fault fault, const Request& request, Reply reply) {
    // A key block whose bytes are turned over: its lengths hold, its key never opens.
    if (fault == loopback::Fault::kBadKey) {
        // XOR with 0x5A changes each byte it touches and keeps the size. The reply is this call's
        // own copy, so the script is not altered.
        for (std::size_t i = 5; i < reply.body.size(); ++i) reply.body[i] = static_cast<char>(reply.body[i] ^ 0x5A);
    }
    for (const std::string& f : answerFrames(request, reply)) {
        if (!loopback::writeAll(fd, f)) return false;
    }
    // For this fault the client gets the whole key answer and then loses the connection; with a
    // bad key the connection stays open for whatever the client does next.
    return fault != loopback::Fault::kDropAfterHandshake;
}

// Handles one connection until a read or write fails, a fault or reply ends it, or the server
// stops. A request without an answer just leads on to the next one.
void EngineServer::serve(int fd) {
    int lateMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++connections_;
        lateMs = lateMs_;
        open_.insert(fd);
    }
    // The descriptor stays open until this returns, so a drop never reaches a reused one.
    struct Served {
        EngineServer& server;
        int fd;
        // Runs on every way out of serve, so no return below has to remember the removal.
        ~Served() {
            std::lock_guard<std::mutex> lock(server.mutex_);
            server.open_.erase(fd);
        }
    } served{*this, fd};
    loopback::FaultyConnection connection(fd, faults_.next(), lateMs);
    // These two faults strike at the key command, the others at faultCommand_, so they are kept
    // apart from the ordinary faulty path.
    const bool keyFault =
        connection.fault() == loopback::Fault::kBadKey || connection.fault() == loopback::Fault::kDropAfterHandshake;
    // Comes after the counting above, so connections() includes a connection that is dropped here.
    if (connection.fault() == loopback::Fault::kAcceptClose) return;
    for (;;) {
        Request request;
        if (!readRequest(fd, &request)) return;
        bool faulty = false;
        bool key = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before it is answered, so a client that has its answer can already find the
            // request in requests().
            if (keepRequests_) requests_.push_back(request);
            faulty = connection.misbehaving() && !keyFault && request.command == faultCommand_;
            key = keyFault && request.command == keyCommand_;
        }
        if (faulty && !connection.take()) return;
        Reply reply;
        // Silence leaves the connection open, so the client meets a missing answer and not a lost
        // connection.
        if (!replyFor(request, &reply) || reply.silent) continue;
        if (faulty) {
            if (!answerFaulty(connection, request, reply)) return;
            continue;
        }
        if (key) {
            if (!answerKey(fd, connection.fault(), request, reply)) return;
            continue;
        }
        if (reply.close) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        if (reply.delayMs > 0 && !waitDelay(reply.delayMs)) return;
        // Frames are counted to allow a break in mid-answer: with closeAfterFrames at 1 and three
        // frames, one is written and the connection is shut down. At 0 nothing is written, and a
        // negative value never matches.
        int written = 0;
        for (const std::string& f : answerFrames(request, reply)) {
            if (written == reply.closeAfterFrames) break;
            if (!loopback::writeAll(fd, f)) return;
            ++written;
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted once the write has succeeded. Answers sent through answerFaulty or answerKey
            // are not included.
            ++framesSent_;
        }
        // Tested again after the loop because the limit may equal the number of frames, in which
        // case the loop ends without reaching its break.
        if (written == reply.closeAfterFrames) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace engineserver
