#include "engineserver/EngineServer.h"

#include "zediv/CTAFamily.h"

#include <algorithm>
#include <sys/socket.h>

namespace engineserver {

namespace {

using qor::zediv::CTAFamily;

constexpr int kInet = CTAFamily::kInet;

void put16(std::string& s, std::size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

EngineServer::EngineServer() : listener_([this](int fd) { serve(fd); }) {}

void EngineServer::script(int command, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_[command] = std::move(reply);
}

std::vector<Request> EngineServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool EngineServer::replyFor(int command, Reply* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = script_.find(command);
    if (it == script_.end()) return false;
    *out = it->second;
    return true;
}

std::string EngineServer::frame(std::uint32_t transId, int command, const std::string& option, const std::string& body,
                                int fragmentNo, int fragmentFlag) {
    std::string f(CTAFamily::kInetHeader, '\0');
    f[0] = static_cast<char>(kInet);
    put32(f, 1, transId);
    f[5] = static_cast<char>(option.size());
    put16(f, 6, static_cast<int>(body.size()));
    put16(f, 8, static_cast<int>(body.size()));
    put16(f, 10, command);
    f[12] = static_cast<char>(fragmentNo);
    f[13] = static_cast<char>(fragmentFlag);
    return f + option + body;
}

std::vector<std::string> EngineServer::answerFrames(const Request& request, const Reply& reply) {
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

void EngineServer::serve(int fd) {
    for (;;) {
        std::string head;
        if (!loopback::readExact(fd, CTAFamily::kInetHeader, &head)) return;
        const UINT length = CTAFamily::GetPacketLength(kInet, 0, bytesOf(head));
        std::string rest;
        if (length > CTAFamily::kInetHeader && !loopback::readExact(fd, length - CTAFamily::kInetHeader, &rest)) return;
        const std::string whole = head + rest;
        qor::zediv::CTAAnswerIds ids;
        CTAFamily::ReadAnswerIds(kInet, bytesOf(whole), ids);
        const auto optionLength = static_cast<std::size_t>(static_cast<std::uint8_t>(whole[5]));
        Request request;
        request.transId = ids.dwTransId;
        request.command = ids.nCommand;
        request.option = whole.substr(CTAFamily::kInetHeader, optionLength);
        request.body = whole.substr(CTAFamily::kInetHeader + optionLength);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        Reply reply;
        if (!replyFor(request.command, &reply) || reply.silent) continue;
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
