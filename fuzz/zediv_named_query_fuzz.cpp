// Feeds arbitrary bytes to the named-query readers: the first byte chooses between an
// answer's option part (relation info) and an account-check answer, which must succeed only
// with a length that matches and the success row.
#include "zediv/NamedQueryCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    namespace nq = qor::zediv::namedquery;
    const std::vector<BYTE> bytes(data + 1, data + size);
    if (data[0] & 1) {
        (void)nq::ReadRelationInfo(bytes);
        return 0;
    }
    const nq::CheckAccResult r = nq::ReadCheckAccAnswer(bytes);
    if (r.nCode == 0) {
        std::uint32_t n = 0;
        if (bytes.size() < 10) std::abort();
        std::memcpy(&n, bytes.data(), 4);
        if (n + 4ull != bytes.size() || std::memcmp(bytes.data() + 4, "[[0, '", 6) != 0) std::abort();
    } else if (r.nCode != nq::kCodeBadPacket || r.strText.empty()) {
        std::abort();
    }
    return 0;
}
