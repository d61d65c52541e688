// Seeds of the transaction engine's targets: answer frames of the three packet families as
// the engine's codec writes them.
#include <cstring>
#include <string>
#include <vector>

#include "seedgen/SeedRegistry.h"
#include "zediv/CTAFamily.h"
#include "zediv/PublicAddressCodec.h"

namespace seedgen {

namespace {

using qor::zediv::CTAFamily;
using qor::zediv::CTAMessage;

// A family-11 or family-14 probe-style frame with a body, headed by the target's choice byte.
Seed BinaryFrame(int family, int command, const std::string& body, uint32_t id) {
    const int header = family == 11 ? 14 : 16;
    Seed frame(static_cast<size_t>(header), 0);
    CTAMessage msg{frame.data(), header};
    if (family == 11) {
        CTAFamily::WriteRequestHeader(11, msg, 11, 0, id, 0, command);
        CTAFamily::WritePacking(11, msg, 0, 0, static_cast<int>(body.size()), static_cast<int>(body.size()));
    } else {
        for (int i = 0; i < 4; ++i) frame[5 + static_cast<size_t>(i)] = static_cast<uint8_t>(id >> (8 * i));
        frame[10] = static_cast<uint8_t>(command);
        frame[11] = static_cast<uint8_t>(command >> 8);
        frame[12] = frame[14] = static_cast<uint8_t>(body.size());
        frame[13] = frame[15] = static_cast<uint8_t>(body.size() >> 8);
    }
    frame.insert(frame.end(), body.begin(), body.end());
    const uint8_t choice = static_cast<uint8_t>((family == 11 ? 0 : 1) | ((command & 0x3F) << 2));
    frame.insert(frame.begin(), choice);
    return frame;
}

// A public-address answer of that form.
Seed AddressAnswer(int form, const std::string& body) {
    Seed answer(16, 0);
    answer[12] = static_cast<uint8_t>(body.size());
    answer[13] = static_cast<uint8_t>(body.size() >> 8);
    answer[14] = static_cast<uint8_t>(form);
    answer.insert(answer.end(), body.begin(), body.end());
    answer.push_back(0);
    return answer;
}

std::string ErrorBody(uint32_t code, const std::string& text) {
    std::string body(12, '\0');
    for (int i = 0; i < 4; ++i) body[6 + static_cast<size_t>(i)] = static_cast<char>(code >> (8 * i));
    return body + text + std::string(1, '\0');
}

}  // namespace

void AddZedivSeeds(SeedRegistry& registry) {
    registry.Add("zediv_family_fuzz", [](Seeds& s) {
        s.Add(BinaryFrame(11, 20, "answer body", 5));
        s.Add(BinaryFrame(11, 100, ErrorBody(77, "denied"), 5));
        s.Add(BinaryFrame(11, 21, "push", 0));
        s.Add(BinaryFrame(14, 20, "binary answer", 9));
        s.Add(BinaryFrame(14, 4200, std::string(16, '\0') + std::string("\x4d\0\0\0\0\0", 6) + "busy", 9));
        s.Add(2, std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        std::string binary(20, '\0');
        binary[0] = 1;
        binary[2] = 3;
        binary[5] = 7;
        s.Add(2, "HTTP/1.1 200 OK\r\ncontent-length: 27\r\n\r\n" + binary + "payload");
    });
    registry.Add("zediv_public_address_fuzz", [](Seeds& s) {
        s.Add(AddressAnswer(qor::zediv::PublicAddressCodec::kFormAddressPort, "203.0.113.9,7709"));
        s.Add(AddressAnswer(qor::zediv::PublicAddressCodec::kFormAddress, "2001:db8::1"));
        s.Add(AddressAnswer(12, "x"));
    });
}

}  // namespace seedgen
