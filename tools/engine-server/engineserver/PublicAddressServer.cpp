/*
 * Answers one request per connection with the scripted text behind a 16-byte head. The script and
 * the list of requests are shared with the test's thread under one mutex.
 */
#include "engineserver/PublicAddressServer.h"

namespace engineserver {

void PublicAddressServer::answer(Answer a) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(a);
}

std::vector<std::string> PublicAddressServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void PublicAddressServer::serve(int fd) {
    std::string request;
    if (!loopback::readExact(fd, 16, &request)) return;
    Answer a;
    {
        // The answer is copied under the lock so that the slow socket writes happen outside it.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        a = answer_;
    }
    std::string body = a.text;
    body.push_back('\0');
    const int announced = static_cast<int>(body.size()) + a.announcedExtra;
    std::string head(16, '\0');
    head[12] = static_cast<char>(announced & 0xFF);
    head[13] = static_cast<char>((announced >> 8) & 0xFF);
    head[14] = static_cast<char>(a.form & 0xFF);
    head[15] = static_cast<char>((a.form >> 8) & 0xFF);
    if (!loopback::writeAll(fd, head + body)) return;
    // Held open until the client closes, so a short body runs into the client's deadline.
    std::string rest;
    loopback::readExact(fd, 1, &rest);
}

}  // namespace engineserver
