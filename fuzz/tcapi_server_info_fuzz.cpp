// Feeds arbitrary server-information bodies to the reader and to a TC peer that applies
// them (tables, texts, security, the host cache). Every item and table must come from inside
// the body, and a body the reader refuses must leave the peer as it was.
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcPeer.h"
#include "tcapi/TcServerInfo.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace {

struct Harness {
    CTcCliModel model{nullptr, nullptr, nullptr, nullptr, 0, 14, 1};
    CTcPeer* pPeer = new CTcPeer(&model, 1);
    Harness() {
        pPeer->SetDestination("fuzz.host", 7708);
        // The public-address query of a kind-2 server goes out once per model: spend it here,
        // so no input sends the fuzzer to the network.
        std::call_once(model.m_publicAddrOnce, [] {});
    }
};

Harness& Get() {
    static Harness* pHarness = new Harness();
    return *pHarness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 70000) return 0;
    const std::vector<std::uint8_t> body(data, data + size);
    TC_SERVER_INFO info;
    int code = 0;
    const bool parsed = ParseTcServerInfo(body, &info, &code);
    if (!parsed && code != 10014) std::abort();
    if (parsed) {
        std::size_t total = 0;
        for (const auto& [key, item] : info.items) total += item.size();
        if (total > size) std::abort();
    }
    Harness& h = Get();
    const std::string tagBefore = h.pPeer->GetOemQsTag();
    const bool applied = h.pPeer->UpdateServerInfo(nullptr, body.data(), static_cast<DWORD>(body.size())) != FALSE;
    if (!parsed && (applied || tagBefore != h.pPeer->GetOemQsTag())) std::abort();
    BYTE record[48];
    (void)h.pPeer->FindPrefixEntry(
        std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 12)).c_str(), record);
    return 0;
}
