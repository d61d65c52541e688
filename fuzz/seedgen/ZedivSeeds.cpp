// Seeds of the transaction engine's targets: answer frames of the three packet families as
// the engine's codec writes them.
#include <cstring>
#include <string>
#include <utility>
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
    // The family decides the header size, and the body starts right behind it: at offset 14 for
    // family 11, at 16 otherwise.
    const int header = family == 11 ? 14 : 16;
    Seed frame(static_cast<size_t>(header), 0);
    // The message points into the frame's own buffer, so the header must be complete before the
    // inserts below, which may move that buffer.
    CTAMessage msg{frame.data(), header};
    if (family == 11) {
        CTAFamily::WriteRequestHeader(11, msg, 11, 0, id, 0, command);
        CTAFamily::WritePacking(11, msg, 0, 0, static_cast<int>(body.size()), static_cast<int>(body.size()));
    } else {
        // The id goes to bytes 5 to 8 and the command to bytes 10 and 11, low byte first: command
        // 4200 (0x1068) becomes 68 10.
        for (int i = 0; i < 4; ++i) frame[5 + static_cast<size_t>(i)] = static_cast<uint8_t>(id >> (8 * i));
        frame[10] = static_cast<uint8_t>(command);
        frame[11] = static_cast<uint8_t>(command >> 8);
        // The body length is written twice, at 12 and at 14. Each copy has 16 bits, so a body must
        // stay below 65,536 bytes.
        frame[12] = frame[14] = static_cast<uint8_t>(body.size());
        frame[13] = frame[15] = static_cast<uint8_t>(body.size() >> 8);
    }
    frame.insert(frame.end(), body.begin(), body.end());
    // Bit 0 tells the family and bits 2 to 7 hold the low six bits of the command. Family 14 with
    // command 4200 gives 1 | (40 << 2) = 161.
    const uint8_t choice = static_cast<uint8_t>((family == 11 ? 0 : 1) | ((command & 0x3F) << 2));
    // Goes in last, since it shifts the frame by one and the offsets above count from the header.
    frame.insert(frame.begin(), choice);
    return frame;
}

// A public-address answer of that form.
Seed AddressAnswer(int form, const std::string& body) {
    // A 16-byte header with the body length at 12 and 13, low byte first, and the form at 14.
    Seed answer(16, 0);
    answer[12] = static_cast<uint8_t>(body.size());
    answer[13] = static_cast<uint8_t>(body.size() >> 8);
    answer[14] = static_cast<uint8_t>(form);
    answer.insert(answer.end(), body.begin(), body.end());
    // The closing NUL is not counted in the length written above.
    answer.push_back(0);
    return answer;
}

// The code sits at bytes 6 to 9, low byte first, and the text starts at 12 and ends with a NUL.
// Code 77 puts 4D at byte 6.
std::string ErrorBody(uint32_t code, const std::string& text) {
    std::string body(12, '\0');
    for (int i = 0; i < 4; ++i) body[6 + static_cast<size_t>(i)] = static_cast<char>(code >> (8 * i));
    return body + text + std::string(1, '\0');
}

// A 16-bit length and the bytes.
std::string Block(const std::string& content) {
    // The low byte comes first, so "signature" is headed by 09 00.
    std::string b(2, '\0');
    b[0] = static_cast<char>(content.size() & 0xFF);
    b[1] = static_cast<char>((content.size() >> 8) & 0xFF);
    return b + content;
}

// A touch answer: the server-seen address, 20 bytes, ServerNow, then the security block.
std::string TouchAnswer(const std::string& security) {
    // The fixed part is 12 + 4 + 20 + 4 = 40 bytes, with the address at 12 and ServerNow at 36. An
    // empty security block still adds its two length bytes, both zero.
    std::string head(12, '\0');
    head += std::string("\x0a\x01\x02\x03", 4);
    head += std::string(20, '\0');
    head += std::string("\x78\x56\x34\x12", 4);
    return head + Block(security);
}

// The tail follows the two blocks without a length of its own. The explicit 7 keeps the zero byte
// in the head.
std::string Security(const std::string& tail) {
    return std::string("\x03\x01\x09\x04\x01\x00\x07", 7) + Block("server key") + Block("signature") + tail;
}

