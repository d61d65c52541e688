// Seeds of the key handshake's readers: a server key record as the touch answer carries it,
// a key shake text, and a scrambled authentication password, each behind the byte that
// chooses the reader.
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "crypto/TPKI.h"
#include "quote/EGetData.h"
#include "seedgen/SeedRegistry.h"
#include "tradewire/TradeKeyText.h"

namespace seedgen {

void AddTradeSeeds(SeedRegistry& registry) {
    registry.Add("trade_handshake_fuzz", [](Seeds& seeds) {
        std::array<std::uint8_t, 260> record{};
        std::array<std::uint8_t, 708> privateRecord{};
        TPKI::GenerateKeyPairForBits(record.data(), privateRecord.data(), 0, 512, 0);
        const std::string key = etrade::TradeKeyText::encode(record).value_or("");
        seeds.Add(0, key);
        seeds.Add(1, key);
        seeds.Add(2, etrade::TradeKeyText::encode(std::array<std::uint8_t, 68>{1, 2, 3}).value_or(""));
        std::mt19937 noise(1);
        for (std::int32_t offset = 0; offset < 4; ++offset)
            seeds.Add(3, etrade::EGetData::scrambleAuthPassword("601857", offset, etrade::EGetData::kScrambleAlphabet,
                                                                [&] { return static_cast<std::uint32_t>(noise()); })
                             .view());
    });
}

}  // namespace seedgen
