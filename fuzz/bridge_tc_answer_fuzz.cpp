// What the bridge's TC trade drains and cluster lookups make of bytes from the core's peers
// and files: the flat text of an IX answer, the error text with its one-byte repair, and the
// clusters and hosts of the engine configuration. Each must stay inside the bytes it was
// given; the flat text keeps its head line, a present error text always gives a text, and a
// host record has all four of its keys.
//
//   [pick][bytes]
//     pick 0: bytes are an IX answer; 1: bytes are an error text; 2: bytes are the engine
//     configuration
#include "bridge/IXResultText.h"
#include "bridge/TCTradeDrain.h"
#include "bridge/ZedivClusters.h"

#include "ix/CIXCommon.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void RenderAnswer(const std::string& bytes) {
    CIXCommon ix(nullptr, static_cast<CWtCache*>(nullptr));
    if (!ix.CreateStructToNodeRead(WORD{0}, reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size()))) {
        return;
    }
    const std::string text = bridge::IXResultText::Render(&ix);
    if (text.size() < 4 || text.find("\r\n") == std::string::npos) std::abort();
}

void RepairErrorText(const std::string& bytes) {
    const std::optional<std::string> text = bridge::TCTradeDrain::RepairedErrInfo(bytes);
    if (!text || text->empty()) std::abort();
}

void ReadClusters(const std::string& bytes) {
    const std::unique_ptr<bridge::ZedivClusters> clusters = bridge::ZedivClusters::Parse(bytes);
    if (!clusters) return;
    for (const bridge::ZedivClusters::Cluster& cluster : clusters->clusters()) {
        for (const bridge::ZedivClusters::Host& host : cluster.hosts) {
            const auto record = clusters->ConnectedHost(cluster.id, std::atoi(host.id.c_str()));
            if (record && record->size() != 4) std::abort();
        }
        if (!clusters->HostsOf(cluster.id)) std::abort();
    }
    if (clusters->ClusterIds().size() != clusters->clusters().size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    // An exact-size copy, so that any read past the given bytes is caught.
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: RenderAnswer(bytes); break;
    case 1: RepairErrorText(bytes); break;
    default: ReadClusters(bytes); break;
    }
    return 0;
}