// Unlike Block, this length has 32 bits, low byte first: "[[1, 'denied']]" is headed by 0F 00 00
// 00.
std::string LengthAndText(const std::string& text) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
    return b + text;
}

// Frames of a raw answer, each behind its 16-bit length, after the target's choice byte.
Seed RawAnswer(uint8_t choice, const std::vector<std::pair<std::string, int>>& fragments) {
    Seed seed{choice};
    for (const auto& [body, flag] : fragments) {
        Seed frame(14, 0);
        CTAMessage msg{frame.data(), 14};
        msg.bFragmentFlag = static_cast<BYTE>(flag);
        // Each fragment repeats the same id, 3, and the same command, so that they belong to one
        // answer.
        CTAFamily::WriteRequestHeader(11, msg, 11, 0, 3, 0, 4464);
        CTAFamily::WritePacking(11, msg, 0, 0, static_cast<int>(body.size()), static_cast<int>(body.size()));
        frame.insert(frame.end(), body.begin(), body.end());
        // The length counts the 14 header bytes too: the body "aaa" gives 17, written 11 00.
        seed.push_back(static_cast<uint8_t>(frame.size() & 0xFF));
        seed.push_back(static_cast<uint8_t>(frame.size() >> 8));
        seed.insert(seed.end(), frame.begin(), frame.end());
    }
    return seed;
}

}  // namespace

void AddZedivSeeds(SeedRegistry& registry) {
    registry.Add("zediv_family_fuzz", [](Seeds& s) {
        s.Add(BinaryFrame(11, 20, "answer body", 5));
        s.Add(BinaryFrame(11, 100, ErrorBody(77, "denied"), 5));
        s.Add(BinaryFrame(11, 21, "push", 0));
        s.Add(BinaryFrame(14, 20, "binary answer", 9));
        // The body is laid out by hand: 16 zero bytes, 4D at offset 16, and the text from offset
        // 22.
        s.Add(BinaryFrame(14, 4200, std::string(16, '\0') + std::string("\x4d\0\0\0\0\0", 6) + "busy", 9));
        s.Add(2, std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        // Twenty binary bytes and the seven of "payload" make the 27 of the content-length line;
        // change one and the other must follow.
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
    registry.Add("zediv_touch_answer_fuzz", [](Seeds& s) {
        s.Add(0, TouchAnswer(""));
        s.Add(2, TouchAnswer(Security("")));
        // The literal is split after \x02 because the digits of the address would otherwise be
        // read as part of the hex escape.
        s.Add(2,
              TouchAnswer(Security(std::string("\x02"
                                               "203.0.113.5:7709"
                                               "\0\x41\x1f",
                                               20))));
        // The length 9 takes in the literal's own closing NUL after its eight characters.
        s.Add(3, TouchAnswer(Security(std::string("\x01host,80", 9))));
    });
    registry.Add("zediv_key_exchange_fuzz", [](Seeds& s) {
        // One block inside another: the inner one is 2 + 11 bytes, so the outer length is 13. With
        // empty content below, the outer length is 2.
        s.Add(std::string(1, '\0') + Block(Block("session key")));
        s.Add(std::string(1, '\0') + Block(Block("")));
    });
    registry.Add("zediv_named_query_fuzz", [](Seeds& s) {
        s.Add(1, std::string_view(R"({"RI":"route-7"})"));
        s.Add(1, std::string_view(R"({"RIR":"1","RI":null})"));
        s.Add(0, LengthAndText("[[0, 'ok', 'x']]"));
        s.Add(0, LengthAndText("[[1, 'denied']]"));
    });
    registry.Add("zediv_raw_answer_fuzz", [](Seeds& s) {
        // In these lists the last fragment has flag 100 and those before it 0; the next seed ends
        // with an empty fragment.
        s.Add(RawAnswer(2, {{"aaa", 0}, {"bbb", 0}, {"cc", 100}}));
        s.Add(RawAnswer(2, {{"a", 0}, {"", 100}}));
        s.Add(RawAnswer(0, {{"whole answer", 100}}));
    });
}

}  // namespace seedgen
