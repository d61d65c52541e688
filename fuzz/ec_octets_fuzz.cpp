// Peer bytes into curve points and big numbers: octet strings on P-256 and P-384, and the
// byte and hexadecimal readers of the big-number type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/EcCurveHolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static EcCurveHolder p256(415), p384(715);
    for (EcCurveHolder* c : {&p256, &p384}) {
        if (!c->ok) continue;
        EcPoint p;
        EcPointInit(&c->group, &p);
        if (EcPointFromOctets(&c->group, &p, data, size) == 1) {
            // A decoded point is on the curve and encodes back to a string of the same form.
            if (EcPointIsOnCurve(&c->group, &p) != 1) __builtin_trap();
            uint8_t out[200];
            if (size > 1 && EcPointToOctets(&c->group, &p, data[0] & 6, out, sizeof out) != size) __builtin_trap();
        }
    }
    BigNum a;
    BigNumFromBytes(data, size, &a);
    std::string text(reinterpret_cast<const char*>(data), size);
    BigNumFromHex(&a, text.c_str());
    char buf[8 * kBigNumWords + 2];
    BigNumToHex(&a, buf, sizeof buf);
    return 0;
}
