// Feeds arbitrary texts to the key handshake's readers: the key text codec, the key touch
// answer (server key record and size), the key shake answer (deciphered under a fixed
// client pair) and the scrambled authentication password. Nothing may crash or read
// outside its buffers.
#include "quote/EGetData.h"
#include "trade/QorT2EE.h"
#include "tradewire/TradeKeyText.h"

#include "crypto/TPKI.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// A handshake object whose key pair exists, made once.
etrade::QorT2EE& shaken() {
    static etrade::QorT2EE* t2ee = [] {
        std::array<std::uint8_t, 260> server{};
        std::array<std::uint8_t, 708> serverPrivate{};
        TPKI::GenerateKeyPairForBits(server.data(), serverPrivate.data(), 0, 512, 0);
        auto* t = new etrade::QorT2EE;
        t->GetSecrityKey(512, *etrade::TradeKeyText::encode(server));
        return t;
    }();
    return *t2ee;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: etrade::TradeKeyText::decode(text); break;
    case 1: {
        etrade::QorT2EE t2ee;
        t2ee.GetSecrityKey(0, text, "00");
        break;
    }
    case 2: shaken().GetDeskey(text); break;
    default: etrade::EGetData::unscrambleAuthPassword(text, etrade::EGetData::kScrambleAlphabet); break;
    }
    return 0;
}
