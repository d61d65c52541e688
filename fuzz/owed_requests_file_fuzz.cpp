// Arbitrary bytes as the owed requests' file: what reads back holds no more than a file may,
// written again it is no larger than a file is read to, and reads back to the same bytes.
#include "records/OwedRequestsKept.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using etrade::OwedRequestsKept;
    const auto kept = OwedRequestsKept::decodeKept(std::span<const std::uint8_t>(data, size));
    if (!kept) return 0;
    const std::size_t answered = kept->answered.contracts.size() + kept->answered.serials.size();
    if (kept->owed.size() > OwedRequestsKept::kMaxKept || answered > OwedRequestsKept::kMaxAnswered ||
        kept->doubts.size() > OwedRequestsKept::kMaxDoubts || kept->changesOut.size() > OwedRequestsKept::kMaxDoubts)
        std::abort();
    const auto bytes = OwedRequestsKept::encode(kept->owed, kept->answered, kept->doubts, kept->changesOut);
    if (bytes.size() > OwedRequestsKept::kMaxFileSize) std::abort();
    const auto again = OwedRequestsKept::decodeKept(bytes);
    if (!again || OwedRequestsKept::encode(again->owed, again->answered, again->doubts, again->changesOut) != bytes)
        std::abort();
    return 0;
}
