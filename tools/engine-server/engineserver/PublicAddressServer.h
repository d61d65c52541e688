#pragma once
// A loopback quote host for the public-address exchange: it reads the 16-byte request and
// answers with a 16-byte head (body length at offset 12, form at offset 14) and the scripted
// zero-terminated text. The head may announce more body than is sent (the connection then
// stays open without more bytes). Start on port 0; the destructor ends every connection.

#include "loopbackio/LoopbackIo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace engineserver {

class PublicAddressServer {
public:
    struct Answer {
        int form = 56;
        std::string text;  // sent with its terminating zero
        int announcedExtra = 0;  // body bytes the head announces beyond those sent
    };

    PublicAddressServer() : listener_([this](int fd) { serve(fd); }) {}
    PublicAddressServer(const PublicAddressServer&) = delete;
    PublicAddressServer& operator=(const PublicAddressServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    void answer(Answer a);
    // The requests received, each as its 16 bytes.
    std::vector<std::string> requests() const;

private:
    void serve(int fd);

    mutable std::mutex mutex_;
    Answer answer_;
    std::vector<std::string> requests_;
    loopback::Listener listener_;
};

}  // namespace engineserver
