// Feeds arbitrary answers to the readers of extension data (at the offsets of 3005 and
// 3007, the host-value and branch answers), the 3005 key block, raw answers and the 3004 seen
// address: every block they hand on lies inside the answer, and an opened extension answers
// item lookups (the texts of items 8-13 included) without leaving its copy.
#include "ix/CPolymer.h"
#include "tcapi/TcAnswer.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

void Inside(std::span<const BYTE> part, std::span<const BYTE> whole) {
    if (!part.empty() && (part.data() < whole.data() || part.data() + part.size() > whole.data() + whole.size())) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 70000) return 0;
    const std::span<const BYTE> bytes(data, size);
    const TcAnswer answer(bytes);
    TC_ANSWER_ERROR error;
    for (const auto& [lengthAt, dataAt] : {std::pair<DWORD, DWORD>{534, 538}, {24, 28}}) {
        std::string store;
        CPolymer poly;
        if (TcOpenAnswerExtension(answer, lengthAt, dataAt, &store, &poly, &error)) {
            for (BYTE key : {BYTE{15}, BYTE{16}, BYTE{21}, BYTE{39}}) {
                char out[300];
                poly.GetItem(key, out, sizeof(out));
            }
            const std::span<const BYTE> copy(reinterpret_cast<const BYTE*>(store.data()), store.size());
            for (BYTE key = 8; key <= 13; ++key) {
                if (!poly.HasItem(key)) continue;
                const BYTE* item = poly.GetItemPtr(key);
                const long length = poly.GetItemLen(key);
                if (length < 0) std::abort();
                if (item != nullptr) Inside({item, static_cast<std::size_t>(length)}, copy);
            }
        }
    }
    std::span<const BYTE> block;
    if (TcReadKeyBlock(answer, &block, &error)) Inside(block, bytes);
    DWORD value = 0;
    if (TcReadRawAnswer(answer, &value, &block, &error)) Inside(block, bytes);
    BYTE address[16];
    bool found = false;
    if (!TcReadSeenAddress(answer, address, &found, &error) && found) std::abort();
    return 0;
}
