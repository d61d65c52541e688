// Feeds arbitrary bytes to every text decoder of the runtime library, with output buffers
// of the fuzzed size, so that a decoder never reads or writes outside its buffers.
#include "clib/ClibCodePage.h"
#include "clib/ClibTextCodec.h"
#include "clib/ClibTextUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int outSize = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    int n = static_cast<int>(text.size());
    std::vector<char> out(static_cast<size_t>(outSize) + 1);
    std::vector<WCHAR> wide(static_cast<size_t>(outSize) + 1);
    clibGbkToUtf16(text.data(), n, wide.data(), outSize);
    clibGbkToUtf8(text.data(), n, out.data(), outSize);
    if (n > 0) {
        clibUtf8ToUtf16(text.data(), n, wide.data(), outSize);
        clibUtf8ToGbk(text.data(), n, out.data(), outSize);
    }
    clibCodePageToUtf8(text.data(), n, 54936, out.data(), outSize);
    clibUtf8ToCodePage(text.data(), n, 936, out.data(), outSize);
    std::vector<WCHAR> units(text.size() / 2);
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<WCHAR>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    clibUtf16ToUtf8(units.data(), static_cast<int>(units.size()), out.data(), outSize);
    clibUtf16ToGb18030(units.data(), static_cast<int>(units.size()), out.data(), outSize);
    clibBase64Decode(text.c_str(), reinterpret_cast<BYTE*>(out.data()), outSize);
    clibUrlDecode(text.c_str(), out.data(), outSize);
    clibHexToBin(text.c_str(), reinterpret_cast<BYTE*>(out.data()), outSize);
    clibJsonUnescape(text.c_str(), out.data(), outSize + 1);
    clibXmlUnescape(out.data(), outSize + 1, text.data(), n);
    std::string copy = text;
    clibJsonUnescapeUnicodeInPlace(copy.data());

    // Splitters and pickers take server answers apart in place.
    LPSTR slots[8];
    LPSTR values[8];
    copy = text;
    clibSplitString(copy.data(), ',', TRUE, slots, 8);
    copy = text;
    clibSplitStringEx(copy.data(), "<>", TRUE, FALSE, slots, 8);
    copy = text;
    clibSplitKeyValues(copy.data(), 8, slots, values, ";", "=");
    copy = text;
    clibSplitNamedBlocks(copy.data(), n, slots, values, 8);
    clibGetValueByKey(text.c_str(), out.data(), outSize + 1, "key", ";", '=', TRUE);
    clibWildcardMatch(text.c_str(), "*a?b*");
    return 0;
}
