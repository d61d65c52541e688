// Server answers and profile texts taken apart in place by the runtime library: the
// splitters (slots must point into the text), the pickers, the in-place trims and filters,
// and the decoders that rewrite their own buffer. Each works on a copy whose buffer is
// exactly as large as the call is told, so a write past it is caught.
//
//   [separator choice][slot count][spare room][text]
#include "clib/ClibEscape.h"
#include "clib/ClibHostPort.h"
#include "clib/ClibSplitContainers.h"
#include "clib/ClibTextCodec.h"
#include "clib/ClibTextUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMaxSlots = 16;
const char kSeparators[] = {',', ';', '|', '&', '=', ':', '\n', '^'};
const char* const kSeparatorTexts[] = {",", "\r\n", "&", "||", "=", ";", "<>", ""};

// The text in a buffer of its length, its terminator and `spare` more bytes.
std::vector<char> Copy(const std::string& text, std::size_t spare = 0) {
    std::vector<char> buffer(text.size() + 1 + spare, '\0');
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    return buffer;
}

void CheckSlots(const std::vector<char>& buffer, LPSTR* slots, int count) {
    if (count > kMaxSlots) std::abort();
    for (int i = 0; i < count; ++i)
        if (slots[i] && (slots[i] < buffer.data() || slots[i] >= buffer.data() + buffer.size())) std::abort();
}

void Splitters(const std::string& text, char sep, const char* sepText, int slots) {
    LPSTR a[kMaxSlots] = {}, b[kMaxSlots] = {};
    for (BOOL bracket : {FALSE, TRUE}) {
        auto copy = Copy(text);
        CheckSlots(copy, a, clibSplitString(copy.data(), sep, bracket, a, slots));
        copy = Copy(text);
        CheckSlots(copy, a, clibSplitStringEx(copy.data(), sepText, bracket, bracket, a, slots));
        copy = Copy(text);
        CheckSlots(copy, a, clibSplitStringByStr(copy.data(), sepText, bracket, a, slots));
    }
    auto copy = Copy(text);
    const int pairs = clibSplitKeyValues(copy.data(), slots, a, b, sepText, "=");
    CheckSlots(copy, a, pairs);
    CheckSlots(copy, b, pairs);
    copy = Copy(text);
    CheckSlots(copy, a, clibSplitExact(copy.data(), sepText, slots, a));
    copy = Copy(text);
    const int blocks = clibSplitNamedBlocks(copy.data(), static_cast<int>(text.size()), a, b, slots);
    CheckSlots(copy, a, blocks);
    CheckSlots(copy, b, blocks);

    // Token by token through a buffer without a terminator.
    std::vector<char> raw(text.begin(), text.end());
    LPCSTR cursor = raw.empty() ? nullptr : raw.data();
    int remaining = static_cast<int>(raw.size());
    LPCSTR token = nullptr;
    int length = 0;
    while (clibNextToken(&cursor, &remaining, sep, &token, &length))
        if (token && (token < raw.data() || token + length > raw.data() + raw.size())) std::abort();

    TClibArray<TClibStr> keys, values;
    clibSplitStrToArrays(text.c_str(), sepText, "=", keys, values);
    TClibList<TClibStr> pieces;
    clibSplitStrToList(text.c_str(), sepText, pieces);
}

void Pickers(const std::string& text, char sep, const char* sepText, int outSize) {
    std::vector<char> out(static_cast<std::size_t>(outSize));
    for (int n : {1, 2, 5}) {
        clibGetField(text.c_str(), out.data(), outSize, n, sep);
        clibGetFieldByStr(text.c_str(), out.data(), outSize, n, sepText);
    }
    clibGetValueByKey(text.c_str(), out.data(), outSize, "key", sepText, '=', TRUE);
    clibGetValueByKeyChar(text.c_str(), out.data(), outSize, "key", sep, '=');
}

void Filters(const std::string& text, int a, int b) {
    using Filter = LPSTR (*)(LPSTR);
    for (Filter f : {clibTrimSpaces, clibTrimBlank, clibTrimZeros, clibRemoveSpaces, clibRemoveBlanks, clibKeepAlnum,
                     clibKeepPrintable, clibMakeLower, clibMakeUpper, clibToUpper}) {
        auto copy = Copy(text);
        f(copy.data());
    }
    auto copy = Copy(text);
    clibRemoveChars(copy.data(), " ,;");
    copy = Copy(text);
    clibRemoveLinesStartingWith(copy.data(), "#");
    copy = Copy(text, static_cast<std::size_t>(b));
    clibLfToCrLf(copy.data(), static_cast<int>(copy.size()));
    copy = Copy(text);
    clibNormalizePath(copy.data(), static_cast<int>(text.size()));
    copy = Copy(text);
    clibMidInPlace(copy.data(), a, b - 8);
    copy = Copy(text);
    clibLeftInPlace(copy.data(), a);
    copy = Copy(text);
    clibRightInPlace(copy.data(), b);
}

void Decoders(const std::string& text, std::size_t spare) {
    auto copy = Copy(text, spare);
    clibUnescapeInPlace(copy.data(), static_cast<int>(copy.size()));
    for (BOOL gbk : {FALSE, TRUE}) {
        copy = Copy(text, spare);
        clibEscapeInPlace(gbk, copy.data(), static_cast<int>(copy.size()));
    }
    copy = Copy(text);
    clibUrlDecodeInPlace(copy.data());
    copy = Copy(text);
    clibUrlDecodeToLocal(copy.data());
    copy = Copy(text);
    clibJsonUnescapeUnicodeInPlace(copy.data());
    copy = Copy(text, spare);
    clibUrlEncodeInPlace(copy.data(), static_cast<int>(copy.size()));
    for (BOOL brackets : {FALSE, TRUE}) {
        copy = Copy(text);
        LPSTR host = nullptr, port = nullptr;
        clibSplitHostPortInPlace(copy.data(), &host, &port, brackets);
        CheckSlots(copy, &host, 1);
        CheckSlots(copy, &port, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const char sep = kSeparators[data[0] % 8];
    const char* sepText = kSeparatorTexts[data[0] / 8 % 8];
    const int slots = data[1] % kMaxSlots + 1;
    const std::size_t spare = data[2];
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    text = text.substr(0, text.find('\0'));
    Splitters(text, sep, sepText, slots);
    Pickers(text, sep, sepText, static_cast<int>(spare % 64) + 1);
    Filters(text, static_cast<int>(spare % 16), static_cast<int>(spare / 16));
    Decoders(text, spare);
    return 0;
}
