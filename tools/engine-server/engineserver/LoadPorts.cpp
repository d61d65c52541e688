/*
 * Serves load probes on a set of loopback ports, each with its own fixed load. A port's listener
 * hands every connection to serve, which reads framed requests in a loop, counts the probes and
 * writes back the frame that answerFor builds. The deflated and enciphered variants start as
 * ordinary frames whose head bytes are patched afterwards.
 */
#include "engineserver/LoadPorts.h"

#include "engineserver/EngineServer.h"
#include "loopbackio/WireBytes.h"
#include "zediv/CTAFamily.h"

#include <sys/socket.h>
#include <zlib.h>

namespace engineserver {

namespace {

using qor::zediv::CTAFamily;

std::string loadBody(const PortLoad& load) {
    std::string body(25, '\0');
    loopback::put32(body, 1, load.maximum);
    loopback::put32(body, 5, load.current);
    return body;
}

std::string deflate(const std::string& raw) {
    // compressBound gives the worst-case size; compress then overwrites it with the real one, so
    // the resize below must follow to cut off the unused tail.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// A deflated frame: compression mode 3, packed and raw lengths.
std::string deflatedFrame(std::uint32_t transId, const std::string& raw) {
    std::string f = EngineServer::frame(transId, LoadPorts::kProbeCommand, "", deflate(raw), 0, 100);
    f[0] = static_cast<char>(f[0] | (3 << 4));
    // The raw length goes in low byte first: 60,000 is 0xEA60, so byte 8 gets 0x60 and byte 9 gets
    // 0xEA.
    f[8] = static_cast<char>(raw.size() & 0xFF);
    f[9] = static_cast<char>((raw.size() >> 8) & 0xFF);
    return f;
}

}  // namespace

LoadPorts::LoadPorts(const std::vector<PortLoad>& loads) {
    // Each port lives on the heap because its listener's callback holds the port's address, which
    // must not change.
    for (const PortLoad& load : loads) ports_.push_back(std::make_unique<Port>(load, this));
}

std::string LoadPorts::answerFor(const PortLoad& load, std::uint32_t transId) {
    switch (load.answer) {
    case PortLoad::Answer::Load: return EngineServer::frame(transId, kProbeCommand, "", loadBody(load), 0, 100);
    case PortLoad::Answer::Deflated: return deflatedFrame(transId, loadBody(load));
    // Zeros deflate to a small fraction of their size, so this frame is short on the wire and only
    // grows too large when inflated.
    case PortLoad::Answer::InflatesTooLarge: return deflatedFrame(transId, std::string(60000, '\0'));
    case PortLoad::Answer::TooLarge:
        return EngineServer::frame(transId, kProbeCommand, "", std::string(20000, '\0'), 0, 100);
    case PortLoad::Answer::Encrypted: {
        std::string f = EngineServer::frame(transId, kProbeCommand, "", loadBody(load), 0, 100);
        // Only the cipher bits are set; the body is still the clear load.
        f[0] = static_cast<char>(f[0] | (1 << 6));
        return f;
    }
    case PortLoad::Answer::Short: return EngineServer::frame(transId, kProbeCommand, "", std::string(10, '\0'), 0, 100);
    case PortLoad::Answer::Close: return {};
    }
    return {};
}

void LoadPorts::serve(Port& port, int fd) {
    for (;;) {
        std::string head;
        if (!loopback::readExact(fd, CTAFamily::kInetHeader, &head)) return;
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        const unsigned length = CTAFamily::GetPacketLength(CTAFamily::kInet, 0, bytes);
        std::string rest;
        // The packet length includes the head, so only the remainder is read here.
        if (length > CTAFamily::kInetHeader && !loopback::readExact(fd, length - CTAFamily::kInetHeader, &rest)) return;
        qor::zediv::CTAAnswerIds ids;
        CTAFamily::ReadAnswerIds(CTAFamily::kInet, bytes, ids);
        // The request has been read whole by now, so skipping it leaves the stream at the next
        // head.
        if (ids.nCommand != kProbeCommand) continue;
        // Counted before the answer goes out, so a client that holds its answer already finds its
        // probe in the count.
        ++port.probes;
        const std::string answer = answerFor(port.load, ids.dwTransId);
        // An empty string is how answerFor expresses Close.
        if (answer.empty()) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        if (!loopback::writeAll(fd, answer)) return;
    }
}

}  // namespace engineserver
