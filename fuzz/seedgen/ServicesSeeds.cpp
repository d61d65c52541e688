// Seeds of the utility-service targets: quote redirect bodies of the checked request numbers,
// one head byte picking the target as the target reads it.
#include "seedgen/SeedRegistry.h"

#include <string>

namespace seedgen {

namespace {

Seed RedirectBody(int reqNo, int market, const std::string& code, bool flagged) {
    Seed body(48, 0);
    body[0] = static_cast<uint8_t>(reqNo & 0xFF);
    body[1] = static_cast<uint8_t>(reqNo >> 8);
    std::size_t at = 2;
    if (reqNo == 4651) {
        body[22] = flagged ? 1 : 0;
        at = 24;
    }
    body[at] = static_cast<uint8_t>(market);
    for (std::size_t i = 0; i < code.size(); ++i) body[at + 2 + i] = static_cast<uint8_t>(code[i]);
    return body;
}

void HQRightSeeds(Seeds& s) {
    s.Add(1, RedirectBody(4650, 1, "600000", false));
    s.Add(1, RedirectBody(4650, 3, "600001", false));
    s.Add(2, RedirectBody(4652, 7, "", false));
    s.Add(1, RedirectBody(4651, 2, "000001", true));
    s.Add(3, RedirectBody(4652, 9, "", false));
    s.Add(2, RedirectBody(4670, 0, "", false));
}

}  // namespace

void AddServicesSeeds(SeedRegistry& registry) { registry.Add("hq_right_fuzz", HQRightSeeds); }

}  // namespace seedgen
