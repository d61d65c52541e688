#include "engineserver/EngineServer.h"

#include "zediv/CTAFamily.h"

#include <algorithm>
#include <sys/socket.h>

namespace engineserver {

namespace {

using qor::zediv::CTAFamily;

constexpr std::size_t kMaxHttpHead = 16384;
constexpr std::size_t kMaxHttpBody = 1 << 20;

void put16(std::string& s, std::size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

int get16(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8);
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

EngineServer::EngineServer(int family) : family_(family), listener_([this](int fd) { serve(fd); }) {}

void EngineServer::script(int command, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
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
    return requests_;
}

bool EngineServer::replyFor(const Request& request, Reply* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (family_ == CTAFamily::kHttp) {
        const auto it = pathScript_.find(request.path);
        if (it == pathScript_.end()) return false;
        *out = it->second;
        return true;
    }
    const auto responder = responders_.find(request.command);
    if (responder != responders_.end() && responder->second(request, out)) return true;
    const auto it = script_.find(request.command);
    if (it == script_.end()) return false;
    *out = it->second;
    return true;
}

std::string EngineServer::frame(std::uint32_t transId, int command, const std::string& option, const std::string& body,
                                int fragmentNo, int fragmentFlag) {
    std::string f(CTAFamily::kInetHeader, '\0');
    f[0] = static_cast<char>(CTAFamily::kInet);
    put32(f, 1, transId);
    f[5] = static_cast<char>(option.size());
    put16(f, 6, static_cast<int>(body.size()));
    put16(f, 8, static_cast<int>(body.size()));
    put16(f, 10, command);
    f[12] = static_cast<char>(fragmentNo);
    f[13] = static_cast<char>(fragmentFlag);
    return f + option + body;
}

std::string EngineServer::frame14(std::uint32_t transId, int command, const std::string& body) {
    std::string f(CTAFamily::kBinaryAnswerHeader, '\0');
    f[0] = static_cast<char>(CTAFamily::kBinary);
    put32(f, 5, transId);
    put16(f, 10, command);
    put16(f, 12, static_cast<int>(body.size()));
    put16(f, 14, static_cast<int>(body.size()));
    return f + body;
}

std::string EngineServer::request14(std::uint32_t transId, int command, const std::string& option,
                                    const std::string& body) {
    std::string f(CTAFamily::kBinaryRequestHeader, '\0');
    f[0] = static_cast<char>(CTAFamily::kBinary);
    put32(f, 1, transId);
    f[5] = static_cast<char>(option.size());
    put16(f, 6, static_cast<int>(body.size()));
    put16(f, 8, static_cast<int>(body.size()));
    put16(f, 10, command);
    return f + option + body;
}

std::vector<std::string> EngineServer::answerFrames(const Request& request, const Reply& reply) const {
    if (family_ == CTAFamily::kBinary) return answer14(request, reply);
    if (family_ == CTAFamily::kHttp) return answerHttp(request, reply);
    return answer11(request, reply);
}

std::vector<std::string> EngineServer::answer11(const Request& request, const Reply& reply) const {
    std::vector<std::string> frames;
    if (!reply.pushBefore.empty()) frames.push_back(frame(0, request.command, "", reply.pushBefore, 0, 100));
    if (reply.errorCode != 0) {
        std::string body(12, '\0');
        put32(body, 6, static_cast<std::uint32_t>(reply.errorCode));
        body += reply.errorText;
        body.push_back('\0');
        frames.push_back(frame(request.transId, CTAFamily::kInetErrorCommand, "", body, 0, 100));
        return frames;
    }
    if (!reply.parts.empty()) {
        const int count = static_cast<int>(reply.parts.size());
        for (int i = 0; i < count; ++i) {
            frames.push_back(frame(request.transId, request.command, i == 0 ? reply.option : "",
                                   reply.parts[static_cast<std::size_t>(i)], count == 1 ? 0 : i + 1,
                                   i == count - 1 ? 100 : 0));
        }
        return frames;
    }
    const int count = std::max(1, reply.fragments);
    const std::size_t piece =
        (reply.body.size() + static_cast<std::size_t>(count) - 1) / static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) {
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
        std::string body(22, '\0');
        put32(body, 16, static_cast<std::uint32_t>(reply.errorCode));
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
    const bool binary = request.body.size() >= static_cast<std::size_t>(CTAFamily::kHttpBinaryHead) &&
        static_cast<std::uint8_t>(request.body[0]) < 32;
    if (binary) {
        std::string head(CTAFamily::kHttpBinaryHead, '\0');
        head[0] = 1;
        put32(head, 5, request.transId);
        content = head + content;
    }
    const std::string status =
        reply.errorCode != 0 ? std::to_string(reply.errorCode) + " " + reply.errorText : "200 OK";
    return {"HTTP/1.1 " + status + "\r\n" + reply.lengthHeader + ": " + std::to_string(content.size()) + "\r\n\r\n" +
            content};
}

bool EngineServer::readHttpRequest(int fd, Request* request) const {
    std::string buffer;
    if (!loopback::readUntil(fd, "\r\n\r\n", &buffer, kMaxHttpHead)) return false;
    const std::size_t headEnd = buffer.find("\r\n\r\n") + 4;
    const std::string head = buffer.substr(0, headEnd);
    std::string body = buffer.substr(headEnd);
    int nHead = 0;
    int nContent = 0;
    CTAFamily::ParseHttpHead(bytesOf(head), &nHead, &nContent);
    if (nContent < 0 || static_cast<std::size_t>(nContent) > kMaxHttpBody) return false;
    if (body.size() < static_cast<std::size_t>(nContent)) {
        std::string rest;
        if (!loopback::readExact(fd, static_cast<std::size_t>(nContent) - body.size(), &rest)) return false;
        body += rest;
    }
    const std::size_t pathStart = head.find(' ');
    const std::size_t pathEnd = head.find(' ', pathStart + 1);
    if (pathStart != std::string::npos && pathEnd != std::string::npos) {
        request->path = head.substr(pathStart + 1, pathEnd - pathStart - 1);
    }
    request->option = head;
    request->body = body.substr(0, static_cast<std::size_t>(nContent));
    if (request->body.size() >= static_cast<std::size_t>(CTAFamily::kHttpBinaryHead) &&
        static_cast<std::uint8_t>(request->body[0]) < 32) {
        request->transId = get32(request->body, 5);
    }
    return true;
}

bool EngineServer::readRequest(int fd, Request* request) const {
    if (family_ == CTAFamily::kHttp) return readHttpRequest(fd, request);
    const std::size_t header = family_ == CTAFamily::kBinary ? CTAFamily::kBinaryRequestHeader : CTAFamily::kInetHeader;
    std::string head;
    if (!loopback::readExact(fd, header, &head)) return false;
    const std::size_t optionLength = static_cast<std::uint8_t>(head[5]);
    const std::size_t length = header + optionLength + static_cast<std::size_t>(get16(head, 6));
    std::string rest;
    if (length > header && !loopback::readExact(fd, length - header, &rest)) return false;
    const std::string whole = head + rest;
    request->transId = get32(whole, 1);
    request->command = get16(whole, 10);
    request->option = whole.substr(header, optionLength);
    request->body = whole.substr(header + optionLength);
    return true;
}

void EngineServer::serve(int fd) {
    for (;;) {
        Request request;
        if (!readRequest(fd, &request)) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        Reply reply;
        if (!replyFor(request, &reply) || reply.silent) continue;
        if (reply.close) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        for (const std::string& f : answerFrames(request, reply)) {
            if (!loopback::writeAll(fd, f)) return;
        }
    }
}

}  // namespace engineserver
