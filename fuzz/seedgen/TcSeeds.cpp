// Seeds of the TC client's answer targets: answer frames as a TC server sends them (error
// notices, call answers with and without their block, dictionary pieces, extension data).
#include <string>
#include <vector>

#include "ix/CPolymer.h"
#include "seedgen/SeedRegistry.h"

namespace seedgen {

namespace {

// Low byte first on any host, because it shifts instead of copying memory: 300 becomes 2C 01 00
// 00.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// A 16-byte answer header and the body.
std::string TcFrameAnswer(int code, const std::string& body) {
    std::string frame(16, '\0');
    frame[5] = 1;
    frame[10] = static_cast<char>(code);
    frame[11] = static_cast<char>(code >> 8);
    // The body size goes in twice, at bytes 12 and 14, low byte first, so a body must stay below
    // 65536 bytes. The code above is stored the same way: 4000 is 0x0FA0, written as A0 0F.
    frame[12] = frame[14] = static_cast<char>(body.size());
    frame[13] = frame[15] = static_cast<char>(body.size() >> 8);
    return frame + body;
}

// The closing zero is part of the string, so the length fields built from size() count it: 23
// characters and the zero give 24.
const std::string kIx = std::string("0|ok|3|||\r\na|1|\r\nb|2|\r\n") + '\0';

std::string FunctionAnswer() { return TcFrameAnswer(4000, Le32(0) + Le32(static_cast<uint32_t>(kIx.size())) + kIx); }
// Has one more zero number before the length than the function answer, so the text starts at body
// byte 12 instead of 8.
std::string SimpleAnswer() {
    return TcFrameAnswer(3013, Le32(0) + Le32(0) + Le32(static_cast<uint32_t>(kIx.size())) + kIx);
}
std::string CheckAnswer() {
    return TcFrameAnswer(3006, Le32(2) + Le32(77) + Le32(0) + Le32(static_cast<uint32_t>(kIx.size())) + kIx);
}
std::string BlockAnswer() {
    // The explicit length 2 fixes the size of the leading bytes. They shift the numbers after them
    // off four-byte boundaries, so those start at body bytes 2, 6 and 10.
    return TcFrameAnswer(
        3021, std::string("\x01\x06", 2) + Le32(9) + Le32(0) + Le32(static_cast<uint32_t>(kIx.size())) + kIx);
}
std::string Notice() {
    // The text part, with its two leading spaces, starts at body byte 20, after 4 + 12 + 4 bytes.
    return TcFrameAnswer(4200, Le32(0x20) + std::string(12, '\0') + Le32(5) + "  " + "refused" + '\0');
}

// The piece starts at body byte 28, after 16 filler bytes and three numbers. Total and offset are
// taken as given, which lets a caller build pieces that do not fit together.
std::string Piece(uint32_t total, uint32_t offset, const std::string& piece) {
    return TcFrameAnswer(
        3014, std::string(16, 'D') + Le32(total) + Le32(offset) + Le32(static_cast<uint32_t>(piece.size())) + piece);
}

// An extension container with one text item under key 15.
std::string Extension() {
    std::string poly(21, '\0');
    poly[0] = 1;
    poly[1] = 15;
    // The length of the item "d0" with its terminating zero.
    poly[2] = 3;
    return poly + "d0" + '\0';
}

// An extension holding the host texts (items 8-10) and the branch texts (items 11-13).
std::string TextsExtension() {
    BYTE store[256];
    CPolymer poly;
    // If the container cannot be set up the result is empty, and the seed then carries a zero
    // length with no extension.
    if (!poly.Create(store, sizeof(store), 0)) return {};
    // The 5 counts the terminating zero of "text".
    for (BYTE key = 8; key <= 13; ++key) poly.SetItem(key, "text", 5);
    // The container works in the local buffer, so the used part is copied out before the buffer
    // goes away.
    return std::string(reinterpret_cast<const char*>(store), poly.GetDataLen());
}

std::string WithLength(const std::string& frame) {
    // Braces make a string of these two characters; parentheses would mean a count and a fill
    // character. The length excludes its own two bytes and has to be below 65536.
    return std::string{static_cast<char>(frame.size()), static_cast<char>(frame.size() >> 8)} + frame;
}

}  // namespace

void AddTcSeeds(SeedRegistry& registry) {
    registry.Add("tcapi_answer_check_fuzz", [](Seeds& s) {
        s.Add(0, Notice());
        s.Add(0, FunctionAnswer());
        s.Add(1, SimpleAnswer());
        s.Add(2, TcFrameAnswer(5555, "x"));
    });
    registry.Add("tcapi_call_answer_fuzz", [](Seeds& s) {
        s.Add(0, CheckAnswer());
        s.Add(1, SimpleAnswer());
        s.Add(2, FunctionAnswer());
        // 0x82 is the head of the seed before with the top bit set.
        s.Add(0x82, BlockAnswer());
    });
    registry.Add("tcapi_dict_chunk_fuzz", [](Seeds& s) {
        // Three frames in one seed: bytes 0 to 2 and 3 to 5 complete a total of 6, then a new
        // piece starts again at 0 with a total of 2.
        s.Add(WithLength(Piece(6, 0, "abc")) + WithLength(Piece(6, 3, "def")) + WithLength(Piece(2, 0, "xy")));
        // The second piece starts at 1, inside the first, which covers 0 and 1; the two reach only
        // byte 2 of a total of 4.
        s.Add(WithLength(Piece(4, 0, "ab")) + WithLength(Piece(4, 1, "cd")));
    });
    registry.Add("tcapi_answer_extension_fuzz", [](Seeds& s) {
        const std::string ext = Extension();
        s.Add(TcFrameAnswer(3007, std::string(8, '\0') + Le32(static_cast<uint32_t>(ext.size())) + ext));
        std::string body = std::string("\x04\x00", 2) + "KEYS";
        // The 16 is the frame header added afterwards, so the extension's length lands at byte 534
        // of the whole frame and the extension at 538.
        body.resize(534 - 16, '\0');
        s.Add(TcFrameAnswer(3005, body + Le32(static_cast<uint32_t>(ext.size())) + ext));
        s.Add(TcFrameAnswer(1234, Le32(5) + Le32(2) + "ok"));
        const std::string texts = TextsExtension();
        s.Add(TcFrameAnswer(3010, Le32(7) + Le32(9) + Le32(static_cast<uint32_t>(texts.size())) + texts));
    });
}

}  // namespace seedgen
