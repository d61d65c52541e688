#pragma once
// Loopback ports of the engine's packet family 11 that answer the load probe (command 9900),
// each with its own load, for host searches over several hosts. A port may instead answer
// with a frame too large for a probe buffer, an enciphered or deflated frame, a body too
// short to read, or close at once. Start on port 0; the destructor ends every connection.

#include "loopbackio/LoopbackIo.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engineserver {

struct PortLoad {
    enum class Answer {
        Load,  // body: one byte, maximum, current (32-bit each), zeros to 25 bytes
        Deflated,  // the same body deflated
        InflatesTooLarge,  // a deflated body that claims 60,000 bytes
        TooLarge,  // a 20,000-byte body
        Encrypted,  // the load body marked enciphered
        Short,  // a 10-byte body
        Close,  // no answer: the connection is closed
    };
    std::uint32_t current = 0;
    std::uint32_t maximum = 100;
    Answer answer = Answer::Load;
};

class LoadPorts {
public:
    static constexpr int kProbeCommand = 9900;

    explicit LoadPorts(const std::vector<PortLoad>& loads);
    ~LoadPorts() = default;
    LoadPorts(const LoadPorts&) = delete;
    LoadPorts& operator=(const LoadPorts&) = delete;

    std::size_t size() const { return ports_.size(); }
    std::uint16_t port(std::size_t i) const { return ports_[i]->listener.port(); }
    // Probe requests the port has read.
    int probes(std::size_t i) const { return ports_[i]->probes.load(); }
    // The answer a port sends to a probe with that transaction id.
    static std::string answerFor(const PortLoad& load, std::uint32_t transId);

private:
    struct Port {
        // The listener comes last: it accepts as soon as it exists.
        Port(PortLoad l, LoadPorts* owner) : load(l), listener([this, owner](int fd) { owner->serve(*this, fd); }) {}
        PortLoad load;
        std::atomic<int> probes{0};
        loopback::Listener listener;
    };
    void serve(Port& port, int fd);

    std::deque<std::unique_ptr<Port>> ports_;
};

}  // namespace engineserver
